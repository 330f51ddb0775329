// A random source that always gives 0: RandomNumber is then always 1, so every shuffle pass rotates the
// member list left by one and a shuffle is ten passes. Draws become predictable in the window tests.
#pragma once

#include "engine/random.h"

class ZeroSource : public engine::RandomSource
{
public:
    double nextFraction() override { return 0.0; }
};
