#include "platform/system/rnd.h"

#include <QDateTime>
#include <random>

namespace {

std::mt19937& Generator()
{
    static std::mt19937 gen{quint32(QDateTime::currentMSecsSinceEpoch())};
    return gen;
}

} // namespace

float Rnd()
{
    // 24 random bits give every float in [0, 1) on a regular grid, never 1 itself.
    return float(Generator()() >> 8) / float(1u << 24);
}

void SeedRnd(quint32 seed)
{
    Generator().seed(seed);
}
