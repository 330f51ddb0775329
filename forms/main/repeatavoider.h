// The main window's memory of drawn rounds: the history file, Generate's search and the planner, both off
// the user-interface thread.
#pragma once

#include "engine/repeatavoidance.h"
#include "settings/historyfile.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class QThread;

class RepeatAvoider : public QObject
{
    Q_OBJECT
public:
    explicit RepeatAvoider(QObject *parent = nullptr);
    // Cancels the search and the planner and waits for both.
    ~RepeatAvoider() override;

    // Reads the history file that belongs to this settings file.
    void load(const QString &settingsPath);
    const engine::DrawHistory &history() const { return drawHistory; }

    // Starts Generate's search; drawReady follows unless cancelDraw comes first. A running planner is
    // stopped first, so the draw sees what it planned.
    void startDraw(const QStringList &members, const QList<int> &sizes);
    void cancelDraw();
    bool isSearching() const { return searchThread != nullptr; }

    // A draw that ran to its end, its members in the order they were dealt.
    void remember(const QStringList &order, const QList<int> &sizes);
    // Every drawn and planned round forgotten; a damaged file is replaced.
    void forget();

    // Plans for these members and sizes in the background, after a running planner has been cancelled.
    void plan(const QStringList &members, const QList<int> &sizes);
    // Cancels the planner, keeps what it found and saves.
    void stopPlanning();
    // Asks the planner to stop without waiting for it: what it found is kept when it has stopped.
    void cancelPlanning();
    bool isPlanning() const { return plannerThread != nullptr; }

signals:
    void drawReady(const QStringList &order);
    // The planner stopped and what it found is kept.
    void planningStopped();

private:
    struct PlanJob
    {
        QStringList members;
        QList<int> sizes;
    };
    struct PlanOutcome;

    void startPlanner(const PlanJob &job);
    void plannerFinished();
    void waitForPlanner();
    void save();

    settings::HistoryFile file;
    engine::DrawHistory drawHistory;

    QThread *searchThread = nullptr;
    std::shared_ptr<std::atomic<bool>> searchCancel;
    quint64 searchSerial = 0;

    QThread *plannerThread = nullptr;
    std::shared_ptr<std::atomic<bool>> plannerCancel;
    std::shared_ptr<PlanOutcome> plannerOutcome;
    PlanJob currentPlan;
    std::optional<PlanJob> pendingPlan;
};
