#include "engine/random.h"

#include "engine/memberlist.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace engine {

double MersenneSource::nextFraction()
{
    // The top 53 bits give every double in [0, 1) that a 53-bit mantissa can step through.
    return double(generator() >> 11) * 0x1.0p-53;
}

namespace {

MersenneSource &builtInSource()
{
    static MersenneSource source;
    return source;
}

RandomSource *currentSource = nullptr;

} // namespace

void setRandomSource(RandomSource *source)
{
    currentSource = source;
}

RandomSource &randomSource()
{
    return currentSource ? *currentSource : builtInSource();
}

void seedRandomFromClock()
{
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seq{quint32(now), quint32(quint64(now) >> 32), std::random_device{}()};
    std::mt19937_64 mixer(seq);
    builtInSource().seed(mixer());
}

qint32 randomNumber(qint32 n)
{
    const double r = randomSource().nextFraction();
    if (n < 1)
        return 1;
    // In double precision r * n stays below n for every r < 1 and every 32-bit n, so this lies in 1 to n.
    return qint32(std::floor(r * double(n))) + 1;
}

void shuffleMembers(MemberList &list)
{
    // One pass is already a fair shuffle; the 10 to 15 passes stay because they fix which order a given
    // stream of fractions yields, and scripted draws are reproducible only against that.
    const qint32 passes = randomNumber(6) + 9;
    const qint32 count = qMin<qint32>(list.memberCount, qint32(list.members.size()));
    // One detach up front; swapping two QStrings is then a pointer swap.
    QString *members = list.members.data();
    for (qint32 pass = 0; pass < passes; ++pass) {
        for (qint32 j = count; j >= 2; --j) {
            const qint32 k = randomNumber(j);
            if (k != j)
                std::swap(members[k - 1], members[j - 1]);
        }
    }
}

} // namespace engine
