#include "engine/exactdevelopment.h"

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <tuple>

namespace engine::design {

using search::BudgetClock;
using search::Random;

int StabilizedShape::classes() const
{
    int total = 0;
    for (const int h : stabilizer)
        total += m / h;
    return total;
}

namespace {

// Past these the block orbits of a base class grow too many for the budget.
constexpr qint64 MostSubsets = 1'500'000;
constexpr int MostBases = 3;

// C(n, k), or just past MostSubsets once it is larger (each step is C(n - k + i, i), at most the result).
qint64 binomialUpToLimit(int n, int k)
{
    qint64 value = 1;
    for (int i = 1; i <= k && value <= MostSubsets; ++i)
        value = value * (n - k + i) / i;
    return std::min(value, MostSubsets + 1);
}

// Exact cover by dancing links (Knuth), every column primary.
class DancingLinks
{
public:
    explicit DancingLinks(int columns)
    {
        const std::size_t n = std::size_t(columns) + 1;
        left.resize(n);
        right.resize(n);
        up.resize(n);
        down.resize(n);
        column.resize(n);
        count.assign(n, 0);
        rowOf.assign(n, -1);
        for (std::size_t c = 0; c < n; ++c) {
            up[c] = down[c] = int(c);
            column[c] = int(c);
            left[c] = int((c + n - 1) % n);
            right[c] = int((c + 1) % n);
        }
    }

    void addRow(int row, const std::vector<int> &columns)
    {
        int first = -1;
        for (const int c0 : columns) {
            const int c = c0 + 1;
            const int x = int(left.size());
            left.push_back(x);
            right.push_back(x);
            up.push_back(up[std::size_t(c)]);
            down.push_back(c);
            column.push_back(c);
            rowOf.push_back(row);
            count.push_back(0);
            down[std::size_t(up[std::size_t(c)])] = x;
            up[std::size_t(c)] = x;
            ++count[std::size_t(c)];
            if (first < 0) {
                first = x;
            } else {
                right[std::size_t(x)] = first;
                left[std::size_t(x)] = left[std::size_t(first)];
                right[std::size_t(left[std::size_t(first)])] = x;
                left[std::size_t(first)] = x;
            }
        }
    }

    // True when a cover was found (in solution); stopped tells a search cut short by the clock or the nodes.
    bool search(BudgetClock &clock, qint64 maxNodes)
    {
        nodes = 0;
        stopped = false;
        solution.clear();
        return descend(clock, maxNodes);
    }

    std::vector<int> solution;
    bool stopped = false;

private:
    void cover(int c)
    {
        right[std::size_t(left[std::size_t(c)])] = right[std::size_t(c)];
        left[std::size_t(right[std::size_t(c)])] = left[std::size_t(c)];
        for (int i = down[std::size_t(c)]; i != c; i = down[std::size_t(i)]) {
            for (int j = right[std::size_t(i)]; j != i; j = right[std::size_t(j)]) {
                up[std::size_t(down[std::size_t(j)])] = up[std::size_t(j)];
                down[std::size_t(up[std::size_t(j)])] = down[std::size_t(j)];
                --count[std::size_t(column[std::size_t(j)])];
            }
        }
    }
    void uncover(int c)
    {
        for (int i = up[std::size_t(c)]; i != c; i = up[std::size_t(i)]) {
            for (int j = left[std::size_t(i)]; j != i; j = left[std::size_t(j)]) {
                ++count[std::size_t(column[std::size_t(j)])];
                up[std::size_t(down[std::size_t(j)])] = j;
                down[std::size_t(up[std::size_t(j)])] = j;
            }
        }
        right[std::size_t(left[std::size_t(c)])] = c;
        left[std::size_t(right[std::size_t(c)])] = c;
    }

    bool descend(BudgetClock &clock, qint64 maxNodes)
    {
        if (++nodes > maxNodes || clock.exhausted()) {
            stopped = true;
            return false;
        }
        if (right[0] == 0)
            return true;
        // The column with the fewest rows left.
        int c = right[0];
        for (int j = right[0]; j != 0; j = right[std::size_t(j)]) {
            if (count[std::size_t(j)] < count[std::size_t(c)])
                c = j;
        }
        if (count[std::size_t(c)] == 0)
            return false;
        cover(c);
        bool found = false;
        for (int r = down[std::size_t(c)]; r != c && !found && !stopped; r = down[std::size_t(r)]) {
            solution.push_back(rowOf[std::size_t(r)]);
            for (int j = right[std::size_t(r)]; j != r; j = right[std::size_t(j)])
                cover(column[std::size_t(j)]);
            found = descend(clock, maxNodes);
            for (int j = left[std::size_t(r)]; j != r; j = left[std::size_t(j)])
                uncover(column[std::size_t(j)]);
            if (!found)
                solution.pop_back();
        }
        uncover(c);
        return found;
    }

    std::vector<int> left, right, up, down, column, count, rowOf;
    qint64 nodes = 0;
};

// Points c m + x for the orbit c and x in Z_m; the orbit of pairs of every pair, those of x, x + m/2 apart
// marked short.
struct PairOrbitTable
{
    PairOrbitTable(int points, int m) : n(points), m(m), key(std::size_t(points) * std::size_t(points), -1)
    {
        for (int p = 0; p < n; ++p) {
            for (int q = p + 1; q < n; ++q) {
                if (key[at(p, q)] >= 0)
                    continue;
                const int k = orbits++;
                isShort.push_back(p / m == q / m && (q - p) % m == m / 2);
                for (int g = 0; g < m; ++g) {
                    const int a = move(p, g);
                    const int b = move(q, g);
                    key[at(a, b)] = k;
                    key[at(b, a)] = k;
                }
            }
        }
    }
    std::size_t at(int p, int q) const { return std::size_t(p) * std::size_t(n) + std::size_t(q); }
    int move(int p, int g) const { return p / m * m + (p % m + g) % m; }
    int of(int p, int q) const { return key[at(p, q)]; }

    int n;
    int m;
    int orbits = 0;
    std::vector<int> key;
    std::vector<char> isShort;
};

} // namespace

std::vector<StabilizedShape> stabilizedShapesFor(int points, int size, int classes)
{
    // In groups of 3 these are the nearly Kirkman systems, which the family developments give.
    if (size < 4 || points % size != 0 || classes < 2 || points - 1 - classes * (size - 1) != 1 ||
        binomialUpToLimit(points, size) > MostSubsets)
        return {};
    const int blocks = points / size;
    std::vector<StabilizedShape> shapes;
    for (int m = 4; m <= points; m += 2) {
        if (points % m != 0)
            continue;
        std::vector<int> orders; // subgroups whose block orbits fit a class, largest first
        for (int h = m; h >= 1; --h) {
            if (m % h == 0 && blocks % h == 0)
                orders.push_back(h);
        }
        // Non-increasing stabilizer orders, so that each shape comes once.
        std::vector<int> chosen;
        const std::function<void(std::size_t, int)> extend = [&](std::size_t from, int left) {
            if (left == 0) {
                shapes.push_back({m, chosen});
                return;
            }
            if (int(chosen.size()) == MostBases)
                return;
            for (std::size_t i = from; i < orders.size(); ++i) {
                const int moves = m / orders[i];
                if (moves > left)
                    continue;
                chosen.push_back(orders[i]);
                extend(i, left - moves);
                chosen.pop_back();
            }
        };
        extend(0, classes);
    }
    const auto rank = [](const StabilizedShape &s) {
        return std::tuple(std::count(s.stabilizer.begin(), s.stabilizer.end(), 1), -int(s.stabilizer.size()),
                          -s.m);
    };
    std::stable_sort(shapes.begin(), shapes.end(),
                     [&](const StabilizedShape &a, const StabilizedShape &b) { return rank(a) < rank(b); });
    return shapes;
}

Resolution searchStabilizedShape(int points, int size, const StabilizedShape &shape, BudgetClock &clock,
                                 qint64 maxNodes, bool *exhausted)
{
    if (exhausted)
        *exhausted = false;
    const int m = shape.m;
    const int n = points;
    const PairOrbitTable table(n, m);
    // Every orbit of pairs but the short ones is met exactly once; their pairs are what each point misses.
    std::vector<int> orbitColumn(std::size_t(table.orbits), -1);
    const int bases = int(shape.stabilizer.size());
    int columns = bases * n;
    for (int k = 0; k < table.orbits; ++k) {
        if (!table.isShort[std::size_t(k)])
            orbitColumn[std::size_t(k)] = columns++;
    }
    struct Row
    {
        int base;
        std::vector<int> block; // the first block of its orbit under the base class's stabilizer
    };
    std::vector<Row> rows;
    DancingLinks links(columns);
    std::vector<int> block;
    std::vector<int> usedOrbits;
    std::vector<int> rowColumns;
    for (int b = 0; b < bases; ++b) {
        const int h = shape.stabilizer[std::size_t(b)];
        const int turn = m / h; // the stabilizer's generator
        // Blocks of points in increasing order whose pairs lie in distinct whole orbits and that meet none
        // of their own images under the stabilizer; each orbit of blocks once, from its least block.
        const std::function<bool(int)> grow = [&](int from) {
            if (clock.interrupted())
                return false;
            if (int(block.size()) == size) {
                std::vector<std::vector<int>> images;
                for (int i = 0; i < h; ++i) {
                    std::vector<int> image;
                    for (const int p : block)
                        image.push_back(table.move(p, i * turn));
                    std::sort(image.begin(), image.end());
                    if (image < block)
                        return true;
                    images.push_back(std::move(image));
                }
                rowColumns.clear();
                for (const std::vector<int> &image : images) {
                    for (const int p : image)
                        rowColumns.push_back(b * n + p);
                }
                for (const int k : usedOrbits)
                    rowColumns.push_back(orbitColumn[std::size_t(k)]);
                links.addRow(int(rows.size()), rowColumns);
                rows.push_back({b, block});
                return true;
            }
            for (int q = from; q < n; ++q) {
                bool fits = true;
                std::size_t added = 0;
                for (const int p : block) {
                    const int k = table.of(p, q);
                    const bool sameCoset = p / m == q / m && (q - p) % turn == 0;
                    if (sameCoset || table.isShort[std::size_t(k)] ||
                        std::find(usedOrbits.begin(), usedOrbits.end(), k) != usedOrbits.end()) {
                        fits = false;
                        break;
                    }
                    usedOrbits.push_back(k);
                    ++added;
                }
                if (fits) {
                    block.push_back(q);
                    const bool going = grow(q + 1);
                    block.pop_back();
                    if (!going) {
                        usedOrbits.resize(usedOrbits.size() - added);
                        return false;
                    }
                }
                usedOrbits.resize(usedOrbits.size() - added);
            }
            return true;
        };
        if (!grow(0))
            return {};
    }
    if (!links.search(clock, maxNodes)) {
        if (exhausted)
            *exhausted = !links.stopped;
        return {};
    }
    Resolution out;
    for (int b = 0; b < bases; ++b) {
        const int h = shape.stabilizer[std::size_t(b)];
        ParallelClass base;
        for (const int r : links.solution) {
            if (rows[std::size_t(r)].base != b)
                continue;
            for (int i = 0; i < h; ++i) {
                Block image;
                for (const int p : rows[std::size_t(r)].block)
                    image.push_back(table.move(p, i * (m / h)));
                base.push_back(std::move(image));
            }
        }
        // The stabilizer's cosets are those of 0 to m / h - 1.
        for (int g = 0; g < m / h; ++g) {
            ParallelClass round;
            for (const Block &blockOfBase : base) {
                Block image;
                for (const int p : blockOfBase)
                    image.push_back(table.move(p, g));
                round.push_back(std::move(image));
            }
            out.push_back(std::move(round));
        }
    }
    if (!isPacking(out, points, size))
        return {};
    return out;
}

Resolution searchStabilizedDevelopments(int points, int size, int classes, BudgetClock &clock)
{
    const std::vector<StabilizedShape> shapes = stabilizedShapesFor(points, size, classes);
    std::vector<char> settled(shapes.size(), 0);
    // Each pass doubles every unsettled shape's nodes, so one with a design is reached without the others
    // taking all the budget first; the first pass about what those found took (32 in 8 groups of 4: 10,485
    // nodes, 56 in 14 groups of 4: 11,614).
    for (qint64 share = 16000; !clock.interrupted(); share *= 2) {
        bool open = false;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            if (settled[i])
                continue;
            bool none = false;
            Resolution found = searchStabilizedShape(points, size, shapes[i], clock, share, &none);
            if (!found.empty())
                return found;
            if (clock.interrupted())
                return {};
            settled[i] = none;
            open = open || !none;
        }
        if (!open)
            break;
    }
    return {};
}

bool twoOrbitStarterFits(int points, int classes)
{
    // Past this the blocks to choose from (about m^3 / 2) and the links over them grow too large.
    constexpr int MostPoints = 100;
    return points >= 18 && points <= MostPoints && points % 12 == 6 && classes == (points - 2) / 2;
}

namespace {

// Points (i, x) = i m + x, then inf0 = 2m and inf1 = 2m + 1. Columns: the points, the pure orbits of
// differences 1 to m/2 - 1 in either orbit, the mixed ones b - a of (a, 0), (b, 1). Each row: a block's
// three points, then its orbits (-1 past the end).
struct StarterCover
{
    explicit StarterCover(int points) : points(points), m((points - 2) / 2)
    {
        const int half = m / 2;
        const int inf0 = 2 * m;
        const int inf1 = 2 * m + 1;
        const auto pure = [&](int orbit, int x, int y) {
            int d = ((y - x) % m + m) % m;
            d = std::min(d, m - d);
            return d == half ? -1 : points + orbit * (half - 1) + d - 1;
        };
        const auto mixed = [&](int a, int b) { return points + 2 * (half - 1) + ((b - a) % m + m) % m; };
        columns = points + 2 * (half - 1) + m;
        // Translations and a shift of the second orbit alone put inf0 with (0, 0) and (0, 1); the units of
        // Z_m (odd, so they keep m/2) then make inf1's mixed difference a divisor of m.
        rows.push_back({inf0, 0, m, mixed(0, 0), -1, -1});
        for (int d = 1; d < m; ++d) {
            if (m % d != 0)
                continue;
            for (int a = 1; a < m; ++a) {
                const int b = (a + d) % m;
                if (b != 0)
                    rows.push_back({inf1, a, m + b, mixed(a, b), -1, -1});
            }
        }
        for (int orbit = 0; orbit < 2; ++orbit) {
            const int other = 1 - orbit;
            for (int x = 0; x < m; ++x) {
                for (int y = x + 1; y < m; ++y) {
                    const int xy = pure(orbit, x, y);
                    if (xy < 0)
                        continue;
                    for (int z = y + 1; z < m; ++z) {
                        const int xz = pure(orbit, x, z);
                        const int yz = pure(orbit, y, z);
                        if (xz >= 0 && yz >= 0 && xz != xy && yz != xy && yz != xz)
                            rows.push_back({orbit * m + x, orbit * m + y, orbit * m + z, xy, xz, yz});
                    }
                    for (int z = 0; z < m; ++z) {
                        const int xz = orbit == 0 ? mixed(x, z) : mixed(z, x);
                        const int yz = orbit == 0 ? mixed(y, z) : mixed(z, y);
                        rows.push_back({orbit * m + x, orbit * m + y, other * m + z, xy, xz, yz});
                    }
                }
            }
        }
    }

    Resolution search(Random &random, BudgetClock &clock, qint64 maxNodes, bool *exhausted) const
    {
        if (exhausted)
            *exhausted = false;
        std::vector<int> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        random.shuffle(order);
        DancingLinks links(columns);
        std::vector<int> rowColumns;
        for (const int r : order) {
            rowColumns.clear();
            for (const int c : rows[std::size_t(r)]) {
                if (c >= 0)
                    rowColumns.push_back(c);
            }
            links.addRow(r, rowColumns);
        }
        if (!links.search(clock, maxNodes)) {
            if (exhausted)
                *exhausted = !links.stopped;
            return {};
        }
        Resolution out;
        for (int g = 0; g < m; ++g) {
            ParallelClass round;
            for (const int r : links.solution) {
                Block block;
                for (std::size_t k = 0; k < 3; ++k) {
                    const int p = rows[std::size_t(r)][k];
                    block.push_back(p >= 2 * m ? p : p / m * m + (p % m + g) % m);
                }
                round.push_back(std::move(block));
            }
            out.push_back(std::move(round));
        }
        if (!isPacking(out, points, 3))
            return {};
        return out;
    }

    int points;
    int m;
    int columns = 0;
    std::vector<std::array<int, 6>> rows;
};

} // namespace

Resolution searchTwoOrbitStarter(int points, Random &random, BudgetClock &clock, qint64 maxNodes,
                                 bool *exhausted)
{
    if (exhausted)
        *exhausted = false;
    if (!twoOrbitStarterFits(points, (points - 2) / 2))
        return {};
    return StarterCover(points).search(random, clock, maxNodes, exhausted);
}

Resolution searchTwoOrbitStarters(int points, Random &random, BudgetClock &clock)
{
    if (!twoOrbitStarterFits(points, (points - 2) / 2))
        return {};
    const StarterCover cover(points);
    // About the median a run that finds one takes for 78 points (2,800 nodes), a fifth more each restart.
    for (qint64 limit = 3000; !clock.interrupted(); limit += limit / 5) {
        bool none = false;
        Resolution found = cover.search(random, clock, limit, &none);
        if (!found.empty() || none)
            return found;
    }
    return {};
}

} // namespace engine::design
