#include "interrupts.h"

#include <cpp11/function.hpp>
#include <cpp11/protect.hpp>

#include <Rinternals.h>

#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// R's interrupt handler; declared by R's front-end header, which a package
// does not include.
extern "C" void Rf_onintr(void);

namespace
{
void checkInterrupt(void *)
{
    R_CheckUserInterrupt();
}
}  // namespace

bool nalto::interruptPending()
{
    // R_CheckUserInterrupt would jump out of the native run; at top level it
    // only reports the interrupt.
    return R_ToplevelExec(checkInterrupt, nullptr) == FALSE;
}

void nalto::signalInterrupt()
{
    // Under unwind protection the jump unwinds the native frames as an
    // exception, and the call frame resumes it once they are gone.
    cpp11::safe[Rf_onintr]();
    throw std::runtime_error("Interrupted by the user.");  // a handler resumed
}

void nalto::signalOutOfMemory(std::string const &message)
{
    // What the failed run freed may still be held by the allocator, and R
    // needs room to make and show the error: give it back first.
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    // R makes the condition: native code has no way to give an error a
    // class.
    auto const abort = cpp11::package("nalto")["out_of_memory_error"];
    abort(message);
    throw std::runtime_error(message);  // a handler resumed
}

bool nalto::InterruptPoll::operator()()
{
    if (interrupted_)
        return true;

    if (++calls_ % callsPerClockRead_ != 0)
        return false;

    auto const now = Clock::now();
    if (now < next_)
        return false;

    next_ = now + INTERVAL;
    interrupted_ = interruptPending();
    return interrupted_;
}
