#ifndef TROVA_DYNAMIC_BITSET_H
#define TROVA_DYNAMIC_BITSET_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trova
{
// Fixed-size set of bits packed into 64-bit blocks. The size is always a
// whole number of blocks; bits past the requested count take part in every
// operation. Indexing is unchecked.
class DynamicBitset
{
    using Block = std::uint64_t;
    static constexpr std::size_t BLOCK_SIZE = 64;

    std::vector<Block> data_;

    static constexpr Block mask(std::size_t idx)
    {
        return Block(1) << (idx % BLOCK_SIZE);
    }

  public:
    // Proxy through which a single bit is read and written.
    class Reference
    {
        Block &block_;
        Block const mask_;

      public:
        Reference(Block &block, Block mask)
            : block_(block),
              mask_(mask)
        {
        }

        Reference(Reference const &other) = default;

        operator bool() const { return (block_ & mask_) != 0; }

        Reference &operator=(bool value)
        {
            if (value)
                block_ |= mask_;
            else
                block_ &= ~mask_;
            return *this;
        }

        // Assignment between references copies the bit, not the reference.
        Reference &operator=(Reference const &other)
        {
            return *this = static_cast<bool>(other);
        }
    };

    explicit DynamicBitset(std::size_t numBits);

    explicit DynamicBitset(std::vector<Block> blocks);

    bool operator==(DynamicBitset const &other) const = default;

    bool operator[](std::size_t idx) const
    {
        return (data_[idx / BLOCK_SIZE] & mask(idx)) != 0;
    }

    Reference operator[](std::size_t idx)
    {
        return {data_[idx / BLOCK_SIZE], mask(idx)};
    }

    [[nodiscard]] bool all() const;

    [[nodiscard]] bool any() const;

    [[nodiscard]] bool none() const;

    [[nodiscard]] std::size_t count() const;

    [[nodiscard]] std::size_t size() const { return data_.size() * BLOCK_SIZE; }

    [[nodiscard]] std::vector<Block> const &data() const { return data_; }

    DynamicBitset &operator&=(DynamicBitset const &other);

    DynamicBitset &operator|=(DynamicBitset const &other);

    DynamicBitset &operator^=(DynamicBitset const &other);

    DynamicBitset operator&(DynamicBitset const &other) const;

    DynamicBitset operator|(DynamicBitset const &other) const;

    DynamicBitset operator^(DynamicBitset const &other) const;

    DynamicBitset operator~() const;

    DynamicBitset &set();

    // Clears every bit in place, without reallocating.
    DynamicBitset &reset();
};
}  // namespace trova

#endif  // TROVA_DYNAMIC_BITSET_H
