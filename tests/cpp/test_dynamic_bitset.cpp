/*
 * Checks a bitset that keeps its bits in 64-bit blocks, so a requested size is rounded up and the
 * padding bits count like the requested ones. That rule drives the expected values: set(), ~,
 * count(), all() and == work on whole blocks. Some tests read data() directly to pin down where a
 * bit lands.
 */
#include "dynamic_bitset.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

using trova::DynamicBitset;

TEST(DynamicBitset, EmptyBitset)
{
    DynamicBitset const bits(0);
    EXPECT_EQ(bits.size(), 0u);
    // With no blocks there is no clear bit to make all() fail and no set bit to make none() fail,
    // so both hold at once.
    EXPECT_TRUE(bits.all());
    EXPECT_TRUE(bits.none());
    EXPECT_FALSE(bits.any());
    EXPECT_EQ(bits.count(), 0u);
    EXPECT_TRUE(bits.data().empty());
}

TEST(DynamicBitset, SizeRoundsUpToWholeBlocks)
{
    EXPECT_EQ(DynamicBitset(1).size(), 64u);
    EXPECT_EQ(DynamicBitset(64).size(), 64u);
    EXPECT_EQ(DynamicBitset(65).size(), 128u);
    EXPECT_EQ(DynamicBitset(100).size(), 128u);
    EXPECT_EQ(DynamicBitset(100).data().size(), 2u);
}

TEST(DynamicBitset, SetAllAndSetBitsOneByOne)
{
    DynamicBitset bits(65);
    EXPECT_TRUE(bits.none());

    bits.set();
    // Filling works on blocks: 65 requested bits take two blocks, so 2 * 64 = 128 bits are set.
    EXPECT_EQ(bits.count(), 128u);
    EXPECT_TRUE(bits.all());

    DynamicBitset partial(65);
    for (std::size_t i = 0; i != 65; ++i)
        partial[i] = true;
    EXPECT_EQ(partial.count(), 65u);
    // The 63 padding bits of the second block are still clear, so all() fails.
    EXPECT_FALSE(partial.all());
    EXPECT_TRUE(partial.any());
}

TEST(DynamicBitset, BitReferenceReadsSetsAndClears)
{
    DynamicBitset bits(130);
    bits[0] = true;
    bits[63] = true;
    bits[64] = true;
    bits[129] = true;

    // Bit i sits at i % 64 in block i / 64, lowest bit first: 63 is the top of block 0, 64 opens
    // block 1, and 129 = 2 * 64 + 1 gives block 2 the value 2.
    EXPECT_EQ(bits.data()[0], (std::uint64_t(1) << 63) | 1u);
    EXPECT_EQ(bits.data()[1], 1u);
    EXPECT_EQ(bits.data()[2], 2u);
    EXPECT_TRUE(bits[63]);
    EXPECT_FALSE(bits[62]);

    bits[63] = false;
    EXPECT_FALSE(bits[63]);
    EXPECT_EQ(bits.count(), 3u);

    // Assigning one bit reference to another copies the bit's value.
    bits[5] = bits[64];
    bits[64] = bits[6];
    EXPECT_TRUE(bits[5]);
    EXPECT_FALSE(bits[64]);

    DynamicBitset const &view = bits;
    EXPECT_TRUE(view[129]);
    EXPECT_FALSE(view[128]);
}

TEST(DynamicBitset, InversionFlipsWholeBlocks)
{
    DynamicBitset const fresh(10);
    auto const inverted = ~fresh;
    EXPECT_EQ(inverted.count(), 64u);
    EXPECT_TRUE(inverted.all());
    EXPECT_TRUE(fresh.none());  // the original is untouched
}

TEST(DynamicBitset, EqualityComparesBlocks)
{
    // 10 and 64 both need one block and compare equal, while 65 needs a second.
    EXPECT_EQ(DynamicBitset(10), DynamicBitset(64));
    EXPECT_NE(DynamicBitset(10), DynamicBitset(65));

    DynamicBitset a(10);
    DynamicBitset b(10);
    a[3] = true;
    EXPECT_NE(a, b);
    b[3] = true;
    EXPECT_EQ(a, b);
}

TEST(DynamicBitset, BlockwiseCombinations)
{
    DynamicBitset const a(std::vector<std::uint64_t>{0b1100, 0b1});
    DynamicBitset const b(std::vector<std::uint64_t>{0b1010, 0b11});

    EXPECT_EQ((a & b).data(), (std::vector<std::uint64_t>{0b1000, 0b1}));
    EXPECT_EQ((a | b).data(), (std::vector<std::uint64_t>{0b1110, 0b11}));
    EXPECT_EQ((a ^ b).data(), (std::vector<std::uint64_t>{0b0110, 0b10}));

    DynamicBitset c = a;
    c &= b;
    EXPECT_EQ(c, a & b);
    c = a;
    c |= b;
    EXPECT_EQ(c, a | b);
    c = a;
    c ^= b;
    EXPECT_EQ(c, a ^ b);

    // The binary operators leave their operands alone.
    EXPECT_EQ(a.data(), (std::vector<std::uint64_t>{0b1100, 0b1}));
}

TEST(DynamicBitset, ResetClearsInPlace)
{
    DynamicBitset bits(200);
    bits.set();
    auto const *before = bits.data().data();

    bits.reset();
    EXPECT_TRUE(bits.none());
    EXPECT_EQ(bits.size(), 256u);
    EXPECT_EQ(bits.data().data(), before);  // same storage, no reallocation
}
