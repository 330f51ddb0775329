// MainWindow's rounds without repeats: the option, forgetting the history, taking back the last round, the
// draw that avoids repeats and the planning behind it; with a class open, its rounds and plans in place of
// the history file, and its past rounds.
#include "forms/main/mainwindow.h"

#include "engine/numeric.h"
#include "engine/repeatavoidance.h"
#include "engine/rules.h"
#include "forms/classes/classdialogs.h"
#include "forms/common/drawrun.h"
#include "forms/main/classsession.h"
#include "forms/main/repeatavoider.h"
#include "forms/present/presentation.h"
#include "settings/classfile.h"
#include "toolkit/editbox.h"
#include "toolkit/firstpaint.h"
#include "toolkit/messages.h"
#include "toolkit/resultview.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QJsonValue>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Typing in the member box changes the list at every key; planning starts once the typing pauses.
constexpr int planDelayMs = 400;

} // namespace

void MainWindow::createRepeatActions()
{
    avoidRepeatsAction = new QAction(u"同じ組み合わせを避ける(&A)"_s, viewMenu);
    avoidRepeatsAction->setObjectName(u"avoidRepeatsAction"_s);
    avoidRepeatsAction->setCheckable(true);
    viewMenu->insertAction(resultFontAction, avoidRepeatsAction);
    pastRoundsAction = new QAction(u"これまでの組み合わせ(&O)..."_s, viewMenu);
    pastRoundsAction->setObjectName(u"pastRoundsAction"_s);
    viewMenu->insertAction(resultFontAction, pastRoundsAction);

    forgetHistoryAction = new QAction(u"組み合わせの履歴を消去(&H)..."_s, editMenu);
    forgetHistoryAction->setObjectName(u"forgetHistoryAction"_s);
    editMenu->addAction(forgetHistoryAction);
    takeBackRoundAction = new QAction(u"直前の組み合わせを取り消す(&Z)..."_s, editMenu);
    takeBackRoundAction->setObjectName(u"takeBackRoundAction"_s);
    // The class items follow after a separator of their own.
    editMenu->addAction(takeBackRoundAction);

    repeats = new RepeatAvoider(this);
    repeats->setObjectName(u"repeatAvoider"_s);
    planTimer = new QTimer(this);
    planTimer->setObjectName(u"planTimer"_s);
    planTimer->setSingleShot(true);
    planTimer->setInterval(planDelayMs);
}

void MainWindow::connectRepeatEvents()
{
    connect(avoidRepeatsAction, &QAction::triggered, this, &MainWindow::chooseAvoidRepeats);
    connect(forgetHistoryAction, &QAction::triggered, this, &MainWindow::forgetRepeatHistory);
    connect(takeBackRoundAction, &QAction::triggered, this, &MainWindow::takeBackLastRound);
    connect(repeats, &RepeatAvoider::warning, this, &MainWindow::showRepeatWarning);
    connect(repeats, &RepeatAvoider::roundsChanged, this, &MainWindow::updateRoundActions);
    connect(avoidRepeatsAction, &QAction::toggled, this, &MainWindow::updateRoundActions);
    connect(pastRoundsAction, &QAction::triggered, this, &MainWindow::showClassRounds);
    connect(repeats, &RepeatAvoider::classHistoryChanged, this, &MainWindow::storeClassPlansSoon);
    connect(classSession, &ClassSession::classOpened, this, [this] { followClassRounds(true); });
    connect(classSession, &ClassSession::classChanged, this, [this] { followClassRounds(false); });
    connect(classSession, &ClassSession::classClosed, this, [this] { followClassRounds(false); });
    connect(planTimer, &QTimer::timeout, this, &MainWindow::planNow);
    connect(memberBox, &QPlainTextEdit::textChanged, this, &MainWindow::planSoon);
    connect(divideValueBox, &QLineEdit::textChanged, this, &MainWindow::planSoon);
    connect(divideModeActions, &QActionGroup::triggered, this, &MainWindow::planSoon);
}

void MainWindow::loadRepeatSettings(bool on, bool stored)
{
    repeats->setSettingsPath(settingsFiles.savePath);
    avoidRepeatsStored = stored;
    avoidRepeatsAction->setChecked(on);
    if (on) {
        // The history can be large: it is read once the window is on the screen, and only when it is used.
        toolkit::afterFirstPaint(this, [this] {
            if (avoidRepeatsAction->isChecked() && !ending)
                repeats->readSoon();
        });
        planSoon();
    }
    updateRoundActions();
}

std::optional<bool> MainWindow::avoidRepeatsToWrite() const
{
    if (!avoidRepeatsStored)
        return std::nullopt;
    return avoidRepeatsAction->isChecked();
}

void MainWindow::chooseAvoidRepeats(bool on)
{
    if (on) {
        avoidRepeatsStored = true;
        repeats->readSoon();
        planSoon();
    } else {
        planTimer->stop();
        repeats->cancelPlanning();
    }
}

void MainWindow::forgetRepeatHistory()
{
    if (const settings::ClassData *open = openClass()) {
        if (!toolkit::askOkCancel(this, u"%1の組み合わせの履歴を消去しますか?"_s.arg(open->name)))
            return;
        rememberEndedDraw();
        changeClassRounds(settings::forgetRounds);
    } else if (!toolkit::askOkCancel(this, u"組み合わせの履歴を消去しますか?"_s)) {
        return;
    }
    repeats->forget();
    planSoon();
}

void MainWindow::takeBackLastRound()
{
    rememberEndedDraw();
    if (drawing())
        return;
    if (const settings::ClassData *open = openClass()) {
        if (open->rounds.isEmpty() ||
            !toolkit::askOkCancel(
                this, u"%1 の組み合わせを取り消しますか?"_s.arg(forms::roundCaption(open->rounds.back().at))))
            return;
        changeClassRounds([](settings::ClassData &data) { data.rounds.removeLast(); });
        // Not built yet: built again from the class as it is now.
        if (!repeats->takeBackLast())
            useClassRounds();
        planSoon();
        return;
    }
    if (!repeats->hasDrawnRound() || !toolkit::askOkCancel(this, u"直前の組み合わせを取り消しますか?"_s))
        return;
    repeats->takeBackLast();
    planSoon();
}

bool MainWindow::drawing() const
{
    return drawRun->isRunning() || drawRun->isAwaiting();
}

void MainWindow::updateRoundActions()
{
    const settings::ClassData *open = openClass();
    const bool held = drawing() || ending;
    takeBackRoundAction->setEnabled(
        !held &&
        (open ? !open->rounds.isEmpty() : avoidRepeatsAction->isChecked() && repeats->hasDrawnRound()));
    pastRoundsAction->setEnabled(!held && open);
}

void MainWindow::changeClassRounds(const std::function<void(settings::ClassData &)> &change)
{
    // The repeat avoidance follows this change itself.
    const QScopedValueRollback following(followingOwnChange, true);
    changeClass(change);
    followedRounds = openClass()->rounds;
}

void MainWindow::followClassRounds(bool opened)
{
    if (followingOwnChange)
        return;
    const settings::ClassData *open = openClass();
    if (!open) {
        if (repeats->usesClass()) {
            repeats->useHistoryFile();
            followedRounds.clear();
            planSoon();
        }
    } else if (opened || !repeats->usesClass() || open->rounds != followedRounds) {
        // Another class, or rounds merged from a copy changed elsewhere.
        followedRounds = open->rounds;
        followedRulesKey = planningRulesKey();
        useClassRounds();
        planSoon();
    } else if (const quint64 rules = planningRulesKey(); rules != followedRulesKey) {
        followedRulesKey = rules;
        planSoon();
    }
    updateRoundActions();
}

quint64 MainWindow::planningRulesKey() const
{
    const settings::ClassData *open = openClass();
    if (!open || open->rules.set.isEmpty())
        return 0;
    return engine::rulesPlanningKey(ruleMembers(presentMembers()), open->rules.set);
}

void MainWindow::useClassRounds()
{
    settings::ClassData rounds;
    rounds.rounds = openClass()->rounds;
    rounds.planned = openClass()->planned;
    repeats->useClass([rounds] { return settings::classHistory(rounds); });
}

void MainWindow::settleClassRounds()
{
    rememberEndedDraw();
    storeClassPlans();
}

void MainWindow::storeClassPlansSoon()
{
    if (classPlansDue)
        return;
    classPlansDue = true;
    QMetaObject::invokeMethod(this, &MainWindow::storeClassPlans, Qt::QueuedConnection);
}

void MainWindow::storeClassPlans()
{
    classPlansDue = false;
    if (!openClass() || !repeats->usesClass() || !repeats->isRead())
        return;
    const QJsonValue planned = settings::plannedValue(repeats->history());
    if (planned == openClass()->planned)
        return;
    changeClass([&planned](settings::ClassData &data) { data.planned = planned; });
}

void MainWindow::showClassRounds()
{
    const settings::ClassData *open = openClass();
    if (!open || drawing())
        return;
    QList<forms::PastRound> rounds;
    rounds.reserve(open->rounds.size());
    for (const settings::ClassRound &round : open->rounds)
        rounds.append({round.at, round.groups, round.roles});
    forms::showPastRounds(this, rounds, pastRoundActions());
}

bool MainWindow::drawsAvoidingRepeats(const engine::DivisionPlan &plan) const
{
    return avoidRepeatsAction->isChecked() && engine::avoidanceApplies(engine::groupSizes(plan));
}

void MainWindow::noteDrawEnded(const QStringList &order, const QList<int> &sizes)
{
    // A class keeps every round; without one, only the option keeps them.
    if (!avoidRepeatsAction->isChecked() && !openClass())
        return;
    endedDraw.emplace(plainNames(order), sizes);
    // Queued behind the paint the last name posted, so the name is on the screen before anything is
    // recorded.
    QMetaObject::invokeMethod(this, &MainWindow::rememberEndedDraw, Qt::QueuedConnection);
}

void MainWindow::rememberEndedDraw()
{
    if (!endedDraw)
        return;
    const auto [order, sizes] = *std::exchange(endedDraw, std::nullopt);
    if (openClass()) {
        settings::ClassRound round{
            QDateTime::currentDateTime(), engine::roundFromOrder(order, sizes).groups, {}};
        // The roles' turns: who held which role is kept with the round.
        round.roles = drawnRoleHolders;
        changeClassRounds(
            [&round](settings::ClassData &data) { settings::addRound(data, std::move(round)); });
    }
    repeats->remember(order, sizes);
    planSoon();
}

void MainWindow::showRepeatWarning(const QString &text)
{
    if (!ending)
        toolkit::showWarning(warningOwner(), text);
}

void MainWindow::planSoon()
{
    if (!avoidRepeatsAction->isChecked() || ending)
        return;
    // Any change cancels the planner at once, without waiting for it, so typing never stalls; it starts again
    // on what the controls hold once they settle.
    repeats->cancelPlanning();
    planTimer->start();
}

void MainWindow::planNow()
{
    if (!avoidRepeatsAction->isChecked() || ending || drawRun->isAwaiting())
        return;
    engine::MemberList members;
    if (engine::parseMembers(toolkit::textAsCrLf(memberBox), members))
        return;
    // With rules the plan is for those present: a planned round keeps the rules only for the people it was
    // planned for.
    if (const settings::ClassData *open = openClass(); open && !open->rules.set.isEmpty()) {
        RepeatAvoider::PlanRules rules{ruleMembers(presentMembers()), open->rules.set,
                                       settings::roleTurns(open->rounds)};
        const engine::PlanResult result = planFromDivideControls(qint32(rules.members.size()));
        if (!result.plan)
            return;
        const QList<int> sizes = engine::groupSizes(*result.plan);
        if (engine::avoidanceApplies(sizes) && !engine::checkRules(rules.members, sizes, rules.rules))
            repeats->planWithRules(std::move(rules), sizes);
        return;
    }
    // A class is planned whole, its absentees too, and with no class the members the last rounds show: the
    // plan stays one plan from week to week, and this week's round is planned with its later rounds.
    QStringList present = members.members;
    if (const settings::ClassData *open = openClass()) {
        members.members = open->memberNames();
        present = presentMembers();
    } else if (repeats->isRead() && engine::memberSet(present).size() == present.size()) {
        members.members = engine::recentClassOf(present, repeats->history());
    }
    members.memberCount = qint32(members.members.size());
    const engine::PlanResult result = planFromDivideControls(members.memberCount);
    if (!result.plan)
        return;
    const QList<int> sizes = engine::groupSizes(*result.plan);
    if (!engine::avoidanceApplies(sizes))
        return;
    const engine::PlanResult week = planFromDivideControls(qint32(present.size()));
    if (week.plan && engine::memberSet(present) != engine::memberSet(members.members))
        repeats->plan(members.members, sizes, present, engine::groupSizes(*week.plan));
    else
        repeats->plan(members.members, sizes);
}

void MainWindow::stopRepeatWork()
{
    settleClassRounds();
    planTimer->stop();
    repeats->stopAll();
}
