// A week with absentees or newcomers planned together with the class's later rounds: the week's round and
// the later ones meet nobody twice, the week's round is chosen for the weeks after it, and with no class the
// class is what the last rounds show.
#include "engine/historystore.h"
#include "engine/planfit.h"
#include "engine/weekplan.h"
#include "tests/engine/planfixtures.h"
#include "tests/support/printing.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using tests::namesOf;
using tests::sizesFor;

engine::SearchBudget steps(qint64 count)
{
    return {count, -1, nullptr, {}};
}

// The affine plane of order 4 as rounds of 16 people in 4×4: five rounds in which nobody meets twice.
std::vector<engine::SlotRound> plane()
{
    std::vector<engine::SlotRound> rounds;
    for (const auto &resolutionClass : engine::design::affineGrid(4, 4)) {
        engine::SlotRound round;
        for (const auto &block : resolutionClass)
            round.insert(round.end(), block.begin(), block.end());
        rounds.push_back(round);
    }
    return rounds;
}

// Adds a round's pairs (people slot by slot of sizes) to the counts.
void addPairs(engine::PairCounts &counts, const engine::SlotRound &round, const QList<int> &sizes)
{
    int start = 0;
    for (const int size : sizes) {
        for (int i = start; i < start + size; ++i)
            for (int j = i + 1; j < start + size; ++j)
                counts.add(round[std::size_t(i)], round[std::size_t(j)]);
        start += size;
    }
}

// Every pair of the history and the rounds at most once, each round holding its people once.
void expectRepeatFree(const engine::PairCounts &history, const engine::WeekPlan &plan,
                      const std::vector<int> &present, const QList<int> &weekSizes,
                      const QList<int> &classSizes)
{
    engine::PairCounts met = history;
    std::vector<int> week = plan.week;
    std::vector<int> want = present;
    std::sort(week.begin(), week.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(week, want);
    addPairs(met, plan.week, weekSizes);
    for (const engine::SlotRound &round : plan.later) {
        std::vector<int> everyone = round;
        std::sort(everyone.begin(), everyone.end());
        for (int p = 0; p < int(everyone.size()); ++p)
            EXPECT_EQ(everyone[std::size_t(p)], p);
        addPairs(met, round, classSizes);
    }
    for (int p = 0; p < met.people(); ++p)
        for (int q = p + 1; q < met.people(); ++q)
            EXPECT_LE(met.at(p, q), 1) << p << " and " << q;
}

struct AbsentCase
{
    const char *what;
    std::vector<int> absent; // slots of the plane's second round
    int later;               // later rounds at least
};

void PrintTo(const AbsentCase &c, std::ostream *os)
{
    *os << c.what;
}

class WeekWithAbsentees : public ::testing::TestWithParam<AbsentCase>
{
};

// The first round of the plane drawn; this week some of the second round's people are absent. The plane
// leaves nobody free to fill a group, so where the week's round moves someone the later rounds are mended.
TEST_P(WeekWithAbsentees, TheWeekAndTheLaterRoundsMeetNobodyTwice)
{
    const AbsentCase &c = GetParam();
    const std::vector<engine::SlotRound> rounds = plane();
    const QList<int> classSizes = sizesFor(16, 4);
    engine::PairCounts history(16);
    addPairs(history, rounds[0], classSizes);
    std::vector<int> present;
    for (int s = 0; s < 16; ++s)
        if (std::find(c.absent.begin(), c.absent.end(), s) == c.absent.end())
            present.push_back(rounds[1][std::size_t(s)]);
    const QList<int> weekSizes = sizesFor(int(present.size()), 4);
    const std::vector<engine::SlotRound> later(rounds.begin() + 2, rounds.end());
    std::vector<engine::WeekPlan> handed;
    const std::optional<engine::WeekPlan> plan =
        engine::planWeek(16, present, weekSizes, classSizes, history, {}, later, 3, {}, 7, steps(200000),
                         [&](const engine::WeekPlan &p) { handed.push_back(p); });
    ASSERT_TRUE(plan);
    EXPECT_GE(int(plan->later.size()), c.later);
    expectRepeatFree(history, *plan, present, weekSizes, classSizes);
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.back().later.size(), plan->later.size());
    for (std::size_t k = 1; k < handed.size(); ++k)
        EXPECT_GT(handed[k].later.size(), handed[k - 1].later.size());
}

INSTANTIATE_TEST_SUITE_P(Table, WeekWithAbsentees,
                         ::testing::Values(AbsentCase{"one absent", {0}, 3},
                                           AbsentCase{"two of one group absent", {0, 1}, 2},
                                           AbsentCase{"two of two groups absent", {0, 4}, 3},
                                           AbsentCase{"three absent, two of one group", {0, 1, 8}, 2}));

TEST(WeekPlan, TheWeeksRoundLeavesTheNextWeekARound)
{
    // Six people in two groups of three, this week all of them. After {0 1 2}{3 4 5} the four of 0 to 3 can
    // no longer be paired (each pair left holds 3); after {0 1 4}{2 3 5} they can (0 with 2, 1 with 3).
    const QList<int> sizes = {3, 3};
    const std::vector<int> everyone = {0, 1, 2, 3, 4, 5};
    const engine::PairCounts nothing(6);
    const std::vector<engine::SlotRound> starts = {{0, 1, 2, 3, 4, 5}, {0, 1, 4, 2, 3, 5}};
    const std::vector<engine::WeekScenario> next = {{{0, 1, 2, 3}, {2, 2}}};
    const auto plan =
        engine::planWeek(6, everyone, sizes, sizes, nothing, starts, {}, 0, next, 1, steps(100000));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->week, starts[1]);
    // Foreseeing nothing, the best start is taken as it is.
    const auto plain =
        engine::planWeek(6, everyone, sizes, sizes, nothing, starts, {}, 0, {}, 1, steps(100000));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->week, starts[0]);
}

TEST(WeekPlan, RefusesWhatItCannotPlan)
{
    const QList<int> sizes = {2, 2};
    const engine::PairCounts nothing(4);
    // Someone twice, someone outside the class, sizes that do not hold those present, and one group.
    EXPECT_FALSE(engine::planWeek(4, {0, 0, 1, 2}, sizes, sizes, nothing, {}, {}, 1, {}, 1, steps(1000)));
    EXPECT_FALSE(engine::planWeek(4, {0, 1, 2, 7}, sizes, sizes, nothing, {}, {}, 1, {}, 1, steps(1000)));
    EXPECT_FALSE(engine::planWeek(4, {0, 1, 2}, sizes, sizes, nothing, {}, {}, 1, {}, 1, steps(1000)));
    EXPECT_FALSE(engine::planWeek(4, {0, 1, 2, 3}, {4}, sizes, nothing, {}, {}, 1, {}, 1, steps(1000)));
}

// The class of 16 with the plane planned for it, as the window's planner keeps it.
engine::CompactHistory plannedClass()
{
    engine::CompactHistory history;
    engine::planInSteps(namesOf(16), sizesFor(16, 4), history, nullptr, 3, tests::noLimit(),
                        [&](const engine::PlanStep &step) {
                            if (!step.counts)
                                history.storePlanned(step.people, step.sizes, step.rounds, step.layer);
                        });
    return history;
}

void keep(engine::CompactHistory &history, const engine::PlanStep &step)
{
    if (step.counts)
        return;
    history.storePlanned(step.people, step.sizes, step.rounds, step.layer);
    if (!step.week.empty())
        history.storePlanned(step.presentPeople, step.presentSizes, {step.week}, step.layer);
}

TEST(WeekPlanInSteps, FourWeeksWithAbsenteesDrawTheirPlannedRoundsAndMeetNobodyTwice)
{
    // Each week two others are absent, p100 and p101 in the first, which the plane has in one group; the
    // week is planned with the class's later rounds before the draw, which takes the week's round.
    engine::CompactHistory history = plannedClass();
    const QStringList members = namesOf(16);
    const QList<int> sizes = sizesFor(16, 4);
    QSet<QString> met;
    for (int week = 0; week < 4; ++week) {
        QStringList present = members;
        present.removeAt(2 * week + 1);
        present.removeAt(2 * week);
        const engine::PlanWeekOf of{present, sizesFor(14, 4)};
        engine::planInSteps(
            members, sizes, history, nullptr, quint64(week) + 5, steps(100000),
            [&](const engine::PlanStep &step) { keep(history, step); }, &of);
        const engine::AvoidingDraw draw =
            engine::drawAvoidingRepeats(present, of.sizes, history, nullptr, quint64(week), steps(100000));
        ASSERT_TRUE(draw.fromPlan) << week;
        EXPECT_EQ(draw.cost, 0) << week;
        const engine::Round round = engine::roundFromOrder(draw.order, of.sizes);
        for (const QStringList &group : round.groups)
            for (const QString &a : group)
                for (const QString &b : group)
                    if (a < b) {
                        EXPECT_FALSE(met.contains(a + u'-' + b))
                            << week << " " << (a + u'-' + b).toStdString();
                        met.insert(a + u'-' + b);
                    }
        history.recordDrawn(draw.order, of.sizes);
    }
}

TEST(WeekPlanInSteps, NobodyAbsentPlansAsBefore)
{
    // The week of the whole class is no week of its own: only the class's rounds are handed over.
    engine::CompactHistory history = plannedClass();
    const engine::PlanWeekOf of{namesOf(16), sizesFor(16, 4)};
    bool weekHanded = false;
    engine::planInSteps(
        namesOf(16), sizesFor(16, 4), history, nullptr, 5, steps(100000),
        [&](const engine::PlanStep &step) { weekHanded = weekHanded || !step.week.empty(); }, &of);
    EXPECT_FALSE(weekHanded);
}

TEST(WeekPlanInSteps, AClassSeenInOneRoundIsPlannedWholeOverIt)
{
    // Fourteen names drawn once with no class open; this week the two missing are back and two others are
    // away. The class of sixteen has met in that one round only: before the week, its own plan laid over
    // that round is handed over, the plane's four other rounds; the week then takes one of them.
    const QStringList members = namesOf(16);
    const QList<int> sizes = sizesFor(16, 4);
    engine::CompactHistory history;
    const QList<int> firstSizes = sizesFor(14, 4);
    history.recordDrawn(members.mid(0, 14), firstSizes);
    const QStringList present = members.mid(2);
    EXPECT_EQ(engine::recentClassOf(present, history), members);
    const engine::PlanWeekOf of{present, sizesFor(14, 4)};
    std::vector<engine::PlanStep> handed;
    engine::planInSteps(
        members, sizes, history, nullptr, 8, steps(300000),
        [&](const engine::PlanStep &step) {
            if (!step.counts)
                handed.push_back(step);
        },
        &of);
    ASSERT_GE(handed.size(), std::size_t(2));
    const engine::PlanStep &laid = handed.front();
    EXPECT_TRUE(laid.week.empty());
    ASSERT_EQ(laid.rounds.size(), std::size_t(4));
    engine::PairCounts met(16);
    addPairs(met, engine::SlotRound{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, firstSizes);
    for (const engine::SlotRound &round : laid.rounds)
        addPairs(met, round, sizes);
    for (int p = 0; p < 16; ++p)
        for (int q = p + 1; q < 16; ++q)
            EXPECT_LE(met.at(p, q), 1) << p << " and " << q;
    const engine::PlanStep &last = handed.back();
    EXPECT_EQ(last.presentPeople, engine::memberSet(present));
    EXPECT_EQ(last.rounds.size(), std::size_t(3));
}

TEST(RecentClass, ThePresentAndWhoWasInTheClasssLastRounds)
{
    const QStringList members = namesOf(8);
    engine::CompactHistory history;
    // p100 was in the oldest round only; another class's round comes between.
    history.recordDrawn(members, {4, 4});
    history.recordDrawn(members.mid(1), {3, 4});
    history.recordDrawn(namesOf(8, u"other"_s), {4, 4});
    history.recordDrawn(members.mid(1), {3, 4});
    history.recordDrawn(members.mid(2), {3, 3});
    // p101 is back from the last rounds; p100 was last seen four of the class's rounds ago.
    EXPECT_EQ(engine::recentClassOf(members.mid(2), history), members.mid(1));
    // Nothing drawn: the present alone.
    EXPECT_EQ(engine::recentClassOf(members.mid(2), engine::CompactHistory()), members.mid(2));
}

TEST(RecentClass, ThePresentAloneWhenTheyAreFewerThanThreeQuartersOfIt)
{
    // Each round has six of the seven here, but with someone else each time the class grows to nine.
    const QStringList present = namesOf(6);
    engine::CompactHistory history;
    for (const QString &other : {u"a"_s, u"b"_s, u"c"_s})
        history.recordDrawn(present + QStringList{other}, {3, 4});
    EXPECT_EQ(engine::recentClassOf(present, history), present);
    // Two of them leave six of eight: three quarters.
    engine::CompactHistory two;
    for (const QString &other : {u"a"_s, u"b"_s})
        two.recordDrawn(present + QStringList{other}, {3, 4});
    EXPECT_EQ(engine::recentClassOf(present, two).size(), 8);
}

TEST(PlanFitNewcomer, TheLargerGroupIsWhereTheNewcomerMetNobody)
{
    // Two planned pairs, today's sizes two and three: the newcomer met p100, so the pair of p102 and p103
    // takes the third place, whatever the seed.
    const engine::Round planned{{{u"p100"_s, u"p101"_s}, {u"p102"_s, u"p103"_s}}};
    const QStringList present = {u"new"_s, u"p100"_s, u"p101"_s, u"p102"_s, u"p103"_s};
    engine::PairCounts met(5);
    met.add(0, 1);
    for (quint64 seed = 1; seed <= 16; ++seed) {
        const QList<QStringList> groups = engine::fitRoundToMembers(planned, present, {2, 3}, met, seed);
        ASSERT_EQ(groups.size(), 2);
        EXPECT_TRUE(groups[1].contains(u"new"_s)) << seed;
        EXPECT_TRUE(groups[1].contains(u"p102"_s)) << seed;
    }
}

} // namespace
