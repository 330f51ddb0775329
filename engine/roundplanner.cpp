#include "engine/roundplanner.h"

#include "engine/designs.h"
#include "engine/developmentsearch.h"
#include "engine/partition.h"
#include "engine/personset.h"
#include "engine/recursivedesigns.h"
#include "engine/roundbounds.h"
#include "engine/searchsupport.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>

namespace engine {

using search::Random;
using search::SlotLayout;

namespace {

// The rounds of a schedule with, for every pair, how often it meets (a pair of the history counts as having
// met once already), and for every round and person how many in their group they meet too often.
class Schedule
{
public:
    Schedule(int people, const SlotLayout &layout, const PairCounts &history, int layer)
        : n(people), layout(layout), history(history), layer(layer)
    {
        resetMet();
    }

    int rounds() const { return int(roundSlots.size()); }
    qint64 cost() const { return totalCost; }
    int metCount(int p, int q) const { return met[at(p, q)]; }
    int groupOf(int r, int p) const
    {
        return layout.groupOfSlot[std::size_t(slotOf[std::size_t(r)][std::size_t(p)])];
    }
    const std::vector<SlotRound> &schedule() const { return roundSlots; }
    const std::vector<int> &conflicts() const { return conflictSet.keys(); }
    int roundOfConflict(int key) const { return key / n; }
    int personOfConflict(int key) const { return key % n; }

    void addRound(const SlotRound &round)
    {
        std::vector<std::pair<int, int>> pairs = pairsOf(round);
        dropContributions(pairs);
        roundSlots.push_back(round);
        slotOf.emplace_back(std::size_t(n));
        for (int s = 0; s < n; ++s)
            slotOf.back()[std::size_t(round[std::size_t(s)])] = s;
        conflictCount.emplace_back(std::size_t(n), 0);
        conflictSet.resize(conflictCount.size() * std::size_t(n));
        for (const auto &[p, q] : pairs)
            changeMet(p, q, +1);
        addContributions(pairs);
    }

    // Back to an earlier state of the same number of rounds.
    void restore(const std::vector<SlotRound> &rounds)
    {
        resetMet();
        roundSlots.clear();
        slotOf.clear();
        conflictCount.clear();
        conflictSet.clear();
        totalCost = 0;
        for (const SlotRound &round : rounds)
            addRound(round);
    }

    void removeLastRound()
    {
        const SlotRound round = roundSlots.back();
        std::vector<std::pair<int, int>> pairs = pairsOf(round);
        dropContributions(pairs);
        for (const auto &[p, q] : pairs)
            changeMet(p, q, -1);
        roundSlots.pop_back();
        slotOf.pop_back();
        conflictCount.pop_back();
        conflictSet.resize(conflictCount.size() * std::size_t(n));
        addContributions(pairs);
    }

    // Change of the cost if p and q, in different groups of round r, change places, every pair weighted by
    // how often it was found stuck in conflict.
    int weightedDelta(int r, int p, int q) const
    {
        const SlotRound &round = roundSlots[std::size_t(r)];
        // One side of the swap: leaving goes out of group g and arriving comes in.
        const auto side = [&](int g, int leaving, int arriving) {
            int change = 0;
            for (int s = layout.groupStart[std::size_t(g)]; s < layout.groupStart[std::size_t(g) + 1]; ++s) {
                const int x = round[std::size_t(s)];
                if (x == leaving)
                    continue;
                if (met[at(leaving, x)] >= 2)
                    change -= weightOf(leaving, x);
                if (met[at(arriving, x)] >= 1)
                    change += weightOf(arriving, x);
            }
            return change;
        };
        return side(groupOf(r, p), p, q) + side(groupOf(r, q), q, p);
    }

    // Pairs that stay in conflict weigh more from now on (breakout).
    void raiseConflictWeights()
    {
        for (const int key : conflictSet.keys()) {
            const int r = key / n;
            const int p = key % n;
            const int g = groupOf(r, p);
            const SlotRound &round = roundSlots[std::size_t(r)];
            for (int s = layout.groupStart[std::size_t(g)]; s < layout.groupStart[std::size_t(g) + 1]; ++s) {
                const int x = round[std::size_t(s)];
                if (x > p && met[at(p, x)] >= 2) {
                    if (weight.empty())
                        weight.assign(met.size(), 1);
                    if (weight[at(p, x)] < std::numeric_limits<quint16>::max()) {
                        ++weight[at(p, x)];
                        ++weight[at(x, p)];
                    }
                }
            }
        }
    }

    void swap(int r, int p, int q)
    {
        const int gp = groupOf(r, p);
        const int gq = groupOf(r, q);
        std::vector<std::pair<int, int>> before;
        std::vector<std::pair<int, int>> after;
        const SlotRound &round = roundSlots[std::size_t(r)];
        for (int s = layout.groupStart[std::size_t(gp)]; s < layout.groupStart[std::size_t(gp) + 1]; ++s) {
            const int x = round[std::size_t(s)];
            if (x != p) {
                before.emplace_back(p, x);
                after.emplace_back(q, x);
            }
        }
        for (int s = layout.groupStart[std::size_t(gq)]; s < layout.groupStart[std::size_t(gq) + 1]; ++s) {
            const int x = round[std::size_t(s)];
            if (x != q) {
                before.emplace_back(q, x);
                after.emplace_back(p, x);
            }
        }
        std::vector<std::pair<int, int>> touched = before;
        touched.insert(touched.end(), after.begin(), after.end());
        dropContributions(touched);
        for (const auto &[a, b] : before)
            changeMet(a, b, -1);
        for (const auto &[a, b] : after)
            changeMet(a, b, +1);
        std::vector<int> &where = slotOf[std::size_t(r)];
        std::swap(roundSlots[std::size_t(r)][std::size_t(where[std::size_t(p)])],
                  roundSlots[std::size_t(r)][std::size_t(where[std::size_t(q)])]);
        std::swap(where[std::size_t(p)], where[std::size_t(q)]);
        addContributions(touched);
    }

private:
    std::size_t at(int p, int q) const { return std::size_t(p) * std::size_t(n) + std::size_t(q); }
    int weightOf(int p, int q) const { return weight.empty() ? 1 : weight[at(p, q)]; }

    // A pair of the history counts as having met once already.
    void resetMet()
    {
        met.assign(std::size_t(n) * std::size_t(n), 0);
        for (int p = 0; p < n; ++p) {
            for (int q = 0; q < n; ++q) {
                if (p != q && history.at(p, q) >= layer)
                    met[at(p, q)] = 1;
            }
        }
    }

    std::vector<std::pair<int, int>> pairsOf(const SlotRound &round) const
    {
        std::vector<std::pair<int, int>> pairs;
        for (int g = 0; g < layout.groups(); ++g) {
            for (int i = layout.groupStart[std::size_t(g)]; i < layout.groupStart[std::size_t(g) + 1]; ++i) {
                for (int j = i + 1; j < layout.groupStart[std::size_t(g) + 1]; ++j)
                    pairs.emplace_back(round[std::size_t(i)], round[std::size_t(j)]);
            }
        }
        return pairs;
    }

    void changeMet(int p, int q, int by)
    {
        const int old = met[at(p, q)];
        const int now = old + by;
        met[at(p, q)] = quint8(now);
        met[at(q, p)] = quint8(now);
        totalCost += std::max(0, now - 1) - std::max(0, old - 1);
    }

    void markConflict(int r, int p, int by)
    {
        int &count = conflictCount[std::size_t(r)][std::size_t(p)];
        const int key = r * n + p;
        if (count == 0 && by > 0)
            conflictSet.insert(key);
        count += by;
        if (count == 0)
            conflictSet.erase(key);
    }

    // A pair that meets too often marks both in every round where they share a group.
    void contribute(const std::vector<std::pair<int, int>> &pairs, int by)
    {
        for (const auto &[p, q] : pairs) {
            if (met[at(p, q)] < 2)
                continue;
            for (int r = 0; r < rounds(); ++r) {
                if (groupOf(r, p) == groupOf(r, q)) {
                    markConflict(r, p, by);
                    markConflict(r, q, by);
                }
            }
        }
    }
    void dropContributions(const std::vector<std::pair<int, int>> &pairs) { contribute(pairs, -1); }
    void addContributions(const std::vector<std::pair<int, int>> &pairs) { contribute(pairs, +1); }

    int n;
    const SlotLayout &layout;
    const PairCounts &history;
    int layer;
    std::vector<quint8> met;
    // Kept only once the conflict search needs it: a large class planned by a construction never does.
    std::vector<quint16> weight;
    std::vector<SlotRound> roundSlots;
    std::vector<std::vector<int>> slotOf;
    std::vector<std::vector<int>> conflictCount;
    search::KeySet conflictSet;
    qint64 totalCost = 0;
};

// Above this many people the greedy start keeps no sets (below).
constexpr int greedySetLimit = 512;
using GreedySet = PersonSet<greedySetLimit>;

// The set of people each person has not met, for the freedom the greedy start keeps. PersonSet costs nothing
// here against the hand-rolled words it replaced; std::bitset<512> took 1.1 to 2.3 times as long and
// QBitArray 2.7 to 3.9 times (bench/bitset_bench.cpp, figures in bench/README.md).
std::vector<GreedySet> unmetSets(int n, const Schedule &schedule)
{
    std::vector<GreedySet> unmet(std::size_t(n), GreedySet{n});
    for (int p = 0; p < n; ++p) {
        for (int q = 0; q < n; ++q) {
            if (p != q && schedule.metCount(p, q) == 0)
                unmet[std::size_t(p)].insert(q);
        }
    }
    return unmet;
}

// Freedom-guided greedy (after Triska and Musliu): each group starts with the person with the least freedom
// left among those not yet placed, then takes whoever meets nobody in it again and keeps the most people
// that the whole group can still meet; ties at random.
SlotRound greedyRound(int n, const SlotLayout &layout, const Schedule &schedule, Random &random)
{
    std::vector<int> unplaced(std::size_t(n), 0);
    for (int p = 0; p < n; ++p)
        unplaced[std::size_t(p)] = p;
    random.shuffle(unplaced);
    SlotRound round(std::size_t(n), 0);
    if (n > greedySetLimit) {
        // Large rounds: a random roundSlots in which each slot takes the best of a few candidates.
        for (int s = 0; s < n; ++s) {
            const int g = layout.groupOfSlot[std::size_t(s)];
            int bestAt = 0;
            int bestClash = std::numeric_limits<int>::max();
            for (int tries = 0; tries < 24 && tries < int(unplaced.size()); ++tries) {
                const int at = random.below(int(unplaced.size()));
                int clash = 0;
                for (int t = layout.groupStart[std::size_t(g)]; t < s; ++t)
                    clash += schedule.metCount(unplaced[std::size_t(at)], round[std::size_t(t)]) > 0;
                if (clash < bestClash) {
                    bestClash = clash;
                    bestAt = at;
                }
            }
            round[std::size_t(s)] = unplaced[std::size_t(bestAt)];
            unplaced[std::size_t(bestAt)] = unplaced.back();
            unplaced.pop_back();
        }
        return round;
    }

    const std::vector<GreedySet> unmet = unmetSets(n, schedule);
    GreedySet open(n);
    for (int p = 0; p < n; ++p)
        open.insert(p);
    GreedySet common(n);
    const auto take = [&](int at, int slot) {
        const int p = unplaced[std::size_t(at)];
        round[std::size_t(slot)] = p;
        open.erase(p);
        unplaced[std::size_t(at)] = unplaced.back();
        unplaced.pop_back();
        return p;
    };
    for (int g = 0; g < layout.groups(); ++g) {
        const int first = layout.groupStart[std::size_t(g)];
        search::LeastOf<int, int> fewestLeft(random);
        for (int at = 0; at < int(unplaced.size()); ++at)
            fewestLeft.offer(unmet[std::size_t(unplaced[std::size_t(at)])].countCommon(open), at);
        common = unmet[std::size_t(take(fewestLeft.any() ? fewestLeft.choice() : 0, first))];
        common.intersect(open);
        for (int s = first + 1; s < layout.groupStart[std::size_t(g) + 1]; ++s) {
            int chosen = 0;
            int bestClash = std::numeric_limits<int>::max();
            int bestKeep = -1;
            int ties = 0;
            for (int at = 0; at < int(unplaced.size()); ++at) {
                const int c = unplaced[std::size_t(at)];
                int clash = 0;
                for (int t = first; t < s; ++t)
                    clash += schedule.metCount(c, round[std::size_t(t)]) > 0;
                if (clash > bestClash)
                    continue;
                const int keep = common.countCommon(unmet[std::size_t(c)]);
                if (clash < bestClash || keep > bestKeep) {
                    bestClash = clash;
                    bestKeep = keep;
                    chosen = at;
                    ties = 1;
                } else if (keep == bestKeep && random.below(++ties) == 0) {
                    chosen = at;
                }
            }
            common.intersect(unmet[std::size_t(take(chosen, s))]);
            common.intersect(open);
        }
    }
    return round;
}

// Local search on the conflicts (after Dotú and Van Hentenryck): swap a person who meets someone again with
// someone of another group in the same round, the best swap that is not tabu, ties at random. Pairs found
// stuck in conflict weigh more (breakout), which leads the search off the wide plateaus of this problem;
// after a stretch without progress, back to the best schedule and a few random swaps. Stops at a schedule
// without conflicts or when the budget runs out.
class ConflictSearch
{
public:
    ConflictSearch(int people, const SlotLayout &layout, Schedule &schedule, Random &random,
                   search::BudgetClock &clock)
        : n(people), layout(layout), schedule(schedule), random(random), clock(clock)
    {
    }

    bool run()
    {
        pairTabu = qint64(schedule.rounds()) * n * n <= PairTabuLimit;
        tabuUntil.assign(std::size_t(schedule.rounds()) * std::size_t(n) * std::size_t(pairTabu ? n : 1), 0);
        return search::walkOffConflicts(
            schedule, [&] { return schedule.schedule(); }, [&] { step(); }, [&] { kick(); }, clock,
            iteration);
    }

private:
    static constexpr int EvaluationLimit = 6000;

    // Tabu swaps per pair and round while that table stays small, else per person and round.
    static constexpr qint64 PairTabuLimit = 1 << 22;
    std::size_t tabuAt(int r, int p) const { return std::size_t(r) * std::size_t(n) + std::size_t(p); }
    std::size_t tabuAt(int r, int p, int q) const
    {
        return (std::size_t(r) * std::size_t(n) + std::size_t(std::min(p, q))) * std::size_t(n) +
               std::size_t(std::max(p, q));
    }
    bool isTabu(int r, int p, int q) const
    {
        if (pairTabu)
            return tabuUntil[tabuAt(r, p, q)] > iteration;
        return tabuUntil[tabuAt(r, p)] > iteration || tabuUntil[tabuAt(r, q)] > iteration;
    }

    void step()
    {
        const std::vector<int> &conflicts = schedule.conflicts();
        const int positions = int(conflicts.size());
        if (positions == 0)
            return;
        const int others = n - 1;
        const bool sampled = qint64(positions) * others > EvaluationLimit;
        const int visits = sampled ? std::max(1, EvaluationLimit / std::max(1, others)) : positions;
        search::LeastOf<int, search::Swap> chosen(random);
        candidates.clear();
        for (int v = 0; v < visits; ++v)
            candidates.push_back(conflicts[std::size_t(sampled ? random.below(positions) : v)]);
        for (const int key : candidates) {
            const int r = schedule.roundOfConflict(key);
            const int p = schedule.personOfConflict(key);
            const int gp = schedule.groupOf(r, p);
            const SlotRound &round = schedule.schedule()[std::size_t(r)];
            for (int s = 0; s < n; ++s) {
                if (layout.groupOfSlot[std::size_t(s)] == gp)
                    continue;
                const int q = round[std::size_t(s)];
                if (!isTabu(r, p, q))
                    chosen.offer(schedule.weightedDelta(r, p, q), {r, p, q});
            }
        }
        if (!chosen.any()) {
            kick();
            return;
        }
        const int bestDelta = chosen.score();
        const auto [moveRound, moveP, moveQ] = chosen.choice();
        // No swap helps: the pairs in conflict now weigh more; a sideways swap is still taken.
        if (bestDelta >= 0)
            schedule.raiseConflictWeights();
        if (bestDelta > 0)
            return;
        schedule.swap(moveRound, moveP, moveQ);
        if (pairTabu) {
            tabuUntil[tabuAt(moveRound, moveP, moveQ)] = iteration + tenure();
        } else {
            tabuUntil[tabuAt(moveRound, moveP)] = iteration + tenure();
            tabuUntil[tabuAt(moveRound, moveQ)] = iteration + tenure();
        }
    }

    qint64 tenure() { return 4 + random.below(8); }

    // A random walk of a few swaps, each moving someone who meets another again.
    void kick()
    {
        const int swaps = 2 + random.below(3);
        for (int k = 0; k < swaps; ++k) {
            const std::vector<int> &conflicts = schedule.conflicts();
            int r;
            int p;
            if (!conflicts.empty()) {
                const int key = conflicts[std::size_t(random.below(int(conflicts.size())))];
                r = schedule.roundOfConflict(key);
                p = schedule.personOfConflict(key);
            } else {
                r = random.below(schedule.rounds());
                p = random.below(n);
            }
            const int gp = schedule.groupOf(r, p);
            if (layout.sizeOf(gp) == n)
                return;
            int q;
            do {
                q = random.below(n);
            } while (schedule.groupOf(r, q) == gp);
            schedule.swap(r, p, q);
        }
    }

    int n;
    const SlotLayout &layout;
    Schedule &schedule;
    Random &random;
    search::BudgetClock &clock;
    std::vector<qint64> tabuUntil;
    bool pairTabu = false;

    std::vector<int> candidates;
    qint64 iteration = 0;
};

bool isSlotRound(const SlotRound &round, int n)
{
    // The slots hold every member once; the layout's groups follow from the slots' order, so the round is one
    // group of n to the partition rule.
    PartitionCheck check({n}, n);
    if (!check.beginGroup())
        return false;
    for (const int p : round) {
        if (!check.place(p))
            return false;
    }
    return check.complete();
}

} // namespace

namespace {

int metPairs(int people, const PairCounts &history, int layer)
{
    int met = 0;
    for (int p = 0; p < people; ++p) {
        for (int q = p + 1; q < people; ++q)
            met += history.at(p, q) >= layer;
    }
    return met;
}

// Adds, one by one, the rounds that add no conflict, up to target rounds.
void addFittingRounds(Schedule &schedule, const std::vector<SlotRound> &rounds, int people, int target)
{
    for (const SlotRound &round : rounds) {
        if (schedule.rounds() >= target)
            break;
        if (!isSlotRound(round, people))
            continue;
        schedule.addRound(round);
        if (schedule.cost() > 0)
            schedule.removeLastRound();
    }
}

// The rounds of a construction that fit the history, when they go further than the schedule has; the same
// schedule tries them, so that a large class keeps one table of pairs.
void takeIfLonger(Schedule &schedule, const std::vector<SlotRound> &rounds, int people, int target)
{
    if (rounds.empty())
        return;
    const std::vector<SlotRound> kept = schedule.schedule();
    schedule.restore({});
    addFittingRounds(schedule, rounds, people, target);
    if (schedule.rounds() <= int(kept.size()))
        schedule.restore(kept);
}

// Plans of groups of s with some one short, the short ones first: the class with one stand-in per short group
// is planned in groups of s, and the stand-ins, who never meet one another, are left out again.
struct Completion
{
    int points = 0;
    int size = 0;
    int standIns = 0;
};
std::optional<Completion> completionOf(int people, const QList<int> &sizes)
{
    const int size = *std::max_element(sizes.begin(), sizes.end());
    const int standIns = int(std::count(sizes.begin(), sizes.end(), size - 1));
    if (size < 2 || standIns + int(std::count(sizes.begin(), sizes.end(), size)) != int(sizes.size()))
        return std::nullopt;
    return Completion{people + standIns, size, standIns};
}

// A resolution of the completed class as rounds of the plan: stand-ins chosen among points that never share
// a block, each block of a stand-in a short group without them, the other points given to people at random.
std::vector<SlotRound> withoutStandIns(const design::Resolution &classes, const Completion &c, Random &random)
{
    if (classes.empty())
        return {};
    std::vector<int> blockOf(std::size_t(c.points) * classes.size(), 0);
    for (std::size_t r = 0; r < classes.size(); ++r) {
        for (std::size_t b = 0; b < classes[r].size(); ++b) {
            for (const int x : classes[r][b])
                blockOf[r * std::size_t(c.points) + std::size_t(x)] = int(b);
        }
    }
    std::vector<int> order(std::size_t(c.points), 0);
    for (int x = 0; x < c.points; ++x)
        order[std::size_t(x)] = x;
    random.shuffle(order);
    std::vector<int> standIns;
    for (const int x : order) {
        if (int(standIns.size()) == c.standIns)
            break;
        const bool apart = std::all_of(standIns.begin(), standIns.end(), [&](int y) {
            for (std::size_t r = 0; r < classes.size(); ++r) {
                if (blockOf[r * std::size_t(c.points) + std::size_t(x)] ==
                    blockOf[r * std::size_t(c.points) + std::size_t(y)])
                    return false;
            }
            return true;
        });
        if (apart)
            standIns.push_back(x);
    }
    if (int(standIns.size()) < c.standIns)
        return {};
    std::vector<int> person(std::size_t(c.points), -1);
    int next = 0;
    for (const int x : order) {
        if (std::find(standIns.begin(), standIns.end(), x) == standIns.end())
            person[std::size_t(x)] = next++;
    }
    std::vector<SlotRound> rounds;
    for (const design::ParallelClass &round : classes) {
        SlotRound shortGroups;
        SlotRound fullGroups;
        for (const design::Block &block : round) {
            const bool cut =
                std::any_of(block.begin(), block.end(), [&](int x) { return person[std::size_t(x)] < 0; });
            for (const int x : block) {
                if (person[std::size_t(x)] >= 0)
                    (cut ? shortGroups : fullGroups).push_back(person[std::size_t(x)]);
            }
        }
        shortGroups.insert(shortGroups.end(), fullGroups.begin(), fullGroups.end());
        rounds.push_back(std::move(shortGroups));
    }
    return rounds;
}

// One layer: rounds in which no pair meets layer times, the history's pairs counted.
std::vector<SlotRound> planLayer(int people, const QList<int> &sizes, const PairCounts &history, int layer,
                                 const std::vector<SlotRound> &start, int target, Random &random,
                                 const SearchBudget &budget, search::BudgetClock &clock,
                                 const ScheduleHandOver &handOver)
{
    const SlotLayout layout(sizes);
    Schedule schedule(people, layout, history, layer);
    addFittingRounds(schedule, start, people, target);
    // Each longer schedule goes out as soon as it holds, before the longer searches.
    int handed = schedule.rounds();
    const auto offer = [&] {
        if (handOver && schedule.rounds() > handed) {
            handed = schedule.rounds();
            handOver(schedule.schedule());
        }
    };
    const std::optional<Completion> completion = completionOf(people, sizes);
    if (schedule.rounds() < target && completion) {
        const Completion &c = *completion;
        const int wanted =
            std::min(target, repeatFreeRoundLimit(c.points, QList<int>(c.points / c.size, c.size)));
        takeIfLonger(schedule, withoutStandIns(design::bestDirectConstruction(c.points, c.size), c, random),
                     people, target);
        offer();
        // The recursive constructions and a developed design only from nothing met: they search for designs
        // the history would break the symmetry of.
        if (schedule.rounds() < wanted && metPairs(people, history, layer) == 0) {
            search::BudgetClock recursiveClock(search::partOf(budget, 20, 100));
            const design::Resolution built =
                design::recursiveConstruction(c.points, c.size, random, recursiveClock);
            takeIfLonger(schedule, withoutStandIns(built, c, random), people, target);
            offer();
        }
        if (schedule.rounds() < wanted && metPairs(people, history, layer) == 0) {
            search::BudgetClock developmentClock(search::partOf(budget, 80, 100));
            const design::Resolution found =
                design::searchDevelopments(c.points, c.size, wanted, random, developmentClock);
            takeIfLonger(schedule, withoutStandIns(found, c, random), people, target);
            offer();
        }
    }
    std::vector<SlotRound> best = schedule.schedule();
    ConflictSearch conflictSearch(people, layout, schedule, random, clock);
    while (schedule.rounds() < target && !clock.interrupted()) {
        schedule.addRound(greedyRound(people, layout, schedule, random));
        if (!conflictSearch.run())
            break;
        best = schedule.schedule();
        offer();
    }
    return best;
}

} // namespace

int plannedRoundBound(int people, const QList<int> &sizes, const PairCounts &history, int layer)
{
    if (!avoidanceApplies(sizes) || people < 2 || history.people() != people)
        return 0;
    const int smallest = std::max(2, *std::min_element(sizes.begin(), sizes.end()));
    int leastFreedom = people - 1;
    for (int p = 0; p < people; ++p) {
        int freedom = 0;
        for (int q = 0; q < people; ++q)
            freedom += q != p && history.at(p, q) < layer;
        leastFreedom = std::min(leastFreedom, freedom);
    }
    // Whole rounds already met at this layer count against the proven limit.
    const int limit =
        repeatFreeRoundLimit(people, sizes) - metPairs(people, history, layer) / pairsPerRound(sizes);
    return std::max(
        0, std::min({leastFreedom / (smallest - 1), limit, std::max(1, MaxPlannedEntries / people)}));
}

std::vector<SlotRound> planSchedule(int people, const QList<int> &sizes, const PairCounts &history,
                                    const std::vector<SlotRound> &start, int maxRounds, quint64 seed,
                                    const SearchBudget &budget, PlannerStats *stats,
                                    const ScheduleHandOver &handOver)
{
    PlannerStats local;
    PlannerStats &out = stats ? *stats : local;
    out = {};
    const SlotLayout layout(sizes);
    if (layout.slotCount() != people || history.people() != people || maxRounds == 0)
        return {};
    int most = 0;
    for (int p = 0; p < people; ++p) {
        for (int q = p + 1; q < people; ++q)
            most = std::max(most, history.at(p, q));
    }
    Random random(seed);
    search::BudgetClock clock(budget);
    std::vector<SlotRound> best;
    int target = 0;
    // The first layer with a round to plan: when every repeat-free round is gone, rounds in which no pair
    // meets a third time, and so on. With groups larger than their number every second round repeats
    // pairs whatever it is; Generate's own search spreads those better than any layer would.
    for (int layer = 1; layer <= most + 1; ++layer) {
        if (layer > 1 && (groupsOutnumberRounds(sizes) || clock.exhausted()))
            break;
        target = plannedRoundBound(people, sizes, history, layer);
        if (maxRounds >= 0)
            target = std::min(target, maxRounds);
        if (target <= 0)
            continue;
        out.layer = layer;
        best = planLayer(people, sizes, history, layer, start, target, random, budget, clock, handOver);
        if (!best.empty() || clock.exhausted())
            break;
    }
    out.steps = clock.steps();
    out.cancelled = clock.cancelled();
    out.reachedTarget = int(best.size()) >= target;
    return best;
}
QList<Round> planRounds(const QStringList &members, const QList<int> &sizes, const DrawHistory &history,
                        quint64 seed, const SearchBudget &budget, int maxRounds, PlannerStats *stats)
{
    const QStringList people = memberSet(members);
    const int n = int(people.size());
    const SlotLayout layout(sizes);
    if (people.size() != members.size() || !avoidanceApplies(sizes) || layout.slotCount() != n) {
        if (stats)
            *stats = {0, false, true, 1};
        return {};
    }
    QHash<QString, int> index;
    for (int i = 0; i < n; ++i)
        index.insert(people[i], i);
    std::vector<SlotRound> start;
    for (const PlannedBlock &block : history.planned) {
        if (block.sizes != sizes || block.members != people)
            continue;
        for (const Round &round : block.rounds) {
            SlotRound roundSlots;
            for (const QStringList &group : round.groups) {
                for (const QString &name : group)
                    roundSlots.push_back(index.value(name, -1));
            }
            start.push_back(std::move(roundSlots));
        }
    }
    const PairCounts counts = countPairs(people, history.drawn);
    const std::vector<SlotRound> planned =
        planSchedule(n, sizes, counts, start, maxRounds, seed, budget, stats);
    QList<Round> rounds;
    for (const SlotRound &roundSlots : planned) {
        Round round;
        for (int g = 0; g < layout.groups(); ++g) {
            QStringList group;
            for (int s = layout.groupStart[std::size_t(g)]; s < layout.groupStart[std::size_t(g) + 1]; ++s)
                group.append(people[roundSlots[std::size_t(s)]]);
            round.groups.append(group);
        }
        rounds.append(round);
    }
    return rounds;
}

} // namespace engine
