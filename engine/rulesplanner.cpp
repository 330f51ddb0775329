#include "engine/rulesplanner.h"

#include "engine/roundbounds.h"
#include "engine/ruleproblem.h"
#include "engine/searchsupport.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace engine {

using rulework::Problem;
using search::BudgetClock;
using search::Random;
using search::SlotLayout;

namespace {

std::vector<char> apartMatrix(const Problem &problem)
{
    const std::size_t n = std::size_t(problem.people);
    std::vector<char> apart(n * n, 0);
    for (const std::vector<int> &set : problem.apart)
        for (int p : set)
            for (int q : set)
                if (p != q)
                    apart[std::size_t(p) * n + std::size_t(q)] = 1;
    return apart;
}

// One move of a round: people out of group g into h, as many in from h to g. Both sides are whole units with
// the same values of the first balance column, so the sizes, the together sets and that column stay kept.
struct Move
{
    int round = -1;
    int g = -1;
    int h = -1;
    std::vector<int> out;
    std::vector<int> in;
};

// The rounds of a schedule with, for every pair of different units, how often they meet (a pair the history
// holds layer times counts as met once already), and, per round, the apart sets it must keep: the rules' own
// and each role's holders of that round.
class RuleSchedule
{
public:
    RuleSchedule(const Problem &problem, const PairCounts &history, int layer)
        : problem(problem), n(problem.people), groups(problem.groups()),
          laterColumns(std::max<int>(0, int(problem.columnValue.size()) - 1))
    {
        base.assign(std::size_t(n) * std::size_t(n), 0);
        for (int p = 0; p < n; ++p)
            for (int q = 0; q < n; ++q)
                if (p != q && !sameUnit(p, q) && history.at(p, q) >= layer)
                    base[at(p, q)] = 1;
        met = base;
    }

    int rounds() const { return int(state.size()); }
    qint64 cost() const { return totalCost; }
    int metCount(int p, int q) const { return met[at(p, q)]; }
    bool sameUnit(int p, int q) const
    {
        return problem.unitOf[std::size_t(p)] == problem.unitOf[std::size_t(q)];
    }
    int groupOf(int r, int p) const { return state[std::size_t(r)].groupOf[std::size_t(p)]; }
    const std::vector<int> &groupMembers(int r, int g) const
    {
        return state[std::size_t(r)].members[std::size_t(g)];
    }
    std::vector<std::vector<int>> groupings() const
    {
        std::vector<std::vector<int>> all;
        for (const RoundState &round : state)
            all.push_back(round.groupOf);
        return all;
    }
    const std::vector<std::vector<int>> &extraSets(int r) const { return state[std::size_t(r)].extra; }

    void addRound(const std::vector<int> &groupOf, std::vector<std::vector<int>> extra)
    {
        RoundState round;
        round.groupOf = groupOf;
        round.members.assign(std::size_t(groups), {});
        for (int p = 0; p < n; ++p)
            round.members[std::size_t(groupOf[std::size_t(p)])].push_back(p);
        round.extra = std::move(extra);
        round.setsOf.assign(std::size_t(n), {});
        int id = 0;
        for (const std::vector<int> &set : problem.apart) {
            for (int p : set)
                round.setsOf[std::size_t(p)].push_back(id);
            ++id;
        }
        for (const std::vector<int> &set : round.extra) {
            for (int p : set)
                round.setsOf[std::size_t(p)].push_back(id);
            ++id;
        }
        round.setCount.assign(std::size_t(id) * std::size_t(groups), 0);
        for (int p = 0; p < n; ++p)
            for (int a : round.setsOf[std::size_t(p)])
                ++round.setCount[std::size_t(a * groups + groupOf[std::size_t(p)])];
        round.laterCount.resize(std::size_t(laterColumns));
        for (int c = 0; c < laterColumns; ++c) {
            std::vector<int> &count = round.laterCount[std::size_t(c)];
            count.assign(std::size_t(problem.columnValues[std::size_t(c) + 1]) * std::size_t(groups), 0);
            for (int p = 0; p < n; ++p)
                if (const int v = problem.columnValue[std::size_t(c) + 1][std::size_t(p)]; v >= 0)
                    ++count[std::size_t(v * groups + groupOf[std::size_t(p)])];
        }
        for (const std::vector<int> &group : round.members)
            for (std::size_t i = 0; i < group.size(); ++i)
                for (std::size_t j = i + 1; j < group.size(); ++j)
                    if (!sameUnit(group[i], group[j]))
                        changeMet(group[i], group[j], +1);
        state.push_back(std::move(round));
    }

    void removeLastRound()
    {
        for (const std::vector<int> &group : state.back().members)
            for (std::size_t i = 0; i < group.size(); ++i)
                for (std::size_t j = i + 1; j < group.size(); ++j)
                    if (!sameUnit(group[i], group[j]))
                        changeMet(group[i], group[j], -1);
        state.pop_back();
    }

    // Back to groupings of the same rounds, each keeping its own apart sets.
    void restore(const std::vector<std::vector<int>> &groupOfs)
    {
        std::vector<std::vector<std::vector<int>>> extras;
        for (const RoundState &round : state)
            extras.push_back(round.extra);
        state.clear();
        met = base;
        totalCost = 0;
        for (std::size_t r = 0; r < groupOfs.size(); ++r)
            addRound(groupOfs[r], std::move(extras[r]));
    }

    // Whether the move keeps the round's apart sets and does not make the later columns less even.
    bool admissible(const Move &move) const
    {
        const RoundState &round = state[std::size_t(move.round)];
        const auto keepsApart = [&](const std::vector<int> &going, const std::vector<int> &leaving, int to) {
            for (int x : going) {
                for (int a : round.setsOf[std::size_t(x)]) {
                    int count = round.setCount[std::size_t(a * groups + to)];
                    for (int y : leaving) {
                        const std::vector<int> &sets = round.setsOf[std::size_t(y)];
                        count -= std::find(sets.begin(), sets.end(), a) != sets.end();
                    }
                    if (count > 0)
                        return false;
                }
            }
            return true;
        };
        if (!keepsApart(move.out, move.in, move.h) || !keepsApart(move.in, move.out, move.g))
            return false;
        qint64 change = 0;
        for (int c = 0; c < laterColumns; ++c) {
            const std::vector<int> &value = problem.columnValue[std::size_t(c) + 1];
            const std::vector<int> &count = round.laterCount[std::size_t(c)];
            std::vector<std::pair<int, int>> shift; // (cell, change)
            const auto add = [&](int cell, int by) {
                for (auto &[at, d] : shift)
                    if (at == cell) {
                        d += by;
                        return;
                    }
                shift.emplace_back(cell, by);
            };
            for (int x : move.out)
                if (value[std::size_t(x)] >= 0) {
                    add(value[std::size_t(x)] * groups + move.g, -1);
                    add(value[std::size_t(x)] * groups + move.h, +1);
                }
            for (int y : move.in)
                if (value[std::size_t(y)] >= 0) {
                    add(value[std::size_t(y)] * groups + move.h, -1);
                    add(value[std::size_t(y)] * groups + move.g, +1);
                }
            for (const auto &[cell, d] : shift) {
                const qint64 was = count[std::size_t(cell)];
                change += (was + d) * (was + d) - was * was;
            }
        }
        return change <= 0;
    }

    // Change of the cost (weighted by how often a pair was found stuck, when weighted) if the move is made.
    qint64 delta(const Move &move, bool weighted)
    {
        mark(move, 1);
        const RoundState &round = state[std::size_t(move.round)];
        qint64 change = 0;
        const auto side = [&](const std::vector<int> &going, int from, int to) {
            for (int x : going) {
                for (int z : round.members[std::size_t(from)])
                    if (!marked[std::size_t(z)] && !sameUnit(x, z) && met[at(x, z)] >= 2)
                        change -= weighted ? weightOf(x, z) : 1;
                for (int z : round.members[std::size_t(to)])
                    if (!marked[std::size_t(z)] && !sameUnit(x, z) && met[at(x, z)] >= 1)
                        change += weighted ? weightOf(x, z) : 1;
            }
        };
        side(move.out, move.g, move.h);
        side(move.in, move.h, move.g);
        mark(move, 0);
        return change;
    }

    void apply(const Move &move)
    {
        mark(move, 1);
        RoundState &round = state[std::size_t(move.round)];
        const auto side = [&](const std::vector<int> &going, int from, int to) {
            for (int x : going) {
                for (int z : round.members[std::size_t(from)])
                    if (!marked[std::size_t(z)] && !sameUnit(x, z))
                        changeMet(x, z, -1);
                for (int z : round.members[std::size_t(to)])
                    if (!marked[std::size_t(z)] && !sameUnit(x, z))
                        changeMet(x, z, +1);
            }
        };
        side(move.out, move.g, move.h);
        side(move.in, move.h, move.g);
        mark(move, 0);
        const auto relocate = [&](const std::vector<int> &going, int from, int to) {
            std::vector<int> &source = round.members[std::size_t(from)];
            for (int x : going) {
                source.erase(std::find(source.begin(), source.end(), x));
                round.members[std::size_t(to)].push_back(x);
                round.groupOf[std::size_t(x)] = to;
                for (int a : round.setsOf[std::size_t(x)]) {
                    --round.setCount[std::size_t(a * groups + from)];
                    ++round.setCount[std::size_t(a * groups + to)];
                }
                for (int c = 0; c < laterColumns; ++c)
                    if (const int v = problem.columnValue[std::size_t(c) + 1][std::size_t(x)]; v >= 0) {
                        --round.laterCount[std::size_t(c)][std::size_t(v * groups + from)];
                        ++round.laterCount[std::size_t(c)][std::size_t(v * groups + to)];
                    }
            }
        };
        relocate(move.out, move.g, move.h);
        relocate(move.in, move.h, move.g);
    }

    // Everyone who meets someone of their group too often, as (round, person).
    void conflicts(std::vector<std::pair<int, int>> &positions) const
    {
        positions.clear();
        for (int r = 0; r < rounds(); ++r)
            for (const std::vector<int> &group : state[std::size_t(r)].members)
                for (int p : group)
                    for (int x : group)
                        if (x != p && !sameUnit(p, x) && met[at(p, x)] >= 2) {
                            positions.emplace_back(r, p);
                            break;
                        }
    }

    // Pairs that stay in conflict weigh more from now on (breakout).
    void raiseWeights(const std::vector<std::pair<int, int>> &positions)
    {
        if (weight.empty())
            weight.assign(met.size(), 1);
        for (const auto &[r, p] : positions)
            for (int x : state[std::size_t(r)].members[std::size_t(groupOf(r, p))])
                if (x != p && !sameUnit(p, x) && met[at(p, x)] >= 2 &&
                    weight[at(p, x)] < std::numeric_limits<quint16>::max())
                    ++weight[at(p, x)];
    }

private:
    struct RoundState
    {
        std::vector<int> groupOf;
        std::vector<std::vector<int>> members;
        std::vector<std::vector<int>> extra;  // the role holders' sets of this round
        std::vector<std::vector<int>> setsOf; // per person: the apart sets, the rules' first
        std::vector<int> setCount;            // set * groups + group
        std::vector<std::vector<int>> laterCount;
    };

    std::size_t at(int p, int q) const { return std::size_t(p) * std::size_t(n) + std::size_t(q); }
    qint64 weightOf(int p, int q) const { return weight.empty() ? 1 : weight[at(p, q)]; }

    void mark(const Move &move, char value)
    {
        if (marked.empty())
            marked.assign(std::size_t(n), 0);
        for (int x : move.out)
            marked[std::size_t(x)] = value;
        for (int y : move.in)
            marked[std::size_t(y)] = value;
    }

    void changeMet(int p, int q, int by)
    {
        const int old = met[at(p, q)];
        const int now = old + by;
        met[at(p, q)] = quint16(now);
        met[at(q, p)] = quint16(now);
        totalCost += std::max(0, now - 1) - std::max(0, old - 1);
    }

    const Problem &problem;
    int n;
    int groups;
    int laterColumns;
    std::vector<quint16> base;
    std::vector<quint16> met;
    std::vector<quint16> weight;
    std::vector<char> marked;
    std::vector<RoundState> state;
    qint64 totalCost = 0;
};

// The first balance column's values of each unit, sorted: two sides of a move must agree on them.
std::vector<std::vector<int>> unitValuesOf(const Problem &problem)
{
    std::vector<std::vector<int>> values;
    for (const std::vector<int> &unit : problem.units) {
        std::vector<int> list;
        for (int p : unit)
            list.push_back(problem.columnValue.empty() ? -1 : problem.columnValue[0][std::size_t(p)]);
        std::sort(list.begin(), list.end());
        values.push_back(std::move(list));
    }
    return values;
}

// Local search on the conflicts (as the planner without rules): a unit that meets someone again changes
// places with a like unit, or with single members of its values, of another group of its round; the best move
// that is not tabu, ties at random; pairs found stuck weigh more; after a stretch without progress, back to
// the best schedule and a few random moves.
class RuleConflictSearch
{
public:
    RuleConflictSearch(const Problem &problem, RuleSchedule &schedule, Random &random, BudgetClock &clock)
        : problem(problem), schedule(schedule), random(random), clock(clock),
          unitValues(unitValuesOf(problem))
    {
    }

    bool run()
    {
        const int n = problem.people;
        tabuUntil.assign(std::size_t(schedule.rounds()) * std::size_t(n), 0);
        return search::walkOffConflicts(
            schedule, [&] { return schedule.groupings(); }, [&] { step(); }, [&] { kick(); }, clock,
            iteration, {.bestWhenOutOfTime = true});
    }

private:
    static constexpr int EvaluationLimit = 6000;
    static constexpr int CombinationLimit = 24;

    int unitSize(int p) const
    {
        return int(problem.units[std::size_t(problem.unitOf[std::size_t(p)])].size());
    }

    // The moves of p's unit into every other group of round r.
    void movesOf(int r, int p, std::vector<Move> &moves)
    {
        moves.clear();
        const int unit = problem.unitOf[std::size_t(p)];
        const std::vector<int> &people = problem.units[std::size_t(unit)];
        const std::vector<int> &values = unitValues[std::size_t(unit)];
        const int g = schedule.groupOf(r, p);
        for (int h = 0; h < problem.groups(); ++h) {
            if (h == g)
                continue;
            const std::vector<int> &target = schedule.groupMembers(r, h);
            singles.clear();
            for (int q : target) {
                const int other = problem.unitOf[std::size_t(q)];
                if (problem.units[std::size_t(other)].size() == 1) {
                    singles.push_back(q);
                    if (people.size() == 1 && unitValues[std::size_t(other)] == values)
                        moves.push_back({r, g, h, people, {q}});
                } else if (people.size() > 1 && problem.units[std::size_t(other)][0] == q &&
                           unitValues[std::size_t(other)] == values) {
                    moves.push_back({r, g, h, people, problem.units[std::size_t(other)]});
                }
            }
            if (people.size() > 1)
                combinations(r, g, h, people, values, moves);
        }
    }

    // As many single members of the target group as the unit holds, with its values, a few ways at most.
    void combinations(int r, int g, int h, const std::vector<int> &people, const std::vector<int> &values,
                      std::vector<Move> &moves)
    {
        random.shuffle(singles);
        std::vector<int> chosen;
        std::vector<char> used(values.size(), 0);
        int found = 0;
        const auto valueOf = [&](int q) {
            return problem.columnValue.empty() ? -1 : problem.columnValue[0][std::size_t(q)];
        };
        const std::function<void(std::size_t)> pick = [&](std::size_t from) {
            if (found >= CombinationLimit)
                return;
            if (chosen.size() == values.size()) {
                moves.push_back({r, g, h, people, chosen});
                ++found;
                return;
            }
            for (std::size_t i = from; i < singles.size() && found < CombinationLimit; ++i) {
                const int v = valueOf(singles[i]);
                for (std::size_t k = 0; k < values.size(); ++k) {
                    if (used[k] || values[k] != v)
                        continue;
                    used[k] = 1;
                    chosen.push_back(singles[i]);
                    pick(i + 1);
                    chosen.pop_back();
                    used[k] = 0;
                    break;
                }
            }
        };
        pick(0);
    }

    bool isTabu(const Move &move) const
    {
        const auto tabu = [&](int p) {
            return tabuUntil[std::size_t(move.round) * std::size_t(problem.people) + std::size_t(p)] >
                   iteration;
        };
        return std::any_of(move.out.begin(), move.out.end(), tabu) ||
               std::any_of(move.in.begin(), move.in.end(), tabu);
    }

    void step()
    {
        schedule.conflicts(positions);
        if (positions.empty())
            return;
        const int perPosition = std::max(1, problem.people - 1);
        const bool sampled = qint64(positions.size()) * perPosition > EvaluationLimit;
        const int visits = sampled ? std::max(1, EvaluationLimit / perPosition) : int(positions.size());
        search::LeastOf<qint64, Move> best(random);
        for (int v = 0; v < visits; ++v) {
            const auto [r, p] = positions[std::size_t(sampled ? random.below(int(positions.size())) : v)];
            movesOf(r, p, moves);
            for (const Move &move : moves) {
                if (!isTabu(move) && schedule.admissible(move))
                    best.offer(schedule.delta(move, true), move);
            }
        }
        if (!best.any()) {
            kick();
            return;
        }
        const qint64 bestDelta = best.score();
        const Move chosen = best.choice();
        // No move helps: the pairs in conflict now weigh more; a sideways move is still taken.
        if (bestDelta >= 0)
            schedule.raiseWeights(positions);
        if (bestDelta > 0)
            return;
        schedule.apply(chosen);
        const qint64 until = iteration + 4 + random.below(8);
        for (int p : chosen.out)
            tabuUntil[std::size_t(chosen.round) * std::size_t(problem.people) + std::size_t(p)] = until;
        for (int p : chosen.in)
            tabuUntil[std::size_t(chosen.round) * std::size_t(problem.people) + std::size_t(p)] = until;
    }

    // A few random moves that keep the rules, each of someone who meets another again.
    void kick()
    {
        const int count = 2 + random.below(3);
        for (int k = 0; k < count; ++k) {
            schedule.conflicts(positions);
            int r;
            int p;
            if (!positions.empty()) {
                std::tie(r, p) = positions[std::size_t(random.below(int(positions.size())))];
            } else {
                r = random.below(schedule.rounds());
                p = random.below(problem.people);
            }
            movesOf(r, p, moves);
            std::erase_if(moves, [&](const Move &move) { return !schedule.admissible(move); });
            if (!moves.empty())
                schedule.apply(moves[std::size_t(random.below(int(moves.size())))]);
        }
    }

    const Problem &problem;
    RuleSchedule &schedule;
    Random &random;
    BudgetClock &clock;
    std::vector<std::vector<int>> unitValues;
    std::vector<qint64> tabuUntil;
    std::vector<std::pair<int, int>> positions;
    std::vector<Move> moves;
    std::vector<int> singles;
    qint64 iteration = 0;
};

// The pairs met so far as counts, for the search of a round's start.
PairCounts countsOf(const RuleSchedule &schedule, int people)
{
    PairCounts counts(people);
    for (int p = 0; p < people; ++p)
        for (int q = p + 1; q < people; ++q)
            for (int k = schedule.metCount(p, q); k > 0; --k)
                counts.add(p, q);
    return counts;
}

// A round's groupings from its roundSlots; empty when the roundSlots are no round of the plan.
std::vector<int> groupingOfSlots(const SlotRound &round, const SlotLayout &layout, int people)
{
    std::vector<int> groupOf(std::size_t(people), -1);
    if (int(round.size()) != people || layout.slotCount() != people)
        return {};
    for (int s = 0; s < people; ++s) {
        const int p = round[std::size_t(s)];
        if (p < 0 || p >= people || groupOf[std::size_t(p)] >= 0)
            return {};
        groupOf[std::size_t(p)] = layout.groupOfSlot[std::size_t(s)];
    }
    return groupOf;
}

std::vector<int> placesOfSlots(const SlotRound &round, const SlotLayout &layout)
{
    std::vector<int> place(round.size(), -1);
    for (int s = 0; s < int(round.size()); ++s)
        place[std::size_t(round[std::size_t(s)])] =
            s - layout.groupStart[std::size_t(layout.groupOfSlot[std::size_t(s)])];
    return place;
}

// The roundSlots of a round: each group's role holders first, in role order, then the others.
SlotRound slotsOf(const std::vector<int> &groupOf, const std::vector<std::vector<int>> &holders, int groups)
{
    std::vector<std::vector<int>> content(static_cast<std::size_t>(groups));
    std::vector<int> role(groupOf.size(), -1);
    for (int r = 0; r < int(holders.size()); ++r)
        for (int p : holders[std::size_t(r)])
            role[std::size_t(p)] = r;
    for (int p = 0; p < int(groupOf.size()); ++p)
        content[std::size_t(groupOf[std::size_t(p)])].push_back(p);
    SlotRound roundSlots;
    for (std::vector<int> &group : content) {
        std::stable_sort(group.begin(), group.end(), [&](int a, int b) {
            const int ra = role[std::size_t(a)] < 0 ? std::numeric_limits<int>::max() : role[std::size_t(a)];
            const int rb = role[std::size_t(b)] < 0 ? std::numeric_limits<int>::max() : role[std::size_t(b)];
            return ra < rb;
        });
        roundSlots.insert(roundSlots.end(), group.begin(), group.end());
    }
    return roundSlots;
}

void countTurns(RoleTurns &turns, const QList<RuleMember> &members, const QList<RoleRule> &roles,
                const std::vector<std::vector<int>> &holders)
{
    for (int r = 0; r < int(roles.size()); ++r)
        for (int p : holders[std::size_t(r)])
            ++turns[roles[r].name][members[p].name];
}

std::vector<int> groupsOfUnits(const Problem &problem, const std::vector<int> &unitGroup)
{
    std::vector<int> groupOf(std::size_t(problem.people), -1);
    for (int u = 0; u < int(problem.units.size()); ++u)
        for (int p : problem.units[std::size_t(u)])
            groupOf[std::size_t(p)] = unitGroup[std::size_t(u)];
    return groupOf;
}

// Whether each role's holders sit in different groups.
bool spreadIn(const std::vector<std::vector<int>> &holders, const std::vector<int> &groupOf, int groups)
{
    for (const std::vector<int> &set : holders) {
        std::vector<char> taken(std::size_t(groups), 0);
        for (int p : set)
            if (std::exchange(taken[std::size_t(groupOf[std::size_t(p)])], 1))
                return false;
    }
    return true;
}

// The members laid onto the points of the planner's construction without rules (its repeat-free rounds for
// these sizes): people placed so that as many of its rounds as wanted keep the apart sets and the first
// balance column (an annealing over swaps of two people's points, the rounds that keep the fewest dropped);
// then each together set brought into its first member's group. The groupings of the rounds kept; empty when
// the rules are not kept in enough of them.
std::vector<std::vector<int>> laidOnConstruction(const Problem &problem, int wanted, Random &random,
                                                 const SearchBudget &budget)
{
    const int n = problem.people;
    const QList<int> sizes(problem.sizes.begin(), problem.sizes.end());
    const PairCounts none(n);
    const int most = std::min(wanted + 2, plannedRoundBound(n, sizes, none));
    if (most < wanted)
        return {};
    const std::vector<SlotRound> design =
        planSchedule(n, sizes, none, {}, most, random.next(), search::partOf(budget, 20, 100));
    const int rounds = int(design.size());
    if (rounds < wanted)
        return {};
    const SlotLayout layout(sizes);
    const int groups = problem.groups();
    // The block of each point in each round.
    std::vector<int> blockOf(std::size_t(rounds) * std::size_t(n), -1);
    for (int r = 0; r < rounds; ++r)
        for (int s = 0; s < n; ++s)
            blockOf[std::size_t(r) * std::size_t(n) + std::size_t(design[std::size_t(r)][std::size_t(s)])] =
                layout.groupOfSlot[std::size_t(s)];
    const std::vector<char> apart = apartMatrix(problem);
    const bool balanced = !problem.columnValue.empty();
    // Points that never meet in the construction fall into classes (the rows of a grid); a value's people
    // filling whole classes leaves every group with its share of the value, so they start there.
    std::vector<int> classOf(static_cast<std::size_t>(n));
    {
        std::vector<char> meet(std::size_t(n) * std::size_t(n), 0);
        for (int r = 0; r < rounds; ++r)
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                    if (blockOf[std::size_t(r) * std::size_t(n) + std::size_t(a)] ==
                        blockOf[std::size_t(r) * std::size_t(n) + std::size_t(b)])
                        meet[std::size_t(a) * std::size_t(n) + std::size_t(b)] = 1;
        std::vector<int> root(static_cast<std::size_t>(n));
        std::iota(root.begin(), root.end(), 0);
        const std::function<int(int)> find = [&](int x) {
            return root[std::size_t(x)] == x ? x : root[std::size_t(x)] = find(root[std::size_t(x)]);
        };
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (!meet[std::size_t(a) * std::size_t(n) + std::size_t(b)])
                    root[std::size_t(find(a))] = find(b);
        for (int a = 0; a < n; ++a)
            classOf[std::size_t(a)] = find(a);
    }
    std::vector<int> points(static_cast<std::size_t>(n));
    std::iota(points.begin(), points.end(), 0);
    random.shuffle(points);
    std::stable_sort(points.begin(), points.end(),
                     [&](int a, int b) { return classOf[std::size_t(a)] < classOf[std::size_t(b)]; });
    std::vector<int> people(static_cast<std::size_t>(n));
    std::iota(people.begin(), people.end(), 0);
    random.shuffle(people);
    if (balanced)
        std::stable_sort(people.begin(), people.end(), [&](int a, int b) {
            return problem.columnValue[0][std::size_t(a)] < problem.columnValue[0][std::size_t(b)];
        });
    std::vector<int> pointOf(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        pointOf[std::size_t(people[std::size_t(k)])] = points[std::size_t(k)];
    const std::vector<int> counts = balanced ? rulework::valueCounts(problem, 0) : std::vector<int>();
    const auto groupIn = [&](int r, int p) {
        return blockOf[std::size_t(r) * std::size_t(n) + std::size_t(pointOf[std::size_t(p)])];
    };
    // A round as the points give it, each together set then brought into its first member's group by
    // changing places with single members of its values.
    const auto repaired = [&](int r) {
        std::vector<int> groupOf(static_cast<std::size_t>(n));
        for (int p = 0; p < n; ++p)
            groupOf[std::size_t(p)] = groupIn(r, p);
        for (const std::vector<int> &unit : problem.units) {
            for (std::size_t k = 1; k < unit.size(); ++k) {
                const int b = unit[k];
                const int to = groupOf[std::size_t(unit[0])];
                const int from = groupOf[std::size_t(b)];
                if (from == to)
                    continue;
                for (int c = 0; c < n; ++c) {
                    if (groupOf[std::size_t(c)] != to ||
                        problem.units[std::size_t(problem.unitOf[std::size_t(c)])].size() != 1 ||
                        (balanced &&
                         problem.columnValue[0][std::size_t(c)] != problem.columnValue[0][std::size_t(b)]))
                        continue;
                    groupOf[std::size_t(c)] = from;
                    groupOf[std::size_t(b)] = to;
                    break;
                }
            }
        }
        return groupOf;
    };
    // What a round breaks: apart pairs in one group, and how far the first column's counts leave the even
    // ones.
    const auto roundCost = [&](const std::vector<int> &groupOf) {
        qint64 cost = 0;
        std::vector<std::vector<int>> inGroup(static_cast<std::size_t>(groups));
        for (int p = 0; p < n; ++p)
            inGroup[std::size_t(groupOf[std::size_t(p)])].push_back(p);
        for (const std::vector<int> &group : inGroup) {
            for (std::size_t i = 0; i < group.size(); ++i)
                for (std::size_t j = i + 1; j < group.size(); ++j)
                    cost += apart[std::size_t(group[i]) * std::size_t(n) + std::size_t(group[j])];
            if (!balanced)
                continue;
            std::vector<int> here(counts.size(), 0);
            for (int p : group)
                if (problem.columnValue[0][std::size_t(p)] >= 0)
                    ++here[std::size_t(problem.columnValue[0][std::size_t(p)])];
            for (std::size_t v = 0; v < counts.size(); ++v) {
                const int low = counts[v] / groups;
                const int high = low + (counts[v] % groups ? 1 : 0);
                cost += std::max(0, here[v] - high) + std::max(0, low - here[v]);
            }
        }
        return cost;
    };
    std::vector<std::vector<int>> roundsNow(static_cast<std::size_t>(rounds));
    std::vector<qint64> costOf(static_cast<std::size_t>(rounds));
    std::vector<int> kept;
    std::vector<int> metCount(std::size_t(n) * std::size_t(n), 0);
    // The rounds that break the fewest rules are kept; then a broken rule weighs more than any repeat among
    // the kept rounds.
    constexpr qint64 RuleWeight = 1'000'000;
    const auto total = [&] {
        kept.resize(std::size_t(rounds));
        for (int r = 0; r < rounds; ++r)
            kept[std::size_t(r)] = r;
        std::stable_sort(kept.begin(), kept.end(),
                         [&](int a, int b) { return costOf[std::size_t(a)] < costOf[std::size_t(b)]; });
        kept.resize(std::size_t(wanted));
        std::sort(kept.begin(), kept.end());
        qint64 sum = 0;
        std::fill(metCount.begin(), metCount.end(), 0);
        for (int r : kept) {
            sum += RuleWeight * costOf[std::size_t(r)];
            std::vector<std::vector<int>> inGroup(static_cast<std::size_t>(groups));
            for (int p = 0; p < n; ++p)
                inGroup[std::size_t(roundsNow[std::size_t(r)][std::size_t(p)])].push_back(p);
            for (const std::vector<int> &group : inGroup)
                for (std::size_t i = 0; i < group.size(); ++i)
                    for (std::size_t j = i + 1; j < group.size(); ++j)
                        if (problem.unitOf[std::size_t(group[i])] != problem.unitOf[std::size_t(group[j])])
                            sum += metCount[std::size_t(group[i]) * std::size_t(n) + std::size_t(group[j])]++;
        }
        return sum;
    };
    const auto evaluate = [&] {
        for (int r = 0; r < rounds; ++r) {
            roundsNow[std::size_t(r)] = repaired(r);
            costOf[std::size_t(r)] = roundCost(roundsNow[std::size_t(r)]);
        }
        return total();
    };
    qint64 current = evaluate();
    qint64 best = current;
    std::vector<int> bestPoints = pointOf;
    BudgetClock clock(search::partOf(budget, 20, 100));
    double temperature = 2.0;
    while (best > 0 && !clock.exhausted()) {
        const int x = random.below(n);
        const int y = random.below(n);
        // Mostly people of one value change places, which keeps the spread of the values.
        if (x == y ||
            (balanced && problem.columnValue[0][std::size_t(x)] != problem.columnValue[0][std::size_t(y)] &&
             !random.chancePerMille(100)))
            continue;
        std::swap(pointOf[std::size_t(x)], pointOf[std::size_t(y)]);
        const qint64 next = evaluate();
        const double chance = double(random.next() >> 11) / double(quint64(1) << 53);
        if (next <= current || chance < std::exp(double(current - next) / temperature)) {
            current = next;
            if (current < best) {
                best = current;
                bestPoints = pointOf;
            }
        } else {
            std::swap(pointOf[std::size_t(x)], pointOf[std::size_t(y)]);
        }
        temperature = std::max(0.05, temperature * 0.9995);
    }
    pointOf = bestPoints;
    if (evaluate() >= RuleWeight)
        return {};
    std::vector<std::vector<int>> groupings;
    for (int r : kept)
        groupings.push_back(roundsNow[std::size_t(r)]);
    return groupings;
}

// With one role open to all, everyone's turns equal and the class a whole number of groupings of holders:
// who holds in which of the rounds, each once in every cycle of rounds and one in each group of their round
// (an annealing over swaps of two people's rounds), as the place each round's hint gives its holders (0) and
// the others (-1). Empty otherwise, or when no such order is found.
std::vector<std::vector<int>> turnsInCycles(const QList<RuleMember> &members, const Problem &problem,
                                            const QList<RoleRule> &roles, const RoleTurns &turns,
                                            const std::vector<std::vector<int>> &rounds, Random &random,
                                            const SearchBudget &budget)
{
    const int n = problem.people;
    const int groups = problem.groups();
    if (roles.size() != 1 || !roles[0].column.isEmpty() || n % groups != 0)
        return {};
    const QHash<QString, int> held = turns.value(roles[0].name);
    for (const RuleMember &m : members)
        if (held.value(m.name) != held.value(members[0].name))
            return {};
    const int cycle = n / groups;
    std::vector<std::vector<int>> places(rounds.size(), std::vector<int>(std::size_t(n), -1));
    BudgetClock clock(search::partOf(budget, 10, 100));
    for (std::size_t first = 0; first < rounds.size(); first += std::size_t(cycle)) {
        const int length = int(std::min<std::size_t>(std::size_t(cycle), rounds.size() - first));
        std::vector<int> turnOf(static_cast<std::size_t>(n));
        for (int p = 0; p < n; ++p)
            turnOf[std::size_t(p)] = p / groups;
        random.shuffle(turnOf);
        // How far each round's holders are from one in each group.
        std::vector<int> count(std::size_t(length) * std::size_t(groups), 0);
        const auto cell = [&](int p) {
            const int t = turnOf[std::size_t(p)];
            return t < length ? t * groups + rounds[first + std::size_t(t)][std::size_t(p)] : -1;
        };
        qint64 cost = 0;
        for (int p = 0; p < n; ++p)
            if (const int c = cell(p); c >= 0)
                cost += 2 * count[std::size_t(c)]++;
        while (cost > 0 && !clock.exhausted()) {
            const int x = random.below(n);
            const int y = random.below(n);
            if (turnOf[std::size_t(x)] == turnOf[std::size_t(y)])
                continue;
            const auto shift = [&](int p, int by) {
                if (const int c = cell(p); c >= 0) {
                    if (by < 0)
                        cost -= 2 * --count[std::size_t(c)];
                    else
                        cost += 2 * count[std::size_t(c)]++;
                }
            };
            const qint64 before = cost;
            shift(x, -1);
            shift(y, -1);
            std::swap(turnOf[std::size_t(x)], turnOf[std::size_t(y)]);
            shift(x, +1);
            shift(y, +1);
            if (cost > before && !random.chancePerMille(20)) {
                shift(x, -1);
                shift(y, -1);
                std::swap(turnOf[std::size_t(x)], turnOf[std::size_t(y)]);
                shift(x, +1);
                shift(y, +1);
            }
        }
        if (cost > 0)
            return {};
        for (int p = 0; p < n; ++p)
            if (turnOf[std::size_t(p)] < length)
                places[first + std::size_t(turnOf[std::size_t(p)])][std::size_t(p)] = 0;
    }
    return places;
}

// One layer: rounds in which no two people of different units meet layer times, the history's pairs counted.
std::vector<SlotRound> planLayer(const QList<RuleMember> &members, const Problem &problem,
                                 const RuleSet &present, const RoleTurns &turnsSoFar,
                                 const PairCounts &history, int layer, const std::vector<SlotRound> &start,
                                 int target, Random &random, BudgetClock &clock,
                                 const ScheduleHandOver &handOver)
{
    const int n = problem.people;
    const SlotLayout layout(QList<int>(problem.sizes.begin(), problem.sizes.end()));
    RuleSchedule schedule(problem, history, layer);
    RoleTurns turns = turnsSoFar;
    std::vector<SlotRound> roundSlots;
    // Earlier rounds that still keep the rules (their holders as a draw would choose them) and clash with
    // nothing.
    for (const SlotRound &round : start) {
        if (schedule.rounds() >= target)
            break;
        const std::vector<int> groupOf = groupingOfSlots(round, layout, n);
        if (groupOf.empty() || !rulework::keepsRules(problem, groupOf))
            continue;
        const rulework::GroupingHint hint{groupOf, placesOfSlots(round, layout)};
        const std::vector<std::vector<int>> holders =
            rulework::chooseRoleHolders(members, problem, present.roles, turns, &hint, random);
        if (!spreadIn(holders, groupOf, problem.groups()))
            continue;
        schedule.addRound(groupOf, holders);
        if (schedule.cost() > 0) {
            schedule.removeLastRound();
            continue;
        }
        countTurns(turns, members, present.roles, holders);
        roundSlots.push_back(slotsOf(groupOf, holders, problem.groups()));
    }
    int handed = int(roundSlots.size());
    const auto offer = [&] {
        if (handOver && int(roundSlots.size()) > handed) {
            handed = int(roundSlots.size());
            handOver(roundSlots);
        }
    };
    // From nothing met, a construction laid out to keep the rules, its repairs left to the conflict search on
    // a share of the budget.
    bool fresh = schedule.rounds() == 0;
    for (int p = 0; p < n && fresh; ++p)
        for (int q = 0; q < n && fresh; ++q)
            fresh = p == q || schedule.metCount(p, q) == 0;
    if (fresh && target > 1) {
        const SearchBudget part = search::partOf(clock.remaining(), 40, 100);
        std::vector<std::vector<int>> laid = laidOnConstruction(problem, target, random, part);
        RoleTurns laidTurns = turns;
        bool kept = !laid.empty();
        for (std::vector<int> &groupOf : laid) {
            if (rulework::keepsRules(problem, groupOf))
                continue;
            std::vector<int> unitGroup;
            for (const std::vector<int> &unit : problem.units)
                unitGroup.push_back(groupOf[std::size_t(unit[0])]);
            BudgetClock fixClock(search::partOf(part, 5, 100));
            unitGroup = rulework::searchGrouping(problem, nullptr, &unitGroup, random, fixClock);
            if (unitGroup.empty()) {
                kept = false;
                break;
            }
            groupOf = groupsOfUnits(problem, unitGroup);
        }
        const std::vector<std::vector<int>> turnOrder =
            kept ? turnsInCycles(members, problem, present.roles, turns, laid, random, part)
                 : std::vector<std::vector<int>>();
        for (std::size_t t = 0; t < laid.size() && kept; ++t) {
            std::vector<int> &groupOf = laid[t];
            std::vector<int> unitGroup;
            for (const std::vector<int> &unit : problem.units)
                unitGroup.push_back(groupOf[std::size_t(unit[0])]);
            const rulework::GroupingHint hint{
                groupOf, turnOrder.empty() ? std::vector<int>(std::size_t(n), -1) : turnOrder[t]};
            const std::vector<std::vector<int>> holders =
                rulework::chooseRoleHolders(members, problem, present.roles, laidTurns, &hint, random);
            if (!spreadIn(holders, groupOf, problem.groups())) {
                Problem withHolders = problem;
                withHolders.apart.insert(withHolders.apart.end(), holders.begin(), holders.end());
                BudgetClock fixClock(search::partOf(part, 5, 100));
                unitGroup = rulework::searchGrouping(withHolders, nullptr, &unitGroup, random, fixClock);
                if (unitGroup.empty()) {
                    kept = false;
                    break;
                }
                groupOf = groupsOfUnits(problem, unitGroup);
            }
            schedule.addRound(groupOf, holders);
            countTurns(laidTurns, members, present.roles, holders);
        }
        BudgetClock repairClock(part);
        RuleConflictSearch repair(problem, schedule, random, repairClock);
        if (kept && repair.run()) {
            turns = laidTurns;
            for (int r = 0; r < schedule.rounds(); ++r)
                roundSlots.push_back(
                    slotsOf(schedule.groupings()[std::size_t(r)], schedule.extraSets(r), problem.groups()));
            offer();
        } else {
            schedule.restore({});
            while (schedule.rounds() > 0)
                schedule.removeLastRound();
        }
    }
    RuleConflictSearch search(problem, schedule, random, clock);
    while (schedule.rounds() < target && !clock.interrupted()) {
        // A grouping with the fewest repeats first; then the round's role holders as its draw will choose
        // them, ties to the groups still without one; only when they cannot all be spread so, a grouping
        // that keeps them apart like an apart set.
        const PairCounts met = countsOf(schedule, n);
        std::vector<int> unitGroup = rulework::searchGrouping(problem, &met, nullptr, random, clock);
        if (unitGroup.empty())
            break;
        std::vector<int> groupOf = groupsOfUnits(problem, unitGroup);
        const rulework::GroupingHint hint{groupOf, std::vector<int>(std::size_t(n), -1)};
        const std::vector<std::vector<int>> holders =
            rulework::chooseRoleHolders(members, problem, present.roles, turns, &hint, random);
        if (!spreadIn(holders, groupOf, problem.groups())) {
            Problem withHolders = problem;
            withHolders.apart.insert(withHolders.apart.end(), holders.begin(), holders.end());
            unitGroup = rulework::searchGrouping(withHolders, &met, &unitGroup, random, clock);
            if (unitGroup.empty())
                break;
            groupOf = groupsOfUnits(problem, unitGroup);
        }
        schedule.addRound(groupOf, holders);
        if (!search.run()) {
            schedule.removeLastRound();
            break;
        }
        countTurns(turns, members, present.roles, holders);
        roundSlots.clear();
        for (int r = 0; r < schedule.rounds(); ++r)
            roundSlots.push_back(
                slotsOf(schedule.groupings()[std::size_t(r)], schedule.extraSets(r), problem.groups()));
        offer();
    }
    return roundSlots;
}

} // namespace

int rulesRoundBound(const QList<RuleMember> &members, const QList<int> &sizes, const RuleSet &rules,
                    const PairCounts &history, int layer)
{
    const int n = int(members.size());
    const SlotLayout layout(sizes);
    if (!avoidanceApplies(sizes) || n < 2 || history.people() != n || layout.slotCount() != n ||
        checkRules(members, sizes, rules))
        return 0;
    const Problem problem = rulework::problemFor(members, sizes, rulesForMembers(rules, members));
    const std::vector<char> apart = apartMatrix(problem);
    const int groups = problem.groups();
    int bound = std::max(1, MaxPlannedEntries / n);
    const bool joined = std::any_of(problem.units.begin(), problem.units.end(),
                                    [](const std::vector<int> &unit) { return unit.size() > 1; });
    if (!joined) {
        int metPairs = 0;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q)
                metPairs += history.at(p, q) >= layer;
        bound = std::min(bound, repeatFreeRoundLimit(n, sizes) - metPairs / pairsPerRound(sizes));
    }
    const bool balanced = !problem.columnValue.empty();
    const std::vector<int> counts = balanced ? rulework::valueCounts(problem, 0) : std::vector<int>();
    std::vector<int> freeOfValue(counts.size());
    std::vector<int> inUnit(counts.size());
    for (int p = 0; p < n; ++p) {
        const std::vector<int> &unit = problem.units[std::size_t(problem.unitOf[std::size_t(p)])];
        const int k = int(unit.size());
        int smallest = std::numeric_limits<int>::max();
        for (int size : problem.sizes)
            if (size >= k)
                smallest = std::min(smallest, size);
        int free = 0;
        std::fill(freeOfValue.begin(), freeOfValue.end(), 0);
        for (int q = 0; q < n; ++q) {
            if (problem.unitOf[std::size_t(q)] == problem.unitOf[std::size_t(p)] ||
                apart[std::size_t(p) * std::size_t(n) + std::size_t(q)] || history.at(p, q) >= layer)
                continue;
            ++free;
            if (balanced && problem.columnValue[0][std::size_t(q)] >= 0)
                ++freeOfValue[std::size_t(problem.columnValue[0][std::size_t(q)])];
        }
        if (smallest - k > 0)
            bound = std::min(bound, free / (smallest - k));
        if (!balanced)
            continue;
        std::fill(inUnit.begin(), inUnit.end(), 0);
        for (int q : unit)
            if (problem.columnValue[0][std::size_t(q)] >= 0)
                ++inUnit[std::size_t(problem.columnValue[0][std::size_t(q)])];
        // Every group holds at least its even share of each value.
        for (std::size_t v = 0; v < counts.size(); ++v) {
            const int least = counts[v] / groups - inUnit[v];
            if (least > 0)
                bound = std::min(bound, freeOfValue[v] / least);
        }
    }
    return std::max(0, bound);
}

RulePlan planScheduleWithRules(const QList<RuleMember> &members, const QList<int> &sizes,
                               const RuleSet &rules, const RoleTurns &turns, const PairCounts &history,
                               const std::vector<SlotRound> &start, int maxRounds, quint64 seed,
                               const SearchBudget &budget, PlannerStats *stats,
                               const ScheduleHandOver &handOver)
{
    PlannerStats local;
    PlannerStats &out = stats ? *stats : local;
    out = {};
    RulePlan plan;
    const int n = int(members.size());
    const SlotLayout layout(sizes);
    if (layout.slotCount() != n || history.people() != n || maxRounds == 0 || !avoidanceApplies(sizes) ||
        checkRules(members, sizes, rules))
        return plan;
    const RuleSet present = rulesForMembers(rules, members);
    const Problem problem = rulework::problemFor(members, sizes, present);
    int most = 0;
    for (int p = 0; p < n; ++p)
        for (int q = p + 1; q < n; ++q)
            if (problem.unitOf[std::size_t(p)] != problem.unitOf[std::size_t(q)])
                most = std::max(most, history.at(p, q));
    Random random(seed);
    BudgetClock clock(budget);
    int target = 0;
    for (int layer = 1; layer <= most + 1; ++layer) {
        if (layer > 1 && (groupsOutnumberRounds(sizes) || clock.exhausted()))
            break;
        target = rulesRoundBound(members, sizes, rules, history, layer);
        if (maxRounds >= 0)
            target = std::min(target, maxRounds);
        if (target <= 0)
            continue;
        out.layer = layer;
        plan.layer = layer;
        plan.rounds = planLayer(members, problem, present, turns, history, layer, start, target, random,
                                clock, handOver);
        if (!plan.rounds.empty() || clock.exhausted())
            break;
    }
    out.steps = clock.steps();
    out.cancelled = clock.cancelled();
    out.reachedTarget = int(plan.rounds.size()) >= target;
    return plan;
}

namespace {

// Today's members in the order of the member set (sorted by name), as the history's blocks and counts keep
// them; empty when a name repeats.
QList<RuleMember> inSetOrder(const QList<RuleMember> &members, QStringList *people)
{
    QStringList names;
    for (const RuleMember &m : members)
        names.append(m.name);
    *people = memberSet(names);
    if (people->size() != names.size())
        return {};
    QList<RuleMember> sorted = members;
    std::sort(sorted.begin(), sorted.end(),
              [](const RuleMember &a, const RuleMember &b) { return a.name < b.name; });
    return sorted;
}

// The block's rounds for this member set and plan, people as the member set's indexes.
std::vector<SlotRound> blockRounds(const CompactHistory &history, const QStringList &people,
                                   const QList<int> &sizes, int *layer)
{
    std::vector<qint32> wanted;
    for (const QString &name : people) {
        const qint32 at = history.find(name);
        if (at < 0)
            return {};
        wanted.push_back(at);
    }
    for (const CompactHistory::Block &block : history.planned()) {
        if (block.sizes != sizes || block.members != wanted)
            continue;
        QHash<qint32, int> personOf;
        for (int p = 0; p < int(wanted.size()); ++p)
            personOf.insert(wanted[std::size_t(p)], p);
        std::vector<SlotRound> rounds;
        for (const std::vector<qint32> &round : block.rounds) {
            SlotRound roundSlots;
            for (const qint32 at : round)
                roundSlots.push_back(personOf.value(at, -1));
            rounds.push_back(std::move(roundSlots));
        }
        *layer = block.layer;
        return rounds;
    }
    return {};
}

} // namespace

void planInStepsWithRules(const QList<RuleMember> &members, const QList<int> &sizes, const RuleSet &rules,
                          const RoleTurns &turns, const CompactHistory &history,
                          std::shared_ptr<const PairCounts> counts, quint64 seed, const SearchBudget &budget,
                          const std::function<void(const PlanStep &)> &handOver)
{
    BudgetClock clock(budget);
    QStringList people;
    const QList<RuleMember> sorted = inSetOrder(members, &people);
    if (sorted.isEmpty() || !avoidanceApplies(sizes) || SlotLayout(sizes).slotCount() != int(sorted.size()))
        return;
    if (!counts) {
        CountedPairs fresh = countPairs(people, history, clock.remaining());
        if (!fresh.complete)
            return;
        counts = fresh.counts;
    }
    handOver({people, sizes, {}, counts});
    int layer = 1;
    const std::vector<SlotRound> start = blockRounds(history, people, sizes, &layer);
    PlannerStats stats;
    std::vector<SlotRound> handed = start;
    const RulePlan found =
        planScheduleWithRules(sorted, sizes, rules, turns, *counts, start, -1, seed, clock.remaining(),
                              &stats, [&](const std::vector<SlotRound> &longer) {
                                  handed = longer;
                                  handOver({people, sizes, longer, nullptr, stats.layer});
                              });
    // Rounds the history or the rules have spoilt since are dropped even when nothing longer was found.
    if (found.rounds != handed)
        handOver({people, sizes, found.rounds, nullptr, stats.layer});
}

RuleDraw drawWithRulesAvoidingRepeats(const QList<RuleMember> &members, const QList<int> &sizes,
                                      const RuleSet &rules, const RoleTurns &turns,
                                      const CompactHistory &history, std::shared_ptr<const PairCounts> counts,
                                      quint64 seed, const SearchBudget &budget)
{
    BudgetClock clock(budget);
    QStringList people;
    const QList<RuleMember> sorted = inSetOrder(members, &people);
    if (sorted.isEmpty() || !avoidanceApplies(sizes))
        return drawWithRules(members, sizes, rules, turns, nullptr, seed, budget);
    if (!counts) {
        CountedPairs fresh = countPairs(people, history, clock.remaining());
        if (fresh.cancelled) {
            RuleDraw draw;
            draw.cancelled = true;
            return draw;
        }
        counts = fresh.counts;
    }
    RulePlan plan;
    plan.rounds = blockRounds(history, people, sizes, &plan.layer);
    return drawWithRules(sorted, sizes, rules, turns, counts.get(), plan, seed, clock.remaining());
}

} // namespace engine
