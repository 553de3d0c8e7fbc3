// Driver breaks: worked examples of where a break falls and what it costs,
// the planner against a brute-force schedule over every start time,
// placement and split of the driving, and the data's refusals.

#include "break_plan.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "route.h"
#include "tiny_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

using trova::Duration;
using trova::ProblemData;
using trova::RandomNumberGenerator;
using trova::Route;
using trova::VehicleBreak;
using tiny::INF;

namespace
{
VehicleBreak pause(std::int64_t early, std::int64_t late, std::int64_t length)
{
    return {Duration(early), Duration(late), Duration(length)};
}

// Clients at the given points of a line from the depot at 0, travel time
// equal to distance; one vehicle type with the given breaks.
ProblemData line(std::vector<tiny::Visit> clients,
                 std::vector<std::int64_t> const &points,
                 tiny::Vehicle const &vehicle,
                 std::vector<VehicleBreak> const &breaks)
{
    std::vector<std::int64_t> xs{0}, ys{0};
    for (std::size_t idx = 0; idx != points.size(); ++idx)
    {
        xs.push_back(points[idx]);
        ys.push_back(0);
        clients[idx].location = idx + 1;
    }

    tiny::Instance inst;
    inst.distances = tiny::manhattan(xs, ys);
    inst.clients.assign(clients.begin(), clients.end());
    trova::VehicleType type = vehicle;
    type.breaks = breaks;
    inst.vehicleTypes = {type};
    return inst.build();
}

std::vector<std::int64_t> breakStarts(Route const &route)
{
    std::vector<std::int64_t> starts;
    for (auto const &brk : route.breaks())
        starts.push_back(brk.startTime.get());
    return starts;
}
}  // namespace

// Worked examples on a line, travel time = distance, vehicles that leave at
// 0 (startLate 0).
TEST(Breaks, WorkedExamples)
{
    tiny::Vehicle const atZero{.startLate = 0};

    {
        // A break taken while waiting, at no cost. The client at 10 opens at
        // 100: the driver arrives at 10 and would wait 90; the 30 minute
        // break [20, 80] fits in the wait. Duration stays 110 (0 -> 10,
        // wait, serve at 100, back at 110).
        auto const data = line(
            {tiny::Visit{.twEarly = 100, .twLate = 200}}, {10}, atZero,
            {pause(20, 80, 30)});
        Route const route(data, std::vector<std::size_t>{0}, 0);
        EXPECT_EQ(route.duration(), Duration(110));
        EXPECT_EQ(route.timeWarp(), Duration(0));
        EXPECT_EQ(route.schedule()[1].startTime(), Duration(100));
        ASSERT_EQ(route.breaks().size(), 1u);
        auto const &brk = route.breaks()[0];
        EXPECT_GE(brk.startTime, Duration(20));
        EXPECT_LE(brk.startTime, Duration(80));
        EXPECT_EQ(route.waitDuration(), Duration(60));  // 90 less the break
    }
    {
        // A break that delays the next stop: it must start at 16. Service at
        // A (x = 10) ends at 15; the driver drives one unit towards B, takes
        // the break 16-46, drives the 9 left and serves B at 55 instead of
        // 25. Back at 80: 40 travel, 10 service, 30 break.
        auto const data = line(
            {tiny::Visit{.service = 5}, tiny::Visit{.service = 5}}, {10, 20},
            atZero, {pause(16, 16, 30)});
        Route const route(data, std::vector<std::size_t>{0, 1}, 0);
        EXPECT_EQ(route.schedule()[2].startTime(), Duration(55));
        EXPECT_EQ(breakStarts(route), std::vector<std::int64_t>{16});
        EXPECT_EQ(route.breaks()[0].leg, 1u);
        EXPECT_EQ(route.duration(), Duration(80));
        EXPECT_EQ(route.timeWarp(), Duration(0));
    }
    {
        // A break at the route start: window [0, 0], so it is taken at the
        // depot before leaving, and the client at 10 is reached at 30.
        auto const data
            = line({tiny::Visit{}}, {10}, atZero, {pause(0, 0, 20)});
        Route const route(data, std::vector<std::size_t>{0}, 0);
        EXPECT_EQ(breakStarts(route), std::vector<std::int64_t>{0});
        EXPECT_EQ(route.breaks()[0].leg, 0u);
        EXPECT_EQ(route.schedule()[1].startTime(), Duration(30));
        EXPECT_EQ(route.duration(), Duration(40));
    }
    {
        // Two breaks, one on each leg: 10-15 on the way out to the client
        // at 30 (reached at 35), and 40-45 on the way back, five units out
        // of the client. Back at 70: 60 travel and 10 of breaks.
        auto const data
            = line({tiny::Visit{}}, {30}, atZero,
                   {pause(10, 10, 5), pause(40, 40, 5)});
        Route const route(data, std::vector<std::size_t>{0}, 0);
        EXPECT_EQ(breakStarts(route), (std::vector<std::int64_t>{10, 40}));
        EXPECT_EQ(route.schedule()[1].startTime(), Duration(35));
        EXPECT_EQ(route.duration(), Duration(70));
        EXPECT_EQ(route.timeWarp(), Duration(0));
        EXPECT_EQ(route.breakDuration(), Duration(10));
    }
    {
        // A break impossible in its window: it must start by 5, but the
        // vehicle starts at 10. It is taken at 10, late by 5: time warp 5,
        // and the schedule reports it at its latest start, 5.
        auto const data = line({tiny::Visit{}},
                               {20},
                               tiny::Vehicle{.twEarly = 10, .startLate = 10},
                               {pause(5, 5, 10)});
        Route const route(data, std::vector<std::size_t>{0}, 0);
        EXPECT_EQ(route.timeWarp(), Duration(5));
        EXPECT_EQ(route.breaks()[0].timeWarp, Duration(5));
        EXPECT_EQ(breakStarts(route), std::vector<std::int64_t>{5});
        EXPECT_FALSE(route.isFeasible());
    }
}

// Breaks on legs chosen by the caller are priced there; a placement out of
// order or of the wrong size is refused.
TEST(Breaks, GivenLegsArePricedWhereGiven)
{
    auto const data = line({tiny::Visit{.service = 5}, tiny::Visit{}},
                           {10, 20},
                           tiny::Vehicle{.startLate = 0},
                           {pause(0, 100, 30)});
    std::vector<trova::Activity> const visits{
        {trova::ActivityType::CLIENT, 0}, {trova::ActivityType::CLIENT, 1}};

    trova::BreakLegs legs;
    legs.size = 1;
    for (std::size_t leg = 0; leg != 3; ++leg)
    {
        legs.legs[0] = leg;
        Route const route(data, visits, 0, legs);
        EXPECT_EQ(route.breaks()[0].leg, leg);
        EXPECT_EQ(route.duration(), Duration(40 + 5 + 30));
    }

    legs.legs[0] = 3;
    EXPECT_THROW(Route(data, visits, 0, legs), std::invalid_argument);
    legs.size = 0;
    EXPECT_THROW(Route(data, visits, 0, legs), std::invalid_argument);
}

// An empty route takes no breaks; the data refuses breaks out of order,
// with reloads, or too many of them.
TEST(Breaks, EmptyRoutesAndRefusals)
{
    auto const data = line({tiny::Visit{}}, {10}, {}, {pause(0, 5, 30)});
    Route const empty(data, std::vector<std::size_t>{}, 0);
    EXPECT_TRUE(empty.breaks().empty());
    EXPECT_EQ(empty.duration(), Duration(0));

    auto const refused = [](std::vector<VehicleBreak> const &breaks,
                            std::vector<std::size_t> const &reloads = {})
    {
        tiny::Vehicle vehicle;
        vehicle.reloadDepots = reloads;
        EXPECT_THROW(line({tiny::Visit{}}, {10}, vehicle, breaks),
                     std::invalid_argument);
    };
    refused({pause(10, 20, 5), pause(0, 30, 5)});
    refused({pause(20, 10, 5)});
    refused({pause(-1, 10, 5)});
    refused({pause(0, 10, -5)});
    refused({pause(0, 10, 5)}, {0});
    refused({pause(0, 10, 5), pause(0, 10, 5), pause(0, 10, 5),
             pause(0, 10, 5)});
}

namespace
{
// The brute-force truth of a route with breaks: from every start time in
// the shift's start window, every order-keeping placement of the breaks on
// the legs and every integral split of each leg's driving around its
// breaks, the schedule follows by waiting for windows, and a vehicle late
// for a window starts at its end and counts the difference as time warp.
// The result is the least time warp, then the least duration (time warp
// included).
struct BruteForce
{
    ProblemData const &data;
    std::vector<std::size_t> const &visits;
    std::int64_t horizon;

    using Outcome = std::pair<std::int64_t, std::int64_t>;

    Outcome best{INF, INF};

    [[nodiscard]] std::size_t location(std::size_t stop) const
    {
        if (stop == 0 || stop == visits.size() + 1)
            return 0;
        return data.clients()[visits[stop - 1]].location;
    }

    // Breaks on leg l in order, with cumulative driving before each.
    void simulate(std::int64_t leave,
                  std::vector<std::size_t> const &legs,
                  std::vector<std::int64_t> const &driven)
    {
        auto const &vehType = data.vehicleType(0);
        auto const &durMat = data.durationMatrix(0);
        std::int64_t clock = leave;
        std::int64_t warp = 0;
        auto const serve = [&](std::int64_t early, std::int64_t late)
        {
            clock = std::max(clock, early);
            if (clock > late)
            {
                warp += clock - late;
                clock = late;
            }
        };

        std::size_t brk = 0;
        auto const numStops = visits.size() + 2;
        for (std::size_t stop = 1; stop != numStops; ++stop)
        {
            auto const leg = stop - 1;
            auto const travel
                = durMat(location(stop - 1), location(stop)).get();
            std::int64_t done = 0;
            for (; brk != legs.size() && legs[brk] == leg; ++brk)
            {
                auto const &pause = vehType.breaks[brk];
                clock += driven[brk] - done;
                done = driven[brk];
                serve(pause.twEarly.get(), pause.twLate.get());
                clock += pause.duration.get();
            }
            clock += travel - done;

            if (stop + 1 == numStops)
                serve(0, vehType.twLate.get());
            else
            {
                auto const &client = data.clients()[visits[stop - 1]];
                serve(client.twEarly.get(), client.twLate.get());
                clock += client.serviceDuration.get();
            }
        }

        Outcome const outcome{warp, clock - leave + warp};
        best = std::min(best, outcome);
    }

    // Enumerates the splits of the driving of each leg.
    void split(std::int64_t leave,
               std::vector<std::size_t> const &legs,
               std::vector<std::int64_t> &driven,
               std::size_t brk)
    {
        if (brk == legs.size())
        {
            simulate(leave, legs, driven);
            return;
        }

        auto const leg = legs[brk];
        auto const travel
            = data.durationMatrix(0)(location(leg), location(leg + 1)).get();
        std::int64_t const from
            = brk != 0 && legs[brk - 1] == leg ? driven[brk - 1] : 0;
        for (auto x = from; x <= travel; ++x)
        {
            driven[brk] = x;
            split(leave, legs, driven, brk + 1);
        }
    }

    void place(std::int64_t leave, std::vector<std::size_t> &legs)
    {
        auto const &breaks = data.vehicleType(0).breaks;
        if (legs.size() == breaks.size())
        {
            std::vector<std::int64_t> driven(legs.size());
            split(leave, legs, driven, 0);
            return;
        }

        auto const from = legs.empty() ? 0 : legs.back();
        for (auto leg = from; leg <= visits.size(); ++leg)
        {
            legs.push_back(leg);
            place(leave, legs);
            legs.pop_back();
        }
    }

    Outcome operator()()
    {
        auto const &vehType = data.vehicleType(0);
        auto const last = std::min(vehType.startLate.get(), horizon);
        for (auto leave = vehType.twEarly.get(); leave <= last; ++leave)
        {
            std::vector<std::size_t> legs;
            place(leave, legs);
        }
        return best;
    }
};
}  // namespace

// Hundreds of random routes of one to three clients with windows and one
// or two breaks: the planner's placement is the brute-force optimum. Two
// breaks on one leg take one of three forms each (where the leg starts, en
// route, where the drive ends): real schedules, never better than the
// optimum, and on all these routes as good.
TEST(Breaks, PlannerAgreesWithBruteForce)
{
    RandomNumberGenerator rng(7);
    auto const draw = [&](std::int64_t lo, std::int64_t hi)
    {
        return lo + static_cast<std::int64_t>(rng.randBelow(hi - lo + 1));
    };

    std::size_t numWarped = 0;
    std::size_t numWorse = 0;
    for (int round = 0; round != 400; ++round)
    {
        auto const numClients = static_cast<std::size_t>(draw(1, 3));
        std::vector<tiny::Visit> clients;
        std::vector<std::int64_t> points;
        for (std::size_t idx = 0; idx != numClients; ++idx)
        {
            points.push_back(draw(1, 12));
            auto const early = draw(0, 40);
            clients.push_back(tiny::Visit{.twEarly = early,
                                          .twLate = early + draw(0, 30),
                                          .service = draw(0, 6)});
        }

        std::vector<VehicleBreak> breaks;
        auto const numBreaks = static_cast<std::size_t>(draw(1, 2));
        std::int64_t early = 0;
        for (std::size_t idx = 0; idx != numBreaks; ++idx)
        {
            early = draw(early, early + 25);
            breaks.push_back(pause(early, early + draw(0, 20), draw(0, 8)));
        }

        tiny::Vehicle const vehicle{
            .twEarly = draw(0, 10), .twLate = draw(60, 140), .startLate = 30};
        auto const data = line(clients, points, vehicle, breaks);

        std::vector<std::size_t> visits(numClients);
        for (std::size_t idx = 0; idx != numClients; ++idx)
            visits[idx] = idx;

        Route const route(data, visits, 0);
        auto const [warp, duration] = BruteForce{data, visits, 30}();
        std::ostringstream text;
        for (std::size_t idx = 0; idx != numClients; ++idx)
            text << "client at " << points[idx] << " [" << clients[idx].twEarly
                 << ", " << clients[idx].twLate << "] s "
                 << clients[idx].service << "; ";
        for (auto const &brk : breaks)
            text << "break [" << brk.twEarly.get() << ", " << brk.twLate.get()
                 << "] d " << brk.duration.get() << "; ";
        text << "vehicle [" << vehicle.twEarly << ", " << vehicle.twLate
             << "]; legs";
        for (auto const &brk : route.breaks())
            text << " " << brk.leg;
        std::pair const planned{route.timeWarp().get(),
                                route.duration().get()};
        if (numBreaks == 1)
            ASSERT_EQ(planned, std::pair(warp, duration))
                << round << ": " << text.str();
        else
            ASSERT_GE(planned, std::pair(warp, duration))
                << round << ": " << text.str();
        numWarped += warp > 0;
        numWorse += planned != std::pair(warp, duration);
    }

    EXPECT_GT(numWarped, 40u);
    EXPECT_LT(numWarped, 360u);
    EXPECT_EQ(numWorse, 0u);
}
