#include "engine/historystore.h"

#include "engine/planfit.h"
#include "engine/searchsupport.h"
#include "engine/weekplan.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <optional>
#include <tuple>

namespace engine {

using search::BudgetClock;
using search::Random;
using search::SlotLayout;

namespace {

constexpr std::size_t MaxTallies = 4;

// Each group's distinct names sorted, the groups sorted: equal for the same partition.
std::vector<std::vector<qint32>> normalised(const QList<int> &sizes, const std::vector<qint32> &names)
{
    std::vector<std::vector<qint32>> groups;
    std::size_t next = 0;
    for (const int size : sizes) {
        std::vector<qint32> group(names.begin() + qsizetype(next), names.begin() + qsizetype(next + size));
        std::sort(group.begin(), group.end());
        group.erase(std::unique(group.begin(), group.end()), group.end());
        groups.push_back(std::move(group));
        next += std::size_t(size);
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

std::vector<qint32> distinctSorted(std::vector<qint32> names)
{
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// For every name of the table, its person in the member set, or -1.
std::vector<int> personsOfNames(const QStringList &people, const CompactHistory &history)
{
    std::vector<int> person(std::size_t(history.nameCount()), -1);
    for (int p = 0; p < int(people.size()); ++p) {
        const qint32 at = history.find(people[p]);
        if (at >= 0)
            person[std::size_t(at)] = p;
    }
    return person;
}

// Adds (by 1) or takes back (by -1) one round's pairs; a pair counts once per group. False when the clock
// stopped part-way.
bool tally(PairCounts &counts, const std::vector<int> &personOfName, const CompactHistory::DrawnRound &round,
           int by, BudgetClock *clock)
{
    std::vector<int> present;
    std::size_t next = 0;
    for (const int size : round.sizes) {
        present.clear();
        for (std::size_t i = next; i < next + std::size_t(size) && i < round.names.size(); ++i) {
            const int p = personOfName[std::size_t(round.names[i])];
            if (p >= 0)
                present.push_back(p);
        }
        next += std::size_t(size);
        std::sort(present.begin(), present.end());
        present.erase(std::unique(present.begin(), present.end()), present.end());
        for (std::size_t i = 0; i < present.size(); ++i) {
            if (clock && clock->interrupted())
                return false;
            for (std::size_t j = i + 1; j < present.size(); ++j) {
                if (by > 0)
                    counts.add(present[i], present[j]);
                else
                    counts.remove(present[i], present[j]);
            }
        }
    }
    return true;
}

CountedPairs countWithin(const QStringList &people, const CompactHistory &history, BudgetClock &clock)
{
    auto counts = std::make_shared<PairCounts>(int(people.size()));
    const std::vector<int> personOfName = personsOfNames(people, history);
    CountedPairs counted;
    counted.complete = true;
    // Newest first: when the budget runs out, what is counted is the recent past.
    for (auto round = history.drawn().rbegin(); round != history.drawn().rend(); ++round) {
        if (!tally(*counts, personOfName, *round, 1, &clock)) {
            counted.complete = false;
            break;
        }
    }
    counted.cancelled = clock.cancelled();
    counted.counts = std::move(counts);
    return counted;
}

const CompactHistory::Block *blockFor(const CompactHistory &history, const QStringList &people,
                                      const QList<int> &sizes, std::vector<qint32> *members)
{
    std::vector<qint32> wanted;
    wanted.reserve(std::size_t(people.size()));
    for (const QString &name : people) {
        const qint32 at = history.find(name);
        if (at < 0)
            return nullptr;
        wanted.push_back(at);
    }
    for (const CompactHistory::Block &block : history.planned()) {
        if (block.sizes == sizes && block.members == wanted) {
            if (members)
                *members = std::move(wanted);
            return &block;
        }
    }
    return nullptr;
}

// A round planned for other members, fitted to today's people.
struct FittedRound
{
    QList<QStringList> groups; // in the plan's order
    qint64 cost = 0;           // the weight of the pairs who met before
    qint64 newPairs = 0;       // pairs the planned round did not put together
    int spoilt = 0;            // other rounds of its plan that hold one of those pairs
    bool fresh = false;        // no pair has met as often as the block's layer
};

// For each pair of today's people, the rounds of a block that put them together.
using PlannedPairs = QHash<quint64, std::vector<int>>;
quint64 pairKey(int a, int b)
{
    return (quint64(std::min(a, b)) << 32) | quint64(std::max(a, b));
}

// Only for blocks of a usual size: for the largest a draw has no time to index them.
std::optional<PlannedPairs> plannedPairs(const CompactHistory::Block &block,
                                         const std::vector<int> &personOfName)
{
    const SlotLayout layout(block.sizes);
    qint64 pairs = 0;
    for (int g = 0; g < layout.groups(); ++g)
        pairs += qint64(layout.sizeOf(g)) * (layout.sizeOf(g) - 1) / 2;
    if (pairs * qint64(block.rounds.size()) > (qint64(1) << 16))
        return std::nullopt;
    PlannedPairs index;
    for (int r = 0; r < int(block.rounds.size()); ++r) {
        const std::vector<qint32> &round = block.rounds[std::size_t(r)];
        for (int g = 0; g < layout.groups(); ++g) {
            for (int i = layout.groupStart[std::size_t(g)]; i < layout.groupStart[std::size_t(g) + 1]; ++i) {
                for (int j = i + 1; j < layout.groupStart[std::size_t(g) + 1]; ++j) {
                    const int a = personOfName[std::size_t(round[std::size_t(i)])];
                    const int b = personOfName[std::size_t(round[std::size_t(j)])];
                    if (a >= 0 && b >= 0)
                        index[pairKey(a, b)].push_back(r);
                }
            }
        }
    }
    return index;
}

Round namedRound(const CompactHistory &history, const QList<int> &sizes, const std::vector<qint32> &round)
{
    Round named;
    std::size_t next = 0;
    for (const int size : sizes) {
        QStringList group;
        for (std::size_t i = next; i < next + std::size_t(size) && i < round.size(); ++i)
            group.append(history.nameAt(round[i]));
        named.groups.append(group);
        next += std::size_t(size);
    }
    return named;
}

// Blocks for other member sets or plans that serve today's people, with their present share in thousandths.
std::vector<std::pair<const CompactHistory::Block *, int>>
servingBlocks(const CompactHistory &history, const std::vector<int> &personOfName, const QList<int> &sizes,
              const std::vector<qint32> &exactMembers)
{
    std::vector<std::pair<const CompactHistory::Block *, int>> serving;
    for (const CompactHistory::Block &block : history.planned()) {
        if (block.members.empty() || (block.sizes == sizes && block.members == exactMembers))
            continue;
        qsizetype present = 0;
        for (const qint32 at : block.members)
            present += personOfName[std::size_t(at)] >= 0;
        const int share = int(present * 1000 / qsizetype(block.members.size()));
        if (share >= PlanServesShareThousandths)
            serving.emplace_back(&block, share);
    }
    return serving;
}

// Today's people (as indexes into people) of a fitted round, slot by slot; empty when it does not fill the
// plan.
SlotRound slotsOf(const QList<QStringList> &groups, const QHash<QString, int> &personIndex,
                  const QList<int> &sizes)
{
    SlotRound placed;
    if (groups.size() != sizes.size())
        return {};
    for (int g = 0; g < int(groups.size()); ++g) {
        if (groups[g].size() != sizes[g])
            return {};
        for (const QString &name : groups[g])
            placed.push_back(personIndex.value(name, -1));
    }
    return placed;
}

std::optional<FittedRound> fitted(const CompactHistory &history, const CompactHistory::Block &block,
                                  const std::vector<qint32> &round, const std::vector<int> &personOfName,
                                  const QStringList &people, const QHash<QString, int> &personIndex,
                                  const QList<int> &sizes, const PairCounts &counts, quint64 seed,
                                  const PlannedPairs *plannedPairsOf = nullptr, int self = -1)
{
    FittedRound out;
    out.groups = fitRoundToMembers(namedRound(history, block.sizes, round), people, sizes, counts, seed);
    const SlotRound placed = slotsOf(out.groups, personIndex, sizes);
    if (placed.empty())
        return std::nullopt;
    std::vector<int> home(std::size_t(people.size()), -1);
    const SlotLayout planned(block.sizes);
    for (std::size_t s = 0; s < round.size() && int(s) < planned.slotCount(); ++s) {
        const int p = personOfName[std::size_t(round[s])];
        if (p >= 0)
            home[std::size_t(p)] = planned.groupOfSlot[s];
    }
    const SlotLayout layout(sizes);
    out.fresh = true;
    std::vector<int> spoilt;
    for (int g = 0; g < layout.groups(); ++g) {
        for (int i = layout.groupStart[std::size_t(g)]; i < layout.groupStart[std::size_t(g) + 1]; ++i) {
            for (int j = i + 1; j < layout.groupStart[std::size_t(g) + 1]; ++j) {
                const int a = placed[std::size_t(i)];
                const int b = placed[std::size_t(j)];
                const int met = counts.at(a, b);
                out.cost += repeatWeight(met);
                out.fresh = out.fresh && met < block.layer;
                if (home[std::size_t(a)] >= 0 && home[std::size_t(a)] == home[std::size_t(b)])
                    continue;
                ++out.newPairs;
                if (plannedPairsOf) {
                    for (const int r : plannedPairsOf->value(pairKey(a, b)))
                        if (r != self)
                            spoilt.push_back(r);
                }
            }
        }
    }
    std::sort(spoilt.begin(), spoilt.end());
    out.spoilt = int(std::unique(spoilt.begin(), spoilt.end()) - spoilt.begin());
    return out;
}

// The best planned round of another member set for today: a fresh one that keeps most of its plan's groups,
// else the one that repeats least.
std::optional<FittedRound> bestFittedRound(const CompactHistory &history, const QStringList &people,
                                           const QList<int> &sizes, const std::vector<qint32> &exactMembers,
                                           const PairCounts &counts, Random &random, BudgetClock &clock)
{
    const std::vector<int> personOfName = personsOfNames(people, history);
    QHash<QString, int> personIndex;
    personIndex.reserve(people.size());
    for (int i = 0; i < int(people.size()); ++i)
        personIndex.insert(people[i], i);
    std::optional<FittedRound> best;
    int ties = 0;
    const auto rank = [](const FittedRound &r) {
        // Fresh first, spoiling the fewest rounds still planned; else the one that repeats least.
        return r.fresh ? std::tuple(0, qint64(r.spoilt), r.newPairs, r.cost)
                       : std::tuple(1, r.cost, qint64(r.spoilt), r.newPairs);
    };
    // Who moves, and where a newcomer goes, is drawn at random among the equally good: each round is fitted
    // a few times, and again while no fresh fit is found and time is left; a fit is cheap for a class of a
    // usual size.
    const int tries = std::clamp(4096 / std::max(1, int(people.size())), 1, 16);
    const auto serving = servingBlocks(history, personOfName, sizes, exactMembers);
    std::vector<std::optional<PlannedPairs>> pairsOf;
    for (const auto &[block, share] : serving)
        pairsOf.push_back(plannedPairs(*block, personOfName));
    for (int pass = 0; pass < 8 && (!best || !best->fresh || pass == 0); ++pass) {
        for (std::size_t b = 0; b < serving.size(); ++b) {
            const CompactHistory::Block &block = *serving[b].first;
            const PlannedPairs *planned = pairsOf[b] ? &*pairsOf[b] : nullptr;
            for (int k = 0; k < int(block.rounds.size()) * tries; ++k) {
                if (clock.interrupted())
                    return best;
                const std::vector<qint32> &round = block.rounds[std::size_t(k / tries)];
                std::optional<FittedRound> one =
                    fitted(history, block, round, personOfName, people, personIndex, sizes, counts,
                           random.next(), planned, k / tries);
                if (!one)
                    continue;
                if (!best || rank(*one) < rank(*best)) {
                    best = std::move(one);
                    ties = 1;
                } else if (rank(*one) == rank(*best) && random.below(++ties) == 0) {
                    best = std::move(one);
                }
            }
        }
    }
    return best;
}

// The rounds of the block that serves today's people best, fitted one after another, each round's pairs
// counted for the next, and only those that repeat nobody kept: where the planner goes on from for members
// that have no block of their own. Newcomers and those moved can be placed in many ways, so the rounds are
// fitted a few times in other orders and the longest start kept.
std::vector<SlotRound> fittedStart(const CompactHistory &history, const QStringList &people,
                                   const QList<int> &sizes, const PairCounts &counts, Random &random,
                                   BudgetClock &clock)
{
    const std::vector<int> personOfName = personsOfNames(people, history);
    const auto serving = servingBlocks(history, personOfName, sizes, {});
    const auto nearest = std::max_element(serving.begin(), serving.end(), [](const auto &a, const auto &b) {
        // The most recent of equal shares: it was planned on the longest history.
        return a.second <= b.second;
    });
    if (nearest == serving.end())
        return {};
    const CompactHistory::Block &block = *nearest->first;
    QHash<QString, int> personIndex;
    personIndex.reserve(people.size());
    for (int i = 0; i < int(people.size()); ++i)
        personIndex.insert(people[i], i);
    std::vector<Round> planned;
    for (const std::vector<qint32> &round : block.rounds)
        planned.push_back(namedRound(history, block.sizes, round));
    const SlotLayout layout(sizes);
    const auto eachPair = [&](const SlotRound &placed, const auto &take) {
        for (int g = 0; g < layout.groups(); ++g) {
            for (int i = layout.groupStart[std::size_t(g)]; i < layout.groupStart[std::size_t(g) + 1]; ++i) {
                for (int j = i + 1; j < layout.groupStart[std::size_t(g) + 1]; ++j)
                    take(placed[std::size_t(i)], placed[std::size_t(j)]);
            }
        }
    };
    // Each try copies the pair counts: many for a small class, one for the largest.
    const qint64 cells = qint64(people.size()) * qint64(people.size());
    const int tries = int(std::clamp<qint64>((qint64(1) << 20) / std::max<qint64>(1, cells), 1, 64));
    std::vector<SlotRound> best;
    std::vector<int> order(planned.size());
    for (std::size_t r = 0; r < order.size(); ++r)
        order[r] = int(r);
    for (int attempt = 0; attempt < tries && best.size() < planned.size(); ++attempt) {
        if (attempt > 0)
            random.shuffle(order);
        PairCounts met = counts;
        std::vector<SlotRound> start;
        for (const int r : order) {
            if (clock.interrupted())
                return best.size() >= start.size() ? best : start;
            const SlotRound placed =
                slotsOf(fitRoundToMembers(planned[std::size_t(r)], people, sizes, met, random.next()),
                        personIndex, sizes);
            if (placed.empty())
                continue;
            bool clean = true;
            eachPair(placed, [&](int p, int q) { clean = clean && met.at(p, q) == 0; });
            if (!clean)
                continue;
            eachPair(placed, [&](int p, int q) { met.add(p, q); });
            start.push_back(placed);
        }
        if (start.size() > best.size())
            best = std::move(start);
    }
    return best;
}

// Groups of one size change places and members are shuffled within groups, so the stored plan does not tell
// which round, or which group, comes next.
QStringList dealtOrder(QList<QStringList> groups, const QList<int> &sizes, Random &random)
{
    QList<int> groupAt(sizes.size());
    for (int g = 0; g < int(sizes.size()); ++g)
        groupAt[g] = g;
    for (int g = int(sizes.size()) - 1; g > 0; --g) {
        int first = g;
        while (first > 0 && sizes[first - 1] == sizes[g])
            --first;
        if (first < g) {
            const int k = first + random.below(g - first + 1);
            std::swap(groupAt[g], groupAt[k]);
        }
    }
    QStringList order;
    for (int g = 0; g < int(sizes.size()); ++g) {
        QStringList &group = groups[groupAt[g]];
        for (int j = int(group.size()) - 1; j > 0; --j)
            group.swapItemsAt(j, random.below(j + 1));
        order += group;
    }
    return order;
}

// How many of the members this week and the class's last weeks went without: the next weeks are foreseen
// as those. Rounds of another class are passed over, and so are weeks with all of them.
std::vector<int> absentWeeks(const CompactHistory &history, const QStringList &people, int thisWeek)
{
    constexpr int ScannedRounds = 8;
    std::vector<int> absent{thisWeek};
    const std::vector<int> personOf = personsOfNames(people, history);
    int scanned = 0;
    for (auto round = history.drawn().rbegin(); round != history.drawn().rend() && scanned < ScannedRounds;
         ++round, ++scanned) {
        qsizetype here = 0;
        for (const qint32 at : distinctSorted(round->names))
            here += personOf[std::size_t(at)] >= 0;
        if (here < people.size() && here * 1000 >= qsizetype(PlanServesShareThousandths) * people.size())
            absent.push_back(int(people.size() - here));
    }
    return absent;
}

// When the pairs that met are those of one round at most (each met once, in groups that fit the plan's),
// the people slot by slot of a round of the plan that holds those groups; else nothing.
std::optional<SlotRound> roundHoldingMet(const PairCounts &counts, const QList<int> &sizes)
{
    const int n = counts.people();
    std::vector<int> root(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p)
        root[std::size_t(p)] = p;
    const auto find = [&](int p) {
        while (root[std::size_t(p)] != p)
            p = root[std::size_t(p)] = root[std::size_t(root[std::size_t(p)])];
        return p;
    };
    qint64 pairs = 0;
    for (int p = 0; p < n; ++p) {
        for (int q = p + 1; q < n; ++q) {
            if (counts.at(p, q) > 1)
                return std::nullopt;
            if (counts.at(p, q) == 1) {
                ++pairs;
                root[std::size_t(find(p))] = find(q);
            }
        }
    }
    QHash<int, std::vector<int>> parts;
    for (int p = 0; p < n; ++p)
        parts[find(p)].push_back(p);
    std::vector<std::vector<int>> groups;
    qint64 inGroups = 0;
    for (const std::vector<int> &part : std::as_const(parts)) {
        inGroups += qint64(part.size()) * qint64(part.size() - 1) / 2;
        groups.push_back(part);
    }
    if (inGroups != pairs)
        return std::nullopt; // a part in which not everyone met: more than one round
    std::sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) { return a.size() > b.size(); });
    const SlotLayout layout(sizes);
    std::vector<std::vector<int>> bins(std::size_t(layout.groups()));
    for (const std::vector<int> &group : groups) {
        int best = -1;
        for (int g = 0; g < layout.groups(); ++g) {
            const int room = layout.sizeOf(g) - int(bins[std::size_t(g)].size());
            if (room >= int(group.size()) &&
                (best < 0 || room > layout.sizeOf(best) - int(bins[std::size_t(best)].size())))
                best = g;
        }
        if (best < 0)
            return std::nullopt;
        bins[std::size_t(best)].insert(bins[std::size_t(best)].end(), group.begin(), group.end());
    }
    SlotRound round;
    for (const std::vector<int> &bin : bins)
        round.insert(round.end(), bin.begin(), bin.end());
    return round;
}

// The counts of the members' pairs for a subset of them (indexes into the members).
PairCounts countsAmong(const PairCounts &counts, const std::vector<int> &subset)
{
    PairCounts among(int(subset.size()));
    for (int i = 0; i < int(subset.size()); ++i) {
        for (int j = i + 1; j < int(subset.size()); ++j) {
            for (int k = counts.at(subset[std::size_t(i)], subset[std::size_t(j)]); k > 0; --k)
                among.add(i, j);
        }
    }
    return among;
}

// This week's round for those present planned with the members' later rounds, the planned rounds of the
// members (schedule) where it goes on from. False when it does not apply: someone present is not among the
// members, the class is too large, or no round is left that repeats nobody.
bool planWeekInSteps(const QStringList &people, const QList<int> &sizes, const QStringList &present,
                     const QList<int> &presentSizes, const PairCounts &counts,
                     std::vector<SlotRound> schedule, const std::vector<int> &absentWeeks, quint64 seed,
                     BudgetClock &clock, const std::function<void(const PlanStep &)> &handOver)
{
    const int n = int(people.size());
    if (n > WeekPlanPeopleLimit || !avoidanceApplies(presentSizes) ||
        SlotLayout(presentSizes).slotCount() != int(present.size()))
        return false;
    QHash<QString, int> personIndex;
    for (int p = 0; p < n; ++p)
        personIndex.insert(people[p], p);
    std::vector<int> here;
    for (const QString &name : present) {
        const int p = personIndex.value(name, -1);
        if (p < 0)
            return false;
        here.push_back(p);
    }
    Random random(seed);
    // With nothing met and nothing planned yet, the members' own plan first: a construction or a design
    // found for the whole class goes further than a search around one week.
    bool nothingMet = true;
    for (int p = 0; p < n && nothingMet; ++p) {
        for (int q = p + 1; q < n && nothingMet; ++q)
            nothingMet = counts.at(p, q) == 0;
    }
    if (schedule.empty() && nothingMet) {
        SearchBudget half = clock.remaining();
        if (half.maxCpuNanoseconds >= 0)
            half.maxCpuNanoseconds /= 2;
        PlannerStats stats;
        const std::vector<SlotRound> found = planSchedule(
            n, sizes, counts, {}, -1, random.next(), half, &stats, [&](const std::vector<SlotRound> &longer) {
                handOver({people, sizes, longer, nullptr, stats.layer, {}, {}, {}});
            });
        if (stats.cancelled)
            return true;
        if (stats.layer == 1)
            schedule = found;
    }
    const int maxLater = plannedRoundBound(n, sizes, counts) - 1;
    if (maxLater < 0)
        return false;

    // Members who have met in one round only (the present names pasted a week before, for a class not yet
    // seen whole): their own plan from nothing, laid over that round, goes further than one fitted from it.
    if (!nothingMet && int(schedule.size()) <= maxLater) {
        if (const std::optional<SlotRound> met = roundHoldingMet(counts, sizes)) {
            SearchBudget half = clock.remaining();
            if (half.maxCpuNanoseconds >= 0)
                half.maxCpuNanoseconds /= 2;
            PlannerStats stats;
            const std::vector<SlotRound> fresh =
                planSchedule(n, sizes, PairCounts(n), {}, -1, random.next(), half, &stats);
            if (stats.cancelled)
                return true;
            if (fresh.size() > schedule.size() + 1 && stats.layer == 1) {
                // The first round's slots take the people of the round met in; it is that round again.
                std::vector<int> personOf(static_cast<std::size_t>(n));
                for (int s = 0; s < n; ++s)
                    personOf[std::size_t(fresh.front()[std::size_t(s)])] = (*met)[std::size_t(s)];
                schedule.clear();
                for (std::size_t r = 1; r < fresh.size(); ++r) {
                    SlotRound laid;
                    for (const int p : fresh[r])
                        laid.push_back(personOf[std::size_t(p)]);
                    schedule.push_back(std::move(laid));
                }
                handOver({people, sizes, schedule, nullptr, 1});
            }
        }
    }

    // The week starts from the planned round that fits those present with the fewest repeats and the fewest
    // pairs of the other planned rounds; the others are the later weeks' start.
    const SlotLayout layout(sizes);
    QHash<quint64, int> plannedPairs;
    for (const SlotRound &round : schedule) {
        for (int g = 0; g < layout.groups(); ++g) {
            for (int i = layout.groupStart[std::size_t(g)]; i < layout.groupStart[std::size_t(g) + 1]; ++i) {
                for (int j = i + 1; j < layout.groupStart[std::size_t(g) + 1]; ++j)
                    ++plannedPairs[pairKey(round[std::size_t(i)], round[std::size_t(j)])];
            }
        }
    }
    const PairCounts presentMet = countsAmong(counts, here);
    QHash<QString, int> weekIndex;
    for (int i = 0; i < int(present.size()); ++i)
        weekIndex.insert(present[i], here[std::size_t(i)]);
    const SlotLayout weekLayout(presentSizes);
    struct Start
    {
        qint64 cost;
        int round;
        SlotRound seats;
    };
    std::vector<Start> starts;
    const int tries = std::clamp(1024 / std::max(1, n), 1, 8);
    std::vector<int> groupIn(std::size_t(n), -1);
    for (int r = 0; r < int(schedule.size()); ++r) {
        Round named;
        for (int g = 0; g < layout.groups(); ++g) {
            QStringList group;
            for (int s = layout.groupStart[std::size_t(g)]; s < layout.groupStart[std::size_t(g) + 1]; ++s) {
                const int p = schedule[std::size_t(r)][std::size_t(s)];
                group.append(people[p]);
                groupIn[std::size_t(p)] = g;
            }
            named.groups.append(group);
        }
        for (int t = 0; t < tries; ++t) {
            if (clock.interrupted())
                return true;
            const SlotRound fit =
                slotsOf(fitRoundToMembers(named, present, presentSizes, presentMet, random.next()), weekIndex,
                        presentSizes);
            if (fit.empty())
                continue;
            qint64 cost = 0;
            for (int g = 0; g < weekLayout.groups(); ++g) {
                for (int i = weekLayout.groupStart[std::size_t(g)];
                     i < weekLayout.groupStart[std::size_t(g) + 1]; ++i) {
                    for (int j = i + 1; j < weekLayout.groupStart[std::size_t(g) + 1]; ++j) {
                        const int a = fit[std::size_t(i)];
                        const int b = fit[std::size_t(j)];
                        // A pair its own round did not hold, in another planned round, spoils that one.
                        const bool kept = groupIn[std::size_t(a)] == groupIn[std::size_t(b)];
                        cost += qint64(counts.at(a, b) > 0) * 1024 + plannedPairs.value(pairKey(a, b)) - kept;
                    }
                }
            }
            starts.push_back({cost * 1024 + random.below(1024), r, fit});
        }
    }
    std::sort(starts.begin(), starts.end(), [](const Start &a, const Start &b) { return a.cost < b.cost; });
    std::vector<SlotRound> weekStarts;
    for (const Start &start : starts)
        weekStarts.push_back(start.seats);
    // The later weeks go on from the planned rounds but the one the best start was fitted from.
    std::vector<SlotRound> laterStart;
    for (int r = 0; r < int(schedule.size()); ++r) {
        if (starts.empty() || r != starts.front().round)
            laterStart.push_back(schedule[std::size_t(r)]);
    }
    // Next weeks as this one may come.
    const std::vector<WeekScenario> nextWeeks =
        foreseenWeeks(n, absentWeeks, int(presentSizes.size()), NextWeeksForeseen, random.next());
    QHash<int, int> presentOf;
    const QStringList presentPeople = memberSet(present);
    for (int i = 0; i < int(presentPeople.size()); ++i)
        presentOf.insert(personIndex.value(presentPeople[i]), i);
    const auto handWeek = [&](const WeekPlan &plan) {
        SlotRound week;
        for (const int p : plan.week)
            week.push_back(presentOf.value(p));
        handOver({people, sizes, plan.later, nullptr, 1, presentPeople, presentSizes, week});
    };
    planWeek(n, here, presentSizes, sizes, counts, weekStarts, laterStart, maxLater, nextWeeks, random.next(),
             clock.remaining(), handWeek);
    return true;
}

} // namespace

quint64 CompactHistory::newTableId()
{
    static std::atomic<quint64> next{0};
    return ++next;
}

qint32 CompactHistory::intern(const QString &name)
{
    const auto it = index.constFind(name);
    if (it != index.constEnd())
        return it.value();
    const qint32 at = qint32(names.size());
    names.append(name);
    index.insert(name, at);
    return at;
}

void CompactHistory::appendDrawn(DrawnRound round)
{
    drawnRounds.push_back(std::move(round));
}

void CompactHistory::appendPlanned(Block block)
{
    std::erase_if(blocks,
                  [&](const Block &b) { return b.sizes == block.sizes && b.members == block.members; });
    if (!block.rounds.empty())
        blocks.push_back(std::move(block));
}

void CompactHistory::recordDrawn(const QStringList &order, const QList<int> &sizes)
{
    DrawnRound round{sizes, {}};
    round.names.reserve(std::size_t(order.size()));
    for (const QString &name : order)
        round.names.push_back(intern(name));
    tallyRound(round, 1);
    drawnRounds.push_back(round);
    while (drawnRounds.size() > std::size_t(MaxDrawnRounds))
        dropOldestDrawn();
    const std::vector<qint32> members = distinctSorted(round.names);
    const auto key = normalised(sizes, round.names);
    takenByNewest.clear();
    for (Block &block : blocks) {
        if (distinctSorted(block.members) != members)
            continue;
        Block taken{block.sizes, block.members, {}, block.layer};
        std::erase_if(block.rounds, [&](const std::vector<qint32> &planned) {
            if (normalised(block.sizes, planned) != key)
                return false;
            taken.rounds.push_back(planned);
            return true;
        });
        if (!taken.rounds.empty())
            takenByNewest.push_back(std::move(taken));
    }
    std::erase_if(blocks, [](const Block &block) { return block.rounds.empty(); });
}

bool CompactHistory::dropNewestDrawn()
{
    if (drawnRounds.empty())
        return false;
    tallyRound(drawnRounds.back(), -1);
    drawnRounds.pop_back();
    ++oldestSerial;
    for (Block &taken : takenByNewest) {
        const auto home = std::find_if(blocks.begin(), blocks.end(), [&](const Block &b) {
            return b.sizes == taken.sizes && b.members == taken.members;
        });
        if (home == blocks.end()) {
            blocks.push_back(std::move(taken));
            continue;
        }
        const std::size_t room = std::size_t(std::max<qsizetype>(
            1, MaxPlannedEntries / qsizetype(std::max<std::size_t>(1, home->members.size()))));
        for (std::vector<qint32> &round : taken.rounds) {
            if (home->rounds.size() < room &&
                std::find(home->rounds.begin(), home->rounds.end(), round) == home->rounds.end())
                home->rounds.push_back(std::move(round));
        }
    }
    takenByNewest.clear();
    while (blocks.size() > std::size_t(MaxPlannedBlocks))
        blocks.erase(blocks.begin());
    return true;
}

void CompactHistory::storePlanned(const QStringList &people, const QList<int> &sizes,
                                  const std::vector<SlotRound> &rounds, int layer)
{
    Block block{sizes, {}, {}, std::max(1, layer)};
    block.members.reserve(std::size_t(people.size()));
    for (const QString &name : people)
        block.members.push_back(intern(name));
    std::erase_if(blocks, [&](const Block &b) { return b.sizes == sizes && b.members == block.members; });
    if (rounds.empty())
        return;
    for (const SlotRound &round : rounds) {
        std::vector<qint32> named;
        named.reserve(round.size());
        for (const int p : round)
            named.push_back(block.members[std::size_t(p)]);
        block.rounds.push_back(std::move(named));
    }
    blocks.push_back(std::move(block));
    while (blocks.size() > std::size_t(MaxPlannedBlocks))
        blocks.erase(blocks.begin());
}

void CompactHistory::dropOldestDrawn()
{
    if (drawnRounds.empty())
        return;
    if (drawnRounds.size() == 1)
        takenByNewest.clear();
    tallyRound(drawnRounds.front(), -1);
    drawnRounds.erase(drawnRounds.begin());
    ++oldestSerial;
}

void CompactHistory::dropOldestPlanned()
{
    if (!blocks.empty())
        blocks.erase(blocks.begin());
}

void CompactHistory::dropOldestRecord()
{
    if (!records.isEmpty())
        records.removeFirst();
}

void CompactHistory::dropUnusedNames()
{
    std::vector<qint32> renumbered(std::size_t(names.size()), -1);
    const auto mark = [&](const std::vector<qint32> &list) {
        for (const qint32 at : list)
            renumbered[std::size_t(at)] = 0;
    };
    for (const DrawnRound &round : drawnRounds)
        mark(round.names);
    for (const Block &block : blocks)
        mark(block.members);
    for (const Block &block : takenByNewest)
        mark(block.members);
    QStringList kept;
    for (std::size_t at = 0; at < renumbered.size(); ++at) {
        if (renumbered[at] == 0) {
            renumbered[at] = qint32(kept.size());
            kept.append(names[qsizetype(at)]);
        }
    }
    if (kept.size() == names.size())
        return;
    const auto renumber = [&](std::vector<qint32> &list) {
        for (qint32 &at : list)
            at = renumbered[std::size_t(at)];
    };
    for (DrawnRound &round : drawnRounds)
        renumber(round.names);
    for (std::vector<Block> *list : {&blocks, &takenByNewest}) {
        for (Block &block : *list) {
            renumber(block.members);
            for (std::vector<qint32> &round : block.rounds)
                renumber(round);
        }
    }
    names = kept;
    tableId = newTableId();
    index.clear();
    for (qint32 at = 0; at < qint32(names.size()); ++at)
        index.insert(names[at], at);
}

DrawHistory CompactHistory::toPlain() const
{
    const auto roundOf = [this](const QList<int> &sizes, const std::vector<qint32> &list) {
        Round round;
        std::size_t next = 0;
        for (const int size : sizes) {
            QStringList group;
            for (std::size_t i = next; i < next + std::size_t(size) && i < list.size(); ++i)
                group.append(names[list[i]]);
            round.groups.append(group);
            next += std::size_t(size);
        }
        return round;
    };
    DrawHistory plain;
    for (const DrawnRound &round : drawnRounds)
        plain.drawn.append(roundOf(round.sizes, round.names));
    for (const Block &block : blocks) {
        PlannedBlock out{block.sizes, {}, {}, block.layer};
        for (const qint32 at : block.members)
            out.members.append(names[at]);
        for (const std::vector<qint32> &round : block.rounds)
            out.rounds.append(roundOf(block.sizes, round));
        plain.planned.append(out);
    }
    return plain;
}

CompactHistory CompactHistory::fromPlain(const DrawHistory &history)
{
    CompactHistory compact;
    for (const Round &round : history.drawn) {
        DrawnRound stored;
        for (const QStringList &group : round.groups) {
            stored.sizes.append(int(group.size()));
            for (const QString &name : group)
                stored.names.push_back(compact.intern(name));
        }
        compact.appendDrawn(std::move(stored));
    }
    for (const PlannedBlock &block : history.planned) {
        Block stored{block.sizes, {}, {}, std::max(1, block.layer)};
        for (const QString &name : block.members)
            stored.members.push_back(compact.intern(name));
        for (const Round &round : block.rounds) {
            std::vector<qint32> list;
            for (const QStringList &group : round.groups) {
                for (const QString &name : group)
                    list.push_back(compact.intern(name));
            }
            stored.rounds.push_back(std::move(list));
        }
        compact.appendPlanned(std::move(stored));
    }
    return compact;
}

std::shared_ptr<const PairCounts> CompactHistory::countsFor(const QStringList &people) const
{
    for (const Tally &tally : tallies) {
        if (tally.people == people)
            return tally.counts;
    }
    return nullptr;
}

void CompactHistory::keepCounts(const QStringList &people, qint64 fromSerial, qint64 toSerial,
                                std::shared_ptr<const PairCounts> counts)
{
    // Counts of other rounds than these are of no use any longer.
    if (!counts || fromSerial != firstSerial() || toSerial != endSerial())
        return;
    std::erase_if(tallies, [&](const Tally &tally) { return tally.people == people; });
    tallies.push_back({people, std::move(counts)});
    if (tallies.size() > MaxTallies)
        tallies.erase(tallies.begin());
}

void CompactHistory::tallyRound(const DrawnRound &round, int by)
{
    for (Tally &kept : tallies) {
        // Shared with a search that still reads them: changed on a copy.
        auto counts = kept.counts.use_count() > 1 ? std::make_shared<PairCounts>(*kept.counts)
                                                  : std::const_pointer_cast<PairCounts>(kept.counts);
        // The name table may have grown since the round's names were interned, so persons are looked up
        // now.
        std::vector<int> personOfName(std::size_t(names.size()), -1);
        for (int p = 0; p < int(kept.people.size()); ++p) {
            const qint32 at = find(kept.people[p]);
            if (at >= 0)
                personOfName[std::size_t(at)] = p;
        }
        tally(*counts, personOfName, round, by, nullptr);
        kept.counts = std::move(counts);
    }
}

CountedPairs countPairs(const QStringList &people, const CompactHistory &history, const SearchBudget &budget)
{
    BudgetClock clock(budget);
    return countWithin(people, history, clock);
}

AvoidingDraw drawAvoidingRepeats(const QStringList &members, const QList<int> &sizes,
                                 const CompactHistory &history, std::shared_ptr<const PairCounts> counts,
                                 quint64 seed, const SearchBudget &budget, CountedPairs *counted)
{
    AvoidingDraw draw;
    BudgetClock clock(budget);
    if (clock.interrupted() && clock.cancelled()) {
        draw.cancelled = true;
        return draw;
    }
    Random random(seed);
    const QStringList people = memberSet(members);
    if (!counts) {
        CountedPairs fresh = countWithin(people, history, clock);
        if (fresh.cancelled) {
            draw.cancelled = true;
            return draw;
        }
        counts = fresh.counts;
        if (counted)
            *counted = std::move(fresh);
    }

    std::vector<qint32> blockMembers;
    const CompactHistory::Block *block =
        people.size() == members.size() ? blockFor(history, people, sizes, &blockMembers) : nullptr;
    std::vector<const std::vector<qint32> *> fitting;
    if (block) {
        QHash<qint32, int> personOf;
        for (int p = 0; p < int(blockMembers.size()); ++p)
            personOf.insert(blockMembers[std::size_t(p)], p);
        const SlotLayout layout(sizes);
        for (const std::vector<qint32> &round : block->rounds) {
            if (clock.interrupted())
                break;
            bool fresh = int(round.size()) == layout.slotCount();
            for (int g = 0; g < layout.groups() && fresh; ++g) {
                const int begin = layout.groupStart[std::size_t(g)];
                const int end = layout.groupStart[std::size_t(g) + 1];
                for (int i = begin; i < end && fresh; ++i) {
                    for (int j = i + 1; j < end; ++j) {
                        if (counts->at(personOf.value(round[std::size_t(i)]),
                                       personOf.value(round[std::size_t(j)])) >= block->layer) {
                            fresh = false;
                            break;
                        }
                    }
                }
            }
            if (fresh)
                fitting.push_back(&round);
        }
        if (clock.cancelled()) {
            draw.cancelled = true;
            return draw;
        }
    }
    if (!fitting.empty()) {
        const std::vector<qint32> &round = *fitting[std::size_t(random.below(int(fitting.size())))];
        draw.order = dealtOrder(namedRound(history, sizes, round).groups, sizes, random);
        draw.fromPlan = true;
        return draw;
    }
    // A plan for other members (some absent today, some new) serves when most of them are here.
    std::optional<FittedRound> served;
    if (people.size() == members.size()) {
        served = bestFittedRound(history, people, sizes, blockMembers, *counts, random, clock);
        if (clock.cancelled()) {
            draw.cancelled = true;
            return draw;
        }
        if (served && served->fresh) {
            draw.order = dealtOrder(served->groups, sizes, random);
            draw.cost = served->cost;
            draw.fromPlan = true;
            return draw;
        }
    }

    QHash<QString, int> personIndex;
    personIndex.reserve(people.size());
    for (int i = 0; i < int(people.size()); ++i)
        personIndex.insert(people[i], i);
    std::vector<int> personOfEntry;
    personOfEntry.reserve(std::size_t(members.size()));
    for (const QString &name : members)
        personOfEntry.push_back(personIndex.value(name));
    const RoundSearchResult found =
        searchRound(personOfEntry, sizes, *counts, random.next(), clock.remaining());
    if (found.cancelled) {
        draw.cancelled = true;
        return draw;
    }
    // A planned round that repeats no more than the search's keeps the rest of its plan.
    if (served && (found.entries.empty() || served->cost <= found.cost)) {
        draw.order = dealtOrder(served->groups, sizes, random);
        draw.cost = served->cost;
        draw.fromPlan = true;
        return draw;
    }
    if (found.entries.empty())
        return draw;
    for (const int entry : found.entries)
        draw.order.append(members[entry]);
    draw.cost = found.cost;
    return draw;
}

void planInSteps(const QStringList &members, const QList<int> &sizes, const CompactHistory &history,
                 std::shared_ptr<const PairCounts> counts, quint64 seed, const SearchBudget &budget,
                 const std::function<void(const PlanStep &)> &handOver, const PlanWeekOf *week)
{
    BudgetClock clock(budget);
    const QStringList people = memberSet(members);
    const int n = int(people.size());
    const SlotLayout layout(sizes);
    if (people.size() != members.size() || !avoidanceApplies(sizes) || layout.slotCount() != n)
        return;
    if (!counts) {
        CountedPairs fresh = countWithin(people, history, clock);
        if (!fresh.complete)
            return;
        counts = fresh.counts;
    }
    handOver({people, sizes, {}, counts});

    std::vector<qint32> blockMembers;
    std::vector<SlotRound> schedule;
    bool stored = false; // the schedule is the block's as the history holds it
    if (const CompactHistory::Block *block = blockFor(history, people, sizes, &blockMembers)) {
        stored = true;
        QHash<qint32, int> personOf;
        for (int p = 0; p < n; ++p)
            personOf.insert(blockMembers[std::size_t(p)], p);
        for (const std::vector<qint32> &round : block->rounds) {
            SlotRound entries;
            entries.reserve(round.size());
            for (const qint32 at : round)
                entries.push_back(personOf.value(at, -1));
            schedule.push_back(std::move(entries));
        }
    } else {
        // Members with no block of their own go on from the plan of the members most of them are.
        Random startRandom(seed ^ 0x5851f42d4c957f2dull);
        schedule = fittedStart(history, people, sizes, *counts, startRandom, clock);
        // Handed over at once: a draw that comes before the planner goes further still has them.
        if (!schedule.empty()) {
            handOver({people, sizes, schedule, nullptr, 1});
            stored = true;
        }
    }
    if (week) {
        const QStringList present = memberSet(week->present);
        if (present.size() == week->present.size() && present != people &&
            planWeekInSteps(people, sizes, present, week->sizes, *counts, schedule,
                            absentWeeks(history, people, int(people.size() - present.size())), seed, clock,
                            handOver))
            return;
    }
    // The planner hands each longer schedule over as it finds it; one call, so that a design found for the
    // whole count is searched for once.
    SearchBudget rest = clock.remaining();
    if (budget.maxSteps >= 0)
        rest.maxSteps = std::max<qint64>(0, budget.maxSteps - clock.steps());
    PlannerStats stats;
    std::vector<SlotRound> handed = stored ? schedule : std::vector<SlotRound>{};
    const std::vector<SlotRound> found = planSchedule(
        n, sizes, *counts, schedule, -1, seed, rest, &stats, [&](const std::vector<SlotRound> &longer) {
            handed = longer;
            handOver({people, sizes, longer, nullptr, stats.layer});
        });
    // Rounds the history has spoilt since are dropped even when nothing longer was found.
    if (found != handed)
        handOver({people, sizes, found, nullptr, stats.layer});
}

} // namespace engine

namespace engine {

QStringList recentClassOf(const QStringList &present, const CompactHistory &history)
{
    // A name missing from this many of the class's last rounds is taken to have left it.
    constexpr int RecentRounds = 3;
    constexpr int ScannedRounds = 20;
    const QStringList people = memberSet(present);
    if (people.size() > WeekPlanPeopleLimit)
        return people;
    const QSet<QString> here(people.begin(), people.end());
    QSet<QString> joined = here;
    int taken = 0;
    int scanned = 0;
    for (auto round = history.drawn().rbegin();
         round != history.drawn().rend() && taken < RecentRounds && scanned < ScannedRounds;
         ++round, ++scanned) {
        const std::vector<qint32> names = distinctSorted(round->names);
        if (qsizetype(names.size()) > 2 * WeekPlanPeopleLimit)
            continue;
        qsizetype found = 0;
        for (const qint32 at : names)
            found += here.contains(history.nameAt(at));
        if (names.empty() || found * 1000 < qsizetype(PlanServesShareThousandths) * qsizetype(names.size()))
            continue;
        ++taken;
        for (const qint32 at : names)
            joined.insert(history.nameAt(at));
    }
    if (here.size() * 1000 < qsizetype(PlanServesShareThousandths) * joined.size() ||
        joined.size() > WeekPlanPeopleLimit)
        return people;
    return memberSet(QStringList(joined.begin(), joined.end()));
}

} // namespace engine
