#include "engine/weekplan.h"

#include "engine/searchsupport.h"

#include <algorithm>
#include <bitset>
#include <limits>

namespace engine {

using search::Random;
using search::SlotLayout;

namespace {

// Rounds of their own layouts and people (the week's round holds only those present); for every pair how
// often it meets (a pair of the history counts as met once already), and for every round and person how
// many in their group they meet too often.
class MixedSchedule
{
public:
    struct Entry
    {
        const SlotLayout *layout;
        SlotRound seats;
    };

    MixedSchedule(int people, const PairCounts &history) : n(people), history(history) { resetMet(); }

    int rounds() const { return int(list.size()); }
    qint64 cost() const { return excess; }
    const SlotRound &seats(int r) const { return list[std::size_t(r)].seats; }
    const SlotLayout &layoutOf(int r) const { return *list[std::size_t(r)].layout; }
    std::vector<Entry> entries() const
    {
        std::vector<Entry> out;
        for (const Round &round : list)
            out.push_back({round.layout, round.seats});
        return out;
    }
    // -1 for someone not in the round.
    int groupOf(int r, int p) const
    {
        const int slot = list[std::size_t(r)].slotOf[std::size_t(p)];
        return slot < 0 ? -1 : list[std::size_t(r)].layout->groupOfSlot[std::size_t(slot)];
    }
    const std::vector<int> &conflicts() const { return conflictSet.keys(); }
    int roundOfConflict(int key) const { return key / n; }
    int personOfConflict(int key) const { return key % n; }

    void addRound(const SlotLayout *layout, const SlotRound &seats)
    {
        const std::vector<std::pair<int, int>> pairs = pairsOf(*layout, seats);
        dropContributions(pairs);
        Round round{layout, seats, std::vector<int>(std::size_t(n), -1), std::vector<int>(std::size_t(n), 0)};
        for (int s = 0; s < int(seats.size()); ++s)
            round.slotOf[std::size_t(seats[std::size_t(s)])] = s;
        list.push_back(std::move(round));
        conflictSet.resize(list.size() * std::size_t(n));
        for (const auto &[p, q] : pairs)
            changeMet(p, q, +1);
        addContributions(pairs);
    }

    void removeLastRound()
    {
        const Round &last = list.back();
        const std::vector<std::pair<int, int>> pairs = pairsOf(*last.layout, last.seats);
        dropContributions(pairs);
        for (const auto &[p, q] : pairs)
            changeMet(p, q, -1);
        list.pop_back();
        conflictSet.resize(list.size() * std::size_t(n));
        addContributions(pairs);
    }

    void restore(const std::vector<Entry> &kept)
    {
        list.clear();
        conflictSet.clear();
        excess = 0;
        resetMet();
        for (const Entry &entry : kept)
            addRound(entry.layout, entry.seats);
    }

    // Change of the cost if p and q, in different groups of round r, change places, every pair weighted by
    // how often it was found stuck in conflict.
    int weightedDelta(int r, int p, int q) const
    {
        const Round &round = list[std::size_t(r)];
        const SlotLayout &layout = *round.layout;
        // One side of the swap: leaving goes out of group g and arriving comes in.
        const auto side = [&](int g, int leaving, int arriving) {
            int change = 0;
            for (int s = layout.groupStart[std::size_t(g)]; s < layout.groupStart[std::size_t(g) + 1]; ++s) {
                const int x = round.seats[std::size_t(s)];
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
        if (weight.empty())
            weight.assign(met.size(), 1);
        for (const int key : conflictSet.keys()) {
            const int r = key / n;
            const int p = key % n;
            const Round &round = list[std::size_t(r)];
            const int g = groupOf(r, p);
            for (int s = round.layout->groupStart[std::size_t(g)];
                 s < round.layout->groupStart[std::size_t(g) + 1]; ++s) {
                const int x = round.seats[std::size_t(s)];
                if (x > p && met[at(p, x)] >= 2 && weight[at(p, x)] < std::numeric_limits<quint16>::max()) {
                    ++weight[at(p, x)];
                    ++weight[at(x, p)];
                }
            }
        }
    }

    void swap(int r, int p, int q)
    {
        Round &round = list[std::size_t(r)];
        const SlotLayout &layout = *round.layout;
        const int gp = groupOf(r, p);
        const int gq = groupOf(r, q);
        std::vector<std::pair<int, int>> before;
        std::vector<std::pair<int, int>> after;
        for (int s = layout.groupStart[std::size_t(gp)]; s < layout.groupStart[std::size_t(gp) + 1]; ++s) {
            const int x = round.seats[std::size_t(s)];
            if (x != p) {
                before.emplace_back(p, x);
                after.emplace_back(q, x);
            }
        }
        for (int s = layout.groupStart[std::size_t(gq)]; s < layout.groupStart[std::size_t(gq) + 1]; ++s) {
            const int x = round.seats[std::size_t(s)];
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
        std::swap(round.seats[std::size_t(round.slotOf[std::size_t(p)])],
                  round.seats[std::size_t(round.slotOf[std::size_t(q)])]);
        std::swap(round.slotOf[std::size_t(p)], round.slotOf[std::size_t(q)]);
        addContributions(touched);
    }

    void removeRound(int r)
    {
        std::vector<Entry> kept = entries();
        kept.erase(kept.begin() + r);
        restore(kept);
    }

    // The round from first on with the most people in conflict.
    int mostConflictedRound(int first) const
    {
        std::vector<int> count(list.size(), 0);
        for (const int key : conflictSet.keys())
            ++count[std::size_t(key / n)];
        return int(std::max_element(count.begin() + first, count.end()) - count.begin());
    }

    // Who has met p (history and rounds) among people, for a greedy placing.
    int metCount(int p, int q) const { return met[at(p, q)]; }

private:
    struct Round
    {
        const SlotLayout *layout;
        SlotRound seats;
        std::vector<int> slotOf;        // per person, -1 when not in the round
        std::vector<int> conflictCount; // per person
    };

    std::size_t at(int p, int q) const { return std::size_t(p) * std::size_t(n) + std::size_t(q); }
    int weightOf(int p, int q) const { return weight.empty() ? 1 : weight[at(p, q)]; }

    void resetMet()
    {
        met.assign(std::size_t(n) * std::size_t(n), 0);
        for (int p = 0; p < n; ++p) {
            for (int q = 0; q < n; ++q) {
                if (p != q && history.at(p, q) >= 1)
                    met[at(p, q)] = 1;
            }
        }
    }

    static std::vector<std::pair<int, int>> pairsOf(const SlotLayout &layout, const SlotRound &seats)
    {
        std::vector<std::pair<int, int>> pairs;
        for (int g = 0; g < layout.groups(); ++g) {
            for (int i = layout.groupStart[std::size_t(g)]; i < layout.groupStart[std::size_t(g) + 1]; ++i) {
                for (int j = i + 1; j < layout.groupStart[std::size_t(g) + 1]; ++j)
                    pairs.emplace_back(seats[std::size_t(i)], seats[std::size_t(j)]);
            }
        }
        return pairs;
    }

    void changeMet(int p, int q, int by)
    {
        const int before = met[at(p, q)];
        const int after = before + by;
        met[at(p, q)] = after;
        met[at(q, p)] = after;
        excess += qint64(std::max(0, after - 1)) - qint64(std::max(0, before - 1));
    }

    void changeConflict(int r, int p, int by)
    {
        int &count = list[std::size_t(r)].conflictCount[std::size_t(p)];
        const int key = r * n + p;
        if (count == 0 && by > 0)
            conflictSet.insert(key);
        count += by;
        if (count == 0)
            conflictSet.erase(key);
    }

    // Every round in which the pair shares a group counts both in conflict while the pair meets too often.
    void contribute(const std::vector<std::pair<int, int>> &pairs, int by)
    {
        for (const auto &[p, q] : pairs) {
            if (met[at(p, q)] < 2)
                continue;
            for (int r = 0; r < rounds(); ++r) {
                const int g = groupOf(r, p);
                if (g >= 0 && g == groupOf(r, q)) {
                    changeConflict(r, p, by);
                    changeConflict(r, q, by);
                }
            }
        }
    }
    void dropContributions(const std::vector<std::pair<int, int>> &pairs) { contribute(pairs, -1); }
    void addContributions(const std::vector<std::pair<int, int>> &pairs) { contribute(pairs, +1); }

    int n;
    const PairCounts &history;
    std::vector<Round> list;
    std::vector<int> met;
    std::vector<quint16> weight;
    search::KeySet conflictSet;
    qint64 excess = 0;
};

// Local search on the conflicts, as the planner's: the best swap of a person who meets someone again with
// someone of another group of the same round that is not tabu, ties at random; pairs stuck in conflict
// weigh more, and after a stretch without progress, back to the best and a few random swaps. True at a
// schedule without conflicts; false when the budget ran out.
class MixedSearch
{
public:
    MixedSearch(int people, MixedSchedule &schedule, Random &random, search::BudgetClock &clock)
        : n(people), schedule(schedule), random(random), clock(clock)
    {
    }

    // The first rounds stay as they are.
    void setFrozenRounds(int rounds) { frozen = rounds; }

    // At most steps swaps (-1: no limit) of this search.
    bool run(qint64 steps = -1)
    {
        tabuUntil.assign(std::size_t(schedule.rounds()) * std::size_t(n) * std::size_t(n), 0);
        return search::walkOffConflicts(
            schedule, [&] { return schedule.entries(); }, [&] { step(); }, [&] { kick(); }, clock, iteration,
            {.maxSteps = steps});
    }

private:
    std::size_t tabuAt(int r, int p, int q) const
    {
        return (std::size_t(r) * std::size_t(n) + std::size_t(std::min(p, q))) * std::size_t(n) +
               std::size_t(std::max(p, q));
    }

    void step()
    {
        const std::vector<int> candidates = schedule.conflicts();
        search::LeastOf<int, search::Swap> chosen(random);
        for (const int key : candidates) {
            const int r = schedule.roundOfConflict(key);
            if (r < frozen)
                continue;
            const int p = schedule.personOfConflict(key);
            const int gp = schedule.groupOf(r, p);
            const SlotLayout &layout = schedule.layoutOf(r);
            const SlotRound &round = schedule.seats(r);
            for (int s = 0; s < int(round.size()); ++s) {
                if (layout.groupOfSlot[std::size_t(s)] == gp)
                    continue;
                const int q = round[std::size_t(s)];
                if (tabuUntil[tabuAt(r, p, q)] <= iteration)
                    chosen.offer(schedule.weightedDelta(r, p, q), {r, p, q});
            }
        }
        if (!chosen.any()) {
            kick();
            return;
        }
        const int bestDelta = chosen.score();
        const auto [moveRound, moveP, moveQ] = chosen.choice();
        if (bestDelta >= 0)
            schedule.raiseConflictWeights();
        if (bestDelta > 0)
            return;
        schedule.swap(moveRound, moveP, moveQ);
        tabuUntil[tabuAt(moveRound, moveP, moveQ)] = iteration + 4 + random.below(8);
    }

    // A random walk of a few swaps, each moving someone who meets another again.
    void kick()
    {
        const int swaps = 2 + random.below(3);
        for (int k = 0; k < swaps; ++k) {
            const std::vector<int> &conflicts = schedule.conflicts();
            if (conflicts.empty())
                return;
            const int key = conflicts[std::size_t(random.below(int(conflicts.size())))];
            const int r = schedule.roundOfConflict(key);
            if (r < frozen)
                continue;
            const int p = schedule.personOfConflict(key);
            const SlotRound &round = schedule.seats(r);
            const int gp = schedule.groupOf(r, p);
            if (schedule.layoutOf(r).sizeOf(gp) == int(round.size()))
                return;
            int q;
            do {
                q = round[std::size_t(random.below(int(round.size())))];
            } while (schedule.groupOf(r, q) == gp);
            schedule.swap(r, p, q);
        }
    }

    int n;
    MixedSchedule &schedule;
    Random &random;
    search::BudgetClock &clock;
    std::vector<qint64> tabuUntil;
    qint64 iteration = 0;
    int frozen = 0;
};

// Swaps a search may take on one start or one more round before it is given up for another.
constexpr qint64 SliceSteps = 20000;
// Starts of the week's round tried for the next weeks' sake.
constexpr int MaxWeekStarts = 24;

// Each of people, in random order, into the group with room where they have met the fewest so far.
SlotRound greedyRound(const std::vector<int> &people, const SlotLayout &layout, const MixedSchedule &schedule,
                      Random &random)
{
    std::vector<int> order = people;
    random.shuffle(order);
    std::vector<std::vector<int>> groups(std::size_t(layout.groups()));
    for (const int p : order) {
        search::LeastOf<int, int> fewestMet(random);
        for (int g = 0; g < layout.groups(); ++g) {
            if (int(groups[std::size_t(g)].size()) >= layout.sizeOf(g))
                continue;
            int cost = 0;
            for (const int x : groups[std::size_t(g)])
                cost += schedule.metCount(p, x) > 0;
            fewestMet.offer(cost, g);
        }
        groups[std::size_t(fewestMet.choice())].push_back(p);
    }
    SlotRound round;
    for (const std::vector<int> &group : groups)
        round.insert(round.end(), group.begin(), group.end());
    return round;
}

// The same people once each as the list, in seats of the layout.
bool holdsExactly(const SlotRound &round, std::vector<int> people, const SlotLayout &layout)
{
    if (int(round.size()) != layout.slotCount())
        return false;
    SlotRound sorted = round;
    std::sort(sorted.begin(), sorted.end());
    std::sort(people.begin(), people.end());
    return sorted == people;
}

// Whether people can be grouped in sizes with nobody meeting anyone they met: an exact search for cliques
// of those not met, each time around the person with the fewest left. Past a number of nodes it gives up
// and answers yes: where it takes long the pairs left are many.
class FreshRoundCheck
{
public:
    FreshRoundCheck(const std::function<bool(int, int)> &met, const std::vector<int> &people,
                    const QList<int> &sizes)
        : m(int(people.size())), unmet(people.size())
    {
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < m; ++j) {
                if (i != j && !met(people[std::size_t(i)], people[std::size_t(j)]))
                    unmet[std::size_t(i)].set(std::size_t(j));
            }
        }
        for (const int size : sizes) {
            if (size >= int(need.size()))
                need.resize(std::size_t(size) + 1, 0);
            ++need[std::size_t(size)];
        }
    }

    bool exists()
    {
        Set all;
        for (int i = 0; i < m; ++i)
            all.set(std::size_t(i));
        return cover(all) || gaveUp;
    }

private:
    using Set = std::bitset<WeekPlanPeopleLimit>;
    static constexpr qint64 NodeLimit = 20000;

    bool cover(const Set &left)
    {
        if (left.none())
            return true;
        if (++nodes > NodeLimit)
            gaveUp = true;
        if (gaveUp)
            return true;
        int v = -1;
        std::size_t fewest = 0;
        for (int i = 0; i < m; ++i) {
            if (!left.test(std::size_t(i)))
                continue;
            const std::size_t options = (unmet[std::size_t(i)] & left).count();
            if (v < 0 || options < fewest) {
                v = i;
                fewest = options;
            }
        }
        Set group;
        group.set(std::size_t(v));
        for (std::size_t size = 1; size < need.size(); ++size) {
            if (need[size] == 0)
                continue;
            --need[size];
            const bool found = extend(group, unmet[std::size_t(v)] & left, int(size) - 1, left);
            ++need[size];
            if (found)
                return true;
        }
        return false;
    }

    bool extend(const Set &group, const Set &candidates, int more, const Set &left)
    {
        if (more == 0)
            return cover(left & ~group);
        for (int u = 0; u < m; ++u) {
            if (!candidates.test(std::size_t(u)))
                continue;
            Set later = candidates & unmet[std::size_t(u)];
            for (int w = 0; w <= u; ++w)
                later.reset(std::size_t(w));
            if (int(later.count()) < more - 1)
                continue;
            Set grown = group;
            grown.set(std::size_t(u));
            if (extend(grown, later, more - 1, left))
                return true;
        }
        return false;
    }

    int m;
    std::vector<Set> unmet;
    std::vector<int> need; // groups still to make, by size
    qint64 nodes = 0;
    bool gaveUp = false;
};

int nextWeeksMet(const MixedSchedule &schedule, const std::vector<WeekScenario> &nextWeeks)
{
    const auto met = [&](int p, int q) { return schedule.metCount(p, q) > 0; };
    int fresh = 0;
    for (const WeekScenario &week : nextWeeks)
        fresh += FreshRoundCheck(met, week.present, week.sizes).exists();
    return fresh;
}

} // namespace

std::optional<WeekPlan> planWeek(int people, const std::vector<int> &present, const QList<int> &weekSizes,
                                 const QList<int> &classSizes, const PairCounts &history,
                                 const std::vector<SlotRound> &weekStarts,
                                 const std::vector<SlotRound> &laterStart, int maxLater,
                                 const std::vector<WeekScenario> &nextWeeks, quint64 seed,
                                 const SearchBudget &budget, const WeekHandOver &handOver)
{
    const SlotLayout weekLayout(weekSizes);
    const SlotLayout classLayout(classSizes);
    std::vector<int> everyone(std::size_t(std::max(0, people)));
    for (int p = 0; p < people; ++p)
        everyone[std::size_t(p)] = p;
    if (people < 2 || people > WeekPlanPeopleLimit || history.people() != people ||
        weekLayout.slotCount() != int(present.size()) || classLayout.slotCount() != people ||
        !avoidanceApplies(weekSizes) ||
        std::any_of(present.begin(), present.end(), [&](int p) { return p < 0 || p >= people; }))
        return std::nullopt;
    std::vector<int> distinct = present;
    std::sort(distinct.begin(), distinct.end());
    if (std::adjacent_find(distinct.begin(), distinct.end()) != distinct.end())
        return std::nullopt;

    Random random(seed);
    search::BudgetClock clock(budget);
    MixedSchedule schedule(people, history);
    MixedSearch search(people, schedule, random, clock);
    std::vector<SlotRound> starts;
    for (const SlotRound &start : weekStarts) {
        if (holdsExactly(start, present, weekLayout))
            starts.push_back(start);
    }
    // The week's round that leaves the most of the next weeks foreseen a round: late in a plan the pairs
    // left are few, and a week whose round takes the wrong ones leaves the next with none.
    std::optional<SlotRound> chosen;
    int chosenScore = -1;
    for (int attempt = 0; attempt < MaxWeekStarts && chosenScore < int(nextWeeks.size()); ++attempt) {
        schedule.restore({});
        schedule.addRound(&weekLayout, attempt < int(starts.size())
                                           ? starts[std::size_t(attempt)]
                                           : greedyRound(present, weekLayout, schedule, random));
        if (!search.run(nextWeeks.empty() ? -1 : SliceSteps)) {
            if (clock.interrupted())
                break;
            continue;
        }
        const int score = nextWeeksMet(schedule, nextWeeks);
        if (score > chosenScore) {
            chosen = schedule.seats(0);
            chosenScore = score;
        }
        if (nextWeeks.empty())
            break;
    }
    if (!chosen) {
        // No start mended within its slice: the first one searched for as long as the budget lasts.
        schedule.restore({});
        schedule.addRound(&weekLayout, starts.empty() ? greedyRound(present, weekLayout, schedule, random)
                                                      : starts.front());
        if (!search.run())
            return std::nullopt;
        chosen = schedule.seats(0);
    }
    schedule.restore({});
    schedule.addRound(&weekLayout, *chosen);
    // A week chosen for the next weeks keeps its round while the later rounds are searched.
    search.setFrozenRounds(nextWeeks.empty() ? 0 : 1);

    const auto plan = [&] {
        WeekPlan out{schedule.seats(0), {}};
        for (int r = 1; r < schedule.rounds(); ++r)
            out.later.push_back(schedule.seats(r));
        return out;
    };
    // The later rounds of the start that fit as they are, then one at a time those that clash (they are
    // near a plan, which the search mends), then new ones; a round the search cannot mend within its slice
    // is given up for another.
    std::vector<SlotRound> clashing;
    for (const SlotRound &round : laterStart) {
        if (schedule.rounds() > maxLater || !holdsExactly(round, everyone, classLayout))
            continue;
        schedule.addRound(&classLayout, round);
        if (schedule.cost() > 0) {
            schedule.removeLastRound();
            clashing.push_back(round);
        }
    }
    std::vector<MixedSchedule::Entry> holding = schedule.entries();
    WeekPlan best = plan();
    if (handOver)
        handOver(best);
    std::size_t nextClashing = 0;
    while (schedule.rounds() <= maxLater && !clock.interrupted()) {
        schedule.addRound(&classLayout, nextClashing < clashing.size()
                                            ? clashing[nextClashing++]
                                            : greedyRound(everyone, classLayout, schedule, random));
        if (search.run(SliceSteps)) {
            holding = schedule.entries();
            best = plan();
            if (handOver)
                handOver(best);
        } else {
            schedule.restore(holding);
        }
    }
    return best;
}

std::vector<WeekScenario> foreseenWeeks(int people, const std::vector<int> &absent, int groups, int count,
                                        quint64 seed)
{
    std::vector<WeekScenario> weeks;
    Random random(seed);
    for (int k = 0; k < count && !absent.empty() && groups > 0; ++k) {
        const int away =
            std::clamp(absent[std::size_t(k) % absent.size()], 1, std::max(1, people - 2 * groups));
        std::vector<int> order(static_cast<std::size_t>(people));
        for (int p = 0; p < people; ++p)
            order[std::size_t(p)] = p;
        random.shuffle(order);
        WeekScenario week;
        week.present.assign(order.begin() + std::min(away, people), order.end());
        const int m = int(week.present.size());
        const int full = (m + groups - 1) / groups;
        const int shortGroups = groups * full - m;
        for (int g = 0; g < groups; ++g)
            week.sizes.append(g < shortGroups ? full - 1 : full);
        weeks.push_back(std::move(week));
    }
    return weeks;
}

} // namespace engine
