// Solutions and cost evaluators: creation, pricing and reporting.
#include "activity.h"
#include "arguments.h"
#include "convert.h"
#include "cost_evaluator.h"
#include "handles.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "route.h"
#include "solution.h"

#include <cpp11/declarations.hpp>
#include <cpp11/doubles.hpp>
#include <cpp11/integers.hpp>
#include <cpp11/list.hpp>
#include <cpp11/named_arg.hpp>
#include <cpp11/r_vector.hpp>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace trova;
using namespace cpp11::literals;
using nalto::lowBits;

namespace
{
// Turns a measure into the double that R stores, since R has no native 64-bit integer. Whole
// values stay exact up to 2^53 in magnitude; larger ones are rounded to the nearest double.
template <typename T> double asDouble(T measure)
{
    return static_cast<double>(measure.get());
}

// Reads one route's description, a list with parallel "type" and "idx" vectors, into activities in
// visiting order. route is the 0-based position and serves the error text only. Whether an index
// exists in the problem is not decided here, because no problem data is at hand.
std::vector<Activity> asActivities(SEXP description, R_xlen_t route)
{
    nalto::List const fields(description);
    nalto::Integers const types(fields.named("type"));
    nalto::Integers const indices(fields.named("idx"));

    // The loop below runs over the types and reads idx at the same position, so a shorter idx
    // would be read past its end. A longer one is accepted and its surplus ignored: 3 types with 5
    // indices give 3 activities. Lengths are printed through double because R_xlen_t has no
    // portable printf format.
    if (indices.size() < types.size())
        cpp11::stop("\"idx\" of route %.0f has %.0f elements; expected one per "
                    "\"type\" (%.0f).",
                    static_cast<double>(route),
                    static_cast<double>(indices.size()),
                    static_cast<double>(types.size()));

    std::vector<Activity> activities;
    activities.reserve(types.size());
    for (R_xlen_t k = 0; k != types.size(); ++k)
    {
        int const index = indices[k];
        int const type = types[k];
        // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295, and NA,
        // the smallest int, becomes 2147483648, both far above 3. It has to come before the cast
        // to ActivityType below, so that only 0 to 3 become enumerators.
        if (static_cast<unsigned>(type) >= 4)
            cpp11::stop("Unknown activity type %d (0=depot, 1=client, "
                        "2=pickup, 3=delivery).",
                        type);

        activities.emplace_back(static_cast<ActivityType>(type),
                                nalto::asIndex(index));
    }

    return activities;
}

// Tells whether the activity's index falls inside the problem's range for its kind. Indices count
// from 0 within each kind, so with 2 depots and 10 clients, depot 2 is absent while client 2
// exists.
bool hasActivity(ProblemData const &problem, Activity const &activity)
{
    switch (activity.type)
    {
        case ActivityType::DEPOT:
            return activity.index < problem.numDepots();
        case ActivityType::CLIENT:
            return activity.index < problem.numClients();
        // Pickups and deliveries share this branch: both halves of a shipment carry the shipment's
        // index.
        default:
            return activity.index < problem.numShipments();
    }
}

// A solution handle does not refer to its problem data, so the pair given
// must be checked before the problem's matrices are read at the solution's
// stops: every stop must exist in the problem, the legs must add up to the
// distance and travel time each route was evaluated with, and the routed
// and unplanned work must add up to the problem's.
void checkBelongs(ProblemData const &problem, Solution const &sol)
{
    // Gives the checks below one common error. It always throws, so the code after a failed check
    // is not reached and may rely on what that check established.
    auto const refuse = []
    {
        throw std::invalid_argument(
            "Solution does not belong to this problem data.");
    };

    for (auto const &route : sol.routes())
    {
        // Comes first because the vehicle type is used further down to look up the profile, and
        // the profile to pick the matrices.
        if (route.vehicleType() >= problem.numVehicleTypes())
            refuse();

        // All stops are checked before the first locationOf call, which would otherwise be asked
        // for the place of an activity the problem does not have.
        for (auto const &visit : route)
            if (!hasActivity(problem, visit.activity()))
                refuse();

        auto const profile = problem.vehicleType(route.vehicleType()).profile;
        auto const &distances = problem.distanceMatrix(profile);
        auto const &durations = problem.durationMatrix(profile);

        // Adds up the legs again from this problem's matrices. A route over locations 0, 4 and 0
        // has two legs, 0 to 4 and 4 to 0; if they measure 5 and 7, the route must report a
        // distance of 12. The loop starts at 1 because the first stop has no leg arriving at it.
        Distance distance(0);
        Duration travel(0);
        std::size_t prev = problem.locationOf(route[0].activity());
        for (std::size_t k = 1; k < route.size(); ++k)
        {
            auto const loc = problem.locationOf(route[k].activity());
            distance += distances(prev, loc);
            travel += durations(prev, loc);
            prev = loc;
        }

        // The comparison is exact, with no tolerance, so the legs must be summed in the same
        // measure types the route reports. Only travel is compared, not the full duration, since
        // that is all the matrix legs add up to.
        if (distance != route.distance() || travel != route.travelDuration())
            refuse();
    }

    // Starts from the routed counts and adds the unplanned activities, so that each client and
    // shipment should be met once. With 8 clients routed and 2 unplanned, the problem must have
    // exactly 10.
    std::size_t numClients = sol.numClients();
    std::size_t numShipments = sol.numShipments();
    for (auto const &activity : sol.unplanned())
    {
        numClients += activity.type == ActivityType::CLIENT;
        // Only the pickup is counted, so that a shipment whose pickup and delivery are both listed
        // still adds one. The comparison yields a bool, which adds 0 or 1.
        numShipments += activity.type == ActivityType::PICKUP;
    }

    if (numClients != problem.numClients()
        || numShipments != problem.numShipments())
        refuse();
}

// Describes one route for R: parallel vectors with one element per scheduled visit, followed by
// single values for the route as a whole. Position k means the same visit in all seven vectors.
cpp11::writable::list asRList(Route const &route)
{
    auto const &schedule = route.schedule();
    auto const n = static_cast<R_xlen_t>(schedule.size());

    // All columns are allocated at their final length, so the loop can assign by position without
    // growing them.
    cpp11::writable::integers type(n), idx(n), trip(n);
    cpp11::writable::doubles start(n), end(n), wait(n), warp(n);
    for (R_xlen_t k = 0; k != n; ++k)
    {
        auto const &visit = schedule[k];
        type[k] = static_cast<int>(visit.activity().type);
        idx[k] = lowBits(visit.activity().index);
        trip[k] = lowBits(visit.trip());
        start[k] = asDouble(visit.startTime());
        end[k] = asDouble(visit.endTime());
        wait[k] = asDouble(visit.waitDuration());
        warp[k] = asDouble(visit.timeWarp());
    }

    // Only the first load dimension is reported, and a problem without load dimensions gives 0.
    // The emptiness test must stay in front of delivery[0], which does not exist in that case.
    auto const &delivery = route.delivery();
    return cpp11::writable::list({
        "type"_nm = type,
        "idx"_nm = idx,
        "trip"_nm = trip,
        "start_time"_nm = start,
        "end_time"_nm = end,
        "wait"_nm = wait,
        "time_warp"_nm = warp,
        "vehicle_type"_nm = lowBits(route.vehicleType()),
        "start_depot"_nm = lowBits(route.startDepot()),
        "end_depot"_nm = lowBits(route.endDepot()),
        "distance"_nm = asDouble(route.distance()),
        "duration"_nm = asDouble(route.duration()),
        "delivery"_nm = delivery.empty() ? 0.0 : asDouble(delivery[0]),
        "is_feasible"_nm = route.isFeasible(),
    });
}
}  // namespace

// Builds a random solution from the problem and wraps it in a new handle. The generator is bound
// as non-const because drawing numbers changes its state, while the problem is only read.
[[cpp11::register]] SEXP nalto_solution_random(SEXP data, SEXP rng)
{
    auto &generator = nalto::fromHandle<RandomNumberGenerator>(rng);
    auto const &problem = nalto::fromHandle<ProblemData>(data);
    return nalto::makeSolutionHandle(
        std::make_unique<Solution>(problem, generator));
}

namespace
{
// The legs of route i's breaks, from 0; NULL (or no list) takes them where
// they cost least.
std::optional<trova::BreakLegs> legsOf(SEXP legs,
                                       R_xlen_t i,
                                       std::size_t numBreaks)
{
    // Without a list there is nothing to index, so this test must come before VECTOR_ELT. The
    // second test below handles a list that fixes the breaks of some routes and leaves others
    // NULL.
    if (Rf_isNull(legs))
        return std::nullopt;

    SEXP const given = VECTOR_ELT(legs, i);
    if (Rf_isNull(given))
        return std::nullopt;

    nalto::Integers const values(given);
    // The count must match exactly, because legs are paired with the vehicle type's breaks by
    // position. A type without breaks therefore accepts NULL or an empty vector.
    if (static_cast<std::size_t>(values.size()) != numBreaks)
        cpp11::stop("Route %.0f takes %.0f breaks; its vehicle type has %.0f.",
                    static_cast<double>(i),
                    static_cast<double>(values.size()),
                    static_cast<double>(numBreaks));

    trova::BreakLegs out;
    out.size = numBreaks;
    // For a type with 2 breaks, the values 0 and 3 put break 0 on the leg leaving the start depot
    // and break 1 on leg 3.
    for (std::size_t b = 0; b != numBreaks; ++b)
    {
        int const leg = values[static_cast<R_xlen_t>(b)];
        // Refuses negative legs before the conversion to std::size_t, which would turn -1 into a
        // huge leg number.
        if (leg == NA_INTEGER || leg < 0)
            cpp11::stop("Break %.0f of route %.0f has no leg.",
                        static_cast<double>(b),
                        static_cast<double>(i));
        out.legs[b] = static_cast<std::size_t>(leg);
    }
    return out;
}

// Shared by the two entry points below. Each route goes through the same steps: read its
// activities, check its vehicle type, check the skills, settle its break legs, and then build it.
// The first problem found raises an R error, so no partly built solution reaches the caller.
SEXP solutionFromRoutes(SEXP data,
                        nalto::List const &routes,
                        nalto::Integers const &vehicle_types,
                        SEXP breakLegs)
{
    auto const &problem = nalto::fromHandle<ProblemData>(data);

    // Types are matched to routes by position, so there must be at least as many types as routes;
    // extra ones are not read. The break legs below are held to the exact number instead.
    if (vehicle_types.size() < routes.size())
        cpp11::stop(
            "vehicle types has %.0f elements; expected one per route (%.0f).",
            static_cast<double>(vehicle_types.size()),
            static_cast<double>(routes.size()));

    if (!Rf_isNull(breakLegs) && Rf_xlength(breakLegs) != routes.size())
        cpp11::stop("break legs need one element per route.");

    std::vector<Route> built;
    built.reserve(routes.size());
    for (R_xlen_t i = 0; i != routes.size(); ++i)
    {
        auto activities = asActivities(routes[i], i);

        int const type = vehicle_types[i];
        // The sign is tested before the cast, since a negative type would wrap to a large unsigned
        // value. NA is the smallest int, so it lands in this branch too.
        if (type < 0
            || static_cast<std::size_t>(type) >= problem.numVehicleTypes())
        {
            // NA gets its own message because %d would print it as -2147483648.
            if (type == NA_INTEGER)
                cpp11::stop("Vehicle type of route %.0f is NA.",
                            static_cast<double>(i));

            // With 3 vehicle types the message reads "0 to 2". The count is turned into a double
            // before 1 is taken off, so an empty fleet gives -1 rather than a wrapped unsigned
            // number.
            cpp11::stop(
                "Vehicle type %d of route %.0f is out of range (0 to %.0f).",
                type,
                static_cast<double>(i),
                static_cast<double>(problem.numVehicleTypes()) - 1);
        }

        // Looks for a stop this vehicle type lacks the skill for, so that the error can name the
        // route and the stop. Depots are exempt. The order of the conditions matters: hasActivity
        // comes before serves, so serves is not asked about an index the problem does not have.
        for (auto const &activity : activities)
            if (activity.type != ActivityType::DEPOT
                && hasActivity(problem, activity)
                && !problem.serves(static_cast<std::size_t>(type), activity))
                cpp11::stop("Vehicle type %d of route %.0f cannot serve %s "
                            "%.0f: it lacks a skill the stop needs.",
                            type,
                            static_cast<double>(i),
                            activity.type == ActivityType::CLIENT ? "client"
                                                                  : "shipment",
                            static_cast<double>(activity.index));

        auto const vehType = static_cast<std::size_t>(type);
        // The number of breaks comes from the route's own vehicle type, so this step has to follow
        // the range check on the type.
        auto const legs
            = legsOf(breakLegs, i, problem.vehicleType(vehType).breaks.size());
        built.emplace_back(problem, activities, vehType, legs);
    }

    // The routes are moved into the solution rather than copied, so built must not be used after
    // this line.
    return nalto::makeSolutionHandle(
        std::make_unique<Solution>(problem, std::move(built)));
}
}  // namespace

[[cpp11::register]] SEXP nalto_solution_from_routes(
    SEXP data, nalto::List routes, nalto::Integers vehicle_types)
{
    // R_NilValue makes legsOf return no legs for each route, which leaves the placing of breaks to
    // the route itself.
    return solutionFromRoutes(data, routes, vehicle_types, R_NilValue);
}

// As nalto_solution_from_routes, with the legs (from 0) of each route's
// breaks: NULL for a route takes them where they cost least.
[[cpp11::register]] SEXP nalto_solution_with_breaks(SEXP data,
                                                    nalto::List routes,
                                                    nalto::Integers vehicle_types,
                                                    SEXP break_legs)
{
    // legsOf reads elements with VECTOR_ELT, which is valid on a list only, so the type is settled
    // here. The length is checked in solutionFromRoutes, where the routes are at hand as well.
    if (!Rf_isNull(break_legs) && TYPEOF(break_legs) != VECSXP)
        cpp11::stop("break legs must be a list.");
    return solutionFromRoutes(data, routes, vehicle_types, break_legs);
}

// The breaks of every route, in route order and each route's order: the
// route (from 0), the break's row among all breaks (from 0), the leg it is
// taken on (from 0, leg 0 leaving the start depot), its start and end, the
// wait before it and its lateness.
[[cpp11::register]] SEXP nalto_solution_breaks(SEXP solution)
{
    auto const &sol = nalto::fromHandle<Solution>(solution);

    // A first pass counts the breaks so that the columns can be allocated once at full length.
    // Without any breaks they have length 0 and the result is still a list with all seven columns.
    R_xlen_t num = 0;
    for (auto const &route : sol.routes())
        num += static_cast<R_xlen_t>(route.breaks().size());

    cpp11::writable::integers routeOf(num), row(num), leg(num);
    cpp11::writable::doubles start(num), end(num), wait(num), warp(num);
    // The row position runs on across routes and is not reset. Three routes with 2, 0 and 1 breaks
    // fill rows 0 to 2 with route values 0, 0 and 2; the route without breaks leaves no row.
    R_xlen_t at = 0;
    for (std::size_t r = 0; r != sol.routes().size(); ++r)
    {
        for (auto const &brk : sol.routes()[r].breaks())
        {
            routeOf[at] = lowBits(r);
            row[at] = lowBits(brk.id);
            leg[at] = lowBits(brk.leg);
            start[at] = asDouble(brk.startTime);
            end[at] = asDouble(brk.endTime);
            wait[at] = asDouble(brk.waitDuration);
            warp[at] = asDouble(brk.timeWarp);
            ++at;
        }
    }

    return cpp11::writable::list({"route"_nm = routeOf,
                                  "row"_nm = row,
                                  "leg"_nm = leg,
                                  "start_time"_nm = start,
                                  "end_time"_nm = end,
                                  "wait"_nm = wait,
                                  "time_warp"_nm = warp});
}

// The three weights of the basic model; its problems bound no stops, so
// the stops weight is 0.
[[cpp11::register]] SEXP nalto_cost_evaluator_create(
    nalto::Doubles load_penalties,
    double tw_penalty,
    double dist_penalty)
{
    // Copies the penalties out of R's memory, so the evaluator, which may outlive this call behind
    // its handle, holds its own values. There is one penalty per element given, in the same order.
    std::vector<double> penalties(load_penalties.begin(), load_penalties.end());
    return nalto::makeHandle(std::make_unique<CostEvaluator>(
        std::move(penalties), tw_penalty, dist_penalty, 0.0));
}

// Every weight of the full model: also the one per stop beyond a vehicle
// type's max_stops.
[[cpp11::register]] SEXP nalto_cost_evaluator_build(
    nalto::Doubles load_penalties,
    double tw_penalty,
    double dist_penalty,
    double stops_penalty)
{
    std::vector<double> penalties(load_penalties.begin(), load_penalties.end());
    return nalto::makeHandle(std::make_unique<CostEvaluator>(
        std::move(penalties), tw_penalty, dist_penalty, stops_penalty));
}

// Prices a solution under the evaluator's weights without changing either. The two handles stay
// independent, so one solution can be priced under several evaluators.
[[cpp11::register]] double nalto_penalised_cost(SEXP cost_evaluator,
                                                SEXP solution)
{
    auto const &evaluator = nalto::fromHandle<CostEvaluator>(cost_evaluator);
    auto const &sol = nalto::fromHandle<Solution>(solution);
    return asDouble(evaluator.penalisedCost(sol));
}

// Collects the totals of a solution in a named list. All entries are single values except
// excess_load, which has one element per load dimension.
[[cpp11::register]] cpp11::list nalto_solution_summary(SEXP solution)
{
    auto const &sol = nalto::fromHandle<Solution>(solution);

    auto const &excess = sol.excessLoad();
    cpp11::writable::doubles excessLoad(static_cast<R_xlen_t>(excess.size()));
    // Filled element by element because the loads are measure types, which R's double vector
    // cannot take without asDouble.
    for (std::size_t d = 0; d != excess.size(); ++d)
        excessLoad[static_cast<R_xlen_t>(d)] = asDouble(excess[d]);

    return cpp11::writable::list({
        "num_routes"_nm = lowBits(sol.numRoutes()),
        "num_trips"_nm = lowBits(sol.numTrips()),
        "num_clients"_nm = lowBits(sol.numClients()),
        "num_shipments"_nm = lowBits(sol.numShipments()),
        "num_missing_clients"_nm = lowBits(sol.numMissingClients()),
        "num_missing_groups"_nm = lowBits(sol.numMissingGroups()),
        "num_missing_shipments"_nm = lowBits(sol.numMissingShipments()),
        "is_feasible"_nm = sol.isFeasible(),
        "is_complete"_nm = sol.isComplete(),
        "has_excess_load"_nm = sol.hasExcessLoad(),
        "has_excess_distance"_nm = sol.hasExcessDistance(),
        "has_time_warp"_nm = sol.hasTimeWarp(),
        "distance"_nm = asDouble(sol.distance()),
        "duration"_nm = asDouble(sol.duration()),
        "overtime"_nm = asDouble(sol.overtime()),
        "distance_cost"_nm = asDouble(sol.distanceCost()),
        "duration_cost"_nm = asDouble(sol.durationCost()),
        "fixed_vehicle_cost"_nm = asDouble(sol.fixedVehicleCost()),
        "excess_distance"_nm = asDouble(sol.excessDistance()),
        "excess_load"_nm = excessLoad,
        "prizes"_nm = asDouble(sol.prizes()),
        "uncollected_prizes"_nm = asDouble(sol.uncollectedPrizes()),
        "time_warp"_nm = asDouble(sol.timeWarp()),
    });
}

// Gives one list element per route, in the solution's route order, each in the form asRList
// builds. A solution without routes gives an empty list.
[[cpp11::register]] cpp11::list nalto_solution_routes(SEXP solution)
{
    auto const &sol = nalto::fromHandle<Solution>(solution);

    cpp11::writable::list result;
    // Reserving room for all routes first avoids growing, and so copying, the list as elements are
    // pushed.
    result.reserve(static_cast<R_xlen_t>(sol.numRoutes()));
    for (auto const &route : sol.routes())
        result.push_back(asRList(route));
    return result;
}

// Lists the activities that no route visits, as parallel type and idx vectors with the same codes
// that asActivities reads.
[[cpp11::register]] cpp11::list nalto_solution_unplanned(SEXP solution)
{
    auto const &unplanned = nalto::fromHandle<Solution>(solution).unplanned();
    auto const n = static_cast<R_xlen_t>(unplanned.size());

    cpp11::writable::integers type(n), idx(n);
    for (R_xlen_t k = 0; k != n; ++k)
    {
        type[k] = static_cast<int>(unplanned[k].type);
        idx[k] = lowBits(unplanned[k].index);
    }

    return cpp11::writable::list({"type"_nm = type, "idx"_nm = idx});
}

// Every stop of every route in one table, in route and schedule order, with
// the leg that arrives at it (0 at a start depot) read from the matrices of
// the route's vehicle type, and the 0-based window its service starts in
// (the last when late; 0 at depots). Reporting needs no more of the matrices,
// so it never builds them again in R.
[[cpp11::register]] cpp11::list nalto_solution_stops(SEXP data, SEXP solution)
{
    auto const &problem = nalto::fromHandle<ProblemData>(data);
    auto const &sol = nalto::fromHandle<Solution>(solution);
    // Must stay ahead of the matrix reads below: it establishes that each vehicle type and stop
    // exists in this problem, which the lookups by profile and location take for granted.
    checkBelongs(problem, sol);

    // The table has one row per stop, depots included, so its length is the sum of the route
    // sizes. The filling loop visits the same routes and stops and ends with at equal to n.
    R_xlen_t n = 0;
    for (auto const &route : sol.routes())
        n += static_cast<R_xlen_t>(route.size());

    cpp11::writable::integers routeIdx(n), vehicleType(n), type(n), idx(n),
        trip(n), location(n), window(n);
    cpp11::writable::doubles start(n), wait(n), warp(n), distance(n),
        duration(n);

    R_xlen_t at = 0;
    for (std::size_t r = 0; r != sol.numRoutes(); ++r)
    {
        auto const &route = sol.routes()[r];
        auto const profile = problem.vehicleType(route.vehicleType()).profile;
        auto const &distances = problem.distanceMatrix(profile);
        auto const &durations = problem.durationMatrix(profile);

        std::size_t prev = problem.locationOf(route[0].activity());
        // k restarts at 0 for each route while at runs on through the table. Two routes of 3 and 4
        // stops fill rows 0 to 2 and 3 to 6.
        for (std::size_t k = 0; k != route.size(); ++k, ++at)
        {
            auto const &visit = route[k];
            auto const loc = problem.locationOf(visit.activity());
            routeIdx[at] = lowBits(r);
            vehicleType[at] = lowBits(route.vehicleType());
            type[at] = static_cast<int>(visit.activity().type);
            idx[at] = lowBits(visit.activity().index);
            trip[at] = lowBits(visit.trip());
            location[at] = lowBits(loc);
            window[at] = lowBits(visit.window());
            start[at] = asDouble(visit.startTime());
            wait[at] = asDouble(visit.waitDuration());
            warp[at] = asDouble(visit.timeWarp());
            // The first stop has no arriving leg, so 0 is written without reading the matrix,
            // whose diagonal entry is not relied on. For locations 0, 4 and 2 the rows hold 0, the
            // leg from 0 to 4 and the leg from 4 to 2.
            distance[at] = k == 0 ? 0.0 : asDouble(distances(prev, loc));
            duration[at] = k == 0 ? 0.0 : asDouble(durations(prev, loc));
            // Moves on only after both matrix reads, which need the previous stop's location as
            // their origin.
            prev = loc;
        }
    }

    return cpp11::writable::list({
        "route"_nm = routeIdx,
        "vehicle_type"_nm = vehicleType,
        "type"_nm = type,
        "idx"_nm = idx,
        "trip"_nm = trip,
        "location"_nm = location,
        "start_time"_nm = start,
        "wait"_nm = wait,
        "time_warp"_nm = warp,
        "distance"_nm = distance,
        "duration"_nm = duration,
        "window"_nm = window,
    });
}
