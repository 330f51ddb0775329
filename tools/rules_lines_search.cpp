// A search for 7 repeat-free rounds of 32 people in 8 balanced groups of four, with rules, in the family of
// tools/rules_lines_cnf.py: one side's 16 people carry the points of GF(2)^4 and pair as the cosets of <b_t>
// in round t; each of the other side's people (a row) picks one pair a round along a line, seven disjoint
// pairs. Depth first over the 384 lines, the pair with the fewest ways to be filled first; the rows no rule
// names are alike, so their lines are taken in increasing order. A line misses two points that differ by
// S = b_1 + ... + b_7, so the rows kept apart from one person of the fixed side miss the same two, and the
// person gets one of them at the end. People as rules_bench numbers them: even 男, odd 女. Prints the rounds,
// one a line, and checks them against every rule and for repeats.
//
//   rules_lines_search --together=0,9 --together=3,14 --apart=8,4,20 --apart=26,25 --apart=17,27
//       --apart=18,10,24 --differences=1,5,14,8,13,6,3    (one command line)
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int Rounds = 7;
constexpr int Points = 16;
using Lines = std::bitset<400>;

std::vector<int> numbersOf(const std::string &text)
{
    std::vector<int> list;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        list.push_back(std::atoi(text.substr(at, end - at).c_str()));
        at = end + 1;
    }
    return list;
}

struct Line
{
    int pair[Rounds]; // the smaller point of the pair taken in each round
    int covered = 0;  // the 14 points met, as bits
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::vector<int>> apart, together;
    std::vector<int> b = {1, 5, 14, 8, 13, 6, 3};
    long nodesPerTry = 200000;
    int tries = 200;
    unsigned long long seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char *name) {
            const std::string prefix = std::string(name) + "=";
            return arg.rfind(prefix, 0) == 0 ? arg.substr(prefix.size()) : std::string();
        };
        if (!value("--apart").empty())
            apart.push_back(numbersOf(value("--apart")));
        else if (!value("--together").empty())
            together.push_back(numbersOf(value("--together")));
        else if (!value("--differences").empty())
            b = numbersOf(value("--differences"));
        else if (!value("--nodes").empty())
            nodesPerTry = std::atol(value("--nodes").c_str());
        else if (!value("--tries").empty())
            tries = std::atoi(value("--tries").c_str());
        else if (!value("--seed").empty())
            seed = std::strtoull(value("--seed").c_str(), nullptr, 10);
        else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (int(b.size()) != Rounds || std::set<int>(b.begin(), b.end()).size() != b.size()) {
        std::fprintf(stderr, "seven different differences, please\n");
        return 2;
    }
    int sum = 0;
    for (int d : b)
        sum ^= d;
    const int S = sum;
    // The fixed side is 女 unless a 女女 pair asks for the other.
    int fixedParity = 1;
    for (const auto &pair : together)
        if (pair[0] % 2 && pair[1] % 2)
            fixedParity = 0;
    const auto fixedSide = [&](int p) { return p % 2 == fixedParity; };
    for (const auto &pair : together)
        if (fixedSide(pair[0]) && fixedSide(pair[1])) {
            std::printf("a 男男 and a 女女 pair: the family holds no such rounds\n");
            return 1;
        }
    const auto pairOf = [&](int t, int y) { return std::min(y, y ^ b[std::size_t(t)]); };

    std::vector<Line> lines;
    {
        Line line;
        const std::function<void(int, int)> grow = [&](int t, int used) {
            if (t == Rounds) {
                line.covered = used;
                lines.push_back(line);
                return;
            }
            for (int y = 0; y < Points; ++y) {
                const int z = y ^ b[std::size_t(t)];
                if (y < z && !(used >> y & 1) && !(used >> z & 1)) {
                    line.pair[t] = y;
                    grow(t + 1, used | 1 << y | 1 << z);
                }
            }
        };
        grow(0, 0);
    }
    const int L = int(lines.size());
    std::vector<Lines> atMostOne(static_cast<std::size_t>(L)), none(static_cast<std::size_t>(L));
    std::vector<int> missed(static_cast<std::size_t>(L));
    std::vector<Lines> missing(Points);
    std::vector<std::vector<Lines>> uses(Rounds, std::vector<Lines>(Points));
    for (int a = 0; a < L; ++a) {
        const int out = 0xffff & ~lines[std::size_t(a)].covered;
        const int u = __builtin_ctz(unsigned(out));
        missed[std::size_t(a)] = std::min(u, u ^ S);
        missing[std::size_t(missed[std::size_t(a)])][std::size_t(a)] = true;
        for (int t = 0; t < Rounds; ++t)
            uses[std::size_t(t)][std::size_t(lines[std::size_t(a)].pair[t])][std::size_t(a)] = true;
        for (int c = 0; c < L; ++c) {
            int shared = 0;
            for (int t = 0; t < Rounds; ++t)
                shared += lines[std::size_t(a)].pair[t] == lines[std::size_t(c)].pair[t];
            atMostOne[std::size_t(a)][std::size_t(c)] = shared <= 1;
            none[std::size_t(a)][std::size_t(c)] = shared == 0;
        }
    }

    // Rows: the other side's people, a same-side together pair as one row of weight 2.
    std::map<int, int> rowOf;
    std::vector<std::vector<int>> rowPeople;
    std::map<int, int> joinedTo;
    for (const auto &pair : together)
        if (!fixedSide(pair[0]) && !fixedSide(pair[1]))
            joinedTo[pair[1]] = pair[0];
    for (int p = 0; p < 32; ++p)
        if (!fixedSide(p) && !joinedTo.count(p)) {
            rowOf[p] = int(rowPeople.size());
            rowPeople.push_back({p});
        }
    for (const auto &[q, p] : joinedTo) {
        rowOf[q] = rowOf[p];
        rowPeople[std::size_t(rowOf[p])].push_back(q);
    }
    const int rows = int(rowPeople.size());
    std::vector<int> weight(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        weight[std::size_t(r)] = int(rowPeople[std::size_t(r)].size());
    // A 男女 pair's row holds its partner's point every round; in the family they come in twos at 0 and S.
    std::map<int, int> heldBy;
    std::map<int, int> point;
    for (const auto &pair : together)
        if (fixedSide(pair[0]) != fixedSide(pair[1])) {
            const int f = fixedSide(pair[0]) ? pair[0] : pair[1];
            heldBy[rowOf[fixedSide(pair[0]) ? pair[1] : pair[0]]] = f;
        }
    if (heldBy.size() == 1 || heldBy.size() > 2) {
        std::printf("one or more than two 男女 pairs: the family holds no such rounds\n");
        return 1;
    }
    {
        int k = 0;
        for (const auto &[r, f] : heldBy)
            point[f] = k++ ? S : 0;
    }
    std::vector<char> named(std::size_t(rows), 0);
    std::vector<std::vector<int>> apartRows(static_cast<std::size_t>(rows));
    std::map<int, std::vector<int>> rowsApartFrom; // fixed-side person to the rows kept apart from them
    std::set<int> namedFixed;
    for (const auto &set : apart)
        for (int p : set) {
            if (fixedSide(p))
                namedFixed.insert(p);
            else
                named[std::size_t(rowOf[p])] = 1;
            for (int q : set) {
                if (p == q || fixedSide(p))
                    continue;
                std::vector<int> &list = fixedSide(q) ? rowsApartFrom[q] : apartRows[std::size_t(rowOf[p])];
                const int r = fixedSide(q) ? rowOf[p] : rowOf[q];
                if (std::find(list.begin(), list.end(), r) == list.end())
                    list.push_back(r);
            }
        }
    for (const auto &pair : together)
        for (int p : pair)
            if (!fixedSide(p))
                named[std::size_t(rowOf[p])] = 1;
    std::vector<std::vector<int>> groupsOfRow(static_cast<std::size_t>(rows));
    for (const auto &[f, list] : rowsApartFrom)
        for (int r : list)
            groupsOfRow[std::size_t(r)].push_back(f);

    std::mt19937_64 random(seed);
    long nodes = 0;
    for (int attempt = 0; attempt < tries; ++attempt) {
        std::vector<std::array<int, Points>> count(Rounds);
        for (int t = 0; t < Rounds; ++t)
            for (int y = 0; y < Points; ++y)
                count[std::size_t(t)][std::size_t(y)] = y == pairOf(t, y) ? 0 : 99;
        std::vector<int> chosen(std::size_t(rows), -1);
        for (const auto &[r, f] : heldBy) {
            chosen[std::size_t(r)] = -2;
            for (int t = 0; t < Rounds; ++t)
                ++count[std::size_t(t)][std::size_t(pairOf(t, point[f]))];
        }
        Lines all;
        for (int a = 0; a < L; ++a)
            all[std::size_t(a)] = true;
        const auto dropFull = [&](Lines &set) {
            for (int t = 0; t < Rounds; ++t)
                for (int y = 0; y < Points; ++y)
                    if (y == pairOf(t, y) && count[std::size_t(t)][std::size_t(y)] >= 2)
                        set &= ~uses[std::size_t(t)][std::size_t(y)];
        };
        // A row of weight 2 fills a pair alone.
        const auto open = [&](int r, Lines set) {
            if (weight[std::size_t(r)] == 2)
                for (int t = 0; t < Rounds; ++t)
                    for (int y = 0; y < Points; ++y)
                        if (y == pairOf(t, y) && count[std::size_t(t)][std::size_t(y)] >= 1)
                            set &= ~uses[std::size_t(t)][std::size_t(y)];
            return set;
        };
        std::vector<Lines> domain(std::size_t(rows), all);
        for (int r = 0; r < rows; ++r) {
            if (!heldBy.empty() && !groupsOfRow[std::size_t(r)].empty())
                domain[std::size_t(r)] &= ~missing[0]; // 0 and S are the held points
            dropFull(domain[std::size_t(r)]);
        }
        std::vector<int> freeRows;
        for (int r = 0; r < rows; ++r)
            if (chosen[std::size_t(r)] == -1 && !named[std::size_t(r)])
                freeRows.push_back(r);
        int freeLeft = int(freeRows.size());
        Lines freeDomain = all;
        dropFull(freeDomain);
        std::vector<int> missedBy(Points, 0);
        const long limit = nodes + nodesPerTry;
        const std::function<bool()> search = [&]() -> bool {
            if (++nodes > limit)
                return false;
            int bestT = -1, bestY = -1;
            long fewest = 1L << 40;
            for (int t = 0; t < Rounds; ++t)
                for (int y = 0; y < Points; ++y) {
                    const int need = y == pairOf(t, y) ? 2 - count[std::size_t(t)][std::size_t(y)] : 0;
                    if (need <= 0)
                        continue;
                    long ways = 0;
                    int able = 0;
                    for (int r = 0; r < rows; ++r) {
                        if (chosen[std::size_t(r)] != -1 || !named[std::size_t(r)] ||
                            (weight[std::size_t(r)] == 2 && need < 2))
                            continue;
                        const std::size_t c =
                            (open(r, domain[std::size_t(r)]) & uses[std::size_t(t)][std::size_t(y)]).count();
                        ways += long(c);
                        able += c > 0 ? weight[std::size_t(r)] : 0;
                    }
                    if (freeLeft > 0) {
                        const std::size_t c = (freeDomain & uses[std::size_t(t)][std::size_t(y)]).count();
                        ways += long(c);
                        able += int(std::min<std::size_t>(std::size_t(freeLeft), c));
                    }
                    if (able < need)
                        return false;
                    if (ways < fewest) {
                        fewest = ways;
                        bestT = t;
                        bestY = y;
                    }
                }
            if (bestT < 0) {
                // Every pair filled: the named people of the fixed side onto points their rows miss.
                std::vector<int> people;
                for (int f : namedFixed)
                    if (!point.count(f) || heldBy.empty())
                        people.push_back(f);
                std::map<int, int> placed;
                for (const auto &[r, f] : heldBy)
                    placed[f] = point[f];
                const std::function<bool(std::size_t)> place = [&](std::size_t i) -> bool {
                    if (i == people.size())
                        return true;
                    const int f = people[i];
                    std::vector<int> options;
                    if (rowsApartFrom.count(f)) {
                        const int pair = missed[std::size_t(chosen[std::size_t(rowsApartFrom[f][0])])];
                        options = {pair, pair ^ S};
                    } else {
                        for (int y = 0; y < Points; ++y)
                            options.push_back(y);
                    }
                    for (int y : options) {
                        bool fits = true;
                        for (const auto &[g, at] : placed)
                            fits = fits && at != y;
                        for (const auto &set : apart)
                            if (std::find(set.begin(), set.end(), f) != set.end())
                                for (int g : set)
                                    if (g != f && placed.count(g))
                                        for (int d : b)
                                            fits = fits && (placed[g] ^ y) != d;
                        if (!fits)
                            continue;
                        placed[f] = y;
                        if (place(i + 1))
                            return true;
                        placed.erase(f);
                    }
                    return false;
                };
                if (!place(0))
                    return false;
                point = placed;
                return true;
            }
            std::vector<std::pair<int, int>> options; // (row, or -1 for a row no rule names; line)
            for (int r = 0; r < rows; ++r) {
                if (chosen[std::size_t(r)] != -1 || !named[std::size_t(r)] ||
                    (weight[std::size_t(r)] == 2 && count[std::size_t(bestT)][std::size_t(bestY)] > 0))
                    continue;
                const Lines set =
                    open(r, domain[std::size_t(r)]) & uses[std::size_t(bestT)][std::size_t(bestY)];
                for (std::size_t a = set._Find_first(); a < std::size_t(L); a = set._Find_next(a))
                    options.emplace_back(r, int(a));
            }
            if (freeLeft > 0) {
                const Lines set = freeDomain & uses[std::size_t(bestT)][std::size_t(bestY)];
                for (std::size_t a = set._Find_first(); a < std::size_t(L); a = set._Find_next(a))
                    options.emplace_back(-1, int(a));
            }
            std::shuffle(options.begin(), options.end(), random);
            for (const auto &[which, a] : options) {
                const int r = which >= 0 ? which : freeRows[freeRows.size() - std::size_t(freeLeft)];
                const std::vector<Lines> domainBefore = domain;
                const auto countBefore = count;
                const Lines freeBefore = freeDomain;
                const int freeLeftBefore = freeLeft;
                const std::vector<int> missedBefore = missedBy;
                chosen[std::size_t(r)] = a;
                if (which < 0)
                    --freeLeft;
                bool fits = true;
                for (int t = 0; t < Rounds; ++t)
                    fits = fits && (count[std::size_t(t)][std::size_t(lines[std::size_t(a)].pair[t])] +=
                                    weight[std::size_t(r)]) <= 2;
                missedBy[std::size_t(missed[std::size_t(a)])] += weight[std::size_t(r)];
                fits = fits &&
                       (missed[std::size_t(a)] == 0 || missedBy[std::size_t(missed[std::size_t(a)])] <= 2);
                for (int q = 0; q < rows && fits; ++q)
                    if (chosen[std::size_t(q)] == -1 && named[std::size_t(q)]) {
                        domain[std::size_t(q)] &= atMostOne[std::size_t(a)];
                        dropFull(domain[std::size_t(q)]);
                        fits = open(q, domain[std::size_t(q)]).any();
                    }
                if (fits) {
                    freeDomain &= atMostOne[std::size_t(a)];
                    dropFull(freeDomain);
                    fits = long(freeDomain.count()) >= freeLeft;
                }
                for (int q : apartRows[std::size_t(r)])
                    if (chosen[std::size_t(q)] == -1)
                        domain[std::size_t(q)] &= none[std::size_t(a)];
                for (int f : groupsOfRow[std::size_t(r)])
                    for (int q : rowsApartFrom[f])
                        if (chosen[std::size_t(q)] == -1) {
                            domain[std::size_t(q)] &= missing[std::size_t(missed[std::size_t(a)])];
                            fits = fits && domain[std::size_t(q)].any();
                        }
                if (fits && search())
                    return true;
                domain = domainBefore;
                count = countBefore;
                freeDomain = freeBefore;
                freeLeft = freeLeftBefore;
                missedBy = missedBefore;
                chosen[std::size_t(r)] = -1;
                if (nodes > limit)
                    return false;
            }
            return false;
        };
        if (!search())
            continue;
        // The rounds: each pair of points with the rows that took it.
        std::map<int, int> personAt;
        for (const auto &[f, y] : point)
            personAt[y] = f;
        int nextPoint = 0;
        for (int p = 0; p < 32; ++p)
            if (fixedSide(p) && !point.count(p)) {
                while (personAt.count(nextPoint))
                    ++nextPoint;
                personAt[nextPoint] = p;
            }
        std::vector<std::vector<std::vector<int>>> result;
        for (int t = 0; t < Rounds; ++t) {
            std::map<int, std::vector<int>> groups;
            for (int y = 0; y < Points; ++y)
                groups[pairOf(t, y)].push_back(personAt[y]);
            for (int r = 0; r < rows; ++r) {
                const int pair = chosen[std::size_t(r)] == -2
                                     ? pairOf(t, point[heldBy[r]])
                                     : lines[std::size_t(chosen[std::size_t(r)])].pair[t];
                for (int p : rowPeople[std::size_t(r)])
                    groups[pair].push_back(p);
            }
            std::vector<std::vector<int>> round;
            for (auto &[pair, group] : groups) {
                std::sort(group.begin(), group.end());
                round.push_back(group);
            }
            result.push_back(round);
        }
        // Checked person by person.
        std::set<std::pair<int, int>> met;
        std::set<std::pair<int, int>> joined;
        for (const auto &pair : together)
            joined.insert({std::min(pair[0], pair[1]), std::max(pair[0], pair[1])});
        bool good = true;
        for (const auto &round : result) {
            std::set<int> everyone;
            for (const auto &group : round) {
                good = good && group.size() == 4 &&
                       std::count_if(group.begin(), group.end(), [](int p) { return p % 2; }) == 2;
                for (const auto &set : apart)
                    good = good && std::count_if(set.begin(), set.end(), [&](int p) {
                                       return std::find(group.begin(), group.end(), p) != group.end();
                                   }) <= 1;
                for (std::size_t i = 0; i < group.size(); ++i) {
                    everyone.insert(group[i]);
                    for (std::size_t j = i + 1; j < group.size(); ++j)
                        if (!joined.count({group[i], group[j]}))
                            good = good && met.insert({group[i], group[j]}).second;
                }
            }
            good = good && everyone.size() == 32;
            for (const auto &pair : together)
                good = good && std::any_of(round.begin(), round.end(), [&](const std::vector<int> &group) {
                           return std::count(group.begin(), group.end(), pair[0]) &&
                                  std::count(group.begin(), group.end(), pair[1]);
                       });
        }
        for (const auto &round : result) {
            for (const auto &group : round) {
                for (std::size_t i = 0; i < group.size(); ++i)
                    std::printf("%d%s", group[i], i + 1 < group.size() ? "," : " ");
            }
            std::printf("\n");
        }
        std::printf("%s after %ld nodes (try %d)\n",
                    good ? "7 rounds: balanced, every rule kept, no repeats" : "CHECK FAILED", nodes,
                    attempt + 1);
        return good ? 0 : 3;
    }
    std::printf("none found in %ld nodes (%d tries)\n", nodes, tries);
    return 1;
}
