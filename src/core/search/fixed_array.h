/*
 * Holds a block of raw aligned memory in which elements are built one after another and destroyed
 * together. Bytes and elements are released separately: the unique_ptr frees only the memory,
 * while clear() runs the destructors, so clear() has to come before the block goes. Moving an
 * array hands over the block itself, so the elements keep their addresses.
 */
#ifndef TROVA_SEARCH_FIXED_ARRAY_H
#define TROVA_SEARCH_FIXED_ARRAY_H

#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace trova::search
{
// An array whose room is fixed when it is made and whose elements are built
// in place and never move: for objects that others point into (routes,
// whose nodes point back at them), which therefore cannot be moved.
template <typename T> class FixedArray
{
    struct Free
    {
        // Frees the bytes without running a destructor; the alignment must match the one passed to
        // operator new.
        void operator()(T *data) const
        {
            ::operator delete(data, std::align_val_t(alignof(T)));
        }
    };

    std::unique_ptr<T, Free> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;

  public:
    FixedArray() = default;

    explicit FixedArray(std::size_t capacity)
        : data_(capacity ? static_cast<T *>(::operator new(
                    capacity * sizeof(T), std::align_val_t(alignof(T))))
                         : nullptr),
          capacity_(capacity)
    {
    }

    FixedArray(FixedArray const &) = delete;
    FixedArray &operator=(FixedArray const &) = delete;

    // Zeroing the other's size matters: its destructor still calls clear(), which would otherwise
    // destroy elements through a null pointer.
    FixedArray(FixedArray &&other) noexcept
        : data_(std::move(other.data_)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {
    }

    FixedArray &operator=(FixedArray &&other) noexcept
    {
        if (this != &other)
        {
            // The old elements must be destroyed while their memory still exists, since the next
            // line frees it.
            clear();
            data_ = std::move(other.data_);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }

    ~FixedArray() { clear(); }

    // Builds the next element in place; the room must not be full.
    template <typename... Args> T &emplace_back(Args &&...args)
    {
        assert(size_ < capacity_);
        T *slot = data_.get() + size_;
        ::new (static_cast<void *>(slot)) T(std::forward<Args>(args)...);
        // Counted only once built: if the constructor throws, clear() will not destroy a slot that
        // holds no object.
        ++size_;
        return *slot;
    }

    // Destroys from last to first and keeps the block, so the array can be refilled up to the same
    // capacity.
    void clear()
    {
        while (size_ != 0)
            data_.get()[--size_].~T();
    }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }

    [[nodiscard]] T *data() { return data_.get(); }
    [[nodiscard]] T const *data() const { return data_.get(); }

    [[nodiscard]] T &operator[](std::size_t idx)
    {
        assert(idx < size_);
        return data_.get()[idx];
    }

    [[nodiscard]] T const &operator[](std::size_t idx) const
    {
        assert(idx < size_);
        return data_.get()[idx];
    }

    [[nodiscard]] T &front() { return (*this)[0]; }
    [[nodiscard]] T const &front() const { return (*this)[0]; }
    // On an empty array size_ - 1 wraps around, which the assert in operator[] catches where
    // asserts are enabled.
    [[nodiscard]] T &back() { return (*this)[size_ - 1]; }
    [[nodiscard]] T const &back() const { return (*this)[size_ - 1]; }

    [[nodiscard]] T *begin() { return data(); }
    [[nodiscard]] T *end() { return data() + size_; }
    [[nodiscard]] T const *begin() const { return data(); }
    [[nodiscard]] T const *end() const { return data() + size_; }
};
}  // namespace trova::search

#endif  // TROVA_SEARCH_FIXED_ARRAY_H
