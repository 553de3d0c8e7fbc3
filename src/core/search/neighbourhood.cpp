#include "neighbourhood.h"

#include "grid_neighbours.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>

using trova::Activity;
using trova::ActivityType;
using trova::ProblemData;
using trova::search::NeighbourhoodParams;
using trova::search::Neighbours;

namespace
{
constexpr double UNREACHABLE = std::numeric_limits<double>::max();
constexpr double SELF = std::numeric_limits<double>::infinity();

// A client, or one end of a shipment, with its times as doubles.
struct Stop
{
    std::size_t location;
    double serviceDuration;
    double twEarly;
    double twLate;
};

// A distinct combination of unit costs and profile among the vehicle types.
struct CostSetting
{
    double unitDistanceCost;
    double unitDurationCost;
    trova::Matrix<trova::Distance> const *distances;
    trova::Matrix<trova::Duration> const *durations;
};

std::vector<CostSetting> costSettings(ProblemData const &data)
{
    std::vector<std::size_t> seen;  // vehicle types that started a setting
    std::vector<CostSetting> settings;

    for (std::size_t idx = 0; idx != data.numVehicleTypes(); ++idx)
    {
        auto const &vehType = data.vehicleType(idx);
        auto const same = [&](std::size_t other)
        {
            auto const &prev = data.vehicleType(other);
            return prev.unitDistanceCost == vehType.unitDistanceCost
                   && prev.unitDurationCost == vehType.unitDurationCost
                   && prev.profile == vehType.profile;
        };

        if (std::any_of(seen.begin(), seen.end(), same))
            continue;

        seen.push_back(idx);
        settings.push_back({static_cast<double>(vehType.unitDistanceCost.get()),
                            static_cast<double>(vehType.unitDurationCost.get()),
                            &data.distanceMatrix(vehType.profile),
                            &data.durationMatrix(vehType.profile)});
    }

    return settings;
}

// Columns: the clients, then the pickups, then the deliveries.
std::vector<Stop> stopsOf(ProblemData const &data)
{
    auto const toDouble = [](trova::Duration value)
    {
        return static_cast<double>(value.get());
    };

    // A stop with several windows is taken by their hull: the wait and the
    // time warp between two stops are then the least that any of their
    // windows allow, so no pair that fits in some windows is kept apart.
    std::vector<Stop> stops;
    stops.reserve(data.numClients() + 2 * data.numShipments());

    for (auto const &client : data.clients())
        stops.push_back({client.location,
                         toDouble(client.serviceDuration),
                         toDouble(client.twEarly),
                         toDouble(client.twLate)});

    auto const addStep = [&](trova::Shipment::Step const &step)
    {
        stops.push_back({step.location,
                         toDouble(step.serviceDuration),
                         toDouble(step.twEarly),
                         toDouble(step.twLate)});
    };

    for (auto const &shipment : data.shipments())
        addStep(shipment.pickup);

    for (auto const &shipment : data.shipments())
        addStep(shipment.delivery);

    return stops;
}

// Proximity of going from a to b. The operations keep a fixed order so that
// the result does not depend on how the caller combines directions.
inline double directional(Stop const &from,
                          Stop const &to,
                          CostSetting const &setting,
                          double waitWeight)
{
    auto const travel = static_cast<double>(
        (*setting.durations)(from.location, to.location).get());

    // Even leaving as early as possible, the window at b has closed.
    if (from.twEarly + from.serviceDuration + travel > to.twLate)
        return UNREACHABLE;

    // Waiting at b that remains even when a is left as late as possible.
    auto const wait = std::max(
        to.twEarly - travel - from.serviceDuration - from.twLate, 0.0);
    auto const dist = static_cast<double>(
        (*setting.distances)(from.location, to.location).get());

    return setting.unitDistanceCost * dist
           + setting.unitDurationCost * (travel + wait) + waitWeight * wait;
}

// The same for stops without windows, release times or waiting: equal to
// directional() there, with none of its tests.
inline double arcCost(Stop const &from, Stop const &to, CostSetting const &setting)
{
    auto const dist = static_cast<double>(
        (*setting.distances)(from.location, to.location).get());
    if (setting.unitDurationCost == 0)  // spares reading a second matrix
        return setting.unitDistanceCost * dist;

    auto const travel = static_cast<double>(
        (*setting.durations)(from.location, to.location).get());
    return setting.unitDistanceCost * dist + setting.unitDurationCost * travel;
}

// Rows of proximities are built a block at a time: large enough that the
// reverse direction reads the matrices in short contiguous runs, small
// enough that memory stays linear in the number of stops.
constexpr std::size_t BLOCK_ROWS = 32;

// The reverse direction reads a different matrix row for every column; the
// entries are requested this many columns ahead to hide the memory latency.
constexpr std::size_t PREFETCH_AHEAD = 8;

// The columns of a key's own stops: the client's, or the pickup's and the
// delivery's of a shipment.
struct OwnColumns
{
    std::size_t first;
    std::size_t second;  // equal to first for a client
};

// Lowers an entry; a NaN proximity (from a non-finite weight) never does.
inline void lower(double &entry, double value)
{
    if (value < entry)
        entry = value;
}

// The k columns of row with the smallest (proximity, column) pairs, in that
// order: the first k columns of a stable sort of the row by proximity.
void selectNearest(double const *row,
                   std::size_t numCols,
                   std::vector<std::pair<double, std::size_t>> &heap,
                   std::size_t k)
{
    heap.clear();
    if (k == 0)
        return;

    for (std::size_t col = 0; col != numCols; ++col)
    {
        std::pair<double, std::size_t> const candidate{row[col], col};
        if (heap.size() < k)
        {
            heap.push_back(candidate);
            std::push_heap(heap.begin(), heap.end());
        }
        else if (candidate < heap.front())
        {
            std::pop_heap(heap.begin(), heap.end());
            heap.back() = candidate;
            std::push_heap(heap.begin(), heap.end());
        }
    }

    std::sort_heap(heap.begin(), heap.end());
}

Activity activityOf(std::size_t col,
                    std::size_t numClients,
                    std::size_t numShipments)
{
    if (col < numClients)
        return {ActivityType::CLIENT, col};

    if (col < numClients + numShipments)
        return {ActivityType::PICKUP, col - numClients};

    return {ActivityType::DELIVERY, col - numClients - numShipments};
}
}  // namespace

NeighbourhoodParams::NeighbourhoodParams(double waitWeight,
                                         std::size_t numNeighbours,
                                         bool symmetric)
    : waitWeight(waitWeight),
      numNeighbours(numNeighbours),
      symmetric(symmetric)
{
    if (numNeighbours == 0)
        throw std::invalid_argument("num_neighbours == 0 not understood.");
}

Neighbours trova::search::computeNeighbours(
    ProblemData const &data,
    NeighbourhoodParams const &params,
    std::function<bool()> const &shouldStop)
{
    auto const numClients = data.numClients();
    auto const numShipments = data.numShipments();
    auto const stops = stopsOf(data);
    auto const settings = costSettings(data);
    auto const numCols = stops.size();
    auto const waitWeight = params.waitWeight;
    auto const unbounded = static_cast<double>(trova::UNBOUNDED);
    bool const windows = std::any_of(stops.begin(),
                                     stops.end(),
                                     [&](Stop const &stop)
                                     {
                                         return stop.twEarly != 0
                                                || stop.twLate != unbounded;
                                     });

    // A key never lists itself, and a shipment never lists its own ends.
    auto const maxLength = std::max<std::size_t>(numClients, 1)
                           + std::max<std::size_t>(2 * numShipments, 2) - 3;
    auto const length = std::min(params.numNeighbours, maxLength);

    // Large plane instances without windows: the same lists from a grid.
    if (!windows)
        if (auto grid = gridNeighbours(data, length, shouldStop))
            return std::move(*grid);

    // Row r is client r for r < numClients, else shipment r - numClients.
    auto const numRows = numClients + numShipments;
    auto const ownColumns = [&](std::size_t row) -> OwnColumns
    {
        if (row < numClients)
            return {row, row};

        auto const shipment = row - numClients;
        return {numClients + shipment, numClients + numShipments + shipment};
    };

    std::vector<double> block(std::min(BLOCK_ROWS, numRows) * numCols);
    std::vector<std::size_t> blockLocations;
    std::vector<std::pair<double, std::size_t>> heap;
    heap.reserve(length);

    Neighbours neighbours;
    neighbours.reserve(numRows);

    auto const keyOf = [&](std::size_t row)
    {
        return row < numClients
                   ? Activity(ActivityType::CLIENT, row)
                   : Activity(ActivityType::PICKUP, row - numClients);
    };

    for (std::size_t first = 0; first < numRows; first += BLOCK_ROWS)
    {
        if (shouldStop && shouldStop())
        {
            for (auto row = first; row != numRows; ++row)
                neighbours.emplace(keyOf(row), std::vector<Activity>{});
            break;
        }

        auto const last = std::min(first + BLOCK_ROWS, numRows);
        auto const rowOf = [&](std::size_t row)
        {
            return block.data() + (row - first) * numCols;
        };

        blockLocations.clear();
        for (auto row = first; row != last; ++row)
        {
            auto const own = ownColumns(row);
            blockLocations.push_back(stops[own.first].location);
            if (own.second != own.first)
                blockLocations.push_back(stops[own.second].location);
        }

        // Each entry is the best over every distinct cost setting, both
        // directions (when symmetric) and, for a shipment, both its ends.
        std::fill(block.begin(), block.end(), UNREACHABLE);
        for (auto const setting : settings)  // local copies: no aliasing
        {
            // Without windows no stop is out of reach and nobody waits: the
            // proximity is the arc's cost alone, which saves most of the
            // work on large instances.
            auto const proximity = [&](std::size_t from, std::size_t to)
            {
                if (!windows)
                    return arcCost(stops[from], stops[to], setting);
                return directional(stops[from], stops[to], setting, waitWeight);
            };

            for (auto row = first; row != last; ++row)
            {
                auto *entries = rowOf(row);
                auto const own = ownColumns(row);

                for (std::size_t col = 0; col != numCols; ++col)
                    lower(entries[col], proximity(own.first, col));

                if (own.second != own.first)
                    for (std::size_t col = 0; col != numCols; ++col)
                        lower(entries[col], proximity(own.second, col));
            }

            // Without windows the proximity of a pair is its arc's cost,
            // which a symmetric matrix makes the same both ways: the second
            // direction, a pass over the matrix by columns, adds nothing.
            bool const mirrored
                = !windows && setting.distances->knownSymmetric()
                  && (setting.unitDurationCost == 0
                      || setting.durations->knownSymmetric());
            if (!params.symmetric || mirrored)
                continue;

            for (std::size_t col = 0; col != numCols; ++col)
            {
#if defined(__GNUC__)
                // Kept in the loop: GCC may take a function that only
                // prefetches for one without effects and drop its calls.
                if (col + PREFETCH_AHEAD < numCols)
                {
                    auto const from = stops[col + PREFETCH_AHEAD].location;
                    for (auto const to : blockLocations)
                    {
                        if (windows || setting.unitDurationCost != 0)
                            __builtin_prefetch(
                                setting.durations->address(from, to));
                        __builtin_prefetch(
                            setting.distances->address(from, to));
                    }
                }
#endif

                for (auto row = first; row != last; ++row)
                {
                    auto &entry = rowOf(row)[col];
                    auto const own = ownColumns(row);

                    lower(entry, proximity(col, own.first));
                    if (own.second != own.first)
                        lower(entry, proximity(col, own.second));
                }
            }
        }

        for (auto row = first; row != last; ++row)
        {
            auto *entries = rowOf(row);
            auto const own = ownColumns(row);

            // Clients that exclude each other rank with the unreachable
            // stops.
            if (row < numClients)
                if (auto const group = data.clients()[row].group)
                    for (auto const mate : data.group(*group))
                        entries[mate] = UNREACHABLE;

            // Ranks behind every finite value: never a neighbour of itself.
            entries[own.first] = SELF;
            entries[own.second] = SELF;

            selectNearest(entries, numCols, heap, length);

            std::vector<Activity> list;
            list.reserve(length);
            for (auto const &entry : heap)
                list.push_back(
                    activityOf(entry.second, numClients, numShipments));

            neighbours.emplace(keyOf(row), std::move(list));
        }
    }

    return neighbours;
}
