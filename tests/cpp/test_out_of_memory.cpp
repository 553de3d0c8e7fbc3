// A solve whose memory runs out: whichever allocation fails, it returns the
// best solution so far when there is one, and else throws OutOfMemory.
// Allocations fail here on request, through this test binary's own global
// operator new.
#include "failures.h"
#include "rich_instance.h"
#include "solver/solver.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <optional>
#include <string>

namespace
{
// The allocation that fails: the next one when 0; none when negative. Only
// one fails, as memory freed by the unwinding is there again after.
std::atomic<long> failIn{-1};
}  // namespace

// Every plain form of new and delete is replaced, so that each pair meets
// (the library's nothrow and array forms would call the sanitizer's own).
void *operator new(std::size_t size)
{
    if (failIn.load(std::memory_order_relaxed) >= 0
        && failIn.fetch_sub(1, std::memory_order_relaxed) == 0)
        throw std::bad_alloc();

    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void *operator new(std::size_t size, std::nothrow_t const &) noexcept
{
    try
    {
        return ::operator new(size);
    }
    catch (std::bad_alloc const &)
    {
        return nullptr;
    }
}

void *operator new[](std::size_t size)
{
    return ::operator new(size);
}

void *operator new[](std::size_t size, std::nothrow_t const &tag) noexcept
{
    return ::operator new(size, tag);
}

// GCC takes the replaced pairs for a mismatch of new and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void *memory) noexcept
{
    std::free(memory);
}
void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void *memory, std::nothrow_t const &) noexcept
{
    std::free(memory);
}
void operator delete[](void *memory) noexcept
{
    std::free(memory);
}
void operator delete[](void *memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void *memory, std::nothrow_t const &) noexcept
{
    std::free(memory);
}

using trova::search::StopReason;

TEST(OutOfMemory, EveryFailingAllocationEndsTheSolveCleanly)
{
    auto const data = rich::richInstance(11);
    trova::search::SolverParams params;
    params.stop.maxIterations = 30;

    // The first allocations one by one, then ever sparser ones, until a
    // solve needs no more.
    std::size_t before = 0;
    std::size_t after = 0;
    for (long failing = 0;; failing += 1 + failing / 64)
    {
        trova::search::Solver solver(data, params);
        trova::RandomNumberGenerator rng(1);
        std::optional<trova::search::SolveResult> result;
        std::string message;

        failIn = failing;
        try
        {
            result = solver.solve(rng, std::nullopt);
        }
        catch (trova::OutOfMemory const &error)
        {
            message = error.what();
        }
        bool const failed = failIn.exchange(-1) < 0;

        if (!result)
        {
            ++before;
            EXPECT_NE(message.find("no solution to return"), std::string::npos)
                << message;
            EXPECT_EQ(message.find("making  of"), std::string::npos) << message;
            continue;
        }

        EXPECT_EQ(result->reason == StopReason::OUT_OF_MEMORY, failed)
            << failing;
        EXPECT_EQ(rich::faults(data, result->best), "") << failing;
        EXPECT_FALSE(result->history.empty());
        if (!failed)
            break;
        ++after;
    }

    // Failures both before and after the first solution were met.
    EXPECT_GT(before, 0u);
    EXPECT_GT(after, 0u);
}
