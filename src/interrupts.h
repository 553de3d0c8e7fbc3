// Interrupts from the user (Ctrl-C) during long native runs, and memory that
// runs out in them.
#ifndef NALTO_INTERRUPTS_H
#define NALTO_INTERRUPTS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace nalto
{
// Whether the user has asked to interrupt. Taking the answer consumes the
// interrupt: signalInterrupt() raises it again once the native work is done.
bool interruptPending();

// Raises R's interrupt condition, as Ctrl-C would. Call it when the native
// objects of the run are released; it does not return.
[[noreturn]] void signalInterrupt();

// Raises an R error of class nalto_error_out_of_memory with the message, as
// R code then tells the user. Call it once the native objects are released.
[[noreturn]] void signalOutOfMemory(std::string const &message);

// Asks R for an interrupt at most once per interval of wall time, so that it
// may be called after every small piece of work: most calls only count, and
// one in every callsPerClockRead reads the clock.
class InterruptPoll
{
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds INTERVAL{50};

    std::uint32_t callsPerClockRead_;
    std::uint32_t calls_ = 0;
    Clock::time_point next_ = Clock::now() + INTERVAL;
    bool interrupted_ = false;

  public:
    // For work of a few microseconds between calls, read the clock every
    // few calls; for work of milliseconds or more, on every call.
    explicit InterruptPoll(std::uint32_t callsPerClockRead = 1)
        : callsPerClockRead_(callsPerClockRead)
    {
    }

    // True from the first poll that finds an interrupt on.
    bool operator()();

    [[nodiscard]] bool interrupted() const { return interrupted_; }
};
}  // namespace nalto

#endif  // NALTO_INTERRUPTS_H
