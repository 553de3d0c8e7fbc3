#ifndef TROVA_MATRIX_H
#define TROVA_MATRIX_H

#include "coordinate_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace trova
{
// Dense matrix stored row by row. Element (i, j) is at i * numCols + j.
// Or, made from coordinates, a square matrix that computes each element when
// asked and stores none (see CoordinateSource).
//
// A matrix is a value whose elements never change after construction, so
// copies share one buffer: copying an instance, or a search keeping its own
// copy, costs no second n^2 block. The buffer holds the raw 64-bit values and
// every lookup makes a T of one, which lets a duration matrix read the very
// buffer of a distance matrix (Matrix<Duration>(distances)) without type
// punning.
template <typename T> class Matrix
{
    static_assert(std::is_same_v<typename T::value_type, std::int64_t>,
                  "matrix elements are 64-bit integer measures");

    template <typename> friend class Matrix;

    std::size_t cols_ = 0;
    std::size_t rows_ = 0;

    // Points at the first element and owns the buffer: the lookup reads the
    // element pointer straight from here, as it would from a vector.
    std::shared_ptr<std::int64_t const> elements_;

    // Set only by builders that guarantee element (i, j) equals (j, i), so
    // that readers may skip one direction; false means unknown.
    bool symmetric_ = false;

    // Where the elements come from when none are stored.
    std::shared_ptr<CoordinateSource const> source_;

    // Lookups are unchecked, so the element count must be exactly rows
    // times columns, and that product must not wrap.
    static std::size_t numElements(std::size_t numRows, std::size_t numCols)
    {
        std::size_t size = 0;
        if (__builtin_mul_overflow(numRows, numCols, &size))
            throw std::invalid_argument("Matrix dimensions are too large.");
        return size;
    }

    static std::vector<std::int64_t> rawOf(std::vector<T> const &elements)
    {
        std::vector<std::int64_t> raw;
        raw.reserve(elements.size());
        for (auto const value : elements)
            raw.push_back(value.get());
        return raw;
    }

  public:
    // The elements in row order, each read as a T.
    class Elements
    {
        std::span<std::int64_t const> raw_;

      public:
        class iterator
        {
            std::int64_t const *at_ = nullptr;

          public:
            using iterator_concept = std::forward_iterator_tag;
            using iterator_category = std::input_iterator_tag;
            using value_type = T;
            using difference_type = std::ptrdiff_t;

            iterator() = default;
            explicit iterator(std::int64_t const *at)
                : at_(at)
            {
            }

            T const operator*() const { return T(*at_); }

            iterator &operator++()
            {
                ++at_;
                return *this;
            }

            iterator operator++(int)
            {
                auto const before = *this;
                ++at_;
                return before;
            }

            bool operator==(iterator const &other) const = default;
        };

        explicit Elements(std::span<std::int64_t const> raw)
            : raw_(raw)
        {
        }

        [[nodiscard]] iterator begin() const { return iterator(raw_.data()); }

        [[nodiscard]] iterator end() const
        {
            return iterator(raw_.data() + raw_.size());
        }

        [[nodiscard]] std::size_t size() const { return raw_.size(); }
        [[nodiscard]] bool empty() const { return raw_.empty(); }
    };

    Matrix() = default;

    // All elements zero.
    Matrix(std::size_t numRows, std::size_t numCols)
        : Matrix(numRows,
                 numCols,
                 std::vector<std::int64_t>(numElements(numRows, numCols)))
    {
    }

    // Raw values given in row order; there must be numRows * numCols of
    // them. The vector's storage becomes the buffer, so nothing is copied.
    Matrix(std::size_t numRows,
           std::size_t numCols,
           std::vector<std::int64_t> elements)
        : cols_(numCols),
          rows_(numRows)
    {
        if (elements.size() != numElements(numRows, numCols))
            throw std::invalid_argument(
                "Matrix data size must equal rows times columns.");

        auto owner = std::make_shared<std::vector<std::int64_t> const>(
            std::move(elements));
        elements_ = std::shared_ptr<std::int64_t const>(owner, owner->data());
    }

    // A square matrix whose builder guarantees that it is symmetric.
    struct Symmetric
    {
    };

    Matrix(Symmetric, std::size_t size, std::vector<std::int64_t> elements)
        : Matrix(size, size, std::move(elements))
    {
        symmetric_ = true;
    }

    // A buffer of size * size raw values in row order, taken over as it
    // is: a builder that writes every element need not have it zeroed
    // first, which for a large matrix is a pass over all its memory.
    Matrix(Symmetric,
           std::size_t size,
           std::unique_ptr<std::int64_t[]> elements)
        : cols_(size),
          rows_(size),
          elements_(elements.release(),
                    [](std::int64_t const *raw)
                    {
                        delete[] raw;
                    }),
          symmetric_(true)
    {
        numElements(size, size);
    }

    // Elements computed when asked; (i, j) equals (j, i).
    explicit Matrix(std::shared_ptr<CoordinateSource const> source)
        : cols_(source->size()),
          rows_(source->size()),
          symmetric_(true),
          source_(std::move(source))
    {
    }

    // Elements given in row order; there must be numRows * numCols of them.
    Matrix(std::size_t numRows, std::size_t numCols, std::vector<T> elements)
        : Matrix(numRows, numCols, rawOf(elements))
    {
    }

    // The same buffer read as another measure of the same width.
    template <typename U>
    requires(!std::is_same_v<T, U>) explicit Matrix(Matrix<U> const &other)
        : cols_(other.cols_),
          rows_(other.rows_),
          elements_(other.elements_),
          symmetric_(other.symmetric_),
          source_(other.source_)
    {
    }

    Matrix(Matrix const &other) = default;
    Matrix &operator=(Matrix const &other) = default;

    // A moved-from matrix is empty, so its shape never promises elements it
    // no longer has.
    Matrix(Matrix &&other) noexcept
        : cols_(std::exchange(other.cols_, 0)),
          rows_(std::exchange(other.rows_, 0)),
          elements_(std::move(other.elements_)),
          symmetric_(std::exchange(other.symmetric_, false)),
          source_(std::move(other.source_))
    {
    }

    Matrix &operator=(Matrix &&other) noexcept
    {
        cols_ = std::exchange(other.cols_, 0);
        rows_ = std::exchange(other.rows_, 0);
        elements_ = std::move(other.elements_);
        symmetric_ = std::exchange(other.symmetric_, false);
        source_ = std::move(other.source_);
        return *this;
    }

    [[nodiscard]] std::size_t numRows() const { return rows_; }
    [[nodiscard]] std::size_t numCols() const { return cols_; }

    // The hot path: one multiply-add and one load, or the computation of
    // the element. The value is const so that writing to it, which could
    // only change a temporary, does not compile.
    [[nodiscard]] T const operator()(std::size_t row, std::size_t col) const
    {
        auto const *elements = elements_.get();
        if (elements) [[likely]]
            return T(elements[row * cols_ + col]);
        return T(computedAt(row, col));
    }

    // Elements (row, cols[k]) into out[k]: computed ones in one pass.
    void gather(std::size_t row,
                std::span<std::size_t const> cols,
                std::int64_t *out) const
    {
        if (auto const *elements = elements_.get())
        {
            auto const *at = elements + row * cols_;
            for (std::size_t k = 0; k != cols.size(); ++k)
                out[k] = at[cols[k]];
        }
        else
            source_->row(row, cols, out);
    }

    // Out of line, so that the dense read stays small where it is inlined.
    [[gnu::noinline]] std::int64_t computedAt(std::size_t row,
                                              std::size_t col) const
    {
        return (*source_)(row, col);
    }

    // Where element (row, col) lives, for prefetching: nowhere when the
    // elements are computed.
    [[nodiscard]] std::int64_t const *address(std::size_t row,
                                              std::size_t col) const
    {
        auto const *elements = elements_.get();
        return elements ? elements + row * cols_ + col : nullptr;
    }

    // Whether the elements are computed when asked, not stored.
    [[nodiscard]] bool computed() const { return source_ != nullptr; }

    [[nodiscard]] CoordinateSource const *source() const { return source_.get(); }

    [[nodiscard]] Elements data() const { return Elements(raw()); }

    // The stored elements: none when they are computed.
    [[nodiscard]] std::span<std::int64_t const> raw() const
    {
        if (!elements_)
            return {};
        return {elements_.get(), rows_ * cols_};
    }

    [[nodiscard]] bool knownSymmetric() const { return symmetric_; }

    // Whether the two hold their elements in one buffer.
    template <typename U>
    [[nodiscard]] bool sharesElements(Matrix<U> const &other) const
    {
        return (elements_ != nullptr && elements_ == other.elements_)
               || (source_ != nullptr && source_ == other.source_);
    }

    bool operator==(Matrix const &other) const
    {
        if (rows_ != other.rows_ || cols_ != other.cols_)
            return false;
        if (computed() || other.computed())
        {
            if (source_ == other.source_)
                return true;
            for (std::size_t i = 0; i != rows_; ++i)
                for (std::size_t j = 0; j != cols_; ++j)
                    if ((*this)(i, j) != other(i, j))
                        return false;
            return true;
        }
        auto const mine = raw();
        auto const theirs = other.raw();
        return mine.data() == theirs.data()
               || std::equal(mine.begin(), mine.end(), theirs.begin());
    }
};
}  // namespace trova

#endif  // TROVA_MATRIX_H
