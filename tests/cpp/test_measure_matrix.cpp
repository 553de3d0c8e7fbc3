/*
 * Checks the strong measure types and the matrix that holds them, partly while compiling and
 * partly at run time. The concepts turn a forbidden operation into a plain false, so a
 * static_assert can demand that mixing two measures does not compile. The matrix tests fill
 * buffers with values that reveal their position, then follow one buffer through copies, a change
 * of measure, reassignment and a move, telling shared storage apart from merely equal contents.
 */
#include "matrix.h"
#include "measure.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <type_traits>

using trova::Cost;
using trova::Distance;
using trova::Duration;
using trova::Load;
using trova::Matrix;

namespace
{
// An ill-formed expression inside requires makes the concept false instead of stopping the build,
// which is what lets the negated assertions below compile.
template <typename A, typename B>
concept Addable = requires(A a, B b)
{
    a + b;
};

template <typename A, typename B>
concept Comparable = requires(A a, B b)
{
    a < b;
};

template <typename A, typename B>
concept Multipliable = requires(A a, B b)
{
    a *b;
};
}  // namespace

TEST(Measure, AliasesAreDistinctAndDoNotMix)
{
    static_assert(!std::is_same_v<Distance, Duration>);
    static_assert(!std::is_same_v<Cost, Load>);

    static_assert(Addable<Distance, Distance>);
    static_assert(!Addable<Distance, Duration>);
    static_assert(!Addable<Load, Cost>);
    static_assert(!Comparable<Duration, Load>);

    // Construction from raw numbers is explicit only.
    static_assert(!std::is_convertible_v<std::int64_t, Distance>);
    static_assert(!std::is_convertible_v<Distance, Duration>);
    static_assert(std::is_constructible_v<Distance, std::int64_t>);

    // Only distance or duration times a unit price gives a cost.
    static_assert(std::is_same_v<decltype(Distance(2) * Cost(3)), Cost>);
    static_assert(std::is_same_v<decltype(Duration(2) * Cost(3)), Cost>);
    static_assert(!Multipliable<Load, Cost>);
    static_assert(!Multipliable<Distance, Duration>);

    // The bare 64-bit value and nothing else.
    static_assert(sizeof(Distance) == sizeof(std::int64_t));
    static_assert(sizeof(trova::Coordinate) == sizeof(double));
}

TEST(Measure, Arithmetic)
{
    EXPECT_EQ(Distance(7) * Cost(3), Cost(21));
    // The price may stand on either side of the product, and a negative duration carries its sign
    // into the cost.
    EXPECT_EQ(Cost(3) * Duration(-4), Cost(-12));
    EXPECT_EQ(Load(5) - Load(8), Load(-3));
    EXPECT_EQ(-Duration(4), Duration(-4));
    EXPECT_EQ(std::max(Duration(4), Duration(9)), Duration(9));
    EXPECT_EQ(std::min(Duration(4), Duration(9)), Duration(4));
    EXPECT_LT(Cost(-1), Cost(0));
    EXPECT_EQ(static_cast<double>(Cost(42)), 42.0);
    EXPECT_EQ(Load().get(), 0);
}

TEST(Measure, UnconstrainedValues)
{
    EXPECT_EQ(trova::UNBOUNDED, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(trova::UNBOUNDED, 9223372036854775807LL);
    EXPECT_EQ(trova::UNLIMITED_RELOADS, 18446744073709551615ULL);
}

TEST(Matrix, EmptyMatrixHoldsNothing)
{
    Matrix<Distance> const empty(0, 0);
    EXPECT_EQ(empty.numRows(), 0u);
    EXPECT_EQ(empty.numCols(), 0u);
    EXPECT_TRUE(empty.data().empty());
}

TEST(Matrix, RowMajorIndexing)
{
    std::vector<Duration> elems;
    // Each element equals its row-major index, so (1, 2) must give 1 * 3 + 2 = 5. A column-major
    // lookup would give 7 there instead.
    for (int value = 0; value != 9; ++value)
        elems.emplace_back(value);

    Matrix<Duration> const mat(3, 3, elems);
    EXPECT_EQ(mat(1, 2), Duration(5));
    EXPECT_EQ(mat(2, 1), Duration(7));
    EXPECT_EQ(mat(0, 0), Duration(0));
    EXPECT_EQ(mat(2, 2), Duration(8));
}

TEST(Matrix, NonSquareShape)
{
    // Two rows, three columns: (1, 0) is the fourth element.
    std::vector<Distance> elems;
    // Elements run 0, 10, ..., 50. Row-major, (1, 0) is index 3 and gives 30; stepping by the row
    // count instead of the column count would give another value.
    for (int value = 0; value != 6; ++value)
        elems.emplace_back(10 * value);

    Matrix<Distance> const mat(2, 3, elems);
    EXPECT_EQ(mat.numRows(), 2u);
    EXPECT_EQ(mat.numCols(), 3u);
    EXPECT_EQ(mat(1, 0), Distance(30));
    EXPECT_EQ(mat(0, 2), Distance(20));
}

TEST(Matrix, CopiesShareOneBufferYetStayValues)
{
    Matrix<Distance> const mat(2, 2, std::vector<std::int64_t>{0, 3, 4, 0});

    // Nothing can write through a lookup, so no copy sees another change.
    static_assert(!std::is_assignable_v<decltype(mat(0, 1)), Distance>);
    // Repeats the check on a non-const matrix, since a separate non-const overload could otherwise
    // hand out a writable reference.
    static_assert(!std::is_assignable_v<
                  decltype(std::declval<Matrix<Distance> &>()(0, 1)),
                  Distance>);

    Matrix<Distance> copy = mat;
    EXPECT_TRUE(copy.sharesElements(mat));
    EXPECT_EQ(copy.raw().data(), mat.raw().data());
    EXPECT_EQ(copy, mat);

    // Durations read the distances' buffer as their own measure.
    Matrix<Duration> const durations(mat);
    EXPECT_TRUE(durations.sharesElements(mat));
    EXPECT_EQ(durations(1, 0), Duration(4));
    EXPECT_EQ(durations.data().size(), 4u);
    // The projection unwraps each Duration to its number, while the raw side is compared as it
    // stands.
    EXPECT_TRUE(
        std::ranges::equal(durations.data(), mat.raw(), {}, &Duration::get));

    // A changed copy is a new matrix; the original and its sharers keep
    // their values.
    copy = Matrix<Distance>(2, 2, std::vector<std::int64_t>{0, 5, 4, 0});
    EXPECT_FALSE(copy.sharesElements(mat));
    EXPECT_NE(copy, mat);
    EXPECT_EQ(mat(0, 1), Distance(3));
    EXPECT_EQ(durations(0, 1), Duration(3));

    // Moving hands the buffer over and leaves an empty matrix.
    Matrix<Distance> moved = std::move(copy);
    EXPECT_EQ(moved(0, 1), Distance(5));
    // Reading the moved-from object is deliberate: its empty state is part of what Matrix promises
    // here.
    EXPECT_EQ(copy.numRows(), 0u);
    EXPECT_TRUE(copy.raw().empty());

    // Equal elements in separate buffers are equal matrices.
    EXPECT_EQ(
        Matrix<Distance>(
            2, 2, std::vector<Distance>(mat.data().begin(), mat.data().end())),
        mat);
    // The four elements match but the shape is 1 by 4, so equality must compare dimensions as well
    // as contents.
    EXPECT_NE(Matrix<Distance>(1, 4, std::vector<std::int64_t>{0, 3, 4, 0}),
              mat);
}
