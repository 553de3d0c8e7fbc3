#include "solve_run.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace trova::search
{
namespace
{
// How often the calling thread looks at the stop request and the clock
// while the search threads work.
inline constexpr auto POLL_INTERVAL = std::chrono::milliseconds(20);

// A thread's parameters: the target cost and the iterations without
// improvement are judged on the best of all threads, between epochs.
SolverParams threadParams(SolverParams params)
{
    params.stop.targetCost.reset();
    params.stop.maxNoImprovement = std::numeric_limits<std::uint64_t>::max();
    return params;
}

// A search thread's own state: its operators, local search, weights,
// incumbents and random numbers. It reads the problem data only, and asks
// the shared flag, never the caller, whether to stop.
class SearchThread
{
    SolverParams params_;  // without the criteria that the epochs judge
    Operators operators_;
    Kept kept_;
    RandomNumberGenerator rng_;
    Solver::StopCallback stop_;
    Solver::ProgressCallback none_;
    SolveRun run_;
    std::optional<SearchLoop> loop_;

  public:
    std::optional<StopReason> ended;
    std::exception_ptr error;

    SearchThread(ProblemData const &data,
                 SolverParams const &params,
                 Clock::time_point started,
                 std::uint32_t seed,
                 std::atomic<bool> const &stop)
        : params_(threadParams(params)),
          operators_(data, params),
          rng_(seed),
          stop_([&stop] { return stop.load(std::memory_order_relaxed); }),
          run_(data, params_, kept_, rng_, stop_, none_)
    {
        kept_.started = started;
    }

    void prepare(ProblemData const &data,
                 Neighbours const &neighbours,
                 trova::Solution const &current)
    {
        run_.prepareSearch(operators_, neighbours);
        kept_.incumbents->offer(current);
        auto &search = run_.localSearch();
        search.load(current);
        loop_.emplace(data,
                      params_,
                      run_.settings(),
                      kept_,
                      rng_,
                      search,
                      run_.penalties(),
                      current);
    }

    // Runs up to the given number of iterations, or until the search ends.
    void epoch(std::uint64_t iterations)
    {
        for (std::uint64_t step = 0; step != iterations && !ended; ++step)
        {
            if (auto const reason = loop_->ends(run_))
                ended = reason;
            else if (!loop_->iterate(run_))
                ended = run_.requested() ? StopReason::REQUESTED : StopReason::TIME;
        }
    }

    void restartFrom(trova::Solution const &best) { loop_->restartFrom(best); }

    [[nodiscard]] Incumbents const &incumbents() const { return *kept_.incumbents; }
    [[nodiscard]] std::uint64_t iterations() const { return kept_.iteration; }
};

// The threads wait for the next epoch and report when they are done with
// it; the calling thread polls meanwhile. Ends the threads on every path.
class EpochThreads
{
    std::mutex mutex_;
    std::condition_variable go_;
    std::condition_variable done_;
    std::uint64_t generation_ = 0;
    std::size_t pending_ = 0;
    bool quit_ = false;
    std::atomic<bool> &stop_;
    std::vector<std::thread> threads_;

  public:
    // work(t) runs on thread t once per generation.
    template <typename Work>
    EpochThreads(std::size_t count, Work work, std::atomic<bool> &stop)
    try : stop_(stop)
    {
        threads_.reserve(count);
        pending_ = count;
        for (std::size_t t = 0; t != count; ++t)
            threads_.emplace_back(
                [this, t, work]
                {
                    std::uint64_t seen = 0;
                    while (true)
                    {
                        work(t);
                        std::unique_lock lock(mutex_);
                        if (--pending_ == 0)
                            done_.notify_one();
                        go_.wait(lock, [&] { return quit_ || generation_ != seen; });
                        if (quit_)
                            return;
                        seen = generation_;
                    }
                });
    }
    catch (...)
    {
        stopAll();
        throw;
    }

    ~EpochThreads() { stopAll(); }

  private:
    // Work under way is cut short by the shared flag; then every thread
    // quits.
    void stopAll()
    {
        stop_ = true;
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        go_.notify_all();
        for (auto &thread : threads_)
            thread.join();
    }

  public:

    // Waits until every thread finished its work, calling poll() meanwhile.
    template <typename Poll> void wait(Poll poll)
    {
        std::unique_lock lock(mutex_);
        while (pending_ != 0)
            if (!done_.wait_for(lock, POLL_INTERVAL, [&] { return pending_ == 0; }))
            {
                lock.unlock();
                poll();
                lock.lock();
            }
    }

    void next()
    {
        {
            std::lock_guard lock(mutex_);
            pending_ = threads_.size();
            ++generation_;
        }
        go_.notify_all();
    }
};
}  // namespace

StopReason SolveRun::searchParallel(trova::Solution const &current)
{
    auto const count = params_.numThreads;
    std::atomic<bool> stop = requested_;
    std::vector<std::unique_ptr<SearchThread>> threads;
    for (std::size_t t = 0; t != count; ++t)
        threads.push_back(std::make_unique<SearchThread>(
            data_, params_, kept_.started, rng_(), stop));

    bool first = true;
    auto const work = [&](std::size_t t)
    {
        auto &thread = *threads[t];
        try
        {
            if (first)
                thread.prepare(data_, *neighbours_, current);
            else
                thread.epoch(settings_.epochIterations);
        }
        catch (...)
        {
            thread.error = std::current_exception();
            stop = true;
        }
    };

    double lastProgress = 0;
    auto const poll = [&]
    {
        if (!stop && (timeUp() || stopRequested()))
            stop = true;
        auto const now = kept_.elapsed();
        if (progress_ && now - lastProgress >= params_.progressInterval)
        {
            lastProgress = now;
            auto const &incumbents = *kept_.incumbents;
            progress_({false,
                       kept_.iteration,
                       now,
                       incumbents.bestCost(),
                       incumbents.bestCost(),
                       incumbents.best().isFeasible()});
        }
    };

    std::uint64_t lastImproved = 0;  // epochs' iterations per thread
    EpochThreads pool(count, work, stop);
    pool.wait(poll);
    first = false;
    while (true)
    {
        for (auto const &thread : threads)
            if (thread->error)
                std::rethrow_exception(thread->error);

        // The best of all, offered in thread order so that ties resolve
        // alike in every run.
        std::uint64_t total = 0;
        bool improved = false;
        std::optional<StopReason> reason;
        for (auto const &thread : threads)
        {
            total += thread->iterations();
            improved = kept_.incumbents->offer(thread->incumbents().best()) || improved;
            if (!reason)
                reason = thread->ended;
        }
        kept_.iteration = total;
        auto const perThread = total / count;
        if (improved)
        {
            lastImproved = perThread;
            kept_.record(total);
        }

        auto const &stopAt = params_.stop;
        if (stopAt.targetCost && kept_.incumbents->hasFeasible()
            && kept_.incumbents->bestCost() <= *stopAt.targetCost)
            reason = StopReason::TARGET;
        else if (!reason && perThread - lastImproved >= stopAt.maxNoImprovement)
            reason = StopReason::NO_IMPROVEMENT;
        if (reason)
            return stop && requested_ ? StopReason::REQUESTED : *reason;

        for (auto const &thread : threads)
            thread->restartFrom(kept_.incumbents->best());
        pool.next();
        pool.wait(poll);
    }
}
}  // namespace trova::search
