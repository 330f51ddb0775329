#include "forms/main/repeatavoider.h"

#include <QDate>

#include "base/cpuclock.h"
#include "engine/rulesplanner.h"
#include "forms/common/messages.h"
#include "settings/historyfile.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

std::function<void(const char *)> &workerGate()
{
    static std::function<void(const char *)> gate;
    return gate;
}

engine::CpuClock &ruleSearchClock()
{
    static engine::CpuClock clock;
    return clock;
}

void passGate(const char *task)
{
    if (const auto &gate = workerGate())
        gate(task);
}

// Calls done with the future's result on the object's thread once it has finished; never after the
// object has gone.
template <typename T, typename F> void whenFinished(QObject *context, const QFuture<T> &future, F done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(future);
}

} // namespace

struct RepeatAvoider::WaitingDraw
{
    QStringList members;
    QList<int> sizes;
    std::shared_ptr<QPromise<QStringList>> promise;
    std::chrono::steady_clock::time_point firstNameAt;
    std::shared_ptr<std::atomic<bool>> cancel;
};

namespace {

// How long after the first name is due the search may go on: with the way back of its result, the first name
// is held back by less than 100 ms.
constexpr std::chrono::milliseconds searchGrace{90};

} // namespace

struct RepeatAvoider::ReadOutcome
{
    quint64 token = 0;
    settings::CompactRead read;
    QString movedTo;
};

struct RepeatAvoider::SearchOutcome
{
    engine::AvoidingDraw draw;
    engine::CountedPairs counted;
};

struct RepeatAvoider::PlanOutcome
{
    quint64 epoch = 0;
    qint64 firstSerial = 0;
    qint64 endSerial = 0;
    engine::PlanStep step;
};

RepeatAvoider::RepeatAvoider(QObject *parent)
    : QObject(parent), data(std::make_shared<engine::CompactHistory>())
{
    // The read, the write, Generate's search and the planner can all run at once.
    pool.setMaxThreadCount(4);
}

RepeatAvoider::~RepeatAvoider()
{
    stopAll();
    if (readCancel)
        readCancel->store(true);
    pool.waitForDone();
}

void RepeatAvoider::setRuleSearchClockForTesting(engine::CpuClock clock)
{
    ruleSearchClock() = std::move(clock);
}

void RepeatAvoider::setWorkerGateForTesting(std::function<void(const char *)> gate)
{
    workerGate() = std::move(gate);
}

void RepeatAvoider::setSettingsPath(const QString &settingsPath)
{
    path = settings::historyPathFor(settingsPath);
}

engine::CompactHistory &RepeatAvoider::edit()
{
    // A worker may still read the one it was given: changes go to a copy then.
    if (data.use_count() > 1)
        data = std::make_shared<engine::CompactHistory>(*data);
    return *data;
}

void RepeatAvoider::readSoon()
{
    if (readState != ReadState::Unread || closing)
        return;
    readState = ReadState::Reading;
    const quint64 token = ++readToken;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    readCancel = cancel;
    const QString file = path;
    readDone = QtConcurrent::run(&pool, [file, cancel, token, build = classBuilder] {
        passGate("read");
        auto outcome = std::make_shared<ReadOutcome>();
        outcome->token = token;
        if (build) {
            outcome->read = {settings::HistoryStatus::Loaded, build()};
            return outcome;
        }
        settings::HistoryFile history(file);
        outcome->read = history.loadCompact(cancel.get());
        outcome->movedTo = history.damagedPath();
        return outcome;
    });
    whenFinished(this, readDone, [this](const QFuture<std::shared_ptr<ReadOutcome>> &done) {
        if (done.resultCount() > 0)
            takeRead(done.result());
    });
}

void RepeatAvoider::takeRead(const std::shared_ptr<ReadOutcome> &outcome)
{
    if (!outcome || outcome->token != readToken || readState != ReadState::Reading)
        return;
    ++readToken;
    readState = ReadState::Read;
    data = std::make_shared<engine::CompactHistory>(std::move(outcome->read.history));
    if (outcome->read.status == settings::HistoryStatus::Damaged && !classInUse) {
        blocked = outcome->movedTo.isEmpty();
        if (blocked)
            warnOnce(Cause::Damaged, forms::historyDamagedAndKeptWarning(path));
        else
            warnOnce(Cause::Damaged, forms::historyDamagedWarning(outcome->movedTo));
    }
    for (const PlanJob &drawn : std::as_const(recordsBeforeRead))
        record(drawn.members, drawn.sizes);
    recordsBeforeRead.clear();
    emit roundsChanged();
    if (const std::shared_ptr<WaitingDraw> waiting = std::exchange(waitingDraw, nullptr))
        runSearch(waiting->members, waiting->sizes, waiting->promise, waiting->firstNameAt, waiting->cancel);
    else if (pendingPlan && !planning)
        startPlanner(*std::exchange(pendingPlan, std::nullopt));
    emit readFinished();
}

QFuture<QStringList> RepeatAvoider::startDraw(const QStringList &members, const QList<int> &sizes,
                                              int firstNameInMs)
{
    const auto firstNameAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(firstNameInMs);
    cancelPlanning();
    if (searchCancel)
        searchCancel->store(true);
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    QFuture<QStringList> order = promise->future();
    // The draw's own Stop cancels the future; this search, and no later one, then gives up at its next check.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcherBase::canceled, this, [this, promise, cancel] {
        cancel->store(true);
        if (waitingDraw && waitingDraw->promise == promise)
            waitingDraw.reset();
    });
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(order);
    if (!isRead()) {
        waitingDraw =
            std::make_shared<WaitingDraw>(WaitingDraw{members, sizes, promise, firstNameAt, cancel});
        readSoon();
        return order;
    }
    runSearch(members, sizes, promise, firstNameAt, cancel);
    return order;
}

void RepeatAvoider::runSearch(const QStringList &members, const QList<int> &sizes,
                              std::shared_ptr<QPromise<QStringList>> promise,
                              std::chrono::steady_clock::time_point firstNameAt,
                              std::shared_ptr<std::atomic<bool>> cancel)
{
    if (promise->isCanceled() || cancel->load()) {
        promise->finish();
        return;
    }
    searchCancel = cancel;
    searching = true;
    const quint64 token = ++searchToken;
    const std::shared_ptr<const engine::CompactHistory> snapshot = data;
    const QStringList people = engine::memberSet(members);
    const std::shared_ptr<const engine::PairCounts> counts = snapshot->countsFor(people);
    const quint64 seed = engine::seedFromProgramRandom();
    const auto deadline = std::max(firstNameAt, std::chrono::steady_clock::now()) + searchGrace;
    const QFuture<SearchOutcome> found = QtConcurrent::run(&pool, [=] {
        passGate("search");
        SearchOutcome outcome;
        outcome.draw = engine::drawAvoidingRepeats(
            members, sizes, *snapshot, counts, seed,
            {-1, engine::DrawSearchCpuNanoseconds, cancel.get(), {}, deadline}, &outcome.counted);
        return outcome;
    });
    whenFinished(this, found, [=, this](const QFuture<SearchOutcome> &done) {
        if (token == searchToken)
            searching = false;
        const SearchOutcome outcome = done.result();
        if (outcome.counted.complete && outcome.counted.counts)
            edit().keepCounts(people, snapshot->firstSerial(), snapshot->endSerial(), outcome.counted.counts);
        if (!cancel->load() && !outcome.draw.cancelled && !outcome.draw.order.isEmpty())
            promise->addResult(outcome.draw.order);
        promise->finish();
    });
}

QFuture<QStringList> RepeatAvoider::startRulesDraw(RulesDraw job,
                                                   std::function<QStringList(const engine::RuleDraw &)> found)
{
    cancelPlanning();
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    QFuture<QStringList> order = promise->future();
    if (rulesCancel)
        rulesCancel->store(true);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    rulesCancel = cancel;
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcherBase::canceled, this, [cancel] { cancel->store(true); });
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(order);
    const quint64 seed = engine::seedFromProgramRandom();
    const auto shared = std::make_shared<const RulesDraw>(std::move(job));
    const engine::CpuClock clock = ruleSearchClock();
    // The class's history holds its rounds and what the planner planned for them with the rules: a planned
    // round that keeps them is taken before any search.
    std::shared_ptr<const engine::CompactHistory> snapshot;
    std::shared_ptr<const engine::PairCounts> counts;
    if (shared->rounds && classInUse && isRead()) {
        snapshot = data;
        QStringList names;
        for (const engine::RuleMember &member : shared->members)
            names.append(member.name);
        counts = snapshot->countsFor(engine::memberSet(names));
    }
    const QFuture<engine::RuleDraw> drawn =
        QtConcurrent::run(&pool, [shared, seed, cancel, clock, snapshot, counts] {
            passGate("search");
            const engine::SearchBudget budget{-1, engine::RuleSearchCpuNanoseconds, cancel.get(), clock, {}};
            if (snapshot)
                return engine::drawWithRulesAvoidingRepeats(shared->members, shared->sizes, shared->rules,
                                                            shared->turns, *snapshot, counts, seed, budget);
            std::optional<engine::PairCounts> met;
            if (shared->rounds) {
                QStringList people;
                for (const engine::RuleMember &member : shared->members)
                    people.append(member.name);
                met = engine::countPairs(people, *shared->rounds);
            }
            return engine::drawWithRules(shared->members, shared->sizes, shared->rules, shared->turns,
                                         met ? &*met : nullptr, seed, budget);
        });
    whenFinished(this, drawn, [promise, cancel, found](const QFuture<engine::RuleDraw> &done) {
        const engine::RuleDraw draw = done.result();
        // A draw stopped meanwhile cancelled the future at once; the flag may follow later.
        if (!promise->isCanceled() && !cancel->load() && !draw.cancelled && draw.found &&
            !draw.order.isEmpty())
            promise->addResult(found(draw));
        promise->finish();
    });
    return order;
}

void RepeatAvoider::remember(const QStringList &order, const QList<int> &sizes)
{
    if (!isRead()) {
        recordsBeforeRead.append({order, sizes, nullptr});
        readSoon();
        return;
    }
    record(order, sizes);
}

void RepeatAvoider::record(const QStringList &order, const QList<int> &sizes)
{
    if (!settings::namesFitLimits(order)) {
        warnOnce(Cause::TooLarge, forms::roundNotRememberedWarning());
        return;
    }
    engine::CompactHistory &history = edit();
    history.recordDrawn(order, sizes);
    settings::keepWithinLimits(history, nameSizes.get());
    drewSincePlan = true;
    changed();
    emit roundsChanged();
}

void RepeatAvoider::dropWork()
{
    ++epoch;
    pendingPlan.reset();
    if (planCancel)
        planCancel->store(true);
}

void RepeatAvoider::stopReading()
{
    if (readState == ReadState::Reading) {
        ++readToken;
        readCancel->store(true);
        readState = ReadState::Unread;
    }
}

void RepeatAvoider::forget()
{
    dropWork();
    stopReading();
    readState = ReadState::Read;
    recordsBeforeRead.clear();
    data = std::make_shared<engine::CompactHistory>();
    if (!classInUse) {
        blocked = false;
        forgetPending = true;
    }
    changed();
    emit roundsChanged();
    if (const std::shared_ptr<WaitingDraw> waiting = std::exchange(waitingDraw, nullptr))
        runSearch(waiting->members, waiting->sizes, waiting->promise, waiting->firstNameAt, waiting->cancel);
}

bool RepeatAvoider::takeBackLast()
{
    if (!hasDrawnRound())
        return false;
    // What the planner makes now counts the round as met: it is planned again on what is left.
    cancelPlanning();
    edit().dropNewestDrawn();
    drewSincePlan = true;
    changed();
    emit roundsChanged();
    return true;
}

void RepeatAvoider::useClass(std::function<engine::CompactHistory()> build)
{
    dropWork();
    stopReading();
    if (!classInUse) {
        // The file's history waits in memory; a read that had not ended is made again once it is wanted.
        heldFile = readState == ReadState::Read ? data : nullptr;
        heldRecords = std::exchange(recordsBeforeRead, {});
    }
    recordsBeforeRead.clear();
    classInUse = true;
    classBuilder = std::move(build);
    readState = ReadState::Unread;
    data = std::make_shared<engine::CompactHistory>();
    drewSincePlan = false;
    readSoon();
    emit roundsChanged();
}

void RepeatAvoider::useHistoryFile()
{
    if (!classInUse)
        return;
    dropWork();
    stopReading();
    classInUse = false;
    classBuilder = {};
    recordsBeforeRead = std::exchange(heldRecords, {});
    if (heldFile) {
        data = std::exchange(heldFile, nullptr);
        readState = ReadState::Read;
    } else {
        data = std::make_shared<engine::CompactHistory>();
        readState = ReadState::Unread;
    }
    drewSincePlan = false;
    if (waitingDraw || !recordsBeforeRead.isEmpty())
        readSoon();
    emit roundsChanged();
    writeSoon();
}

void RepeatAvoider::plan(const QStringList &members, const QList<int> &sizes, const QStringList &present,
                         const QList<int> &presentSizes)
{
    queuePlan({members, sizes, nullptr, {present, presentSizes}});
}

void RepeatAvoider::planWithRules(PlanRules rules, const QList<int> &sizes)
{
    QStringList members;
    members.reserve(rules.members.size());
    for (const engine::RuleMember &member : std::as_const(rules.members))
        members.append(member.name);
    queuePlan({members, sizes, std::make_shared<const PlanRules>(std::move(rules))});
}

void RepeatAvoider::queuePlan(PlanJob job)
{
    if (closing)
        return;
    if (planning || !isRead()) {
        if (planCancel)
            planCancel->store(true);
        pendingPlan = std::move(job);
        readSoon();
        return;
    }
    startPlanner(job);
}

void RepeatAvoider::cancelPlanning()
{
    pendingPlan.reset();
    if (planCancel)
        planCancel->store(true);
}

namespace {

// The block's rounds for this member set and plan, people as indexes into the sorted member set.
std::vector<std::vector<int>> plannedRounds(const engine::CompactHistory &history, const QStringList &people,
                                            const QList<int> &sizes)
{
    for (const engine::CompactHistory::Block &block : history.planned()) {
        if (block.sizes != sizes || int(block.members.size()) != int(people.size()))
            continue;
        QHash<qint32, int> personOf;
        bool same = true;
        for (int p = 0; p < int(people.size()) && same; ++p) {
            same = history.nameAt(block.members[std::size_t(p)]) == people[p];
            personOf.insert(block.members[std::size_t(p)], p);
        }
        if (!same)
            continue;
        std::vector<std::vector<int>> rounds;
        for (const std::vector<qint32> &round : block.rounds) {
            std::vector<int> entries;
            for (const qint32 at : round)
                entries.push_back(personOf.value(at, -1));
            rounds.push_back(std::move(entries));
        }
        return rounds;
    }
    return {};
}

// A planner run as the record counts it.
struct PlanNote
{
    bool seen = false;
    quint64 key = 0;
    qint64 spentNs = 0;
    bool ended = false;
};

} // namespace

void RepeatAvoider::startPlanner(const PlanJob &job)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    planCancel = cancel;
    planning = true;
    const quint64 token = ++planToken;
    const std::shared_ptr<const engine::CompactHistory> snapshot = data;
    const std::shared_ptr<const engine::PairCounts> counts =
        snapshot->countsFor(engine::memberSet(job.members));
    const quint64 seed = engine::seedFromProgramRandom();
    const quint64 startEpoch = epoch;
    const bool afterDraw = std::exchange(drewSincePlan, false);
    const QList<engine::PlannerRecord> records = snapshot->plannerRecords();
    const QDate today = QDate::currentDate();
    auto note = std::make_shared<PlanNote>();
    const QFuture<PlanOutcome> steps = QtConcurrent::run(&pool, [=](QPromise<PlanOutcome> &promise) {
        passGate("plan");
        const QStringList people = engine::memberSet(job.members);
        std::vector<std::vector<int>> planned = plannedRounds(*snapshot, people, job.sizes);
        // Other rules are another run: what was planned for the old ones may not keep the new.
        quint64 rulesKey = job.rules ? engine::rulesPlanningKey(job.rules->members, job.rules->rules) : 0;
        // Other members present are another run too: their week is planned anew.
        if (!job.week.present.isEmpty())
            rulesKey ^= qHash(engine::memberSet(job.week.present), 0x9e3779b97f4a7c15ull) | 1;
        qint64 allowed = engine::PlannerCpuNanoseconds;
        // Counted first when no counts are kept (the first run after a start), so that what the records
        // say the planner has seen is known before it runs.
        std::shared_ptr<const engine::PairCounts> known = counts;
        if (!known && int(people.size()) == int(job.members.size())) {
            const engine::CountedPairs counted =
                engine::countPairs(people, *snapshot, {-1, allowed, cancel.get(), {}});
            if (counted.cancelled)
                return;
            if (counted.complete) {
                known = counted.counts;
                promise.addResult(PlanOutcome{startEpoch, snapshot->firstSerial(), snapshot->endSerial(),
                                              engine::PlanStep{people, job.sizes, {}, known}});
            }
        }
        if (known) {
            const quint64 key = engine::plannerKey(people, job.sizes, *known, planned, rulesKey);
            allowed =
                engine::plannerAllowance(records, job.members, job.sizes, key, today, afterDraw, allowed);
        }
        if (allowed <= 0)
            return;
        // The planner takes what CPU is left over.
        QThread::currentThread()->setPriority(QThread::LowestPriority);
        const qint64 start = base::threadCpuNanoseconds();
        std::shared_ptr<const engine::PairCounts> seenCounts = known;
        const auto handOver = [&](const engine::PlanStep &step) {
            if (step.counts)
                seenCounts = step.counts;
            else
                planned = step.rounds;
            promise.addResult(PlanOutcome{startEpoch, snapshot->firstSerial(), snapshot->endSerial(), step});
        };
        // With rules only rounds that keep them are planned: a plain plan would take the block's place.
        if (job.rules)
            engine::planInStepsWithRules(job.rules->members, job.sizes, job.rules->rules, job.rules->turns,
                                         *snapshot, known, seed, {-1, allowed, cancel.get(), {}}, handOver);
        else
            engine::planInSteps(job.members, job.sizes, *snapshot, known, seed,
                                {-1, allowed, cancel.get(), {}}, handOver,
                                job.week.present.isEmpty() ? nullptr : &job.week);
        note->spentNs = base::threadCpuNanoseconds() - start;
        note->ended = !cancel->load();
        if (seenCounts) {
            note->seen = true;
            note->key = engine::plannerKey(people, job.sizes, *seenCounts, planned, rulesKey);
        }
        QThread::currentThread()->setPriority(QThread::NormalPriority);
    });
    auto *watcher = new QFutureWatcher<PlanOutcome>(this);
    connect(watcher, &QFutureWatcherBase::resultsReadyAt, this, [this, watcher](int begin, int end) {
        // Each schedule holds the one before it: of several that came at once only the counts and the
        // last are taken, and that once per turn of the event loop.
        for (int i = begin; i < end; ++i) {
            PlanOutcome outcome = watcher->resultAt(i);
            if (outcome.step.counts)
                takePlanStep(outcome);
            else
                latestStep = std::make_shared<PlanOutcome>(std::move(outcome));
        }
        if (latestStep && !stepQueued) {
            stepQueued = true;
            QTimer::singleShot(0, this, [this] {
                stepQueued = false;
                if (const std::shared_ptr<PlanOutcome> step = std::exchange(latestStep, nullptr))
                    takePlanStep(*step);
            });
        }
    });
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, token, note, job, today, startEpoch] {
                watcher->deleteLater();
                // Kept with the plans, so that a bound out of reach is not chased again after a restart.
                if (note->seen && startEpoch == epoch) {
                    QList<engine::PlannerRecord> records = data->plannerRecords();
                    engine::notePlannerRun(records, job.members, job.sizes, note->key, today, note->spentNs,
                                           note->ended);
                    edit().setPlannerRecords(std::move(records));
                    changed();
                }
                plannerFinished(token);
            });
    watcher->setFuture(steps);
}

void RepeatAvoider::takePlanStep(const PlanOutcome &outcome)
{
    // Rounds planned before a forgetting were planned around rounds that are gone.
    if (outcome.epoch != epoch)
        return;
    const engine::PlanStep &step = outcome.step;
    if (step.counts) {
        if (!data->countsFor(step.people))
            edit().keepCounts(step.people, outcome.firstSerial, outcome.endSerial, step.counts);
        return;
    }
    if (!settings::namesFitLimits(step.people))
        return;
    engine::CompactHistory &history = edit();
    // What it found holds whatever was drawn since: a round that no longer fits is skipped at the draw.
    history.storePlanned(step.people, step.sizes, step.rounds, step.layer);
    if (!step.week.empty() && settings::namesFitLimits(step.presentPeople))
        history.storePlanned(step.presentPeople, step.presentSizes, {step.week}, step.layer);
    settings::keepWithinLimits(history, nameSizes.get());
    changed();
}

void RepeatAvoider::plannerFinished(quint64 token)
{
    if (token != planToken)
        return;
    planning = false;
    emit planningStopped();
    if (pendingPlan && !closing && isRead())
        startPlanner(*std::exchange(pendingPlan, std::nullopt));
}

void RepeatAvoider::changed()
{
    if (classInUse) {
        emit classHistoryChanged();
        return;
    }
    ++changeSerial;
    dirty = true;
    writeSoon();
}

void RepeatAvoider::writeSoon()
{
    if (!dirty || writing || path.isEmpty() || (blocked && !forgetPending))
        return;
    const std::shared_ptr<const engine::CompactHistory> snapshot = classInUse ? heldFile : data;
    if (!snapshot)
        return;
    writing = true;
    writeSerial = changeSerial;
    writeCarriesForget = forgetPending;
    const quint64 token = ++writeToken;
    const QString file = path;
    writeDone = QtConcurrent::run(&pool, [file, snapshot] {
        passGate("write");
        return settings::writeHistory(file, *snapshot);
    });
    whenFinished(this, writeDone, [this, token](const QFuture<bool> &done) {
        if (token == writeToken)
            takeWrite(done.result());
    });
}

void RepeatAvoider::takeWrite(bool written)
{
    ++writeToken;
    writing = false;
    if (written) {
        if (writeCarriesForget)
            forgetPending = false;
        if (writeSerial == changeSerial)
            dirty = false;
        else
            // Something changed while it was written: the latest state goes next.
            writeSoon();
    } else if (writeCarriesForget) {
        warnOnce(Cause::Forget, forms::forgettingNotWrittenWarning(path));
    } else {
        warnOnce(Cause::Write, forms::historyNotWrittenWarning(path));
    }
    emit writeFinished();
}

void RepeatAvoider::warnOnce(Cause cause, const QString &text)
{
    if (closing || warned.contains(int(cause)))
        return;
    warned.insert(int(cause));
    emit warning(text);
}

void RepeatAvoider::stopAll()
{
    closing = true;
    pendingPlan.reset();
    if (planCancel)
        planCancel->store(true);
    if (rulesCancel)
        rulesCancel->store(true);
    if (searchCancel)
        searchCancel->store(true);
    if (const std::shared_ptr<WaitingDraw> waiting = std::exchange(waitingDraw, nullptr))
        waiting->promise->finish();
    writeSoon();
}

void RepeatAvoider::finishWrites()
{
    stopAll();
    if (readState == ReadState::Reading) {
        readDone.waitForFinished();
        if (readDone.resultCount() > 0)
            takeRead(readDone.result());
    }
    if (writing) {
        writeDone.waitForFinished();
        takeWrite(writeDone.resultCount() > 0 && writeDone.result());
    }
    const std::shared_ptr<const engine::CompactHistory> file = classInUse ? heldFile : data;
    if (dirty && file && !path.isEmpty() && (!blocked || forgetPending) &&
        settings::writeHistory(path, *file)) {
        dirty = false;
        forgetPending = false;
    }
}
