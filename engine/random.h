// The process's one source of random fractions, whole random numbers over it, and the member shuffle.
#pragma once

#include <QtGlobal>
#include <random>

namespace engine {

struct MemberList;

class RandomSource
{
public:
    virtual ~RandomSource() = default;
    // Uniform in [0, 1): 0 can occur, 1 never does.
    virtual double nextFraction() = 0;
};

class MersenneSource : public RandomSource
{
public:
    explicit MersenneSource(quint64 seed = 5489u) : generator(seed) {}
    void seed(quint64 value) { generator.seed(value); }
    double nextFraction() override;

private:
    std::mt19937_64 generator;
};

// Replaces the process-wide source (tests script it); nullptr restores the built-in generator.
void setRandomSource(RandomSource *source);
RandomSource &randomSource();

// Seeds the built-in generator from the clock; the window calls it once, at the end of its load.
void seedRandomFromClock();

// 1 to n inclusive, from exactly one fraction.
qint32 randomNumber(qint32 n);

// Reorders the members in place: 10 to 15 passes of a Fisher–Yates walk down from the last member.
void shuffleMembers(MemberList &list);

} // namespace engine
