#ifndef TROVA_RANDOM_NUMBER_GENERATOR_H
#define TROVA_RANDOM_NUMBER_GENERATOR_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

namespace trova
{
// Marsaglia's xor128 xorshift generator. The whole object is its 128-bit
// state, so copies are cheap and continue the sequence independently.
class RandomNumberGenerator
{
    std::array<std::uint32_t, 4> state_;

  public:
    using result_type = std::uint32_t;

    explicit RandomNumberGenerator(std::uint32_t seed);

    explicit RandomNumberGenerator(std::array<std::uint32_t, 4> const &state);

    static constexpr result_type min()
    {
        return std::numeric_limits<result_type>::min();
    }

    static constexpr result_type max()
    {
        return std::numeric_limits<result_type>::max();
    }

    // Advances the state one step and returns the new first word.
    result_type operator()()
    {
        std::uint32_t t = state_[3];
        std::uint32_t const s = state_[0];

        t ^= t << 11;
        t ^= t >> 8;
        std::uint32_t const r = t ^ s ^ (s >> 19);

        state_[3] = state_[2];
        state_[2] = state_[1];
        state_[1] = s;
        state_[0] = r;
        return r;
    }

    // Uniform double in [0, 1]; both ends can occur.
    double rand()
    {
        return static_cast<double>((*this)()) / static_cast<double>(max());
    }

    // Integer in [0, n) for n >= 1. A plain remainder, without rejection, so
    // that all draw sequences agree.
    std::size_t randBelow(std::size_t n)
    {
        return static_cast<std::uint64_t>((*this)()) % n;
    }

    // In-place Fisher-Yates shuffle from the back: n - 1 draws for n >= 2
    // elements, none otherwise.
    template <typename RandomIt> void shuffle(RandomIt first, RandomIt last)
    {
        auto const n = static_cast<std::size_t>(std::distance(first, last));
        for (std::size_t i = n; i >= 2; --i)
        {
            using Diff =
                typename std::iterator_traits<RandomIt>::difference_type;
            auto const j = static_cast<Diff>(randBelow(i));
            std::iter_swap(first + static_cast<Diff>(i - 1), first + j);
        }
    }

    [[nodiscard]] std::array<std::uint32_t, 4> const &state() const
    {
        return state_;
    }
};

static_assert(sizeof(RandomNumberGenerator) == 16);
}  // namespace trova

#endif  // TROVA_RANDOM_NUMBER_GENERATOR_H
