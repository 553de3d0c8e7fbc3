#include "instance_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace trova::search
{
PenaltyParams penaltyParams(SolverParams const &params)
{
    PenaltyParams out;
    out.initialLoadPenalty = params.initialLoadPenalty;
    out.initialTimeWarpPenalty = params.initialTimeWarpPenalty;
    out.initialDistancePenalty = params.initialDistancePenalty;
    out.initialStopsPenalty = params.initialLoadPenalty;
    out.targetFeasible = params.targetFeasible;
    out.updateInterval = params.penaltyUpdateInterval;
    return out;
}

// Clients, and pickups and deliveries of shipments.
double numStops(ProblemData const &data)
{
    return static_cast<double>(data.numClients() + 2 * data.numShipments());
}

namespace
{
// Per vehicle type, its round trips from its start depot to each stop and
// on to its end depot: the dearest in distance and in duration, and the mean
// distance. Reads O(stops) entries per distinct depot pair and profile,
// never whole matrices.
struct Trips
{
    std::size_t profile, start, end;
    double maxDistance = 0, maxDuration = 0, meanDistance = 0;
};

std::vector<Trips> tripsPerType(ProblemData const &data)
{
    std::vector<std::size_t> stops;
    stops.reserve(data.numClients() + 2 * data.numShipments());
    for (auto const &client : data.clients())
        stops.push_back(client.location);
    for (auto const &shipment : data.shipments())
    {
        stops.push_back(shipment.pickup.location);
        stops.push_back(shipment.delivery.location);
    }

    std::vector<Trips> distinct;
    std::vector<Trips> perType;
    for (auto const &vehicle : data.vehicleTypes())
    {
        auto const start = data.depots()[vehicle.startDepot].location;
        auto const end = data.depots()[vehicle.endDepot].location;
        auto found = std::find_if(distinct.begin(),
                                  distinct.end(),
                                  [&](Trips const &trips)
                                  {
                                      return trips.profile == vehicle.profile
                                             && trips.start == start
                                             && trips.end == end;
                                  });
        if (found == distinct.end())
        {
            Trips key{vehicle.profile, start, end};
            auto const &dist = data.distanceMatrix(vehicle.profile);
            auto const &dur = data.durationMatrix(vehicle.profile);
            double sum = 0;
            for (auto const stop : stops)
            {
                auto const distance
                    = static_cast<double>(dist(start, stop).get())
                      + static_cast<double>(dist(stop, end).get());
                key.maxDistance = std::max(key.maxDistance, distance);
                key.maxDuration = std::max(
                    key.maxDuration,
                    static_cast<double>(dur(start, stop).get())
                        + static_cast<double>(dur(stop, end).get()));
                sum += distance;
            }
            key.meanDistance = stops.empty() ? 0 : sum / numStops(data);
            distinct.push_back(key);
            found = distinct.end() - 1;
        }
        perType.push_back(*found);
    }
    return perType;
}

// Nearly the most one vehicle can add to a solution's cost: its fixed cost
// and its dearest round trip. A unit of excess load, time warp or distance
// weighted more than this costs more than any vehicle it could save, so the
// weights may rise that far: vehicles first objectives then still find
// feasibility.
double vehicleCostBound(ProblemData const &data,
                        std::vector<Trips> const &trips,
                        bool withFixedCost)
{
    double bound = 0;
    for (std::size_t type = 0; type != data.numVehicleTypes(); ++type)
    {
        auto const &vehicle = data.vehicleType(type);
        bound = std::max(
            bound,
            (withFixedCost ? static_cast<double>(vehicle.fixedCost) : 0.0)
                + trips[type].maxDistance
                      * static_cast<double>(vehicle.unitDistanceCost)
                + trips[type].maxDuration
                      * static_cast<double>(vehicle.unitDurationCost));
    }
    return bound;
}

// Whether every vehicle costs more to use than any one trip could add in
// distance and duration: then fewer vehicles come first, and the solver
// tries to empty routes now and then.
bool fleetFirst(ProblemData const &data, std::vector<Trips> const &trips)
{
    if (data.numVehicleTypes() == 0)
        return false;

    auto minFixed = std::numeric_limits<double>::infinity();
    for (auto const &vehicle : data.vehicleTypes())
        minFixed = std::min(minFixed, static_cast<double>(vehicle.fixedCost));
    return minFixed > 0 && minFixed >= vehicleCostBound(data, trips, false);
}

// Beyond LOAD_WEIGHT_FLOOR_STOPS stops, the load weight starts no lower than
// LOAD_WEIGHT_FLOOR_TRIPS mean round trips per unit of capacity, so that
// merging two full routes costs more than it saves. The weights adapt by a
// factor of 1.3 every 50 iterations, and iterations at this size are slow:
// from the usual 20, on a generated CVRP (a 10,000 square, capacity 80, a
// floor of 192) the search merged routes into ever longer infeasible ones.
// At 60 s, 30,000 clients ran 407 iterations, against 16,121 (a cost 0.20%
// lower); 100,000 clients 6 against 3,027, and 193 with one round trip per
// capacity. On the Belgian instances (floors of 21 to 38) it measured no
// loss at 120 s: Leuven2 1.25% against 1.26%, Antwerp2 1.51% against 1.58%,
// Ghent2 2.12% and 1.95% against 1.86% and 1.95% (seeds 1 and 2).
inline constexpr double LOAD_WEIGHT_FLOOR_STOPS = 2'000;
inline constexpr double LOAD_WEIGHT_FLOOR_TRIPS = 2;

// The smallest over vehicle types and load dimensions.
double loadWeightFloor(ProblemData const &data, std::vector<Trips> const &trips)
{
    if (numStops(data) <= LOAD_WEIGHT_FLOOR_STOPS)
        return 0;

    auto floor = std::numeric_limits<double>::infinity();
    for (std::size_t type = 0; type != data.numVehicleTypes(); ++type)
    {
        auto const &vehicle = data.vehicleType(type);
        auto const rate = static_cast<double>(vehicle.unitDistanceCost);
        for (auto const capacity : vehicle.capacity)
            if (capacity > Load(0))
                floor = std::min(floor,
                                 LOAD_WEIGHT_FLOOR_TRIPS * rate
                                     * trips[type].meanDistance
                                     / static_cast<double>(capacity.get()));
    }
    return std::isfinite(floor) ? floor : 0;
}

// Where vehicles come first, a unit of violation at the usual starting
// weights costs next to nothing against a vehicle: the search crowds the
// stops into a few badly infeasible routes and needs a thousand iterations
// or more to raise the weights again. There the weights start at the
// geometric mean of the given ones and the steep weight at which a unit
// of violation costs a vehicle. Measured at 5 s on the Li & Lim instances
// of 100 and 200 stops, two seeds: the best known fleet after 0.01-1.1 s
// instead of 0.02-3.8 s (starting anywhere from 1,000 to 10 million did
// as well).
void startNearVehicleCost(PenaltyParams &weights, double steep)
{
    for (auto *weight : {&weights.initialLoadPenalty,
                         &weights.initialTimeWarpPenalty,
                         &weights.initialDistancePenalty,
                         &weights.initialStopsPenalty})
        *weight = std::max(*weight, std::sqrt(*weight * steep));
}

// Where the solver tries now and then to empty a route: where vehicles come
// first, and on instances without shipments of fewer than
// FLEET_PHASE_MAX_STOPS stops (with time windows, of at least
// FLEET_PHASE_MIN_STOPS_WINDOWS), where a search that keeps one
// route too many often stays there. Measured at 60 s over three seeds:
// 153 clients ended at 0.16% above the best known (23 routes) with phases
// and at 0.60% (24 routes) without, the instances up to 500 clients at
// 0.32% against 0.40% on average; from 600 to 1,000 clients phases lost
// (0.96% against 0.85%). With time windows (and the doubled acceptance
// threshold below) they gained from 150 stops: at 60 s on 200 and 400
// clients, over eight seeds, 0.11% against 0.13%; on 100 clients at 5 s
// they lost (0.097% against 0.086%, over four seeds).
inline constexpr double FLEET_PHASE_MAX_STOPS = 550;
inline constexpr double FLEET_PHASE_MIN_STOPS_WINDOWS = 150;

// Beyond this many stops, the exchange of clients between overlapping
// routes takes up a pair of routes only when both changed, and pairs a
// route only with those of its stops' nearest few neighbours. Beyond the
// limit every pair with one changed route took up all but a twentieth of
// the iterations, and lost on two of the three large instances measured;
// pairs of two changed routes (what a ruin mixed) gained on all three, and
// more with three neighbours pairing routes than with six or twenty.
inline constexpr double SWAP_STAR_FULL_STOPS = 2'000;
inline constexpr std::size_t SWAP_STAR_PAIR_NEIGHBOURS = 3;

bool fleetPhasesApply(ProblemData const &data, bool fleetFirst)
{
    if (fleetFirst)
        return true;

    if (data.numShipments() != 0 || numStops(data) >= FLEET_PHASE_MAX_STOPS)
        return false;

    return !data.hasTimeWindows()
           || numStops(data) >= FLEET_PHASE_MIN_STOPS_WINDOWS;
}

// Where vehicles come first, the fleet steps that follow two failed
// fleet phases in a row run the ejection pool, and squeeze what it left out
// back in at a penalty. Emptying a short route and repairing at a penalty
// brings large fleets down fastest: run from the first feasible solution
// on, the pool left the Li & Lim instance of 1,000 stops at 23 and 21
// vehicles at 10 s (two seeds) against 19 and 22. After stalls, at 60 s,
// seed 1, the shared Li & Lim instances ended 3 vehicles above the best
// known fleets against 4 (600 stops: 53 against 54; at 120 s, seeds 2
// and 3, 54 and 53 against 54 and 54), and the six Gehring & Homberger at
// their best known fleets already at 10 s (against five of six). Each turn of
// the pool runs up to FLEET_ROUNDS_PER_STOP rounds per stop, and with a
// time limit (no iteration limit) only while the pool's time stays within
// FLEET_TIME_SHARE of the time so far; it resumes from where it left off
// while the best keeps its fleet.
inline constexpr double FLEET_TIME_SHARE = 0.25;
inline constexpr double FLEET_ROUNDS_PER_STOP = 20;
inline constexpr std::size_t FLEET_POOL_AFTER = 2;

std::uint64_t fleetRounds(ProblemData const &data)
{
    return static_cast<std::uint64_t>(FLEET_ROUNDS_PER_STOP * numStops(data));
}

// Where ruin and recreate measured better than perturbations: capacitated
// instances without shipments and time windows, of 150 stops or more, ruin
// at every iteration; with time windows, on as many stops, at one in
// RUIN_SHARE_WINDOWS (measured at 60 s on 200 and 400 clients: mean gap
// 0.21% at 0.3, 0.23% at 0.6 and 0.68% at 1, against 0.31% with
// perturbations only). With shipments and on smaller instances,
// perturbations did better so far.
inline constexpr std::size_t RUIN_MIN_STOPS = 150;
inline constexpr double RUIN_SHARE_WINDOWS = 0.3;

double defaultRuinShare(ProblemData const &data)
{
    if (data.numShipments() != 0 || data.numClients() < RUIN_MIN_STOPS)
        return 0;
    return data.hasTimeWindows() ? RUIN_SHARE_WINDOWS : 1;
}

// Stops a ruin removes on average, unless the parameters say: 10 up to
// 1,000 stops, then one in a hundred, up to 40. Each iteration also costs
// some work in proportion to the instance, which larger ruins share out:
// measured at 60 s, 40 gave 3.4% on 4,000 stops where 10 gave 5.6%, and
// 80 gave 4.4%.
double meanRemoved(SolverParams const &params, ProblemData const &data)
{
    if (params.ruinMeanRemoved > 0)
        return params.ruinMeanRemoved;

    return std::clamp(numStops(data) / 100, 10.0, 40.0);
}

// Share of the acceptance threshold that applies at this size. One
// iteration changes a few dozen stops wherever the instance is, so a
// fraction of the whole cost lets the current solution drift further, the
// more stops there are: beyond 4,000 stops the threshold shrinks with the
// square of the size. Measured at 120 s: 0.0003 and 0.0001 of the record
// gave 3.9% on 7,000 stops where 0.001 gave 4.6%, and 0.0001 gave 5.0% on
// 11,000 where 0.001 gave 6.0%; 4,000 stops kept 0.001 (2.9%, against 3.7%
// at 0.0003).
inline constexpr double FULL_THRESHOLD_STOPS = 4'000;

// With time windows and without shipments the threshold doubles: at 60 s
// on 200 and 400 clients, over six seeds, the mean gap fell from 0.17% to
// 0.12%, lower on every instance that was not already solved (three times
// the fraction gave 0.15%, one and a half times 0.18%); on 100 clients at
// 5 s from 0.14% to 0.01%. With shipments it lost (on 400 stops, 0.21%
// against 0.62% at 60 s over two seeds).
inline constexpr double THRESHOLD_WINDOWS_FACTOR = 2;

double thresholdScale(ProblemData const &data)
{
    auto const ratio
        = std::min(1.0, FULL_THRESHOLD_STOPS / std::max(numStops(data), 1.0));
    auto const windows = data.hasTimeWindows() && data.numShipments() == 0
                             ? THRESHOLD_WINDOWS_FACTOR
                             : 1;
    return windows * ratio * ratio;
}

// Iterations without improving the best after which the search goes back
// to it. Beyond RESTART_FULL_STOPS stops, a fifth of the given count: the
// large instances measured better with restarts after 2,000 iterations than
// after 10,000 (at 120 s, Antwerp2 3.2% against 3.6% on average over three
// and four runs; Leuven2 2.0% against 2.2%), the smaller ones worse.
inline constexpr double RESTART_FULL_STOPS = 2'000;

std::uint64_t restartInterval(SolverParams const &params,
                              ProblemData const &data)
{
    if (numStops(data) <= RESTART_FULL_STOPS)
        return params.restartAfter;
    return std::max<std::uint64_t>(1, params.restartAfter / 5);
}

// Share of the time limit the neighbour lists may take. At 30,000 clients
// the construction after lists cut at the limit took 0.15-0.2 s, so that a
// 1 s solve returned after 1.2 s.
inline constexpr double NEIGHBOUR_TIME_SHARE = 0.8;

// Iterations a search thread runs between two exchanges of the best, unless
// the parameters say.
inline constexpr std::uint64_t EPOCH_ITERATIONS = 1'000;

std::uint64_t epochIterations(SolverParams const &params)
{
    return params.epochIterations > 0 ? params.epochIterations : EPOCH_ITERATIONS;
}
}  // namespace

SolveSettings deriveSettings(ProblemData const &data, SolverParams const &params)
{
    SolveSettings out;
    auto const trips = tripsPerType(data);
    out.fleetFirst = fleetFirst(data, trips);
    out.vehicleBound = vehicleCostBound(data, trips, true);
    out.steepWeight = std::max(1.0, 2 * out.vehicleBound);
    out.loadWeightFloor = loadWeightFloor(data, trips);
    out.fleetPhases = params.fleetPhases && fleetPhasesApply(data, out.fleetFirst);
    out.fleetMinimiser = out.fleetPhases && out.fleetFirst;
    out.fleetRounds = fleetRounds(data);
    out.fleetTimeShare = FLEET_TIME_SHARE;
    out.fleetPoolAfter = FLEET_POOL_AFTER;
    out.ruinShare = params.ruinShare >= 0 ? params.ruinShare : defaultRuinShare(data);
    out.meanRemoved = meanRemoved(params, data);
    out.acceptance = params.acceptanceThreshold * thresholdScale(data);
    out.restartAfter = restartInterval(params, data);
    out.pairRoutes = numStops(data) > SWAP_STAR_FULL_STOPS;
    out.pairNeighbours = SWAP_STAR_PAIR_NEIGHBOURS;
    out.neighbourTimeShare = NEIGHBOUR_TIME_SHARE;
    out.epochIterations = epochIterations(params);
    return out;
}

PenaltyParams penaltyWeights(SolverParams const &params,
                             SolveSettings const &settings)
{
    auto weights = penaltyParams(params);
    weights.maxPenalty = std::max(weights.maxPenalty, settings.steepWeight);
    weights.initialLoadPenalty
        = std::max(weights.initialLoadPenalty,
                   std::min(settings.loadWeightFloor, weights.maxPenalty));
    if (settings.fleetFirst)
        startNearVehicleCost(weights, settings.steepWeight);
    return weights;
}
}  // namespace trova::search
