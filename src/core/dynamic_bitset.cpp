/*
 * Works on whole 64-bit blocks, so each bulk operation is a pass over the block vector. The binary
 * operators copy the left operand and apply the compound form to that copy, which leaves both
 * operands unchanged. No operation here adds or removes blocks.
 */
#include "dynamic_bitset.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

using trova::DynamicBitset;

namespace
{
constexpr std::uint64_t ALL_ONES = std::numeric_limits<std::uint64_t>::max();
}

// Rounds up without forming numBits + 63, which could wrap: 70 bits give 1 + 1 = 2 zeroed blocks,
// 64 give one.
DynamicBitset::DynamicBitset(std::size_t numBits)
    : data_(numBits / BLOCK_SIZE + (numBits % BLOCK_SIZE != 0), 0)
{
}

DynamicBitset::DynamicBitset(std::vector<Block> blocks)
    : data_(std::move(blocks))
{
}

// True only if the bits past the requested count are set too; also true with no blocks.
bool DynamicBitset::all() const
{
    return std::all_of(data_.begin(),
                       data_.end(),
                       [](Block b)
                       {
                           return b == ALL_ONES;
                       });
}

bool DynamicBitset::any() const
{
    return std::any_of(data_.begin(),
                       data_.end(),
                       [](Block b)
                       {
                           return b != 0;
                       });
}

bool DynamicBitset::none() const
{
    return !any();
}

std::size_t DynamicBitset::count() const
{
    std::size_t result = 0;
    for (auto const block : data_)
        result += static_cast<std::size_t>(std::popcount(block));
    return result;
}

// other needs at least as many blocks as this set, since the loop indexes it unchecked; the same
// holds for |= and ^=.
DynamicBitset &DynamicBitset::operator&=(DynamicBitset const &other)
{
    for (std::size_t idx = 0; idx != data_.size(); ++idx)
        data_[idx] &= other.data_[idx];
    return *this;
}

DynamicBitset &DynamicBitset::operator|=(DynamicBitset const &other)
{
    for (std::size_t idx = 0; idx != data_.size(); ++idx)
        data_[idx] |= other.data_[idx];
    return *this;
}

DynamicBitset &DynamicBitset::operator^=(DynamicBitset const &other)
{
    for (std::size_t idx = 0; idx != data_.size(); ++idx)
        data_[idx] ^= other.data_[idx];
    return *this;
}

DynamicBitset DynamicBitset::operator&(DynamicBitset const &other) const
{
    auto result = *this;
    result &= other;
    return result;
}

DynamicBitset DynamicBitset::operator|(DynamicBitset const &other) const
{
    auto result = *this;
    result |= other;
    return result;
}

DynamicBitset DynamicBitset::operator^(DynamicBitset const &other) const
{
    auto result = *this;
    result ^= other;
    return result;
}

// Padding flips too: complementing a cleared 70-bit set gives a count() of 128.
DynamicBitset DynamicBitset::operator~() const
{
    auto result = *this;
    for (auto &block : result.data_)
        block = ~block;
    return result;
}

DynamicBitset &DynamicBitset::set()
{
    std::fill(data_.begin(), data_.end(), ALL_ONES);
    return *this;
}

DynamicBitset &DynamicBitset::reset()
{
    std::fill(data_.begin(), data_.end(), Block(0));
    return *this;
}
