#ifndef TROVA_MATRIX_H
#define TROVA_MATRIX_H

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trova
{
// Dense matrix stored row by row. Element (i, j) is at i * numCols + j.
template <typename T> class Matrix
{
    std::size_t cols_ = 0;
    std::size_t rows_ = 0;
    std::vector<T> data_;

    // Lookups are unchecked, so the element count must be exactly rows
    // times columns, and that product must not wrap.
    static std::size_t numElements(std::size_t numRows, std::size_t numCols)
    {
        std::size_t size = 0;
        if (__builtin_mul_overflow(numRows, numCols, &size))
            throw std::invalid_argument("Matrix dimensions are too large.");
        return size;
    }

  public:
    Matrix() = default;

    // All elements value-initialised (zero for measures).
    Matrix(std::size_t numRows, std::size_t numCols)
        : cols_(numCols),
          rows_(numRows),
          data_(numElements(numRows, numCols))
    {
    }

    // Elements given in row order; there must be numRows * numCols of them.
    Matrix(std::size_t numRows, std::size_t numCols, std::vector<T> data)
        : cols_(numCols),
          rows_(numRows),
          data_(std::move(data))
    {
        if (data_.size() != numElements(numRows, numCols))
            throw std::invalid_argument(
                "Matrix data size must equal rows times columns.");
    }

    [[nodiscard]] std::size_t numRows() const { return rows_; }
    [[nodiscard]] std::size_t numCols() const { return cols_; }

    [[nodiscard]] T const &operator()(std::size_t row, std::size_t col) const
    {
        return data_[row * cols_ + col];
    }

    T &operator()(std::size_t row, std::size_t col)
    {
        return data_[row * cols_ + col];
    }

    [[nodiscard]] std::vector<T> const &data() const { return data_; }

    bool operator==(Matrix const &other) const = default;
};
}  // namespace trova

#endif  // TROVA_MATRIX_H
