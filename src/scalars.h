#ifndef NALTO_SCALARS_H
#define NALTO_SCALARS_H

#include <cpp11/as.hpp>

#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace nalto
{
// An R integer scalar. Unlike cpp11's own int conversion, a whole-valued
// double outside R's integer range is refused instead of being truncated.
struct IntScalar
{
    int value;
};
}  // namespace nalto

namespace cpp11
{
template <typename T>
enable_if_t<std::is_same<decay_t<T>, nalto::IntScalar>::value, decay_t<T>>
as_cpp(SEXP from)
{
    if (Rf_length(from) == 1)
    {
        switch (TYPEOF(from))
        {
            case INTSXP:
                return {INTEGER_ELT(from, 0)};
            case REALSXP:
            {
                double const value = REAL_ELT(from, 0);
                if (ISNA(value))
                    return {NA_INTEGER};

                // NA_INTEGER is INT_MIN, so the range is symmetric.
                if (std::floor(value) == value
                    && std::fabs(value) <= 2147483647.0)
                    return {static_cast<int>(value)};
                break;
            }
            case LGLSXP:
                if (LOGICAL_ELT(from, 0) == NA_LOGICAL)
                    return {NA_INTEGER};
                break;
            default:
                break;
        }
    }

    throw std::length_error("Expected single integer value");
}
}  // namespace cpp11

#endif  // NALTO_SCALARS_H
