// RandomNumber and the shuffle, driven by scripted fractions and by a seeded generator.
#include "engine/memberlist.h"
#include "engine/random.h"
#include "tests/support/printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const double LargestBelowOne = std::nextafter(1.0, 0.0);

// Hands out a fixed script of fractions, then a fallback, and counts every draw.
class ScriptedSource : public engine::RandomSource
{
public:
    explicit ScriptedSource(std::vector<double> script, double fallback = 0.5)
        : script(std::move(script)), fallback(fallback)
    {
    }

    double nextFraction() override
    {
        ++drawn;
        return next < script.size() ? script[next++] : fallback;
    }

    std::size_t drawn = 0;

private:
    std::vector<double> script;
    std::size_t next = 0;
    double fallback;
};

class RandomTest : public ::testing::Test
{
protected:
    void TearDown() override { engine::setRandomSource(nullptr); }
};

engine::MemberList membersOf(const QStringList &names)
{
    return {names, qint32(names.size())};
}

TEST_F(RandomTest, RandomNumberSpansOneToNAtTheExtremeFractions)
{
    struct Case
    {
        double fraction;
        qint32 n, expected;
    };
    const Case cases[] = {
        {0.0, 1, 1},
        {LargestBelowOne, 1, 1},
        {0.0, 6, 1},
        {LargestBelowOne, 6, 6},
        {0.5, 6, 4},
        {0.999, 6, 6},
        {0.0, 2147483647, 1},
        {LargestBelowOne, 2147483647, 2147483647},
        {0.5, 2147483647, 1073741824},
    };
    for (const Case &c : cases) {
        ScriptedSource source({c.fraction});
        engine::setRandomSource(&source);
        EXPECT_EQ(engine::randomNumber(c.n), c.expected) << "n " << c.n << ", fraction " << c.fraction;
        EXPECT_EQ(source.drawn, 1u) << "each call takes exactly one fraction";
    }
}

TEST_F(RandomTest, RandomNumberStaysInRangeOverManyDraws)
{
    engine::MersenneSource source(20240611);
    engine::setRandomSource(&source);
    for (int i = 0; i < 100'000; ++i)
        ASSERT_EQ(engine::randomNumber(1), 1);
    std::map<qint32, int> seen;
    for (int i = 0; i < 60'000; ++i)
        ++seen[engine::randomNumber(6)];
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen.begin()->first, 1);
    EXPECT_EQ(seen.rbegin()->first, 6);
}

TEST_F(RandomTest, MersenneFractionsAreUniformInTheHalfOpenUnitInterval)
{
    engine::MersenneSource source(7);
    double sum = 0.0;
    constexpr int Draws = 200'000;
    for (int i = 0; i < Draws; ++i) {
        const double r = source.nextFraction();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        sum += r;
    }
    // Six standard deviations of the mean of uniform fractions.
    EXPECT_NEAR(sum / Draws, 0.5, 6.0 * std::sqrt(1.0 / 12.0 / Draws));
}

TEST_F(RandomTest, SeedingDecidesTheSequence)
{
    engine::MersenneSource a(42), b(42), c(43);
    std::vector<double> fromA, fromB, fromC;
    for (int i = 0; i < 8; ++i) {
        fromA.push_back(a.nextFraction());
        fromB.push_back(b.nextFraction());
        fromC.push_back(c.nextFraction());
    }
    EXPECT_EQ(fromA, fromB);
    EXPECT_NE(fromA, fromC);
    a.seed(42);
    EXPECT_EQ(a.nextFraction(), fromA.front());

    // Two runs of the program must not repeat each other's draws.
    std::vector<double> firstRun, secondRun;
    engine::seedRandomFromClock();
    for (int i = 0; i < 4; ++i)
        firstRun.push_back(engine::randomSource().nextFraction());
    engine::seedRandomFromClock();
    for (int i = 0; i < 4; ++i)
        secondRun.push_back(engine::randomSource().nextFraction());
    EXPECT_NE(firstRun, secondRun);
}

TEST_F(RandomTest, AnInstalledSourceIsUsedUntilReset)
{
    ScriptedSource source({LargestBelowOne});
    engine::setRandomSource(&source);
    EXPECT_EQ(&engine::randomSource(), &source);
    EXPECT_EQ(engine::randomNumber(10), 10);
    engine::setRandomSource(nullptr);
    EXPECT_NE(&engine::randomSource(), &source);
    engine::randomNumber(10);
    EXPECT_EQ(source.drawn, 1u);
}

TEST_F(RandomTest, ShuffleDrawsThePassCountThenOneFractionPerSwapStep)
{
    struct PassDraw
    {
        double fraction;
        int passes;
    };
    const PassDraw passDraws[] = {{0.0, 10}, {0.5, 13}, {LargestBelowOne, 15}};
    for (const int count : {1, 2, 10}) {
        for (const PassDraw &p : passDraws) {
            QStringList names;
            for (int i = 1; i <= count; ++i)
                names.append(QString::number(i));
            engine::MemberList list = membersOf(names);
            ScriptedSource source({p.fraction});
            engine::setRandomSource(&source);
            engine::shuffleMembers(list);
            EXPECT_EQ(source.drawn, std::size_t(1 + p.passes * (count - 1)))
                << count << " members, " << p.passes << " passes";
            EXPECT_EQ(list.memberCount, count);
            QStringList sorted = list.members;
            std::sort(sorted.begin(), sorted.end(),
                      [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
            EXPECT_EQ(sorted, names) << "the shuffle only reorders";
        }
    }
}

TEST_F(RandomTest, ShuffleWalksDownFromTheLastMemberSwappingWithTheDrawnOne)
{
    // Fractions for 4 members: the pass count, then RandomNumber(4), (3), (2) in every pass.
    const double Stay = 0.999;          // k = j: nothing moves
    std::vector<double> script = {0.0}; // 10 passes
    // Pass 1: k = 1, 2, 1: ABCD -> DBCA -> DCBA -> CDBA.
    script.insert(script.end(), {0.0, 0.5, 0.0});
    // Passes 2 to 9 leave the order alone.
    script.insert(script.end(), 8 * 3, Stay);
    // Pass 10: k = 3, 2, 1: CDBA -> CDAB -> CADB -> ACDB.
    script.insert(script.end(), {0.5, 0.4, 0.0});

    engine::MemberList list = membersOf({u"A"_s, u"B"_s, u"C"_s, u"D"_s});
    ScriptedSource source(script, Stay);
    engine::setRandomSource(&source);
    engine::shuffleMembers(list);
    EXPECT_EQ(list.members, (QStringList{u"A"_s, u"C"_s, u"D"_s, u"B"_s}));
    EXPECT_EQ(source.drawn, script.size());
}

TEST_F(RandomTest, EveryOrderComesOutAboutEquallyOften)
{
    struct Case
    {
        QStringList names;
        std::size_t orders;
        double chiSquareLimit; // chance of exceeding it on a fair shuffle: one in a million
    };
    const Case cases[] = {
        {{u"A"_s, u"B"_s}, 2, 23.93},
        {{u"A"_s, u"B"_s, u"C"_s}, 6, 35.89},
    };
    engine::MersenneSource source(20240611);
    engine::setRandomSource(&source);
    for (const Case &c : cases) {
        constexpr int Draws = 60'000;
        std::map<QString, int> seen;
        engine::MemberList list = membersOf(c.names);
        for (int i = 0; i < Draws; ++i) {
            engine::shuffleMembers(list);
            ++seen[list.members.join(QString())];
        }
        ASSERT_EQ(seen.size(), c.orders);
        const double expected = double(Draws) / double(c.orders);
        double chiSquare = 0.0;
        for (const auto &[order, count] : seen)
            chiSquare += (count - expected) * (count - expected) / expected;
        EXPECT_LT(chiSquare, c.chiSquareLimit) << c.names.size() << " members";
    }
}

} // namespace
