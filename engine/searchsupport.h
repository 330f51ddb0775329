// What the repeat-avoiding searches share: a seeded generator of their own and the budget clock.
#pragma once

#include "base/cpuclock.h"
#include "engine/repeatavoidance.h"

#include <algorithm>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace engine::search {

// mt19937_64 is fully specified, and the bounded draw is our own, so a seed gives the same search everywhere.
class Random
{
public:
    explicit Random(quint64 seed) : generator(seed) {}
    quint64 next() { return generator(); }
    // 0 to n - 1; the modulo bias is below 2^-50 for the sizes searched here.
    int below(int n) { return int(generator() % quint64(n)); }
    bool chancePerMille(int perMille) { return below(1000) < perMille; }
    void shuffle(std::vector<int> &values)
    {
        for (int j = int(values.size()) - 1; j > 0; --j)
            std::swap(values[std::size_t(j)], values[std::size_t(below(j + 1))]);
    }

private:
    std::mt19937_64 generator;
};

// The choice with the lowest score offered, ties broken uniformly at random: each tie replaces the kept one
// with chance 1 / (ties so far), so a search's path stays the same for a seed.
template <typename Score, typename Choice> class LeastOf
{
public:
    explicit LeastOf(Random &random) : random(random) {}

    void offer(const Score &score, const Choice &choice)
    {
        if (ties == 0 || score < least) {
            least = score;
            kept = choice;
            ties = 1;
        } else if (score == least && random.below(++ties) == 0) {
            kept = choice;
        }
    }

    bool any() const { return ties > 0; }
    const Score &score() const { return least; }
    const Choice &choice() const { return kept; }

private:
    Random &random;
    Score least{};
    Choice kept{};
    int ties = 0;
};

// Keys from 0 up held as a list (for picking one at random), each added and taken out in constant time.
class KeySet
{
public:
    // Room for keys below count; shrinking assumes the keys past it are out.
    void resize(std::size_t count) { indexOf.resize(count, -1); }
    void clear()
    {
        list.clear();
        indexOf.clear();
    }
    void insert(int key)
    {
        indexOf[std::size_t(key)] = int(list.size());
        list.push_back(key);
    }
    void erase(int key)
    {
        const int at = indexOf[std::size_t(key)];
        const int moved = list.back();
        list[std::size_t(at)] = moved;
        indexOf[std::size_t(moved)] = at;
        list.pop_back();
        indexOf[std::size_t(key)] = -1;
    }
    const std::vector<int> &keys() const { return list; }

private:
    std::vector<int> list;
    std::vector<int> indexOf;
};

// A swap of p and q in one round of a schedule.
struct Swap
{
    int round = -1;
    int p = -1;
    int q = -1;
};

// A part of a budget, its limits times numerator / denominator, for a phase that runs under a clock of its
// own.
inline SearchBudget partOf(const SearchBudget &budget, qint64 numerator, qint64 denominator)
{
    SearchBudget part = budget;
    if (part.maxSteps >= 0)
        part.maxSteps = part.maxSteps * numerator / denominator;
    if (part.maxCpuNanoseconds >= 0)
        part.maxCpuNanoseconds = part.maxCpuNanoseconds * numerator / denominator;
    return part;
}

// Counts steps and reads the CPU clock only every few steps, where the step is cheap.
class BudgetClock
{
public:
    explicit BudgetClock(const SearchBudget &budget) : budget(budget), startNs(now()) {}

    // True once a limit is reached or the search is cancelled; counts one step.
    bool exhausted()
    {
        if (!interrupted() && budget.maxSteps >= 0 && stepCount >= budget.maxSteps)
            stopped = true;
        if (!stopped)
            ++stepCount;
        return stopped;
    }

    // The same check without counting a step, for the loops around and inside a step (counting pairs,
    // building a schedule): cancellation every time, the clock every few calls.
    bool interrupted()
    {
        if (stopped)
            return true;
        if (budget.cancel && budget.cancel->load(std::memory_order_relaxed)) {
            wasCancelled = true;
            stopped = true;
        } else if ((checks++ & 15) == 0 &&
                   ((budget.maxCpuNanoseconds >= 0 && now() - startNs >= budget.maxCpuNanoseconds) ||
                    (budget.deadline != std::chrono::steady_clock::time_point{} &&
                     std::chrono::steady_clock::now() >= budget.deadline))) {
            stopped = true;
        }
        return stopped;
    }

    qint64 steps() const { return stepCount; }
    // Counts the steps of a search that ran under a clock of its own, from remaining().
    void charge(qint64 steps) { stepCount += steps; }
    bool cancelled() const { return wasCancelled; }
    // CPU time used since the clock started.
    qint64 usedNanoseconds() const { return now() - startNs; }
    // What is left of the budget, for a search that follows under its own clock.
    SearchBudget remaining() const
    {
        SearchBudget rest = budget;
        if (rest.maxSteps >= 0)
            rest.maxSteps = std::max<qint64>(0, rest.maxSteps - stepCount);
        if (rest.maxCpuNanoseconds >= 0)
            rest.maxCpuNanoseconds = std::max<qint64>(0, rest.maxCpuNanoseconds - usedNanoseconds());
        return rest;
    }

private:
    qint64 now() const { return budget.cpuClock ? budget.cpuClock() : base::threadCpuNanoseconds(); }

    SearchBudget budget;
    qint64 startNs = 0;
    qint64 stepCount = 0;
    qint64 checks = 0;
    bool stopped = false;
    bool wasCancelled = false;
};

// How a conflict search walks.
struct Walk
{
    qint64 maxSteps = -1;           // of this walk; -1: until the clock runs out
    bool bestWhenOutOfTime = false; // go back to the best schedule seen when the clock runs out
};
inline constexpr qint64 StableSteps = 400;

// A step at a time until nothing meets too often; after StableSteps steps without a better schedule, back to
// the best one seen and a kick. False when the clock ran out or after walk.maxSteps steps (then at the best).
template <typename Schedule, typename Snapshot, typename Step, typename Kick>
bool walkOffConflicts(Schedule &schedule, Snapshot snapshot, Step step, Kick kick, BudgetClock &clock,
                      qint64 &iteration, Walk walk = {})
{
    qint64 bestCost = schedule.cost();
    qint64 lastBetter = iteration;
    const qint64 end = walk.maxSteps < 0 ? std::numeric_limits<qint64>::max() : iteration + walk.maxSteps;
    auto best = snapshot();
    while (schedule.cost() > 0) {
        if (iteration >= end) {
            schedule.restore(best);
            return false;
        }
        if (clock.exhausted()) {
            if (walk.bestWhenOutOfTime)
                schedule.restore(best);
            return false;
        }
        ++iteration;
        step();
        if (schedule.cost() < bestCost) {
            bestCost = schedule.cost();
            lastBetter = iteration;
            best = snapshot();
        } else if (iteration - lastBetter > StableSteps) {
            schedule.restore(best);
            kick();
            lastBetter = iteration;
        }
    }
    return true;
}

// Slot layout of a plan: the group of every slot and where each group starts.
struct SlotLayout
{
    explicit SlotLayout(const QList<int> &sizes)
    {
        for (int g = 0; g < int(sizes.size()); ++g) {
            groupStart.push_back(int(groupOfSlot.size()));
            for (int k = 0; k < sizes[g]; ++k)
                groupOfSlot.push_back(g);
        }
        groupStart.push_back(int(groupOfSlot.size()));
    }
    int slotCount() const { return int(groupOfSlot.size()); }
    int groups() const { return int(groupStart.size()) - 1; }
    int sizeOf(int g) const { return groupStart[std::size_t(g) + 1] - groupStart[std::size_t(g)]; }

    std::vector<int> groupOfSlot;
    std::vector<int> groupStart; // one past the end for the last group too
};

} // namespace engine::search
