// Resolvable packings in which every point misses just one other: Z_m (m even) on orbits of m points, the
// pairs x, x + m/2 left out, and base classes each invariant under a subgroup of Z_m and moved by the rest of
// the group. An exact cover over the orbits of blocks (dancing links) settles each shape: every point once in
// each base class, every other orbit of pairs met once. Besides what the tabu search finds, this reaches
// designs none of the plain developments has (32 in 8 groups of 4: Z_8 on four orbits, two base classes
// invariant under the half turn and one under the quarter turns, 4 + 4 + 2 classes). With two fixed points
// and one base class, the same cover gives nearly Kirkman systems the tabu search finds only now and then.
#pragma once

#include "engine/designs.h"
#include "engine/searchsupport.h"

#include <vector>

namespace engine::design {

struct StabilizedShape
{
    int m = 0;                   // the group Z_m acting on points / m orbits
    std::vector<int> stabilizer; // for each base class the order of the subgroup it is invariant under
    int classes() const;
};

// The shapes worth trying for classes in blocks of size on the points, the likeliest first: fewer base
// classes without a stabilizer (they have the most block orbits), then more base classes, each with fewer
// block orbits to choose from (so found 32 in 8 groups of 4 and 56 in 14 groups of 4). Empty unless
// every point misses exactly one other when all the classes are there.
std::vector<StabilizedShape> stabilizedShapesFor(int points, int size, int classes);

// Depth-first exact cover with at most maxNodes nodes (each one a step of the clock). Returns the developed
// classes, or nothing when the shape has none or the search stopped first.
Resolution searchStabilizedShape(int points, int size, const StabilizedShape &shape,
                                 search::BudgetClock &clock, qint64 maxNodes, bool *exhausted = nullptr);

// Every shape in turn with growing node shares until one gives a design, all are settled or the clock ends.
Resolution searchStabilizedDevelopments(int points, int size, int classes, search::BudgetClock &clock);

// Nearly Kirkman triple systems on v = 2m + 2 points, m even: Z_m on two orbits with both fixed points kept,
// the leave {inf0, inf1} and the pairs x, x + m/2 of each orbit. One base class (a starter) that meets every
// other orbit of pairs once gives the m classes; it is an exact cover of the points and those orbits. True
// for the sizes it applies to (v = 6 mod 12, up to 100 points; 18 has none).
bool twoOrbitStarterFits(int points, int classes);

// One depth-first exact cover with at most maxNodes nodes, the candidate blocks in an order shuffled by
// random. Returns the developed classes, or nothing when there is none or the search stopped first.
Resolution searchTwoOrbitStarter(int points, search::Random &random, search::BudgetClock &clock,
                                 qint64 maxNodes, bool *exhausted = nullptr);

// Restarts with growing node limits (the runs are heavy-tailed) until one gives the design, the search
// settles that there is none, or the clock ends.
Resolution searchTwoOrbitStarters(int points, search::Random &random, search::BudgetClock &clock);

} // namespace engine::design
