// Several time windows per stop: worked schedules, the validation of the
// windows, and a brute-force oracle for the duration profiles that every
// route, cache and proposal folds.

#include "activity.h"
#include "duration_profile.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "route.h"
#include "search/cost_delta.h"
#include "search/proposal.h"
#include "search/route.h"
#include "tiny_instance.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

using tiny::Base;
using tiny::INF;
using tiny::Instance;
using tiny::Vehicle;
using tiny::Visit;
using trova::Activity;
using trova::ActivityType;
using trova::Duration;
using trova::ProblemData;
using trova::TimeWindow;

namespace
{
using Windows = std::vector<std::pair<std::int64_t, std::int64_t>>;

// A vehicle that leaves the depot at time 0 exactly, and one client at
// travel time `travel` from it, with a service of 3.
ProblemData oneClient(std::int64_t travel, Windows const &windows)
{
    Instance inst;
    inst.distances = {0, travel, travel, 0};
    inst.clients = {Visit{.location = 1, .service = 3, .windows = windows}};
    inst.vehicleTypes = {Vehicle{.startLate = 0}};
    return inst.build();
}

struct Worked
{
    char const *what;
    std::int64_t travel;
    Windows windows;
    std::int64_t start;  // of service at the client
    std::int64_t wait;
    std::int64_t warp;
    std::size_t window;
    std::int64_t duration;  // of the route, time warp included
};
}  // namespace

// Windows [10, 20] and [40, 50]; the vehicle reaches the client `travel`
// after leaving at 0, serves for 3 and drives `travel` back.
TEST(TimeWindows, WorkedSchedules)
{
    Windows const two = {{10, 20}, {40, 50}};
    std::vector<Worked> const cases = {
        // Arrives at 5, waits 5 for the first window: 5 + 5 + 3 + 5.
        {"before", 5, two, 10, 5, 0, 0, 18},
        // Arrives at 15 and starts at once: 15 + 3 + 15.
        {"within first", 15, two, 15, 0, 0, 0, 33},
        // Arrives at 20, the first window's last moment.
        {"first closes", 20, two, 20, 0, 0, 0, 43},
        // Arrives at 30, between windows: waits 10 for the second.
        {"between", 30, two, 40, 10, 0, 1, 73},
        // Arrives at 45 and starts at once in the second: 45 + 3 + 45.
        {"within second", 45, two, 45, 0, 0, 1, 93},
        // Arrives at 60, 10 after the last window: late by 10, counted as
        // time warp; the duration counts the warp, 60 + 3 + 60.
        {"after", 60, two, 50, 0, 10, 1, 123},
        // Touching windows act as one: arriving at 25 starts at once.
        {"touching", 25, {{10, 20}, {20, 30}}, 25, 0, 0, 1, 53},
    };

    for (auto const &worked : cases)
    {
        SCOPED_TRACE(worked.what);
        auto const data = oneClient(worked.travel, worked.windows);
        trova::Route const route(data, std::vector<std::size_t>{0}, 0);
        auto const &visit = route.schedule()[1];
        EXPECT_EQ(visit.startTime(), Duration(worked.start));
        EXPECT_EQ(visit.waitDuration(), Duration(worked.wait));
        EXPECT_EQ(visit.timeWarp(), Duration(worked.warp));
        EXPECT_EQ(visit.window(), worked.window);
        EXPECT_EQ(route.timeWarp(), Duration(worked.warp));
        EXPECT_EQ(route.duration(), Duration(worked.duration));
    }
}

// Leaving later to reach the second window without waiting is shorter
// than leaving at once and waiting: with a shift open from 0 to 100 and
// travel 30, the route leaves at 10, serves at 40 and returns at 73.
TEST(TimeWindows, LaterDepartureReachesLaterWindow)
{
    Instance inst;
    inst.distances = {0, 30, 30, 0};
    inst.clients
        = {Visit{.location = 1, .service = 3, .windows = {{10, 20}, {40, 50}}}};
    inst.vehicleTypes = {Vehicle{.startLate = 100}};
    auto const data = inst.build();

    trova::Route const route(data, std::vector<std::size_t>{0}, 0);
    EXPECT_EQ(route.startTime(), Duration(10));
    EXPECT_EQ(route.duration(), Duration(63));
    EXPECT_EQ(route.waitDuration(), Duration(0));
    EXPECT_EQ(route.schedule()[1].window(), 1u);
}

TEST(TimeWindows, HullAndRefusedWindows)
{
    auto const windows = [](Windows const &pairs)
    {
        std::vector<TimeWindow> out;
        for (auto const &[early, late] : pairs)
            out.push_back({Duration(early), Duration(late)});
        return out;
    };

    // twEarly and twLate become the first start and the last end; a single
    // window is no list.
    trova::Client const client(1,
                               {},
                               {},
                               Duration(0),
                               Duration(0),
                               Duration(INF),
                               Duration(0),
                               trova::Cost(0),
                               true,
                               std::nullopt,
                               "",
                               windows({{5, 8}, {12, 30}}));
    EXPECT_EQ(client.twEarly, Duration(5));
    EXPECT_EQ(client.twLate, Duration(30));
    trova::Shipment::Step const single(
        1, Duration(0), Duration(INF), Duration(0), windows({{5, 8}}));
    EXPECT_TRUE(single.windows.empty());
    EXPECT_EQ(single.twLate, Duration(8));

    std::vector<std::pair<Windows, std::string>> const refused = {
        {{{5, 8}, {7, 30}}, "starts before the previous one ends"},
        {{{12, 30}, {5, 8}}, "starts before the previous one ends"},
        {{{5, 8}, {30, 12}}, "ends before it starts"},
        {{{-5, 8}, {30, 40}}, "starts before 0"},
        {{{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}, "more than 4"},
    };
    for (auto const &[pairs, message] : refused)
    {
        try
        {
            trova::checkWindows(windows(pairs), "Client 3");
            ADD_FAILURE() << message;
        }
        catch (std::invalid_argument const &error)
        {
            EXPECT_NE(std::string(error.what()).find(message),
                      std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find("Client 3"),
                      std::string::npos);
        }
    }

    // Problem data names the stop whose windows were changed afterwards.
    Instance inst;
    inst.distances = {0, 1, 1, 0};
    inst.clients = {Visit{.location = 1}, Visit{.location = 1}};
    auto bad = trova::Client(Visit{.location = 1});
    bad.windows = windows({{10, 20}, {15, 30}});
    inst.clients[1] = bad;
    EXPECT_THROW(
        {
            try
            {
                static_cast<void>(inst.build());
            }
            catch (std::invalid_argument const &error)
            {
                EXPECT_NE(std::string(error.what()).find("Client 1"),
                          std::string::npos);
                throw;
            }
        },
        std::invalid_argument);
}

namespace
{
// The brute-force truth: a schedule follows from the time the route leaves
// and, at each reload depot, how long the vehicle waits before the next
// trip; at every stop service starts at the first moment in a window at or
// after arrival, and a vehicle late for the last window starts at its end
// and counts the difference as time warp. The result is the least time
// warp over all integral choices up to the horizon, then the least
// duration (time warp included, as the segments count it).
struct Oracle
{
    ProblemData const &data;
    std::vector<Activity> const &activities;
    std::int64_t horizon;

    using Outcome = std::pair<std::int64_t, std::int64_t>;  // warp, duration

    [[nodiscard]] Windows windowsOf(Activity const &activity) const
    {
        auto const list = [](auto const &stop)
        {
            Windows out;
            if constexpr (!std::is_same_v<decltype(stop), trova::Depot const &>)
                for (auto const &window : stop.windows)
                    out.emplace_back(window.early.get(), window.late.get());
            if (out.empty())
                out.emplace_back(stop.twEarly.get(), stop.twLate.get());
            return out;
        };

        switch (activity.type)
        {
            case ActivityType::DEPOT:
                return list(data.depots()[activity.index]);
            case ActivityType::CLIENT:
                return list(data.clients()[activity.index]);
            case ActivityType::PICKUP:
                return list(data.shipments()[activity.index].pickup);
            default:
                return list(data.shipments()[activity.index].delivery);
        }
    }

    // Release time of each trip.
    [[nodiscard]] std::vector<std::int64_t> releases() const
    {
        std::vector<std::int64_t> out = {0};
        for (auto const &activity : activities)
            if (activity.type == ActivityType::DEPOT)
                out.push_back(0);
            else if (activity.type == ActivityType::CLIENT)
                out.back() = std::max(
                    out.back(),
                    data.clients()[activity.index].releaseTime.get());
        return out;
    }

    [[nodiscard]] Outcome simulate(std::int64_t leave,
                                   std::vector<std::int64_t> const &waits) const
    {
        auto const &vehType = data.vehicleType(0);
        auto const &durMat = data.durationMatrix(0);
        auto const trips = releases();

        std::int64_t clock = std::max(leave, trips[0]);
        std::int64_t const start = clock;
        std::int64_t warp = 0;
        auto const serve = [&](Windows const &windows, std::int64_t service)
        {
            auto const it = std::find_if(windows.begin(),
                                         windows.end(),
                                         [&](auto const &window)
                                         {
                                             return clock <= window.second;
                                         });
            if (it == windows.end())
            {
                warp += clock - windows.back().second;
                clock = windows.back().second;
            }
            else
                clock = std::max(clock, it->first);
            clock += service;
        };

        auto const &startDepot = data.depots()[vehType.startDepot];
        serve({{vehType.twEarly.get(), vehType.startLate.get()}}, 0);
        serve(windowsOf({ActivityType::DEPOT, vehType.startDepot}),
              startDepot.serviceDuration.get());

        std::size_t prev = startDepot.location;
        std::size_t trip = 0;
        for (auto const &activity : activities)
        {
            auto const loc = data.locationOf(activity);
            clock += durMat(prev, loc).get();
            prev = loc;
            std::int64_t service = 0;
            if (activity.type == ActivityType::DEPOT)
            {
                ++trip;
                clock = std::max(clock, trips[trip]) + waits[trip - 1];
                service = data.depots()[activity.index].serviceDuration.get();
            }
            else if (activity.type == ActivityType::CLIENT)
                service = data.clients()[activity.index].serviceDuration.get();
            else
            {
                auto const &shipment = data.shipments()[activity.index];
                service = (activity.type == ActivityType::PICKUP
                               ? shipment.pickup
                               : shipment.delivery)
                              .serviceDuration.get();
            }
            serve(windowsOf(activity), service);
        }

        auto const &endDepot = data.depots()[vehType.endDepot];
        clock += durMat(prev, endDepot.location).get();
        serve(windowsOf({ActivityType::DEPOT, vehType.endDepot}), 0);
        serve({{vehType.twEarly.get(), vehType.twLate.get()}}, 0);

        auto const duration = clock - start + warp;
        auto const maxDuration = vehType.maxDuration.get();
        auto const over
            = maxDuration == INF
                  ? 0
                  : std::max<std::int64_t>(duration - warp - maxDuration, 0);
        return {warp + over, duration};
    }

    [[nodiscard]] Outcome best() const
    {
        auto const numReloads = releases().size() - 1;
        std::vector<std::int64_t> waits(numReloads, 0);
        Outcome result = {std::numeric_limits<std::int64_t>::max(), 0};

        // Every leaving time, and every combination of waits at reloads.
        for (std::int64_t leave = 0; leave <= horizon; ++leave)
        {
            std::fill(waits.begin(), waits.end(), 0);
            while (true)
            {
                result = std::min(result, simulate(leave, waits));
                std::size_t idx = 0;
                while (idx != numReloads && waits[idx] == horizon)
                    waits[idx++] = 0;
                if (idx == numReloads)
                    break;
                ++waits[idx];
            }
        }

        return result;
    }
};

std::int64_t draw(trova::RandomNumberGenerator &rng,
                  std::int64_t lo,
                  std::int64_t hi)
{
    return tiny::draw(rng, lo, hi);
}

// Sorted windows in [0, 60], count of them given.
Windows randomWindows(trova::RandomNumberGenerator &rng, std::size_t count)
{
    std::vector<std::int64_t> points;
    for (std::size_t idx = 0; idx != 2 * count; ++idx)
        points.push_back(draw(rng, 0, 60));
    std::sort(points.begin(), points.end());

    Windows out;
    for (std::size_t idx = 0; idx != count; ++idx)
        out.emplace_back(points[2 * idx], points[2 * idx + 1]);
    return out;
}

struct Case
{
    ProblemData data;
    std::vector<Activity> activities;
};

// One to four clients and perhaps a shipment, one or two trips, windows
// for the clients and shipment steps (at most three beyond the first in
// all, so that every profile stays within its pieces), release times,
// windows at the depot, a shift with or without overtime.
Case randomCase(std::uint32_t seed)
{
    trova::RandomNumberGenerator rng(seed);
    std::size_t const numClients = 1 + rng.randBelow(4);
    bool const shipment = rng.randBelow(3) == 0;
    std::size_t const numLocs = numClients + 3;

    Instance inst;
    inst.distances.clear();
    for (std::size_t from = 0; from != numLocs; ++from)
        for (std::size_t to = 0; to != numLocs; ++to)
            inst.distances.push_back(from == to ? 0 : draw(rng, 1, 8));

    std::int64_t extra = 3;
    auto const windowsFor = [&]()
    {
        auto const count = std::min<std::int64_t>(draw(rng, 1, 3), 1 + extra);
        extra -= count - 1;
        return randomWindows(rng, static_cast<std::size_t>(count));
    };

    for (std::size_t idx = 0; idx != numClients; ++idx)
    {
        Visit visit{.location = 1 + idx, .service = draw(rng, 0, 4)};
        visit.windows = windowsFor();
        visit.twEarly = visit.windows.front().first;
        visit.twLate = visit.windows.back().second;
        if (rng.randBelow(4) == 0)
            visit.release = draw(rng, 0, visit.twLate);
        inst.clients.push_back(visit);
    }

    if (shipment)
    {
        auto pickup = windowsFor();
        auto delivery = windowsFor();
        if (delivery.back().second < pickup.front().first)
            std::swap(pickup, delivery);
        auto const toWindows = [](Windows const &pairs)
        {
            std::vector<TimeWindow> out;
            for (auto const &[early, late] : pairs)
                out.push_back({Duration(early), Duration(late)});
            return out;
        };
        inst.shipments.emplace_back(numClients + 1,
                                    numClients + 2,
                                    Duration(0),
                                    Duration(INF),
                                    Duration(draw(rng, 0, 3)),
                                    Duration(0),
                                    Duration(INF),
                                    Duration(draw(rng, 0, 3)),
                                    std::vector<trova::Load>{},
                                    trova::Cost(0),
                                    true,
                                    "",
                                    toWindows(pickup),
                                    toWindows(delivery));
    }

    std::int64_t const depotLate = rng.randBelow(2) ? INF : draw(rng, 40, 90);
    inst.depots = {Base{.location = 0,
                        .twEarly = draw(rng, 0, 5),
                        .twLate = depotLate,
                        .service = draw(rng, 0, 2)}};

    Vehicle vehicle{
        .twEarly = draw(rng, 0, 6), .unitDurationCost = 1, .reloadDepots = {0}};
    if (rng.randBelow(2))
        vehicle.startLate = draw(rng, vehicle.twEarly, 40);
    if (rng.randBelow(3) == 0)
        vehicle.twLate = draw(rng, 50, 120);
    if (rng.randBelow(3) == 0)
    {
        vehicle.shiftDuration = draw(rng, 20, 60);
        vehicle.maxOvertime = draw(rng, 0, 20);
    }
    inst.vehicleTypes = {vehicle};

    std::vector<Activity> activities;
    for (std::size_t idx = 0; idx != numClients; ++idx)
        activities.emplace_back(ActivityType::CLIENT, idx);
    for (std::size_t idx = 0; idx + 1 < activities.size(); ++idx)
        std::swap(activities[idx],
                  activities[idx + rng.randBelow(activities.size() - idx)]);
    if (shipment)
    {
        auto const at = rng.randBelow(activities.size() + 1);
        activities.insert(activities.begin() + at, {ActivityType::DELIVERY, 0});
        activities.insert(activities.begin() + rng.randBelow(at + 1),
                          {ActivityType::PICKUP, 0});
    }
    if (rng.randBelow(2) && activities.size() > 1)
    {
        // A reload between two stops, never between pickup and delivery.
        auto const at = 1 + rng.randBelow(activities.size() - 1);
        auto const crosses = [&]()
        {
            bool open = false;
            for (std::size_t idx = 0; idx != at; ++idx)
                if (activities[idx].type == ActivityType::PICKUP)
                    open = true;
                else if (activities[idx].type == ActivityType::DELIVERY)
                    open = false;
            return open;
        };
        if (!crosses())
            activities.insert(activities.begin() + at,
                              {ActivityType::DEPOT, 0});
    }

    return {inst.build(), activities};
}

using trova::search::Route;

// The search route of the case, its nodes kept alive alongside.
struct SearchRoute
{
    std::vector<Route::Node> nodes;
    Route route;

    SearchRoute(ProblemData const &data, std::vector<Activity> const &acts)
        : route(data, 0)
    {
        nodes.reserve(acts.size());
        for (auto const &activity : acts)
            nodes.emplace_back(activity.type, activity.index);
        for (auto &node : nodes)
            route.push_back(&node);
        route.update();
    }
};
}  // namespace

// The evaluated route, the search route's caches and every split of it
// into proposals (prefix and suffix, or prefix, a between segment within a
// trip and suffix) give
// the least time warp, and then the least duration, over all schedules.
TEST(TimeWindows, ProfilesAgreeWithBruteForce)
{
    std::size_t numCases = 0;
    std::size_t numWarped = 0;
    for (std::uint32_t seed = 1; seed != 1000; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        auto const [data, activities] = randomCase(seed);
        Oracle const oracle{data, activities, 70};
        auto const [warp, duration] = oracle.best();
        numWarped += warp > 0;
        ++numCases;

        trova::Route const route(data, activities, 0);
        ASSERT_EQ(route.timeWarp(), Duration(warp));
        ASSERT_EQ(route.duration(), Duration(duration));

        // The reported schedule is the one costed. Its end depot entry
        // keeps to the depot's window only, not to the shift's.
        Duration scheduled(0);
        for (auto const &visit : route.schedule())
            scheduled += visit.timeWarp();
        auto const end = route.schedule().back().endTime();
        auto const &vehType = data.vehicleType(0);
        scheduled += std::max(end - vehType.twLate, Duration(0));
        auto const net = std::clamp(end, vehType.twEarly, vehType.twLate)
                         - route.startTime();
        auto const maxDuration = vehType.maxDuration;
        EXPECT_EQ(net + scheduled, route.duration());
        EXPECT_EQ(scheduled + std::max(net - maxDuration, Duration(0)),
                  route.timeWarp());

        SearchRoute search(data, activities);
        auto const &sRoute = search.route;
        ASSERT_EQ(sRoute.timeWarp(), Duration(warp));
        ASSERT_EQ(sRoute.duration(), Duration(duration));

        auto const last = sRoute.size() - 1;
        for (std::size_t split = 0; split != last; ++split)
        {
            trova::search::Proposal const halves(sRoute.before(split),
                                                 sRoute.after(split + 1));
            auto const [cost, tw] = halves.duration();
            EXPECT_EQ(tw, Duration(warp)) << split;
            EXPECT_EQ(cost, trova::Cost(duration)) << split;

            // Between segments hold stops of one trip.
            for (auto end = split + 1; end < last && !sRoute[end]->isDepot();
                 ++end)
            {
                trova::search::Proposal const three(
                    sRoute.before(split),
                    sRoute.between(split + 1, end),
                    sRoute.after(end + 1));
                auto const [cost3, tw3] = three.duration();
                EXPECT_EQ(tw3, Duration(warp)) << split << " " << end;
                EXPECT_EQ(cost3, trova::Cost(duration)) << split << " " << end;
            }
        }
    }

    // Both feasible and late routes were checked.
    EXPECT_GT(numWarped, numCases / 10);
    EXPECT_LT(numWarped, numCases - numCases / 10);
}

// With one window per stop the profile is the segment itself.
TEST(TimeWindows, SingleWindowProfileIsItsSegment)
{
    Instance inst;
    inst.distances = {0, 4, 4, 0};
    inst.clients = {Visit{.location = 1, .twEarly = 10, .twLate = 20}};
    auto const data = inst.build();
    auto const &client = data.clients()[0];

    trova::DurationProfile const profile(client);
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(profile.piece(0), trova::DurationSegment(client));

    trova::DurationSegment const early(
        Duration(0), Duration(0), Duration(3), Duration(8), Duration(0));
    auto const merged = trova::DurationProfile::merge(
        Duration(4), trova::DurationProfile(early), profile);
    EXPECT_EQ(merged.best(),
              trova::DurationSegment::merge(
                  Duration(4), early, trova::DurationSegment(client)));
}

// Long routes of stops with three or four windows each, one trip: the
// profiles stay exact, the prefixes within their pieces.
TEST(TimeWindows, LongRoutesWithManyWindowsStayExact)
{
    for (std::size_t numWindows : {3, 4})
        for (std::uint32_t seed = 1; seed != 60; ++seed)
        {
            SCOPED_TRACE("seed " + std::to_string(seed));
            trova::RandomNumberGenerator rng(seed);
            std::size_t const numStops = 8 + rng.randBelow(8);
            Instance inst;
            inst.distances.clear();
            for (std::size_t from = 0; from <= numStops; ++from)
                for (std::size_t to = 0; to <= numStops; ++to)
                    inst.distances.push_back(from == to ? 0 : draw(rng, 1, 10));

            std::vector<Activity> activities;
            for (std::size_t idx = 0; idx != numStops; ++idx)
            {
                Visit visit{.location = 1 + idx, .service = draw(rng, 0, 4)};
                std::vector<std::int64_t> points;
                for (std::size_t k = 0; k != 2 * numWindows; ++k)
                    points.push_back(draw(rng, 0, 150));
                std::sort(points.begin(), points.end());
                for (std::size_t k = 0; k != numWindows; ++k)
                    visit.windows.emplace_back(points[2 * k],
                                               points[2 * k + 1]);
                inst.clients.push_back(visit);
                activities.emplace_back(ActivityType::CLIENT, idx);
            }
            inst.vehicleTypes = {Vehicle{.unitDurationCost = 1}};
            auto const data = inst.build();

            auto const [warp, duration] = Oracle{data, activities, 160}.best();
            trova::Route const route(data, activities, 0);
            EXPECT_EQ(route.timeWarp(), Duration(warp));
            EXPECT_EQ(route.duration(), Duration(duration));

            SearchRoute search(data, activities);
            EXPECT_EQ(search.route.timeWarp(), Duration(warp));
            EXPECT_EQ(search.route.duration(), Duration(duration));
        }
}
