// Views of the vectors, lists and matrices that R passes to a routine.
//
// R keeps the arguments of a .Call alive until it returns, so a view holds
// no reference of its own: when a later argument is refused, or R unwinds
// out of the routine, there is nothing to release. Every R call a view
// makes that can raise an R condition (the dimensions of a non-vector, the
// data of an ALTREP vector, which may allocate) runs under unwind
// protection, so it unwinds the native frames as a C++ exception.
#ifndef NALTO_ARGUMENTS_H
#define NALTO_ARGUMENTS_H

#include <cpp11/protect.hpp>
#include <cpp11/r_vector.hpp>  // cpp11::type_error

#include <Rinternals.h>

#include <cstring>
#include <type_traits>

namespace nalto
{
namespace detail
{
template <SEXPTYPE Type> auto const *dataOf(SEXP vector)
{
    if constexpr (Type == REALSXP)
        return REAL_RO(vector);
    else if constexpr (Type == INTSXP)
        return INTEGER_RO(vector);
    else
        return LOGICAL_RO(vector);
}
}  // namespace detail

// An R vector of one type, read in place. Any other type is refused with
// the type message.
template <SEXPTYPE Type> class VectorView
{
    using Element = std::remove_cv_t<
        std::remove_pointer_t<decltype(detail::dataOf<Type>(nullptr))>>;

    Element const *data_ = nullptr;
    R_xlen_t size_ = 0;

  public:
    // Empty.
    VectorView() = default;

    explicit VectorView(SEXP vector)
    {
        if (TYPEOF(vector) != Type)
            throw cpp11::type_error(Type, TYPEOF(vector));

        size_ = Rf_xlength(vector);
        if (ALTREP(vector))
            data_ = cpp11::unwind_protect(
                [&]
                {
                    return detail::dataOf<Type>(vector);
                });
        else
            data_ = detail::dataOf<Type>(vector);
    }

    [[nodiscard]] R_xlen_t size() const { return size_; }
    [[nodiscard]] Element operator[](R_xlen_t idx) const { return data_[idx]; }
    [[nodiscard]] Element const *begin() const { return data_; }
    [[nodiscard]] Element const *end() const { return data_ + size_; }
};

using Doubles = VectorView<REALSXP>;
using Integers = VectorView<INTSXP>;
using Logicals = VectorView<LGLSXP>;

// An R list. Its elements are SEXPs that the list keeps alive.
class List
{
    SEXP list_;
    R_xlen_t size_;

  public:
    explicit List(SEXP list)
        : list_(list)
    {
        if (TYPEOF(list) != VECSXP)
            throw cpp11::type_error(VECSXP, TYPEOF(list));
        size_ = Rf_xlength(list);
    }

    [[nodiscard]] R_xlen_t size() const { return size_; }

    [[nodiscard]] SEXP operator[](R_xlen_t idx) const
    {
        if (ALTREP(list_))
            return cpp11::unwind_protect(
                [&]
                {
                    return VECTOR_ELT(list_, idx);
                });
        return VECTOR_ELT(list_, idx);
    }

    // The element of that name, or R's NULL.
    [[nodiscard]] SEXP named(char const *name) const;
};

// An R double vector with its dimensions as R reports them: a vector
// without dimensions is one column. R itself refuses a value that is
// neither a vector nor a list.
class DoubleMatrix
{
    int nrow_;
    int ncol_;
    Doubles values_;

    static int rowsOf(SEXP matrix);
    static int colsOf(SEXP matrix);

  public:
    explicit DoubleMatrix(SEXP matrix)
        : nrow_(rowsOf(matrix)),
          ncol_(colsOf(matrix)),
          values_(matrix)
    {
    }

    [[nodiscard]] int nrow() const { return nrow_; }
    [[nodiscard]] int ncol() const { return ncol_; }

    // Every element, column by column.
    [[nodiscard]] Doubles const &values() const { return values_; }

    // R is column-major.
    [[nodiscard]] double operator()(R_xlen_t row, R_xlen_t col) const
    {
        return values_[row + static_cast<R_xlen_t>(nrow_) * col];
    }
};

inline SEXP List::named(char const *name) const
{
    SEXP list = list_;
    return cpp11::unwind_protect(
        [&]
        {
            SEXP names = Rf_getAttrib(list, R_NamesSymbol);
            if (TYPEOF(names) == STRSXP)
                for (R_xlen_t i = 0; i != Rf_xlength(names); ++i)
                    if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0)
                        return VECTOR_ELT(list, i);
            return R_NilValue;
        });
}

inline int DoubleMatrix::rowsOf(SEXP matrix)
{
    return cpp11::unwind_protect(
        [&]
        {
            return Rf_nrows(matrix);
        });
}

inline int DoubleMatrix::colsOf(SEXP matrix)
{
    return cpp11::unwind_protect(
        [&]
        {
            return Rf_ncols(matrix);
        });
}
}  // namespace nalto

#endif  // NALTO_ARGUMENTS_H
