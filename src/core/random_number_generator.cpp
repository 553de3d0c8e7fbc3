#include "random_number_generator.h"

using trova::RandomNumberGenerator;

// The three fixed words keep the state away from the all-zero fixed point
// whatever the seed.
RandomNumberGenerator::RandomNumberGenerator(std::uint32_t seed)
    : state_{seed, 123456789, 362436069, 521288629}
{
}

RandomNumberGenerator::RandomNumberGenerator(
    std::array<std::uint32_t, 4> const &state)
    : state_(state)
{
}
