/*
 * Checks that an R value is an external pointer, and describes a solution as a flat integer vector
 * that is stored in its handle. The vector's length is counted first and then filled in the same
 * route order.
 */
#include "handles.h"

#include "route.h"
#include "solution.h"

#include <cpp11/declarations.hpp>
#include <cpp11/integers.hpp>
#include <cpp11/r_vector.hpp>

void nalto::detail::checkExternalPointer(SEXP handle)
{
    if (TYPEOF(handle) != EXTPTRSXP)
        throw cpp11::type_error(EXTPTRSXP, TYPEOF(handle));
}

SEXP nalto::makeSolutionHandle(std::unique_ptr<trova::Solution> solution)
{
    auto const &routes = solution->routes();
    R_xlen_t length = 1;
    // A route's size includes its start and end depot. One of size 5 has three stops and adds 2 +
    // 2 * 3 = 8 integers.
    for (auto const &route : routes)
        length += 2 + 2 * static_cast<R_xlen_t>(route.size() - 2);

    cpp11::writable::integers recipe(length);
    R_xlen_t at = 0;
    recipe[at++] = static_cast<int>(routes.size());
    for (auto const &route : routes)
    {
        recipe[at++] = static_cast<int>(route.vehicleType());
        recipe[at++] = static_cast<int>(route.size() - 2);
        for (std::size_t idx = 1; idx + 1 < route.size(); ++idx)
        {
            auto const &activity = route.schedule()[idx].activity();
            recipe[at++] = static_cast<int>(activity.type);
            recipe[at++] = static_cast<int>(activity.index);
        }
    }

    return makeHandle(std::move(solution), recipe);
}

// The recipe kept with a handle, also when the handle has lost its object.
[[cpp11::register]] SEXP nalto_handle_recipe(SEXP handle)
{
    nalto::detail::checkExternalPointer(handle);
    return R_ExternalPtrProtected(handle);
}
