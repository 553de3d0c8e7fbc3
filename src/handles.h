// External-pointer handles that give R ownership of core objects.
//
// A handle carries no mark of its kind, so every kind keeps a registry of the
// addresses of its live objects: a handle is only read as a T when its
// address is a live T. Finalisers clear the address before destroying the
// object, so a stale handle has a null address and a registered address
// always belongs to a live object.
#ifndef NALTO_HANDLES_H
#define NALTO_HANDLES_H

#include <cpp11/protect.hpp>
#include <cpp11/sexp.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace trova
{
class CostEvaluator;
class ProblemData;
class RandomNumberGenerator;
class Solution;
}  // namespace trova

namespace nalto
{
struct LocalSearchState;

// The name of each kind of handle, for the wrong-kind error.
template <typename T> struct HandleKind;

template <> struct HandleKind<trova::ProblemData>
{
    static constexpr char const *name = "problem data";
};

template <> struct HandleKind<trova::Solution>
{
    static constexpr char const *name = "solution";
};

template <> struct HandleKind<trova::CostEvaluator>
{
    static constexpr char const *name = "cost evaluator";
};

template <> struct HandleKind<trova::RandomNumberGenerator>
{
    static constexpr char const *name = "generator";
};

template <> struct HandleKind<LocalSearchState>
{
    static constexpr char const *name = "local search";
};

namespace detail
{
template <typename T> std::unordered_set<void const *> &registry()
{
    static std::unordered_set<void const *> live;
    return live;
}

template <typename T> void finalise(SEXP handle)
{
    if (TYPEOF(handle) != EXTPTRSXP)
        return;

    auto *object = static_cast<T *>(R_ExternalPtrAddr(handle));
    if (object == nullptr)
        return;

    R_ClearExternalPtr(handle);
    registry<T>().erase(object);
    delete object;
}

void checkExternalPointer(SEXP handle);
}  // namespace detail

// Hands a complete object to R in a new handle with a finaliser that also
// runs at the end of the session. The recipe, an R value that describes the
// object, is kept with the handle and saved with it, so that R can make the
// object again once the handle has lost it (after readRDS).
template <typename T>
SEXP makeHandle(std::unique_ptr<T> object, SEXP recipe = R_NilValue)
{
    auto &live = detail::registry<T>();
    live.insert(object.get());

    SEXP handle;
    try
    {
        handle
            = cpp11::safe[R_MakeExternalPtr](object.get(), R_NilValue, recipe);
    }
    catch (...)
    {
        live.erase(object.get());
        throw;
    }

    cpp11::sexp guard(
        handle);  // protects the handle while the finaliser is set
    try
    {
        cpp11::safe[R_RegisterCFinalizerEx](handle, detail::finalise<T>, TRUE);
    }
    catch (...)
    {
        R_ClearExternalPtr(handle);
        live.erase(object.get());
        throw;
    }

    object.release();  // owned by the handle from here on
    return handle;
}

// A solution handle whose recipe lists, per route, the vehicle type, the
// number of stops between the depots, then each stop's activity type and
// index: [num routes, (type, num stops, (activity type, index)...)...].
SEXP makeSolutionHandle(std::unique_ptr<trova::Solution> solution);

// The object behind a handle of kind T. Refuses a value that is not an
// external pointer (type message), a null address ("bad_weak_ptr") and an
// address that is not a live object of kind T.
template <typename T> T &fromHandle(SEXP handle)
{
    detail::checkExternalPointer(handle);

    void *address = R_ExternalPtrAddr(handle);
    if (address == nullptr)
        throw std::bad_weak_ptr();

    if (!detail::registry<T>().contains(address))
        throw std::invalid_argument(std::string("Expected a ")
                                    + HandleKind<T>::name
                                    + " handle; got a handle of another kind.");

    return *static_cast<T *>(address);
}
}  // namespace nalto

#endif  // NALTO_HANDLES_H
