#include "handles.h"

#include <cpp11/r_vector.hpp>

void nalto::detail::checkExternalPointer(SEXP handle)
{
    if (TYPEOF(handle) != EXTPTRSXP)
        throw cpp11::type_error(EXTPTRSXP, TYPEOF(handle));
}
