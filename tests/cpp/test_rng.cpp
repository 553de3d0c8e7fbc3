/*
 * Pins the exact outputs and states of the random number generator, so that a change which would
 * alter seeded runs is noticed. Fixed values cover the raw outputs, rand and shuffle. The number
 * of draws a method consumes is checked with a second generator of the same seed that is advanced
 * by plain calls: equal states afterwards mean equally many draws.
 */
#include "random_number_generator.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>
#include <type_traits>
#include <vector>

using trova::RandomNumberGenerator;

TEST(RandomNumberGenerator, IsSixteenBytePlainValue)
{
    static_assert(sizeof(RandomNumberGenerator) == 16);
    static_assert(std::is_trivially_copyable_v<RandomNumberGenerator>);
    EXPECT_EQ(RandomNumberGenerator::min(), 0u);
    EXPECT_EQ(RandomNumberGenerator::max(), 4294967295u);
}

TEST(RandomNumberGenerator, SeedConstructorSetsFixedWords)
{
    RandomNumberGenerator rng(42);
    std::array<std::uint32_t, 4> const expected{
        42, 123456789, 362436069, 521288629};
    EXPECT_EQ(rng.state(), expected);
}

TEST(RandomNumberGenerator, WorkedOutputsAndState)
{
    RandomNumberGenerator rng(42);
    EXPECT_EQ(rng(), 2386648076u);
    EXPECT_EQ(rng(), 1236469084u);
    EXPECT_EQ(rng(), 2421774874u);

    // The newest output enters at the front and the older words move back, so after three draws
    // the seed 42 sits in the last place.
    std::array<std::uint32_t, 4> const expected{
        2421774874, 1236469084, 2386648076, 42};
    EXPECT_EQ(rng.state(), expected);
}

TEST(RandomNumberGenerator, WorkedRandValues)
{
    RandomNumberGenerator rng(42);
    // The first output divided by the largest one: 2386648076 / 4294967295. Dividing by 2^32 would
    // give a slightly smaller number and fail here.
    EXPECT_EQ(rng.rand(), 0.5556848078397301);
    EXPECT_EQ(rng.rand(), 0.2878878927528597);
    EXPECT_EQ(rng.rand(), 0.5638634028294737);
}

TEST(RandomNumberGenerator, SeedsZeroAndOne)
{
    RandomNumberGenerator zero(0);
    RandomNumberGenerator one(1);
    EXPECT_EQ(zero(), 2386648102u);
    EXPECT_EQ(one(), 2386648103u);

    // Seed 0 never reaches the all-zero fixed point.
    for (int i = 0; i != 100; ++i)
        EXPECT_NE(zero(), 0u);
}

TEST(RandomNumberGenerator, WorkedShuffle)
{
    RandomNumberGenerator rng(42);
    std::vector<int> values(10);
    std::iota(values.begin(), values.end(), 0);

    rng.shuffle(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<int>{1, 3, 9, 5, 4, 0, 8, 2, 7, 6}));
}

TEST(RandomNumberGenerator, ShuffleConsumesOneDrawPerElementAfterFirst)
{
    RandomNumberGenerator shuffled(7);
    RandomNumberGenerator reference(7);

    // The values are all equal because only the draws matter: six elements take five.
    std::vector<int> values(6, 0);
    shuffled.shuffle(values.begin(), values.end());
    for (int i = 0; i != 5; ++i)
        reference();

    EXPECT_EQ(shuffled.state(), reference.state());
}

TEST(RandomNumberGenerator, ShuffleOfTinyRangesDrawsNothing)
{
    RandomNumberGenerator rng(42);
    auto const before = rng.state();

    std::vector<int> empty;
    rng.shuffle(empty.begin(), empty.end());
    EXPECT_TRUE(empty.empty());

    std::vector<int> single{5};
    rng.shuffle(single.begin(), single.end());
    EXPECT_EQ(single, std::vector<int>{5});

    EXPECT_EQ(rng.state(), before);
}

TEST(RandomNumberGenerator, SameSeedSameSequenceAndStateRestores)
{
    RandomNumberGenerator first(123);
    RandomNumberGenerator second(123);
    for (int i = 0; i != 50; ++i)
        ASSERT_EQ(first(), second());

    // Both are taken in mid-sequence, after 50 draws, so state() has to hold everything that the
    // later outputs depend on.
    RandomNumberGenerator restored(first.state());
    RandomNumberGenerator copy = first;
    for (int i = 0; i != 50; ++i)
    {
        auto const value = first();
        ASSERT_EQ(restored(), value);
        ASSERT_EQ(copy(), value);
    }
}

TEST(RandomNumberGenerator, RandBelowIsPlainRemainderOfOneDraw)
{
    RandomNumberGenerator rng(42);
    RandomNumberGenerator reference(42);

    EXPECT_EQ(rng.randBelow(1), 0u);  // still consumes a draw
    reference();
    EXPECT_EQ(rng.state(), reference.state());

    // One reference draw per count keeps the two in step; a method that drew again to even out the
    // remainders would fall behind.
    for (std::size_t n : {2u, 3u, 10u, 1000u, 4294967295u})
        EXPECT_EQ(rng.randBelow(n), reference() % n);

    // Counts above 32 bits simply return the draw itself.
    std::size_t const huge = std::size_t(1) << 40;
    EXPECT_EQ(rng.randBelow(huge), reference());
}

TEST(RandomNumberGenerator, RandOfLargestOutputIsExactlyOne)
{
    // w0 = 0xFFFFE000 and w3 = 0 make the next output 2^32 - 1.
    std::array<std::uint32_t, 4> const state{0xFFFFE000u, 1, 1, 0};

    // 0xFFFFE000 shifted right by 19 bits is 0x1FFF, which fills exactly the 13 low bits that are
    // zero.
    RandomNumberGenerator rng(state);
    EXPECT_EQ(rng(), 4294967295u);

    RandomNumberGenerator coin(state);
    // The range of rand includes 1, so scaling it by n to get an index can yield n itself.
    double const value = coin.rand();
    EXPECT_EQ(value, 1.0);
    EXPECT_FALSE(value < 0.5);
}

TEST(RandomNumberGenerator, AllZeroStateIsFixedPoint)
{
    // The state constructor takes the words as given. A seed cannot lead here, since it sets only
    // the first word and the other three are non-zero constants.
    RandomNumberGenerator rng(std::array<std::uint32_t, 4>{0, 0, 0, 0});
    EXPECT_EQ(rng(), 0u);
    EXPECT_EQ(rng(), 0u);
    EXPECT_EQ(rng.rand(), 0.0);
}
