#include "engine/planfit.h"

#include "engine/searchsupport.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace engine {

namespace {

// The added weight of p joining the people already in a group.
qint64 costIn(int p, const std::vector<int> &group, const PairCounts &met)
{
    qint64 cost = 0;
    for (int q : group)
        cost += repeatWeight(met.at(p, q));
    return cost;
}

} // namespace

QList<QStringList> fitRoundToMembers(const Round &planned, const QStringList &present,
                                     const QList<int> &sizes, const PairCounts &met, quint64 seed)
{
    search::Random random(seed);
    const int groups = int(sizes.size());
    QHash<QString, int> index;
    for (int i = 0; i < int(present.size()); ++i)
        index.insert(present[i], i);

    // Today's people of each planned group; whoever is present but in no planned group is new.
    std::vector<std::vector<int>> kept;
    std::vector<bool> placed(static_cast<std::size_t>(present.size()), false);
    for (const QStringList &group : planned.groups) {
        std::vector<int> people;
        for (const QString &name : group) {
            const auto found = index.constFind(name);
            if (found != index.cend() && !placed[std::size_t(*found)]) {
                placed[std::size_t(*found)] = true;
                people.push_back(*found);
            }
        }
        kept.push_back(std::move(people));
    }
    std::vector<int> toPlace;
    for (int p = 0; p < int(present.size()); ++p)
        if (!placed[std::size_t(p)])
            toPlace.push_back(p);

    // The fullest planned groups take today's largest sizes; with fewer groups today, the emptiest planned
    // groups are broken up and their people placed again.
    // Of groups as full, the larger sizes go where the newcomers have met the fewest: they are placed there.
    std::vector<qint64> newcomerCost(kept.size(), 0);
    for (std::size_t g = 0; g < kept.size(); ++g)
        for (const int p : toPlace)
            newcomerCost[g] += costIn(p, kept[g], met);
    std::vector<int> byCount(kept.size());
    std::iota(byCount.begin(), byCount.end(), 0);
    random.shuffle(byCount);
    std::stable_sort(byCount.begin(), byCount.end(), [&](int a, int b) {
        const std::size_t sa = kept[std::size_t(a)].size();
        const std::size_t sb = kept[std::size_t(b)].size();
        return sa != sb ? sa > sb : newcomerCost[std::size_t(a)] < newcomerCost[std::size_t(b)];
    });
    std::vector<int> bySize(static_cast<std::size_t>(groups));
    std::iota(bySize.begin(), bySize.end(), 0);
    std::stable_sort(bySize.begin(), bySize.end(), [&](int a, int b) { return sizes[a] > sizes[b]; });
    std::vector<std::vector<int>> today(static_cast<std::size_t>(groups));
    for (std::size_t k = 0; k < byCount.size(); ++k) {
        std::vector<int> &from = kept[std::size_t(byCount[k])];
        if (k < bySize.size())
            today[std::size_t(bySize[k])] = std::move(from);
        else
            toPlace.insert(toPlace.end(), from.begin(), from.end());
    }

    // A group over its size gives up the one who met its others most, until it fits.
    for (int g = 0; g < groups; ++g) {
        std::vector<int> &group = today[std::size_t(g)];
        while (int(group.size()) > sizes[g]) {
            std::size_t worst = 0;
            qint64 worstCost = -1;
            for (std::size_t k = 0; k < group.size(); ++k) {
                std::vector<int> others = group;
                others.erase(others.begin() + qsizetype(k));
                const qint64 cost = costIn(group[k], others, met) * 1024 + random.below(1024);
                if (cost > worstCost) {
                    worstCost = cost;
                    worst = k;
                }
            }
            toPlace.push_back(group[worst]);
            group.erase(group.begin() + qsizetype(worst));
        }
    }

    // Each one to place, those who met more people first, into the group with room where they met the fewest.
    random.shuffle(toPlace);
    std::vector<qint64> known(static_cast<std::size_t>(present.size()), 0);
    for (int p : toPlace)
        for (int q = 0; q < int(present.size()); ++q)
            known[std::size_t(p)] += met.at(p, q) > 0;
    std::stable_sort(toPlace.begin(), toPlace.end(),
                     [&](int a, int b) { return known[std::size_t(a)] > known[std::size_t(b)]; });
    for (int p : toPlace) {
        int best = -1;
        qint64 bestCost = 0;
        for (int g = 0; g < groups; ++g) {
            if (int(today[std::size_t(g)].size()) >= sizes[g])
                continue;
            const qint64 cost = costIn(p, today[std::size_t(g)], met) * 1024 + random.below(1024);
            if (best < 0 || cost < bestCost) {
                best = g;
                bestCost = cost;
            }
        }
        if (best < 0)
            break; // more people than the plan holds: only a plan for other members gets here
        today[std::size_t(best)].push_back(p);
    }

    QList<QStringList> result;
    for (const std::vector<int> &group : today) {
        QStringList names;
        for (int p : group)
            names.append(present[p]);
        result.append(names);
    }
    return result;
}

int presentShareThousandths(const Round &planned, const QStringList &present)
{
    const QSet<QString> here(present.begin(), present.end());
    qsizetype members = 0;
    qsizetype found = 0;
    QSet<QString> seen;
    for (const QStringList &group : planned.groups) {
        for (const QString &name : group) {
            if (seen.contains(name))
                continue;
            seen.insert(name);
            ++members;
            found += here.contains(name);
        }
    }
    return members == 0 ? 0 : int(found * 1000 / members);
}

} // namespace engine
