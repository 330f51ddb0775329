// The main window's memory of drawn rounds: the history file read and written on workers, Generate's search
// and the planner off the user-interface thread. Nothing here waits for a worker, except finishWrites once
// the event loop has ended.
#pragma once

#include "engine/historystore.h"
#include "engine/plannerrecord.h"
#include "engine/rules.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

template <typename T> class QPromise;

namespace settings {
class NameSizes;
}

class RepeatAvoider : public QObject
{
    Q_OBJECT
public:
    explicit RepeatAvoider(QObject *parent = nullptr);
    // Cancels every worker; waits for them (they stop at their next check).
    ~RepeatAvoider() override;

    // Where the history lives, beside this settings file; nothing is read yet.
    void setSettingsPath(const QString &settingsPath);
    // Starts reading the history on a worker, unless it is read or being read.
    void readSoon();
    bool isRead() const { return readState == ReadState::Read; }
    const engine::CompactHistory &history() const { return *data; }

    // Generate's search, after the read when that has not finished; the future gives the order, or nothing.
    // Cancelling the future cancels the search. A running planner is cancelled first, keeping what it
    // handed over. The search settles for its best 90 ms after the first name is due (firstNameInMs from
    // now) or after it starts, whichever is later, so the first name is never held back by 100 ms or more.
    QFuture<QStringList> startDraw(const QStringList &members, const QList<int> &sizes,
                                   int firstNameInMs = 0);
    bool isSearching() const { return searching || waitingDraw != nullptr; }

    // Generate's search with a class's rules, on the same pool (its gate task is "search"), with
    // engine::RuleSearchCpuNanoseconds of CPU. Repeats count the pairs the rounds put together; no rounds:
    // repeats do not matter. found turns a draw that kept the rules into the order to deal, on this thread;
    // the future then gives it, or nothing when the search found none or was cancelled (cancelling the
    // future cancels the search).
    struct RulesDraw
    {
        QList<engine::RuleMember> members;
        QList<int> sizes;
        engine::RuleSet rules;
        engine::RoleTurns turns;
        std::optional<QList<engine::Round>> rounds;
    };
    QFuture<QStringList> startRulesDraw(RulesDraw job,
                                        std::function<QStringList(const engine::RuleDraw &)> found);

    // A draw that ran to its end, its members in the order they were dealt.
    void remember(const QStringList &order, const QList<int> &sizes);
    // Every drawn and planned round forgotten; the file is replaced, even one that was damaged. With a class
    // in use, the class's rounds and plans are forgotten, and the file is left alone.
    void forget();
    // The last drawn round forgotten as if it had not been drawn; false when there is none (or the history
    // is not read yet).
    bool takeBackLast();
    bool hasDrawnRound() const { return isRead() && !data->drawn().empty(); }

    // A class's rounds and plans take the place of the history file's, built by build
    // (settings::classHistory) on a worker as the file would be read: the file is neither read nor written
    // while the class is in use, and every change is told by classHistoryChanged. Work begun on the history
    // used before is dropped.
    void useClass(std::function<engine::CompactHistory()> build);
    // Back to the history file, as it was before the class was used.
    void useHistoryFile();
    bool usesClass() const { return classInUse; }

    // Plans for these members and sizes in the background, once a running planner has stopped. With present
    // (this week's members, in presentSizes) other than the members, their round is planned with the
    // members' later rounds.
    void plan(const QStringList &members, const QList<int> &sizes, const QStringList &present = {},
              const QList<int> &presentSizes = {});
    // The same with a class's rules: every planned round keeps them, so that Generate with the rules can take
    // it. members are today's.
    struct PlanRules
    {
        QList<engine::RuleMember> members;
        engine::RuleSet rules;
        engine::RoleTurns turns;
    };
    void planWithRules(PlanRules rules, const QList<int> &sizes);
    // Asks the planner to stop without waiting for it: what it handed over is kept.
    void cancelPlanning();
    bool isPlanning() const { return planning; }

    // The window closes: every worker cancelled, what changed written on a worker, no warning any more.
    void stopAll();
    // Once the event loop has ended: waits for the read and the write in flight, then writes the final
    // state if it changed.
    void finishWrites();

    // Test seam: the gate runs at the start of every worker's task with its name ("read", "search", "plan",
    // "write"), so a test can hold one there.
    static void setWorkerGateForTesting(std::function<void(const char *task)> gate);
    // Test seam: the CPU clock the rules search's budget is measured by (empty: the worker's own).
    static void setRuleSearchClockForTesting(engine::CpuClock clock);

signals:
    void warning(const QString &text);
    void readFinished();
    // The planner stopped; what it handed over is kept.
    void planningStopped();
    // A write ended, written or not.
    void writeFinished();
    // The drawn rounds changed: read, recorded, taken back, forgotten, or another history taken into use.
    void roundsChanged();
    // With a class in use: its rounds, plans or planner records changed.
    void classHistoryChanged();

private:
    enum class ReadState
    {
        Unread,
        Reading,
        Read
    };
    enum class Cause
    {
        Damaged,
        Write,
        Forget,
        TooLarge
    };
    struct PlanJob
    {
        QStringList members;
        QList<int> sizes;
        std::shared_ptr<const PlanRules> rules;
        engine::PlanWeekOf week = {}; // none while its present are empty
    };
    struct WaitingDraw;
    struct ReadOutcome;
    struct SearchOutcome;
    struct PlanOutcome;

    engine::CompactHistory &edit();
    void takeRead(const std::shared_ptr<ReadOutcome> &outcome);
    void runSearch(const QStringList &members, const QList<int> &sizes,
                   std::shared_ptr<QPromise<QStringList>> promise,
                   std::chrono::steady_clock::time_point firstNameAt,
                   std::shared_ptr<std::atomic<bool>> cancel);
    void startPlanner(const PlanJob &job);
    void queuePlan(PlanJob job);
    void dropWork();
    void stopReading();
    void takePlanStep(const PlanOutcome &step);
    void plannerFinished(quint64 token);
    void record(const QStringList &order, const QList<int> &sizes);
    void changed();
    void writeSoon();
    void takeWrite(bool written);
    void warnOnce(Cause cause, const QString &text);

    QThreadPool pool;
    QString path;
    std::unique_ptr<settings::NameSizes> nameSizes;
    std::shared_ptr<engine::CompactHistory> data;
    quint64 epoch = 0; // a forgetting starts a new one: work begun before it is dropped

    ReadState readState = ReadState::Unread;
    quint64 readToken = 0;
    std::shared_ptr<std::atomic<bool>> readCancel;
    QFuture<std::shared_ptr<ReadOutcome>> readDone;
    QList<PlanJob> recordsBeforeRead;
    bool blocked = false; // a damaged file that could not be moved aside

    std::shared_ptr<WaitingDraw> waitingDraw;
    bool searching = false;
    quint64 searchToken = 0;
    std::shared_ptr<std::atomic<bool>> searchCancel;
    std::shared_ptr<std::atomic<bool>> rulesCancel;

    bool planning = false;
    quint64 planToken = 0;
    std::shared_ptr<std::atomic<bool>> planCancel;
    std::optional<PlanJob> pendingPlan;
    std::shared_ptr<PlanOutcome> latestStep; // taken at the next turn of the event loop
    bool stepQueued = false;
    // Whether a round was drawn since the planner last started: a run on what it has seen is not repeated
    // (the history's planner records), unless a draw came since.
    bool drewSincePlan = false;

    bool classInUse = false;
    std::function<engine::CompactHistory()> classBuilder;
    // The history file's, while a class is in use (null when it was not read yet), and the rounds drawn for
    // it before it was read.
    std::shared_ptr<engine::CompactHistory> heldFile;
    QList<PlanJob> heldRecords;

    bool dirty = false;
    bool forgetPending = false;
    quint64 changeSerial = 0;
    bool writing = false;
    QFuture<bool> writeDone;
    quint64 writeToken = 0;
    quint64 writeSerial = 0;
    bool writeCarriesForget = false;
    bool closing = false;
    QSet<int> warned;
};
