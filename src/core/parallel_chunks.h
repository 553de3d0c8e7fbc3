// Splitting one large, uniform pass over memory between a few threads.
#ifndef TROVA_PARALLEL_CHUNKS_H
#define TROVA_PARALLEL_CHUNKS_H

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace trova
{
// At most this many threads share a pass: building or scanning a large
// matrix is bound by memory and by the kernel providing fresh pages, which
// stops scaling after a few cores.
inline constexpr std::size_t MAX_PASS_THREADS = 4;

// Runs work(begin, end) over consecutive chunks that cover [0, size) in
// order, one chunk per thread, the first on the calling thread. A pass with
// fewer than minChunk items per thread uses fewer threads (one for a small
// pass, which then costs no thread at all). Boundaries come from
// boundary(k, chunks), increasing in k with boundary(0) = 0 and
// boundary(chunks) = size; by default the chunks are equal.
//
// When chunks throw, the exception of the earliest one is rethrown after all
// have finished: the one a single pass in order would have met first, so the
// error does not depend on the number of threads.
template <typename Work, typename Boundary> void parallelChunks(
    std::size_t size, std::size_t minChunk, Work &&work, Boundary &&boundary)
{
    auto const cores
        = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    auto const chunks
        = std::clamp<std::size_t>(size / std::max<std::size_t>(1, minChunk),
                                  1,
                                  std::min(cores, MAX_PASS_THREADS));

    if (chunks == 1)
    {
        work(std::size_t(0), size);
        return;
    }

    std::vector<std::exception_ptr> errors(chunks);
    auto const run = [&](std::size_t chunk)
    {
        try
        {
            work(boundary(chunk, chunks), boundary(chunk + 1, chunks));
        }
        catch (...)
        {
            errors[chunk] = std::current_exception();
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(chunks - 1);
    try
    {
        for (std::size_t chunk = 1; chunk != chunks; ++chunk)
            threads.emplace_back(run, chunk);
    }
    catch (...)
    {
        // No thread to be had: the chunks not started run here instead.
        for (auto chunk = threads.size() + 1; chunk != chunks; ++chunk)
            run(chunk);
    }

    run(0);
    for (auto &thread : threads)
        thread.join();

    for (auto const &error : errors)
        if (error)
            std::rethrow_exception(error);
}

template <typename Work>
void parallelChunks(std::size_t size, std::size_t minChunk, Work &&work)
{
    parallelChunks(size,
                   minChunk,
                   std::forward<Work>(work),
                   [size](std::size_t chunk, std::size_t chunks)
                   {
                       // size * chunk cannot wrap for any size an index holds
                       // times the few chunks there are.
                       return size / chunks * chunk
                              + size % chunks * chunk / chunks;
                   });
}
}  // namespace trova

#endif  // TROVA_PARALLEL_CHUNKS_H
