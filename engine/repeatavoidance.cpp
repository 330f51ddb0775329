#include "engine/repeatavoidance.h"

#include "engine/historystore.h"
#include "engine/partition.h"
#include "engine/random.h"
#include "engine/searchsupport.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

using search::Random;
using search::SlotLayout;

QList<int> groupSizes(const DivisionPlan &plan)
{
    QList<int> sizes;
    for (int g = 0; g < plan.groupCount; ++g)
        sizes.append(g < plan.shortGroups ? plan.groupSize - 1 : plan.groupSize);
    return sizes;
}

bool avoidanceApplies(const QList<int> &sizes)
{
    return sizes.size() > 1 && std::any_of(sizes.begin(), sizes.end(), [](int s) { return s > 1; });
}

QStringList memberSet(const QStringList &members)
{
    QStringList set = members;
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    return set;
}

void PairCounts::add(int p, int q)
{
    quint16 &forward = counts[std::size_t(p) * std::size_t(n) + std::size_t(q)];
    if (forward == std::numeric_limits<quint16>::max())
        return;
    ++forward;
    ++counts[std::size_t(q) * std::size_t(n) + std::size_t(p)];
}

void PairCounts::remove(int p, int q)
{
    quint16 &forward = counts[std::size_t(p) * std::size_t(n) + std::size_t(q)];
    if (forward == 0)
        return;
    --forward;
    --counts[std::size_t(q) * std::size_t(n) + std::size_t(p)];
}

namespace {

QHash<QString, int> indexOf(const QStringList &people)
{
    QHash<QString, int> index;
    index.reserve(people.size());
    for (int i = 0; i < int(people.size()); ++i)
        index.insert(people[i], i);
    return index;
}

// Each group as a sorted list of distinct names, the groups sorted: equal for the same partition.
QList<QStringList> normalised(const Round &round)
{
    QList<QStringList> groups;
    for (const QStringList &group : round.groups)
        groups.append(memberSet(group));
    std::sort(groups.begin(), groups.end());
    return groups;
}

} // namespace

PairCounts countPairs(const QStringList &people, const QList<Round> &drawn)
{
    PairCounts counts(int(people.size()));
    const QHash<QString, int> index = indexOf(people);
    std::vector<int> present;
    for (const Round &round : drawn) {
        for (const QStringList &group : round.groups) {
            present.clear();
            for (const QString &name : group) {
                const auto it = index.constFind(name);
                if (it != index.constEnd())
                    present.push_back(it.value());
            }
            std::sort(present.begin(), present.end());
            present.erase(std::unique(present.begin(), present.end()), present.end());
            for (std::size_t i = 0; i < present.size(); ++i) {
                for (std::size_t j = i + 1; j < present.size(); ++j)
                    counts.add(present[i], present[j]);
            }
        }
    }
    return counts;
}

quint64 seedFromProgramRandom()
{
    return quint64(std::ldexp(randomSource().nextFraction(), 53));
}

namespace {

// Weighted pairs of one round: M[e][g] is the weight entry e has with the members of group g.
class RoundSearch
{
public:
    RoundSearch(const std::vector<int> &personOfEntry, const SlotLayout &layout, const PairCounts &counts)
        : person(personOfEntry), layout(layout), counts(counts), n(int(personOfEntry.size())),
          groups(layout.groups())
    {
    }

    qint64 weight(int a, int b) const
    {
        const int p = person[std::size_t(a)];
        const int q = person[std::size_t(b)];
        return p == q ? 0 : repeatWeight(counts.at(p, q));
    }

    // False when the clock stopped it before the weights were complete.
    bool start(std::vector<int> deal, search::BudgetClock &clock)
    {
        slotEntry = std::move(deal);
        groupOf.assign(std::size_t(n), 0);
        for (int s = 0; s < n; ++s)
            groupOf[std::size_t(slotEntry[std::size_t(s)])] = layout.groupOfSlot[std::size_t(s)];
        slotOfEntry.assign(std::size_t(n), 0);
        for (int s = 0; s < n; ++s)
            slotOfEntry[std::size_t(slotEntry[std::size_t(s)])] = s;
        weights.assign(std::size_t(n) * std::size_t(groups), 0);
        cost = 0;
        for (int a = 0; a < n; ++a) {
            if (clock.interrupted())
                return false;
            for (int b = 0; b < n; ++b) {
                if (a != b)
                    weights[index(a, groupOf[std::size_t(b)])] += weight(a, b);
            }
            cost += weights[index(a, groupOf[std::size_t(a)])];
        }
        cost /= 2;
        return true;
    }

    std::size_t index(int entry, int group) const
    {
        return std::size_t(entry) * std::size_t(groups) + std::size_t(group);
    }
    qint64 load(int entry) const { return weights[index(entry, groupOf[std::size_t(entry)])]; }

    qint64 delta(int a, int b) const
    {
        const int ga = groupOf[std::size_t(a)];
        const int gb = groupOf[std::size_t(b)];
        const qint64 w = weight(a, b);
        return weights[index(a, gb)] - w - weights[index(a, ga)] + weights[index(b, ga)] - w -
               weights[index(b, gb)];
    }

    void swap(int a, int b, qint64 change)
    {
        const int ga = groupOf[std::size_t(a)];
        const int gb = groupOf[std::size_t(b)];
        for (int x = 0; x < n; ++x) {
            const qint64 wa = weight(x, a);
            const qint64 wb = weight(x, b);
            if (wa != wb) {
                weights[index(x, ga)] += wb - wa;
                weights[index(x, gb)] += wa - wb;
            }
        }
        groupOf[std::size_t(a)] = gb;
        groupOf[std::size_t(b)] = ga;
        std::swap(slotEntry[std::size_t(slotOfEntry[std::size_t(a)])],
                  slotEntry[std::size_t(slotOfEntry[std::size_t(b)])]);
        std::swap(slotOfEntry[std::size_t(a)], slotOfEntry[std::size_t(b)]);
        cost += change;
    }

    const std::vector<int> &person;
    const SlotLayout &layout;
    const PairCounts &counts;
    int n;
    int groups;
    std::vector<int> slotEntry;
    std::vector<int> slotOfEntry;
    std::vector<int> groupOf;
    std::vector<qint64> weights;
    qint64 cost = 0;
};

} // namespace

qint64 roundCost(const std::vector<int> &personOfEntry, const std::vector<int> &entries,
                 const QList<int> &sizes, const PairCounts &counts)
{
    const SlotLayout layout(sizes);
    qint64 cost = 0;
    for (int g = 0; g < layout.groups(); ++g) {
        for (int i = layout.groupStart[std::size_t(g)]; i < layout.groupStart[std::size_t(g) + 1]; ++i) {
            for (int j = i + 1; j < layout.groupStart[std::size_t(g) + 1]; ++j) {
                const int p = personOfEntry[std::size_t(entries[std::size_t(i)])];
                const int q = personOfEntry[std::size_t(entries[std::size_t(j)])];
                if (p != q)
                    cost += repeatWeight(counts.at(p, q));
            }
        }
    }
    return cost;
}

RoundSearchResult searchRound(const std::vector<int> &personOfEntry, const QList<int> &sizes,
                              const PairCounts &counts, quint64 seed, const SearchBudget &budget)
{
    RoundSearchResult result;
    const SlotLayout layout(sizes);
    const int n = int(personOfEntry.size());
    if (budget.cancel && budget.cancel->load()) {
        result.cancelled = true;
        return result;
    }
    if (layout.slotCount() != n || n == 0)
        return result;
    Random random(seed);
    std::vector<int> deal(std::size_t(n), 0);
    for (int i = 0; i < n; ++i)
        deal[std::size_t(i)] = i;
    random.shuffle(deal);

    search::BudgetClock clock(budget);
    RoundSearch state(personOfEntry, layout, counts);
    if (!state.start(deal, clock)) {
        result.steps = clock.steps();
        result.cancelled = clock.cancelled();
        // Out of time before any weighing: the shuffled deal stands, its cost unknown.
        if (!result.cancelled)
            result.entries = std::move(deal);
        return result;
    }
    std::vector<int> best = state.slotEntry;
    qint64 bestCost = state.cost;
    // Past this many steps without a better round the search has settled; a fixed count keeps it
    // reproducible.
    const qint64 stagnation = std::max<qint64>(2000, 20 * qint64(n));
    qint64 lastBetter = 0;
    std::vector<int> loaded;
    while (bestCost > 0 && !clock.exhausted()) {
        if (clock.steps() - lastBetter > stagnation)
            break;
        // An entry that meets someone again, found by a few tries or else from the full list.
        int a = -1;
        for (int tries = 0; tries < 16 && a < 0; ++tries) {
            const int e = random.below(n);
            if (state.load(e) > 0)
                a = e;
        }
        if (a < 0) {
            loaded.clear();
            for (int e = 0; e < n; ++e) {
                if (state.load(e) > 0)
                    loaded.push_back(e);
            }
            a = loaded[std::size_t(random.below(int(loaded.size())))];
        }
        // The best partner to swap with, ties broken at random.
        const int ga = state.groupOf[std::size_t(a)];
        search::LeastOf<qint64, int> swapWith(random);
        for (int b = 0; b < n; ++b) {
            if (state.groupOf[std::size_t(b)] != ga)
                swapWith.offer(state.delta(a, b), b);
        }
        if (!swapWith.any())
            break;
        const qint64 bestDelta = swapWith.score();
        const int partner = swapWith.choice();
        // Sideways moves wander the plateau; an uphill one now and then leaves a local minimum.
        if (bestDelta <= 0 || random.chancePerMille(30)) {
            state.swap(a, partner, bestDelta);
            if (state.cost < bestCost) {
                bestCost = state.cost;
                best = state.slotEntry;
                lastBetter = clock.steps();
            }
        }
    }
    result.steps = clock.steps();
    if (clock.cancelled()) {
        result.cancelled = true;
        return result;
    }
    result.entries = std::move(best);
    result.cost = bestCost;
    return result;
}

namespace {

// The round's members in slot order, when it is a partition of the indexed members.
bool isPartition(const Round &round, PartitionCheck &check, const QHash<QString, int> &index,
                 std::vector<int> *deal)
{
    check.restart();
    std::vector<int> out;
    for (const QStringList &group : round.groups) {
        if (!check.beginGroup())
            return false;
        for (const QString &name : group) {
            const auto it = index.constFind(name);
            if (it == index.constEnd() || !check.place(it.value()))
                return false;
            out.push_back(it.value());
        }
    }
    if (!check.complete())
        return false;
    if (deal)
        *deal = std::move(out);
    return true;
}

const PlannedBlock *blockFor(const DrawHistory &history, const QStringList &people, const QList<int> &sizes)
{
    for (const PlannedBlock &block : history.planned) {
        if (block.sizes == sizes && block.members == people)
            return &block;
    }
    return nullptr;
}

} // namespace

QList<Round> fittingPlannedRounds(const QStringList &members, const QList<int> &sizes,
                                  const DrawHistory &history)
{
    const QStringList people = memberSet(members);
    if (people.size() != members.size())
        return {};
    const PlannedBlock *block = blockFor(history, people, sizes);
    if (!block)
        return {};
    const QHash<QString, int> index = indexOf(people);
    const PairCounts counts = countPairs(people, history.drawn);
    const SlotLayout layout(sizes);
    QList<Round> fitting;
    std::vector<int> deal;
    PartitionCheck check(sizes, int(index.size()));
    for (const Round &round : block->rounds) {
        if (!isPartition(round, check, index, &deal))
            continue;
        bool fresh = true;
        for (int g = 0; g < layout.groups() && fresh; ++g) {
            for (int i = layout.groupStart[std::size_t(g)];
                 i < layout.groupStart[std::size_t(g) + 1] && fresh; ++i) {
                for (int j = i + 1; j < layout.groupStart[std::size_t(g) + 1]; ++j) {
                    if (counts.at(deal[std::size_t(i)], deal[std::size_t(j)]) >= block->layer) {
                        fresh = false;
                        break;
                    }
                }
            }
        }
        if (fresh)
            fitting.append(round);
    }
    return fitting;
}

AvoidingDraw drawAvoidingRepeats(const QStringList &members, const QList<int> &sizes,
                                 const DrawHistory &history, quint64 seed, const SearchBudget &budget)
{
    return drawAvoidingRepeats(members, sizes, CompactHistory::fromPlain(history), nullptr, seed, budget);
}

Round roundFromOrder(const QStringList &order, const QList<int> &sizes)
{
    Round round;
    qsizetype next = 0;
    for (const int size : sizes) {
        round.groups.append(order.mid(next, size));
        next += size;
    }
    return round;
}

void recordDrawnRound(DrawHistory &history, const Round &round)
{
    history.drawn.append(round);
    if (history.drawn.size() > MaxDrawnRounds)
        history.drawn.remove(0, history.drawn.size() - MaxDrawnRounds);
    const QList<QStringList> key = normalised(round);
    for (PlannedBlock &block : history.planned) {
        block.rounds.removeIf([&key](const Round &planned) { return normalised(planned) == key; });
    }
    history.planned.removeIf([](const PlannedBlock &block) { return block.rounds.isEmpty(); });
}

void storePlannedRounds(DrawHistory &history, const QStringList &members, const QList<int> &sizes,
                        const QList<Round> &rounds, int layer)
{
    const QStringList people = memberSet(members);
    history.planned.removeIf(
        [&](const PlannedBlock &block) { return block.sizes == sizes && block.members == people; });
    if (rounds.isEmpty())
        return;
    history.planned.append(PlannedBlock{sizes, people, rounds, std::max(1, layer)});
    if (history.planned.size() > MaxPlannedBlocks)
        history.planned.remove(0, history.planned.size() - MaxPlannedBlocks);
}

} // namespace engine
