// Failures of long computations that callers tell apart from bad input.
#ifndef TROVA_FAILURES_H
#define TROVA_FAILURES_H

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace trova
{
// Memory ran out: a bad_alloc that says what the memory was for.
class OutOfMemory : public std::bad_alloc
{
    std::string message_;

  public:
    explicit OutOfMemory(std::string message)
        : message_(std::move(message))
    {
    }

    [[nodiscard]] char const *what() const noexcept override
    {
        return message_.c_str();
    }
};

// A computation that cannot return a partial result ended because the
// caller's stop callback asked for it.
class StopRequested : public std::runtime_error
{
  public:
    StopRequested()
        : std::runtime_error("Stopped on request.")
    {
    }
};
}  // namespace trova

#endif  // TROVA_FAILURES_H
