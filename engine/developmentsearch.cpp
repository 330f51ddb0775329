#include "engine/developmentsearch.h"

#include "engine/exactdevelopment.h"
#include "engine/finitefield.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <tuple>

namespace engine::design {

using search::BudgetClock;
using search::Random;

int Development::classes() const
{
    int total = invariantClass.empty() ? 0 : 1;
    for (const int moves : movesOfBase)
        total += moves;
    return total;
}

namespace {

// A unit of Z_m of multiplicative order r, or 0.
int unitOfOrder(int m, int r)
{
    for (int u = 2; u < m; ++u) {
        if (std::gcd(u, m) != 1)
            continue;
        int order = 1;
        for (int x = u; x != 1; x = x * u % m)
            ++order;
        if (order == r)
            return u;
    }
    return 0;
}

} // namespace

bool multiplierFits(Multiplier multiplier, int m, int orbits, bool elementary)
{
    const int r = multiplier.order;
    if (r < 2 || (multiplier.across && orbits % r != 0))
        return false;
    if (multiplier.turn)
        return !multiplier.across && !elementary && m % r == 0;
    if (!elementary)
        return unitOfOrder(m, r) != 0;
    const auto pk = primePower(m);
    return pk && (m - 1) % r == 0;
}

Development cyclicDevelopment(int m, int orbits, int fixed, int size, int classes, bool elementary,
                              Multiplier multiplier, bool pairedFixed)
{
    pairedFixed = pairedFixed && fixed == 2 && m % 2 == 0 && !elementary;
    Development d;
    d.points = m * orbits + fixed;
    d.size = size;
    int p = m;
    if (elementary) {
        const auto pk = primePower(m);
        p = pk ? pk->first : m;
    }
    const auto add = [&](int x, int y) {
        if (!elementary)
            return (x + y) % m;
        int sum = 0;
        for (int place = 1; place < m; place *= p, x /= p, y /= p)
            sum += ((x % p + y % p) % p) * place;
        return sum;
    };
    for (int g = 0; g < m; ++g) {
        std::vector<int> image(std::size_t(d.points), 0);
        for (int c = 0; c < orbits; ++c) {
            for (int x = 0; x < m; ++x)
                image[std::size_t(c * m + x)] = c * m + add(x, g);
        }
        for (int f = 0; f < fixed; ++f)
            image[std::size_t(m * orbits + f)] = m * orbits + (pairedFixed ? f ^ (g & 1) : f);
        d.images.push_back(std::move(image));
    }
    const bool turn = multiplier.turn && multiplierFits(multiplier, m, orbits, elementary);
    const int moves = turn ? m / multiplier.order : m;
    for (int left = classes; left > 0; left -= moves)
        d.movesOfBase.push_back(std::min(left, moves));
    if (turn) {
        d.turn = multiplier.order;
        d.multiplier = d.images[std::size_t(moves)];
    } else if (multiplierFits(multiplier, m, orbits, elementary)) {
        // A unit of Z_m, or of GF(m) over its additive group: either is an automorphism of the group.
        const int step = multiplier.across ? orbits / multiplier.order : 0;
        const std::optional<FiniteField> field = elementary ? FiniteField::ofOrder(m) : std::nullopt;
        const int w =
            field ? field->primitivePower((m - 1) / multiplier.order) : unitOfOrder(m, multiplier.order);
        d.multiplier.assign(std::size_t(d.points), 0);
        for (int c = 0; c < orbits; ++c) {
            for (int x = 0; x < m; ++x)
                d.multiplier[std::size_t(c * m + x)] =
                    (c + step) % orbits * m + (field ? field->multiply(w, x) : w * x % m);
        }
        for (int f = m * orbits; f < d.points; ++f)
            d.multiplier[std::size_t(f)] = f;
    }
    const std::string mark = d.multiplier.empty() ? ""
                                                  : (turn                ? "t"
                                                     : multiplier.across ? "a"
                                                                         : "w") +
                                                        std::to_string(multiplier.order);
    std::string group = "Z" + std::to_string(m);
    if (elementary) {
        int k = 0;
        for (int q = m; q > 1; q /= p)
            ++k;
        group = "Z" + std::to_string(p) + "^" + std::to_string(k);
    }
    d.name =
        mark + group + "x" + std::to_string(orbits) + "+" + std::to_string(fixed) + (pairedFixed ? "s" : "");
    return d;
}

Development fixedClassDevelopment(int m, int orbits, int size, int classes)
{
    Development d = cyclicDevelopment(m, orbits, size, size, classes - 1);
    if (m % size != 0)
        return d;
    Block fixedPoints;
    for (int f = 0; f < size; ++f)
        fixedPoints.push_back(m * orbits + f);
    d.invariantClass.push_back(fixedPoints);
    const int step = m / size;
    for (int c = 0; c < orbits; ++c) {
        for (int x = 0; x < step; ++x) {
            Block coset;
            for (int k = 0; k < size; ++k)
                coset.push_back(c * m + x + k * step);
            d.invariantClass.push_back(coset);
        }
    }
    d.name += "f";
    return d;
}

std::vector<Development> developmentsFor(int points, int size, int classes)
{
    // Past this the pair tables of a development and the searches on them grow too slow for the budget.
    constexpr int MostPoints = 200;
    if (size < 3 || points % size != 0 || classes < 2 || points > MostPoints)
        return {};
    const int groups = points / size;
    // What every point misses of the others when the classes are all there.
    const int leave = points - 1 - classes * (size - 1);
    if (leave < 0)
        return {};
    struct Candidate
    {
        int kind; // 0 whole orbits, 1 a part of one or two orbits, 2 whole orbits and a part
        int fixed;
        int bases;
        int m;
        int orbits;
        bool elementary;
    };
    std::vector<Candidate> candidates;
    for (int fixed = 0; fixed <= std::min(groups, 3); ++fixed) {
        // Fixed points never share a block (they would meet in every class), so each misses the others.
        if (fixed - 1 > leave)
            continue;
        for (int m = 3; m <= points - fixed; ++m) {
            if ((points - fixed) % m != 0)
                continue;
            const int orbits = (points - fixed) / m;
            const int bases = (classes + m - 1) / m;
            const int kind = classes % m == 0 ? 0 : (m > classes ? 1 : 2);
            // Under a whole even orbit, x and x + m/2 would meet twice, so they must be allowed to miss.
            if (kind == 0 && m % 2 == 0 && leave < 1)
                continue;
            if (kind == 1 && orbits > 2)
                continue;
            if (bases > 4)
                continue;
            candidates.push_back({kind, fixed, bases, m, orbits, false});
            const auto pk = primePower(m);
            if (kind == 0 && pk && pk->second > 1)
                candidates.push_back({kind, fixed, bases, m, orbits, true});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        // Of the partial developments the 1-rotational ones (one fixed point) first.
        const auto rank = [](const Candidate &c) {
            return std::tuple(c.kind, c.bases, c.kind == 1 ? c.fixed != 1 : false, c.fixed);
        };
        return rank(a) < rank(b);
    });
    if (candidates.size() > 8)
        candidates.resize(8);
    std::vector<Development> out;
    // First the developments of the classical families, where they fit: 1-rotational with a turn (a fixed
    // point, or two that the turn swaps), then whole orbits with a swapped pair of fixed points.
    for (int fixed = 1; fixed <= 2; ++fixed) {
        const int r = fixed == 1 ? size - 1 : 2;
        const int m = r * classes;
        if (r < 2 || points - fixed < m || (points - fixed) % m != 0 || (fixed == 2 && classes % 2 == 0))
            continue;
        // A Kirkman system 1-rotational over Z_(v-1) exists just for v = 3, 9 mod 24 (Buratti and Zuanni,
        // G-invariantly resolvable Steiner 2-designs which are 1-rotational over G, 1998); with two fixed
        // points the search finds them for v = 0 mod 24 and none for v = 12 mod 24.
        if (size == 3 && fixed == 1 && points % 24 != 3 && points % 24 != 9)
            continue;
        if (size == 3 && fixed == 2 && points % 24 != 0)
            continue;
        // In blocks of 4 the search finds one over Z_39 and beyond, none over Z_27.
        if (size == 4 && points < 40)
            continue;
        out.push_back(
            cyclicDevelopment(m, (points - fixed) / m, fixed, size, classes, false, {false, r, true}, true));
        out.back().family = true;
    }
    // Z_m with as many fixed points as a block holds and the class the group fixes; m odd, else x and
    // x + m/2 of an orbit could never meet.
    if (leave == 0 && classes > 1 && (classes - 1) % size == 0 && (classes - 1) % 2 == 1 &&
        (points - size) % (classes - 1) == 0) {
        out.push_back(fixedClassDevelopment(classes - 1, (points - size) / (classes - 1), size, classes));
        out.back().family = true;
    }
    // One base class under Z_m, m the number of classes, and two fixed points: the search finds them with
    // the fixed points swapped by the odd elements for m = 0 mod 4 (the nearly Kirkman systems of 42, 66
    // and 90) and none for m = 2 mod 4, where it finds them with the fixed points kept (78, and 60 and 84
    // with m odd).
    if (size == 3 && leave >= 1 && (points - 2) % classes == 0) {
        out.push_back(cyclicDevelopment(classes, (points - 2) / classes, 2, size, classes, false, {},
                                        classes % 4 == 0));
        out.back().family = true;
    }
    for (const Candidate &c : candidates) {
        // The multipliers of the classical constructions first: across all orbits, or of the block size.
        for (const Multiplier m : {Multiplier{true, c.orbits}, Multiplier{false, size}}) {
            if (c.kind == 0 && multiplierFits(m, c.m, c.orbits, c.elementary))
                out.push_back(cyclicDevelopment(c.m, c.orbits, c.fixed, size, classes, c.elementary, m));
        }
        out.push_back(cyclicDevelopment(c.m, c.orbits, c.fixed, size, classes, c.elementary));
    }
    return out;
}

namespace {

// When every base class is moved by the whole group, a pair's meetings are those of its orbit: one count
// per orbit instead of one per pair and image, so a change costs a few steps rather than one per element.
struct PairOrbits
{
    explicit PairOrbits(const Development &d) : n(d.points)
    {
        whole = std::all_of(d.movesOfBase.begin(), d.movesOfBase.end(),
                            [&](int moves) { return moves * d.turn == int(d.images.size()); });
        if (!whole)
            return;
        key.assign(std::size_t(n) * std::size_t(n), -1);
        for (int x = 0; x < n; ++x) {
            for (int y = x + 1; y < n; ++y) {
                if (key[at(x, y)] >= 0)
                    continue;
                const int k = int(size.size());
                int distinct = 0;
                for (const std::vector<int> &image : d.images) {
                    const int p = image[std::size_t(x)];
                    const int q = image[std::size_t(y)];
                    if (key[at(p, q)] < 0) {
                        key[at(p, q)] = k;
                        key[at(q, p)] = k;
                        ++distinct;
                    }
                }
                size.push_back(distinct);
                cover.push_back(int(d.images.size()) / distinct);
            }
        }
        // The fixed class holds whole orbits of pairs; those met once by one use are taken (the others no
        // base class may use anyway).
        taken.assign(size.size(), 0);
        for (const Block &block : d.invariantClass) {
            for (std::size_t i = 0; i < block.size(); ++i) {
                for (std::size_t j = i + 1; j < block.size(); ++j) {
                    const int k = of(block[i], block[j]);
                    if (cover[std::size_t(k)] == 1)
                        taken[std::size_t(k)] = 1;
                }
            }
        }
    }
    std::size_t at(int x, int y) const { return std::size_t(x) * std::size_t(n) + std::size_t(y); }
    int of(int x, int y) const { return key[at(x, y)]; }

    int n;
    bool whole = false;
    std::vector<int> key;
    std::vector<int> size;  // pairs in the orbit
    std::vector<int> cover; // times one use meets each of them
    std::vector<int> taken; // uses the fixed class makes
};

// The base classes as slots (block b holds slots b s to b s + s - 1), and how often every pair of points
// meets over all the developed classes.
class DevelopedState
{
public:
    DevelopedState(const Development &d, const PairOrbits &orbits, Random &random)
        : d(d), orbits(orbits), n(d.points), s(d.size)
    {
        if (orbits.whole)
            uses = orbits.taken;
        else
            met.assign(std::size_t(n) * std::size_t(n), 0);
        for (std::size_t b = 0; b < d.movesOfBase.size(); ++b) {
            std::vector<int> order = d.turn > 1 ? invariantStart(random) : std::vector<int>{};
            if (order.empty()) {
                order.resize(std::size_t(n));
                for (int x = 0; x < n; ++x)
                    order[std::size_t(x)] = x;
                random.shuffle(order);
            }
            std::vector<int> where(std::size_t(n), 0);
            for (int i = 0; i < n; ++i)
                where[std::size_t(order[std::size_t(i)])] = i;
            base.push_back(std::move(order));
            slotOf.push_back(std::move(where));
        }
        for (int b = 0; b < bases(); ++b) {
            for (int i = 0; i < n; ++i) {
                for (int j = i + 1; j < (i / s + 1) * s; ++j)
                    changePair(b, base[std::size_t(b)][std::size_t(i)], base[std::size_t(b)][std::size_t(j)],
                               +1);
            }
        }
    }

    int bases() const { return int(base.size()); }
    qint64 cost() const { return total; }
    int blockOf(int b, int x) const { return slotOf[std::size_t(b)][std::size_t(x)] / s; }

    // Under a turn, x and y trade places together with all their images, so the base stays invariant; or,
    // when y is an image of x, x's images move on by as much from block to block of their orbit.
    bool canMove(int b, int x, int y) const
    {
        if (blockOf(b, x) == blockOf(b, y))
            return false;
        if (d.turn <= 1)
            return true;
        if (turnsTo(x, y) > 0)
            return true;
        // Only points whose orbits under the turn are alike trade places.
        int length = 1;
        for (int z = d.multiplier[std::size_t(x)]; z != x; z = d.multiplier[std::size_t(z)])
            ++length;
        for (int z = d.multiplier[std::size_t(y)]; z != y; z = d.multiplier[std::size_t(z)])
            --length;
        return length == 1;
    }
    void move(int b, int x, int y) { step(b, x, y, false); }
    void undo(int b, int x, int y) { step(b, x, y, true); }
    // The change of the cost if x and y trade places, as move and undo would measure it; read off the pair
    // orbits without changing them where a swap is all the move is.
    qint64 delta(int b, int x, int y)
    {
        if (!orbits.whole || d.turn > 1) {
            const qint64 before = total;
            move(b, x, y);
            const qint64 change = total - before;
            undo(b, x, y);
            return change;
        }
        // At most 2 (s - 1) orbits lose a use and as many gain one; the same orbit may come more than once.
        changes.clear();
        const auto note = [&](int p, int q, int by) {
            const int k = orbits.of(p, q);
            for (auto &[key, count] : changes) {
                if (key == k) {
                    count += by;
                    return;
                }
            }
            changes.emplace_back(k, by);
        };
        const std::vector<int> &order = base[std::size_t(b)];
        const int sx = slotOf[std::size_t(b)][std::size_t(x)];
        const int sy = slotOf[std::size_t(b)][std::size_t(y)];
        for (int k = sx / s * s; k < (sx / s + 1) * s; ++k) {
            if (k != sx) {
                note(x, order[std::size_t(k)], -1);
                note(y, order[std::size_t(k)], +1);
            }
        }
        for (int k = sy / s * s; k < (sy / s + 1) * s; ++k) {
            if (k != sy) {
                note(y, order[std::size_t(k)], -1);
                note(x, order[std::size_t(k)], +1);
            }
        }
        qint64 change = 0;
        for (const auto &[k, by] : changes) {
            const int old = uses[std::size_t(k)];
            const int cover = orbits.cover[std::size_t(k)];
            change += qint64(orbits.size[std::size_t(k)]) *
                      (std::max(0, (old + by) * cover - d.turn) - std::max(0, old * cover - d.turn));
        }
        return change;
    }
    // Points of base class b that meet someone of their block twice somewhere in the development.
    void conflicts(std::vector<std::pair<int, int>> &out) const
    {
        out.clear();
        for (int b = 0; b < bases(); ++b) {
            const std::vector<int> &order = base[std::size_t(b)];
            for (int i = 0; i < n; ++i) {
                bool clash = false;
                for (int j = (i / s) * s; j < (i / s + 1) * s && !clash; ++j) {
                    if (j != i)
                        clash = pairClashes(b, order[std::size_t(i)], order[std::size_t(j)]);
                }
                if (clash)
                    out.emplace_back(b, order[std::size_t(i)]);
            }
        }
    }

    void swap(int b, int x, int y)
    {
        std::vector<int> &order = base[std::size_t(b)];
        const int sx = slotOf[std::size_t(b)][std::size_t(x)];
        const int sy = slotOf[std::size_t(b)][std::size_t(y)];
        const int bx = sx / s;
        const int by = sy / s;
        for (int k = bx * s; k < (bx + 1) * s; ++k) {
            if (k != sx)
                changePair(b, x, order[std::size_t(k)], -1);
        }
        for (int k = by * s; k < (by + 1) * s; ++k) {
            if (k != sy)
                changePair(b, y, order[std::size_t(k)], -1);
        }
        std::swap(order[std::size_t(sx)], order[std::size_t(sy)]);
        std::swap(slotOf[std::size_t(b)][std::size_t(x)], slotOf[std::size_t(b)][std::size_t(y)]);
        for (int k = bx * s; k < (bx + 1) * s; ++k) {
            if (k != sx)
                changePair(b, y, order[std::size_t(k)], +1);
        }
        for (int k = by * s; k < (by + 1) * s; ++k) {
            if (k != sy)
                changePair(b, x, order[std::size_t(k)], +1);
        }
    }

    Resolution developed() const
    {
        Resolution out;
        for (int b = 0; b < bases(); ++b) {
            for (int g = 0; g < d.movesOfBase[std::size_t(b)]; ++g) {
                const std::vector<int> &image = d.images[std::size_t(g)];
                ParallelClass round;
                for (int k = 0; k < n; k += s) {
                    Block block;
                    for (int i = k; i < k + s; ++i)
                        block.push_back(image[std::size_t(base[std::size_t(b)][std::size_t(i)])]);
                    round.push_back(std::move(block));
                }
                out.push_back(std::move(round));
            }
        }
        if (!d.invariantClass.empty())
            out.push_back(d.invariantClass);
        return out;
    }

    std::vector<std::vector<int>> base;

private:
    void changePair(int b, int x, int y, int by)
    {
        if (orbits.whole) {
            const int k = orbits.of(x, y);
            const int old = uses[std::size_t(k)];
            const int cover = orbits.cover[std::size_t(k)];
            uses[std::size_t(k)] = old + by;
            total += qint64(orbits.size[std::size_t(k)]) *
                     (std::max(0, (old + by) * cover - d.turn) - std::max(0, old * cover - d.turn));
            return;
        }
        for (int g = 0; g < d.movesOfBase[std::size_t(b)]; ++g) {
            const std::vector<int> &image = d.images[std::size_t(g)];
            const int p = image[std::size_t(x)];
            const int q = image[std::size_t(y)];
            quint16 &forward = met[std::size_t(p) * std::size_t(n) + std::size_t(q)];
            const int old = forward;
            forward = quint16(old + by);
            met[std::size_t(q) * std::size_t(n) + std::size_t(p)] = forward;
            total += std::max(0, old + by - 1) - std::max(0, old - 1);
        }
    }

    bool pairClashes(int b, int x, int y) const
    {
        if (orbits.whole) {
            const int k = orbits.of(x, y);
            return uses[std::size_t(k)] * orbits.cover[std::size_t(k)] > d.turn;
        }
        for (int g = 0; g < d.movesOfBase[std::size_t(b)]; ++g) {
            const std::vector<int> &image = d.images[std::size_t(g)];
            if (met[std::size_t(image[std::size_t(x)]) * std::size_t(n) +
                    std::size_t(image[std::size_t(y)])] >= 2)
                return true;
        }
        return false;
    }

    // How many turns take x to y, 0 when none does.
    int turnsTo(int x, int y) const
    {
        int t = 1;
        for (int z = d.multiplier[std::size_t(x)]; z != x; z = d.multiplier[std::size_t(z)], ++t) {
            if (z == y)
                return t;
        }
        return 0;
    }
    int image(int x, int times) const
    {
        for (int t = 0; t < times; ++t)
            x = d.multiplier[std::size_t(x)];
        return x;
    }
    void step(int b, int x, int y, bool back)
    {
        const int t = d.turn > 1 ? turnsTo(x, y) : 0;
        if (t > 0) {
            // x takes the place of its image t turns on, and so on round the orbit: r - 1 swaps with x;
            // back undoes it, the same swaps in the other order.
            const int r = d.turn;
            for (int k = 1; k < r; ++k) {
                const int i = back ? r - k : k;
                swap(b, x, image(x, (t * i) % r));
            }
            return;
        }
        swap(b, x, y);
        if (d.turn <= 1)
            return;
        for (int u = d.multiplier[std::size_t(x)], v = d.multiplier[std::size_t(y)]; u != x;
             u = d.multiplier[std::size_t(u)], v = d.multiplier[std::size_t(v)])
            swap(b, u, v);
    }

    // A random base class invariant under the turn: a fixed point's block takes a whole orbit of the turn
    // (or, for a swapped pair, one point of s - 1 orbits and the images), the others one point of s orbits
    // and the images. Empty when the sizes do not allow it.
    std::vector<int> invariantStart(Random &random) const
    {
        const std::vector<int> &mu = d.multiplier;
        std::vector<char> placed(std::size_t(n), 0);
        std::vector<int> fixedPoints;
        std::vector<int> orbitStarts;
        for (int x = 0; x < n; ++x) {
            if (placed[std::size_t(x)])
                continue;
            int length = 0;
            for (int z = x; !placed[std::size_t(z)]; z = mu[std::size_t(z)], ++length)
                placed[std::size_t(z)] = 1;
            // The group's fixed points (or the pair its odd elements swap) stay where the even ones are.
            const bool fixedPoint = d.images.size() > 2 && d.images[2][std::size_t(x)] == x;
            (fixedPoint ? fixedPoints : orbitStarts).push_back(x);
            if (!fixedPoint && length != d.turn)
                return {};
        }
        random.shuffle(orbitStarts);
        std::vector<int> order;
        std::size_t next = 0;
        const auto image = [&](int x, int times) {
            for (int t = 0; t < times; ++t)
                x = mu[std::size_t(x)];
            return x;
        };
        // A block from its first points, with every image of it.
        const auto addWithImages = [&](std::vector<int> block) {
            for (int t = 0; t < d.turn; ++t) {
                std::vector<int> moved;
                for (const int x : block)
                    moved.push_back(image(x, t));
                if (t > 0 && std::is_permutation(moved.begin(), moved.end(), block.begin()))
                    break;
                order.insert(order.end(), moved.begin(), moved.end());
            }
        };
        for (const int f : fixedPoints) {
            if (mu[std::size_t(f)] == f) {
                if (next >= orbitStarts.size() || d.turn != s - 1)
                    return {};
                std::vector<int> block{f};
                for (int t = 0; t < d.turn; ++t)
                    block.push_back(image(orbitStarts[next], t));
                ++next;
                order.insert(order.end(), block.begin(), block.end());
            } else if (f < mu[std::size_t(f)]) {
                std::vector<int> block{f};
                for (int k = 1; k < s; ++k, ++next) {
                    if (next >= orbitStarts.size())
                        return {};
                    block.push_back(image(orbitStarts[next], random.below(d.turn)));
                }
                addWithImages(block);
            }
        }
        while (next + std::size_t(s) <= orbitStarts.size()) {
            std::vector<int> block;
            for (int k = 0; k < s; ++k, ++next)
                block.push_back(image(orbitStarts[next], k == 0 ? 0 : random.below(d.turn)));
            addWithImages(block);
        }
        if (int(order.size()) != n)
            return {};
        return order;
    }

    const Development &d;
    const PairOrbits &orbits;
    int n;
    int s;
    std::vector<std::vector<int>> slotOf;
    std::vector<quint16> met;
    std::vector<int> uses;
    qint64 total = 0;
    std::vector<std::pair<int, int>> changes;
};

} // namespace

Resolution searchDevelopment(const Development &development, Random &random, BudgetClock &clock,
                             qint64 maxSteps)
{
    const int n = development.points;
    const PairOrbits orbits(development);
    DevelopedState state(development, orbits, random);
    std::vector<qint64> tabuUntil(std::size_t(state.bases()) * std::size_t(n), 0);
    const auto tabuAt = [n](int b, int x) { return std::size_t(b) * std::size_t(n) + std::size_t(x); };
    qint64 best = state.cost();
    std::vector<std::vector<int>> bestBase = state.base;
    qint64 lastBetter = 0;
    std::vector<std::pair<int, int>> conflicts;
    constexpr int CandidateLimit = 12;
    const qint64 stagnation = 40 * qint64(n);
    for (qint64 step = 0; step < maxSteps && state.cost() > 0; ++step) {
        if (clock.exhausted())
            return {};
        state.conflicts(conflicts);
        if (conflicts.empty())
            break;
        const int visits = std::min(CandidateLimit, int(conflicts.size()));
        struct Move
        {
            int base = -1;
            int x = -1;
            int y = -1;
        };
        search::LeastOf<qint64, Move> chosen(random);
        for (int v = 0; v < visits; ++v) {
            const auto [b, x] = int(conflicts.size()) > CandidateLimit
                                    ? conflicts[std::size_t(random.below(int(conflicts.size())))]
                                    : conflicts[std::size_t(v)];
            for (int y = 0; y < n; ++y) {
                if (!state.canMove(b, x, y))
                    continue;
                const qint64 before = state.cost();
                const qint64 delta = state.delta(b, x, y);
                const bool tabu = tabuUntil[tabuAt(b, x)] > step || tabuUntil[tabuAt(b, y)] > step;
                if (tabu && before + delta >= best)
                    continue;
                chosen.offer(delta, {b, x, y});
            }
        }
        if (!chosen.any())
            continue;
        const auto [moveBase, moveX, moveY] = chosen.choice();
        state.move(moveBase, moveX, moveY);
        tabuUntil[tabuAt(moveBase, moveX)] = step + 3 + random.below(10);
        tabuUntil[tabuAt(moveBase, moveY)] = step + 3 + random.below(10);
        if (state.cost() < best) {
            best = state.cost();
            bestBase = state.base;
            lastBetter = step;
        } else if (step - lastBetter > stagnation) {
            // A random walk away from the plateau.
            for (int k = 0; k < 3; ++k) {
                const int b = random.below(state.bases());
                int x;
                int y;
                // A fixed point under a turn has nowhere to go: another pair is drawn.
                do {
                    x = random.below(n);
                    y = random.below(n);
                } while (!state.canMove(b, x, y));
                state.move(b, x, y);
            }
            lastBetter = step;
            best = state.cost();
        }
    }
    if (state.cost() != 0)
        return {};
    return state.developed();
}

namespace {

// Depth-first: the base classes block by block, each block opened by the lowest point not yet placed, its
// other points taken in increasing order so that no block is tried twice; a pair is taken only while
// none of its images has met. Candidates come in a random order, so restarts see other parts of the tree.
class Backtrack
{
public:
    Backtrack(const Development &d, Random &random, BudgetClock &clock, qint64 maxNodes)
        : d(d), orbits(d), n(d.points), s(d.size), random(random), clock(clock), maxNodes(maxNodes)
    {
        if (orbits.whole)
            used.assign(orbits.taken.begin(), orbits.taken.end());
        else
            met.assign(std::size_t(n) * std::size_t(n), 0);
        for (std::size_t b = 0; b < d.movesOfBase.size(); ++b)
            placed.emplace_back(std::size_t(n), 0);
        order.resize(d.movesOfBase.size());
    }

    bool run() { return fill(0); }

    Resolution developed() const
    {
        Resolution out;
        for (std::size_t b = 0; b < order.size(); ++b) {
            for (int g = 0; g < d.movesOfBase[b]; ++g) {
                const std::vector<int> &image = d.images[std::size_t(g)];
                ParallelClass round;
                for (std::size_t k = 0; k < order[b].size(); k += std::size_t(s)) {
                    Block block;
                    for (std::size_t i = k; i < k + std::size_t(s); ++i)
                        block.push_back(image[std::size_t(order[b][i])]);
                    round.push_back(std::move(block));
                }
                out.push_back(std::move(round));
            }
        }
        if (!d.invariantClass.empty())
            out.push_back(d.invariantClass);
        return out;
    }

private:
    // Adds the pair's images; false (and nothing changed) when one of them has met already.
    bool addPair(int b, int x, int y)
    {
        if (orbits.whole) {
            const int k = orbits.of(x, y);
            // Under a turn of order r each class is counted r times over the group.
            if ((used[std::size_t(k)] + 1) * orbits.cover[std::size_t(k)] > d.turn)
                return false;
            ++used[std::size_t(k)];
            return true;
        }
        const int moves = d.movesOfBase[std::size_t(b)];
        for (int g = 0; g < moves; ++g) {
            const std::vector<int> &image = d.images[std::size_t(g)];
            quint8 &m =
                met[std::size_t(image[std::size_t(x)]) * std::size_t(n) + std::size_t(image[std::size_t(y)])];
            if (m) {
                for (int h = 0; h < g; ++h)
                    setImage(h, x, y, 0);
                return false;
            }
            setImage(g, x, y, 1);
        }
        return true;
    }
    void removePair(int b, int x, int y)
    {
        if (orbits.whole) {
            --used[std::size_t(orbits.of(x, y))];
            return;
        }
        for (int g = 0; g < d.movesOfBase[std::size_t(b)]; ++g)
            setImage(g, x, y, 0);
    }
    void setImage(int g, int x, int y, quint8 value)
    {
        const std::vector<int> &image = d.images[std::size_t(g)];
        const std::size_t p = std::size_t(image[std::size_t(x)]);
        const std::size_t q = std::size_t(image[std::size_t(y)]);
        met[p * std::size_t(n) + q] = value;
        met[q * std::size_t(n) + p] = value;
    }

    bool fill(int b)
    {
        if (b == int(order.size()))
            return true;
        if (int(order[std::size_t(b)].size()) == n)
            return fill(b + 1);
        int first = 0;
        while (placed[std::size_t(b)][std::size_t(first)])
            ++first;
        return extend(b, first, first);
    }

    // The block just completed brings its images under the multiplier, when they fit.
    bool completed(int b)
    {
        if (d.multiplier.empty())
            return fill(b);
        std::vector<int> &open = order[std::size_t(b)];
        std::vector<char> &used = placed[std::size_t(b)];
        const std::size_t mark = open.size();
        std::vector<int> block(open.end() - s, open.end());
        std::sort(block.begin(), block.end());
        std::vector<int> image = block;
        std::vector<std::pair<int, int>> added;
        bool fits = true;
        while (fits) {
            for (int &x : image)
                x = d.multiplier[std::size_t(x)];
            std::sort(image.begin(), image.end());
            if (image == block)
                break;
            for (const int x : image)
                fits = fits && !used[std::size_t(x)];
            for (std::size_t i = 0; fits && i < image.size(); ++i) {
                for (std::size_t j = i + 1; fits && j < image.size(); ++j) {
                    fits = addPair(b, image[i], image[j]);
                    if (fits)
                        added.emplace_back(image[i], image[j]);
                }
            }
            if (fits) {
                for (const int x : image) {
                    open.push_back(x);
                    used[std::size_t(x)] = 1;
                }
            }
        }
        if (fits && fill(b))
            return true;
        for (const auto &[x, y] : added)
            removePair(b, x, y);
        while (open.size() > mark) {
            used[std::size_t(open.back())] = 0;
            open.pop_back();
        }
        return false;
    }

    // Adds a point after `after` to the open block of base class b.
    bool extend(int b, int first, int after)
    {
        if (stopped || ++nodes > maxNodes || clock.exhausted()) {
            stopped = true;
            return false;
        }
        std::vector<int> &open = order[std::size_t(b)];
        std::vector<char> &used = placed[std::size_t(b)];
        if (int(open.size() % std::size_t(s)) == 0) {
            open.push_back(first);
            used[std::size_t(first)] = 1;
            if (s == 1 ? fill(b) : extend(b, first, first))
                return true;
            used[std::size_t(first)] = 0;
            open.pop_back();
            return false;
        }
        std::vector<int> candidates;
        for (int y = after + 1; y < n; ++y) {
            if (!used[std::size_t(y)])
                candidates.push_back(y);
        }
        random.shuffle(candidates);
        const std::size_t start = open.size() - open.size() % std::size_t(s);
        for (const int y : candidates) {
            std::size_t added = 0;
            bool fits = true;
            for (std::size_t i = start; i < open.size(); ++i, ++added) {
                if (!addPair(b, open[i], y)) {
                    fits = false;
                    break;
                }
            }
            if (fits) {
                open.push_back(y);
                used[std::size_t(y)] = 1;
                const bool complete = open.size() % std::size_t(s) == 0;
                if (complete ? completed(b) : extend(b, first, y))
                    return true;
                used[std::size_t(y)] = 0;
                open.pop_back();
            }
            for (std::size_t i = start; i < start + added; ++i)
                removePair(b, open[i], y);
            if (stopped)
                return false;
        }
        return false;
    }

    const Development &d;
    const PairOrbits orbits;
    int n;
    int s;
    Random &random;
    BudgetClock &clock;
    qint64 maxNodes;
    qint64 nodes = 0;
    bool stopped = false;
    std::vector<quint8> met;
    std::vector<char> used;
    std::vector<std::vector<char>> placed;
    std::vector<std::vector<int>> order;
};

} // namespace

Resolution backtrackDevelopment(const Development &development, Random &random, BudgetClock &clock,
                                qint64 maxNodes)
{
    Backtrack search(development, random, clock, maxNodes);
    if (!search.run())
        return {};
    return search.developed();
}

Resolution searchDevelopments(int points, int size, int classes, Random &random, BudgetClock &clock)
{
    // The nearly Kirkman systems with a starter over two orbits: settled exactly, mostly in a fraction of a
    // second, where the tabu search below finds the same development only now and then.
    if (size == 3 && twoOrbitStarterFits(points, classes)) {
        BudgetClock phase(search::partOf(clock.remaining(), 1, 4));
        Resolution found = searchTwoOrbitStarters(points, random, phase);
        clock.charge(phase.steps());
        if (!found.empty() || clock.interrupted())
            return found;
    }
    const std::vector<Development> developments = developmentsFor(points, size, classes);
    if (developments.empty())
        return {};
    // The classical families' developments first, each with long runs of either search (the tabu search
    // finds the nearly Kirkman systems of 66 and 90 after some tens of thousands of steps, which the
    // rotation below would share out too thinly), within a part of the budget.
    const auto family = std::count_if(developments.begin(), developments.end(),
                                      [](const Development &d) { return d.family; });
    for (const Development &d : developments) {
        if (!d.family)
            continue;
        BudgetClock phase(search::partOf(clock.remaining(), 3, 5 * family));
        // About what the largest of them take, so that one that has none costs a small class little.
        const qint64 runSteps = 20 * qint64(points) * points;
        // Depth-first only under a turn: it finds those at once, and nothing without one.
        Resolution found = d.turn > 1 ? backtrackDevelopment(d, random, phase, 20 * runSteps) : Resolution{};
        // Runs that end short of a design mostly stay short: a few restarts do better than one long run.
        for (int run = 0; run < 2 && found.empty() && !phase.interrupted(); ++run)
            found = searchDevelopment(d, random, phase, runSteps / 2);
        clock.charge(phase.steps());
        if (!found.empty())
            return found;
        if (clock.interrupted())
            return {};
    }
    // Shapes with a subgroup fixing some classes, settled exactly within a part of what is left.
    {
        BudgetClock phase(search::partOf(clock.remaining(), 1, 4));
        Resolution found = searchStabilizedDevelopments(points, size, classes, phase);
        clock.charge(phase.steps());
        if (!found.empty())
            return found;
        if (clock.interrupted())
            return {};
    }
    // A depth-first node costs about a thousandth of a tabu step: each method gets about as long.
    for (qint64 share = 2000; !clock.exhausted(); share = std::min<qint64>(share * 2, 400000)) {
        for (const Development &d : developments) {
            // The tabu search keeps a turn's invariance, but not another multiplier's.
            const qint64 mine = share;
            Resolution found = backtrackDevelopment(d, random, clock, mine * 400);
            if (found.empty() && !clock.exhausted() && (d.multiplier.empty() || d.turn > 1))
                found = searchDevelopment(d, random, clock, mine);
            if (!found.empty())
                return found;
            if (clock.exhausted())
                return {};
        }
    }
    return {};
}

} // namespace engine::design
