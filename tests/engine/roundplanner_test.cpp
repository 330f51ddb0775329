// The planner's pieces: the direct constructions, the limits, the developed designs, and the layers after
// the last repeat-free round.
#include "engine/designs.h"
#include "engine/developmentsearch.h"
#include "engine/divisionplan.h"
#include "engine/exactdevelopment.h"
#include "engine/partition.h"
#include "engine/roundbounds.h"
#include "engine/roundplanner.h"
#include "tests/engine/planfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace {

QList<int> sizesFor(int people, int groups)
{
    return engine::groupSizes(*engine::makePlan(people, engine::DivideMode::GroupCount, qint16(groups)).plan);
}

engine::SearchBudget steps(qint64 count, const std::atomic<bool> *cancel = nullptr)
{
    return {count, -1, cancel, {}};
}

// Every pair's meetings over the rounds and the history, counted afresh.
std::map<std::pair<int, int>, int> meetings(const std::vector<engine::SlotRound> &rounds,
                                            const QList<int> &sizes, const engine::PairCounts &history)
{
    std::map<std::pair<int, int>, int> met;
    for (int p = 0; p < history.people(); ++p) {
        for (int q = p + 1; q < history.people(); ++q)
            met[{p, q}] = history.at(p, q);
    }
    for (const engine::SlotRound &round : rounds) {
        std::vector<int> sorted = round;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < history.people(); ++i)
            EXPECT_EQ(sorted[std::size_t(i)], i);
        int start = 0;
        for (const int size : sizes) {
            for (int i = start; i < start + size; ++i) {
                for (int j = i + 1; j < start + size; ++j)
                    ++met[std::minmax(round[std::size_t(i)], round[std::size_t(j)])];
            }
            start += size;
        }
    }
    return met;
}

// Every round a partition into the plan's groups, no pair met twice, none of the history's pairs met again.
void expectRepeatFree(const std::vector<engine::SlotRound> &rounds, const QList<int> &sizes,
                      const engine::PairCounts &history)
{
    engine::PartitionCheck check(sizes, history.people());
    for (const engine::SlotRound &round : rounds) {
        check.restart();
        std::size_t at = 0;
        for (const int size : sizes) {
            ASSERT_TRUE(check.beginGroup());
            for (int k = 0; k < size; ++k)
                ASSERT_TRUE(at < round.size() && check.place(round[at++]));
        }
        EXPECT_TRUE(check.complete() && at == round.size());
    }
    for (const auto &[pair, count] : meetings(rounds, sizes, history))
        EXPECT_LE(count, 1) << pair.first << "-" << pair.second;
}

int mostMeetings(const std::map<std::pair<int, int>, int> &met)
{
    int most = 0;
    for (const auto &[pair, count] : met)
        most = std::max(most, count);
    return most;
}

} // namespace

TEST(Designs, DirectConstructionsArePackingsOfTheirFullCount)
{
    tests::expectFullPackings({
        {"round robin of 10", engine::design::roundRobin(10), 10, 2, 9},
        {"8 groups of 4 over GF(8)", engine::design::affineGrid(8, 4), 32, 4, 9},
        {"affine plane of order 5", engine::design::affineGrid(5, 5), 25, 5, 6},
        {"7 groups of 3 over GF(7)", engine::design::affineGrid(7, 3), 21, 3, 7},
        {"AG(3, 3)", engine::design::affineGeometry(3, 3), 27, 3, 13},
        {"AG(3, 4)", engine::design::affineGeometry(4, 3), 64, 4, 21},
        {"AG(4, 3)", engine::design::affineGeometry(3, 4), 81, 3, 40},
        {"best for 64 in 32 pairs", engine::design::bestDirectConstruction(64, 2), 64, 2, 63},
        {"best for 49 in 7 groups", engine::design::bestDirectConstruction(49, 7), 49, 7, 8},
    });
    EXPECT_TRUE(engine::design::roundRobin(9).empty());
    EXPECT_TRUE(engine::design::affineGrid(6, 3).empty());
    EXPECT_FALSE(engine::design::isPacking({{{0, 1}, {2, 3}}, {{0, 1}, {2, 3}}}, 4, 2));
}

TEST(RoundLimits, CountingBoundAndTheProvenOnesBelowIt)
{
    struct Case
    {
        int people, groups, limit;
    };
    const Case cases[] = {
        {32, 8, 10}, {28, 7, 9}, {24, 8, 11}, {33, 11, 16}, {15, 5, 7},    {16, 4, 5}, {30, 8, 14},
        {12, 4, 4},  {20, 5, 5}, {36, 6, 3},  {6, 2, 1},    {2048, 16, 1}, {10, 5, 9},
    };
    for (const Case &c : cases)
        EXPECT_EQ(engine::repeatFreeRoundLimit(c.people, sizesFor(c.people, c.groups)), c.limit)
            << c.people << " in " << c.groups;
    // Whole rounds already met count against the proven limit.
    engine::PairCounts oneRound(6);
    for (const auto &[p, q] : {std::pair{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}})
        oneRound.add(p, q);
    EXPECT_EQ(engine::plannedRoundBound(6, {3, 3}, engine::PairCounts(6)), 1);
    EXPECT_EQ(engine::plannedRoundBound(6, {3, 3}, oneRound), 0);
}

TEST(DevelopmentSearch, FindsTheDesignsNoDirectConstructionGives)
{
    struct Case
    {
        int points, size, classes;
    };
    // A nearly Kirkman system of order 24, resolvable designs of 28 and 40 points in blocks of 4 (the latter
    // with a multiplier across the orbits; both are built from fields too now, but the search must still
    // find them), Kirkman's schoolgirls, and Kirkman systems of order 33 (half a development), 51 (a
    // multiplier within the orbits) and 57 (classes invariant under the half turn of Z_56, a fixed point).
    const Case cases[] = {{24, 3, 11}, {28, 4, 9},  {40, 4, 13}, {15, 3, 7},
                          {33, 3, 16}, {51, 3, 25}, {57, 3, 28}};
    for (const Case &c : cases) {
        engine::search::Random random(5);
        engine::search::BudgetClock clock(steps(50000000));
        const engine::design::Resolution found =
            engine::design::searchDevelopments(c.points, c.size, c.classes, random, clock);
        EXPECT_EQ(int(found.size()), c.classes) << c.points;
        EXPECT_TRUE(engine::design::isPacking(found, c.points, c.size)) << c.points;
    }
}

TEST(StabilizedDevelopment, SettlesShapesExactlyAndFindsThirtyTwoInEightsOfFour)
{
    // Every point of 32 in 8 groups of 4 over 10 classes misses one other: the shapes are tried; 20 in 5
    // groups of 4 misses 4 (not a shape), and one that misses none has no half turn to leave out.
    const std::vector<engine::design::StabilizedShape> shapes =
        engine::design::stabilizedShapesFor(32, 4, 10);
    ASSERT_FALSE(shapes.empty());
    for (const engine::design::StabilizedShape &shape : shapes)
        EXPECT_EQ(shape.classes(), 10);
    EXPECT_TRUE(engine::design::stabilizedShapesFor(20, 4, 5).empty());
    EXPECT_TRUE(engine::design::stabilizedShapesFor(28, 4, 9).empty());
    EXPECT_TRUE(engine::design::stabilizedShapesFor(1992, 6, 398).empty()); // far too many blocks

    // Z_16 on two orbits with one base class under the quarter turns and two under the half turn has none:
    // settled at once, within a few nodes.
    engine::search::BudgetClock none(steps(100000));
    bool settled = false;
    EXPECT_TRUE(
        engine::design::searchStabilizedShape(32, 4, {16, {8, 4, 4}}, none, 100000, &settled).empty());
    EXPECT_TRUE(settled);
    EXPECT_LT(none.steps(), 1000);

    // Z_8 on four orbits, two base classes under the half turn and one under the quarter turns.
    engine::search::BudgetClock clock(steps(1000000));
    const engine::design::Resolution found =
        engine::design::searchStabilizedShape(32, 4, {8, {4, 2, 2}}, clock, 1000000);
    EXPECT_EQ(found.size(), 10u);
    EXPECT_TRUE(engine::design::isPacking(found, 32, 4));
}

TEST(TwoOrbitStarter, GivesNearlyKirkmanSystemsAndSettlesEighteen)
{
    EXPECT_TRUE(engine::design::twoOrbitStarterFits(78, 38));
    EXPECT_FALSE(engine::design::twoOrbitStarterFits(78, 37));
    EXPECT_FALSE(engine::design::twoOrbitStarterFits(72, 35));
    EXPECT_FALSE(engine::design::twoOrbitStarterFits(6, 2));
    for (const quint64 seed : {1u, 2u, 3u}) {
        engine::search::Random random(seed);
        engine::search::BudgetClock clock(steps(5000000));
        tests::expectFullPackings({
            {"30 in 10 groups of 3", engine::design::searchTwoOrbitStarters(30, random, clock), 30, 3, 14},
            {"54 in 18 groups of 3", engine::design::searchTwoOrbitStarters(54, random, clock), 54, 3, 26},
            {"78 in 26 groups of 3", engine::design::searchTwoOrbitStarters(78, random, clock), 78, 3, 38},
        });
    }
    // Z_8 on two orbits has no starter: the cover says so within a few nodes.
    engine::search::Random random(1);
    engine::search::BudgetClock none(steps(100000));
    bool settled = false;
    EXPECT_TRUE(engine::design::searchTwoOrbitStarter(18, random, none, 100000, &settled).empty());
    EXPECT_TRUE(settled);
    EXPECT_LT(none.steps(), 5000);
}

TEST(Planner, PlansThirtyEightRoundsForSeventyEightInThrees)
{
    const QList<int> sizes = sizesFor(78, 26);
    const engine::PairCounts none(78);
    for (const quint64 seed : {1000u, 1001u}) {
        engine::PlannerStats stats;
        const std::vector<engine::SlotRound> rounds =
            engine::planSchedule(78, sizes, none, {}, -1, seed, steps(20000000), &stats);
        EXPECT_EQ(rounds.size(), 38u) << seed;
        EXPECT_TRUE(stats.reachedTarget) << seed;
        expectRepeatFree(rounds, sizes, none);
    }
}

TEST(Planner, PlansTenRoundsForThirtyTwoInEightsOfFour)
{
    const QList<int> sizes = sizesFor(32, 8);
    const engine::PairCounts none(32);
    engine::PlannerStats stats;
    const std::vector<engine::SlotRound> rounds =
        engine::planSchedule(32, sizes, none, {}, -1, 9, steps(2000000), &stats);
    EXPECT_EQ(rounds.size(), 10u);
    EXPECT_TRUE(stats.reachedTarget);
    expectRepeatFree(rounds, sizes, none);
}

TEST(DevelopmentSearch, DevelopmentsMoveEveryPointToAPointOfItsOrbit)
{
    const engine::design::Development cyclic = engine::design::cyclicDevelopment(11, 2, 2, 3, 11);
    ASSERT_EQ(cyclic.points, 24);
    ASSERT_EQ(cyclic.classes(), 11);
    EXPECT_EQ(cyclic.images[3][0], 3);
    EXPECT_EQ(cyclic.images[3][10], 2);
    EXPECT_EQ(cyclic.images[3][11 + 9], 11 + 1);
    EXPECT_EQ(cyclic.images[3][22], 22);
    const engine::design::Development elementary = engine::design::cyclicDevelopment(9, 3, 1, 4, 9, true);
    // In Z3 x Z3, digit-wise: (2, 1) + (2, 2) = (1, 0).
    EXPECT_EQ(elementary.images[2 + 3 * 2][2 + 3 * 1], 1);
    // The multipliers: across the orbits (c, x) -> (c + 1, 3x) in Z13, within them x -> 3x, of order 3.
    const engine::design::Development across =
        engine::design::cyclicDevelopment(13, 3, 1, 4, 13, false, {true, 3});
    EXPECT_EQ(across.multiplier[13 + 5], 26 + 15 % 13);
    EXPECT_EQ(across.multiplier[39], 39);
    EXPECT_TRUE(engine::design::cyclicDevelopment(13, 3, 1, 4, 13, false, {false, 5}).multiplier.empty());
    // A turn: the half turn of Z56 with a fixed point, 28 classes from the base; the odd elements of Z94 swap
    // its two fixed points, and so does its half turn.
    const engine::design::Development half =
        engine::design::cyclicDevelopment(56, 1, 1, 3, 28, false, {false, 2, true});
    EXPECT_EQ(half.movesOfBase, std::vector<int>{28});
    EXPECT_EQ(half.multiplier[5], 33);
    EXPECT_EQ(half.multiplier[56], 56);
    const engine::design::Development swapped =
        engine::design::cyclicDevelopment(94, 1, 2, 3, 47, false, {false, 2, true}, true);
    EXPECT_EQ(swapped.images[1][94], 95);
    EXPECT_EQ(swapped.images[2][94], 94);
    EXPECT_EQ(swapped.multiplier[95], 94);
    // The class Z45 fixes on two orbits and three fixed points: those as a block, the cosets of {0, 15, 30}.
    const engine::design::Development fixedClass = engine::design::fixedClassDevelopment(45, 2, 3, 46);
    EXPECT_EQ(fixedClass.classes(), 46);
    EXPECT_EQ(fixedClass.invariantClass.size(), 31u);
    EXPECT_TRUE(engine::design::isPacking({fixedClass.invariantClass}, 93, 3));
    // An exact design under an even group would need x and x + m/2 to meet twice: not offered.
    for (const engine::design::Development &d : engine::design::developmentsFor(33, 3, 16))
        EXPECT_TRUE(d.classes() == 16 &&
                    (d.movesOfBase.front() < int(d.images.size()) || d.images.size() % 2 == 1))
            << d.name;
}

TEST(Planner, ReachesTheFullCountOfTheDesignFamilies)
{
    struct Case
    {
        int people, groups, rounds;
    };
    const Case cases[] = {{24, 8, 11}, {28, 7, 9}, {27, 9, 13}, {64, 16, 21}, {16, 8, 15}, {12, 4, 4}};
    for (const Case &c : cases) {
        const QList<int> sizes = sizesFor(c.people, c.groups);
        const engine::PairCounts none(c.people);
        engine::PlannerStats stats;
        const std::vector<engine::SlotRound> rounds =
            engine::planSchedule(c.people, sizes, none, {}, -1, 3, steps(50000000), &stats);
        EXPECT_EQ(int(rounds.size()), c.rounds) << c.people << " in " << c.groups;
        EXPECT_TRUE(stats.reachedTarget);
        EXPECT_EQ(stats.layer, 1);
        EXPECT_LE(mostMeetings(meetings(rounds, sizes, none)), 1);
    }
}

TEST(Planner, ReachesTheLimitOfTheLargerKirkmanFamilies)
{
    // A Kirkman system of 57 (from GF(19) on three levels) and a nearly Kirkman system of 96: classes
    // invariant under the half turn of Z_94 whose odd elements swap two fixed points; a nearly Kirkman
    // system of 66 under Z_32 on two orbits, whose odd elements swap the two fixed points.
    // A Kirkman system of 69: Z_33 on two orbits, three fixed points and the class the group fixes.
    for (const auto &[people, groups] : {std::pair{57, 19}, {96, 32}, {66, 22}, {69, 23}}) {
        const QList<int> sizes = sizesFor(people, groups);
        const engine::PairCounts none(people);
        engine::PlannerStats stats;
        const std::vector<engine::SlotRound> rounds =
            engine::planSchedule(people, sizes, none, {}, -1, 1, steps(20000000), &stats);
        EXPECT_EQ(int(rounds.size()), engine::repeatFreeRoundLimit(people, sizes)) << people;
        EXPECT_TRUE(stats.reachedTarget) << people;
        expectRepeatFree(rounds, sizes, none);
    }
}

TEST(Planner, AClassWithOneAwayIsPlannedFromTheWholeClassDesign)
{
    // One away from 33 in 11 threes, 28 in 7 fours and 16 in 4 fours: the design of the whole class with
    // a stand-in left out, whose groups are the short ones.
    struct Case
    {
        int people, groups, rounds;
    };
    const Case cases[] = {{32, 11, 16}, {27, 7, 9}, {15, 4, 5}};
    for (const Case &c : cases) {
        const QList<int> sizes = sizesFor(c.people, c.groups);
        const engine::PairCounts none(c.people);
        const std::vector<engine::SlotRound> rounds =
            engine::planSchedule(c.people, sizes, none, {}, c.rounds, 4, steps(50000000));
        EXPECT_EQ(int(rounds.size()), c.rounds) << c.people << " in " << c.groups;
        EXPECT_LE(mostMeetings(meetings(rounds, sizes, none)), 1);
    }
}

TEST(Planner, AfterTheLastRepeatFreeRoundComesTheSecondLayer)
{
    // Where every pair meets exactly once, the second layer meets every pair exactly twice.
    for (const auto &[people, groups] : {std::pair{16, 4}, {15, 5}, {4, 2}}) {
        const QList<int> sizes = sizesFor(people, groups);
        const engine::PairCounts none(people);
        const std::vector<engine::SlotRound> first =
            engine::planSchedule(people, sizes, none, {}, -1, 1, steps(400000));
        engine::PairCounts once(people);
        for (const auto &[pair, count] : meetings(first, sizes, none)) {
            ASSERT_EQ(count, 1);
            once.add(pair.first, pair.second);
        }
        EXPECT_EQ(engine::plannedRoundBound(people, sizes, once), 0);
        engine::PlannerStats stats;
        const std::vector<engine::SlotRound> second =
            engine::planSchedule(people, sizes, once, {}, -1, 2, steps(400000), &stats);
        EXPECT_EQ(stats.layer, 2);
        EXPECT_EQ(second.size(), first.size());
        for (const auto &[pair, count] : meetings(second, sizes, once))
            EXPECT_EQ(count, 2) << people << ": " << pair.first << "-" << pair.second;
    }
    // With groups larger than their number every second round repeats: that is left to Generate's search.
    engine::PairCounts oneRound(6);
    for (const auto &[p, q] : {std::pair{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5}, {4, 5}})
        oneRound.add(p, q);
    EXPECT_TRUE(engine::planSchedule(6, {3, 3}, oneRound, {}, -1, 1, steps(1000)).empty());
}

TEST(Planner, HandsOverEachLongerScheduleAsItIsFound)
{
    // 31 in 8 groups: the grid of 32 with a stand-in at once, then the search round by round.
    const QList<int> sizes = sizesFor(31, 8);
    const engine::PairCounts none(31);
    std::vector<std::vector<engine::SlotRound>> handed;
    const std::vector<engine::SlotRound> rounds = engine::planSchedule(
        31, sizes, none, {}, -1, 2, steps(20000), nullptr,
        [&](const std::vector<engine::SlotRound> &schedule) { handed.push_back(schedule); });
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.front().size(), 9u);
    for (std::size_t i = 1; i < handed.size(); ++i)
        EXPECT_GT(handed[i].size(), handed[i - 1].size());
    EXPECT_EQ(handed.back(), rounds);
}

TEST(Planner, ReachesTheMaximumOfTheSmallClassics)
{
    struct Case
    {
        int people, groups, rounds;
    };
    // Kirkman's schoolgirls, the affine planes of order 3 and 4, 20 in fives of four, and 32 golfers in
    // eights of four from the affine grid.
    const Case cases[] = {{15, 5, 7}, {9, 3, 4}, {16, 4, 5}, {20, 5, 5}, {32, 8, 9}, {25, 5, 6}};
    for (const Case &c : cases) {
        const QList<int> sizes = sizesFor(c.people, c.groups);
        const engine::PairCounts none(c.people);
        engine::PlannerStats stats;
        const std::vector<engine::SlotRound> rounds =
            engine::planSchedule(c.people, sizes, none, {}, c.rounds, 7, steps(200000), &stats);
        EXPECT_EQ(int(rounds.size()), c.rounds) << c.people << " in " << c.groups;
        EXPECT_TRUE(stats.reachedTarget);
        expectRepeatFree(rounds, sizes, none);
    }
}

TEST(Planner, IsReproducibleForASeedAndAStepCount)
{
    const QList<int> sizes = sizesFor(15, 5);
    const engine::PairCounts none(15);
    const auto run = [&](quint64 seed) {
        return engine::planSchedule(15, sizes, none, {}, -1, seed, steps(3000));
    };
    EXPECT_EQ(run(11), run(11));
    EXPECT_NE(run(11), run(12));
}

TEST(Planner, StopsAtTheBoundOfTheSmallestGroup)
{
    // 30 people in 8 groups: two groups of 3 and six of 4, bound 29 / 2 = 14; what it finds is repeat-free.
    const QList<int> sizes = sizesFor(30, 8);
    const engine::PairCounts none(30);
    EXPECT_EQ(engine::plannedRoundBound(30, sizes, none), 14);
    const std::vector<engine::SlotRound> rounds =
        engine::planSchedule(30, sizes, none, {}, -1, 3, steps(6000));
    EXPECT_GE(rounds.size(), 7u);
    expectRepeatFree(rounds, sizes, none);

    engine::PairCounts everyone(4);
    for (int p = 0; p < 4; ++p) {
        for (int q = p + 1; q < 4; ++q)
            everyone.add(p, q);
    }
    EXPECT_EQ(engine::plannedRoundBound(4, {2, 2}, everyone), 0);
    EXPECT_EQ(engine::plannedRoundBound(4, {2, 2}, everyone, 2), 3);
}

TEST(Planner, KeepsWhatStillHoldsOfAnEarlierSchedule)
{
    const QList<int> sizes{3, 3, 3};
    const engine::PairCounts none(9);
    const std::vector<engine::SlotRound> earlier =
        engine::planSchedule(9, sizes, none, {}, 2, 5, steps(1000));
    ASSERT_EQ(earlier.size(), 2u);
    // A history that spoils the second round: 0 met the person beside it there.
    engine::PairCounts history(9);
    history.add(earlier[1][0], earlier[1][1]);
    const std::vector<engine::SlotRound> later =
        engine::planSchedule(9, sizes, history, earlier, 1, 5, steps(0));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0], earlier[0]);
}

TEST(Planner, StopsWhenCancelled)
{
    std::atomic<bool> cancel{false};
    // 30 people in 8 groups never reach the bound of 14 rounds; without a limit only the flag ends the
    // planner.
    engine::PlannerStats stats;
    std::thread stopper([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    const std::vector<engine::SlotRound> rounds = engine::planSchedule(
        30, sizesFor(30, 8), engine::PairCounts(30), {}, -1, 1, steps(-1, &cancel), &stats);
    stopper.join();
    EXPECT_TRUE(stats.cancelled);
    EXPECT_FALSE(stats.reachedTarget);
    expectRepeatFree(rounds, sizesFor(30, 8), engine::PairCounts(30));
}
