// Building a problem instance from R columns, and its summary.
#include "client.h"
#include "client_group.h"
#include "convert.h"
#include "depot.h"
#include "handles.h"
#include "location.h"
#include "matrix.h"
#include "problem_data.h"
#include "shipment.h"
#include "vehicle_type.h"

#include "arguments.h"

#include <cpp11/declarations.hpp>
#include <cpp11/list.hpp>
#include <cpp11/named_arg.hpp>

#include <memory>
#include <vector>

using namespace trova;

namespace
{
template <typename T> Matrix<T> asMatrix(nalto::DoubleMatrix const &matrix, char const *label)
{
    if (matrix.nrow() != matrix.ncol())
        cpp11::stop("%s must be square.", label);

    auto const n = static_cast<R_xlen_t>(matrix.nrow());

    std::vector<T> elements;
    elements.reserve(static_cast<std::size_t>(n * n));
    for (R_xlen_t i = 0; i != n; ++i)
        for (R_xlen_t j = 0; j != n; ++j)
            elements.emplace_back(nalto::as_i64(matrix(i, j), label));

    return {static_cast<std::size_t>(n), static_cast<std::size_t>(n), std::move(elements)};
}
}  // namespace

[[cpp11::register]] SEXP nalto_problem_data_create(nalto::Doubles depot_x,
                                                   nalto::Doubles depot_y,
                                                   nalto::Doubles depot_tw_early,
                                                   nalto::Doubles depot_tw_late,
                                                   nalto::Doubles depot_service,
                                                   nalto::Doubles client_x,
                                                   nalto::Doubles client_y,
                                                   nalto::Doubles client_delivery,
                                                   nalto::Doubles client_pickup,
                                                   nalto::Doubles client_service,
                                                   nalto::Doubles client_tw_early,
                                                   nalto::Doubles client_tw_late,
                                                   nalto::Doubles client_release_time,
                                                   nalto::Doubles client_prize,
                                                   nalto::Logicals client_required,
                                                   nalto::Integers vehicle_num_available,
                                                   nalto::Doubles vehicle_capacity,
                                                   nalto::Doubles vehicle_fixed_cost,
                                                   nalto::Doubles vehicle_tw_early,
                                                   nalto::Doubles vehicle_tw_late,
                                                   nalto::Doubles vehicle_max_duration,
                                                   nalto::Doubles vehicle_max_distance,
                                                   nalto::Doubles vehicle_unit_distance_cost,
                                                   nalto::Doubles vehicle_unit_duration_cost,
                                                   nalto::Integers vehicle_start_depot,
                                                   nalto::Integers vehicle_end_depot,
                                                   nalto::List vehicle_reload_depots,
                                                   nalto::Doubles vehicle_max_reloads,
                                                   nalto::Integers client_group,
                                                   nalto::List group_clients,
                                                   nalto::Logicals group_required,
                                                   nalto::Doubles shipment_pickup_x,
                                                   nalto::Doubles shipment_pickup_y,
                                                   nalto::Doubles shipment_delivery_x,
                                                   nalto::Doubles shipment_delivery_y,
                                                   nalto::Doubles shipment_pickup_tw_early,
                                                   nalto::Doubles shipment_pickup_tw_late,
                                                   nalto::Doubles shipment_pickup_service,
                                                   nalto::Doubles shipment_delivery_tw_early,
                                                   nalto::Doubles shipment_delivery_tw_late,
                                                   nalto::Doubles shipment_delivery_service,
                                                   nalto::Doubles shipment_amount,
                                                   nalto::Doubles shipment_prize,
                                                   nalto::Logicals shipment_required,
                                                   nalto::DoubleMatrix distance,
                                                   nalto::DoubleMatrix duration)
{
    using nalto::as_i64;
    using nalto::asOpenMeasure;
    using nalto::checkLength;

    auto const nD = depot_x.size();
    auto const nC = client_x.size();
    auto const nG = group_clients.size();
    auto const nS = shipment_pickup_x.size();
    auto const nV = vehicle_num_available.size();

    // Every column is read at positions 0 to count - 1 of its entity, so a
    // short column is refused before anything is read.
    checkLength(depot_y.size(), nD, "depot y coordinate", "depot");
    checkLength(depot_tw_early.size(), nD, "tw_early (depot)", "depot");
    checkLength(depot_tw_late.size(), nD, "tw_late (depot)", "depot");
    checkLength(depot_service.size(), nD, "service (depot)", "depot");

    checkLength(client_y.size(), nC, "client y coordinate", "client");
    checkLength(client_delivery.size(), nC, "demand (client)", "client");
    checkLength(client_pickup.size(), nC, "pickup (client)", "client");
    checkLength(client_service.size(), nC, "service (client)", "client");
    checkLength(client_tw_early.size(), nC, "tw_early (client)", "client");
    checkLength(client_tw_late.size(), nC, "tw_late (client)", "client");
    checkLength(client_release_time.size(), nC, "release_time (client)", "client");
    checkLength(client_prize.size(), nC, "prize (client)", "client");
    checkLength(client_required.size(), nC, "required (client)", "client");
    checkLength(client_group.size(), nC, "group (client)", "client");

    checkLength(group_required.size(), nG, "required (group)", "group");

    checkLength(shipment_pickup_y.size(), nS, "shipment pickup y coordinate", "shipment");
    checkLength(shipment_delivery_x.size(), nS, "shipment delivery x coordinate", "shipment");
    checkLength(shipment_delivery_y.size(), nS, "shipment delivery y coordinate", "shipment");
    checkLength(shipment_pickup_tw_early.size(), nS, "pickup_tw_early (shipment)", "shipment");
    checkLength(shipment_pickup_tw_late.size(), nS, "pickup_tw_late (shipment)", "shipment");
    checkLength(shipment_pickup_service.size(), nS, "pickup_service (shipment)", "shipment");
    checkLength(shipment_delivery_tw_early.size(), nS, "delivery_tw_early (shipment)", "shipment");
    checkLength(shipment_delivery_tw_late.size(), nS, "delivery_tw_late (shipment)", "shipment");
    checkLength(shipment_delivery_service.size(), nS, "delivery_service (shipment)", "shipment");
    checkLength(shipment_amount.size(), nS, "amount (shipment)", "shipment");
    checkLength(shipment_prize.size(), nS, "prize (shipment)", "shipment");
    checkLength(shipment_required.size(), nS, "required (shipment)", "shipment");

    checkLength(vehicle_capacity.size(), nV, "capacity (vehicle)", "vehicle type");
    checkLength(vehicle_fixed_cost.size(), nV, "fixed_cost (vehicle)", "vehicle type");
    checkLength(vehicle_tw_early.size(), nV, "tw_early (vehicle)", "vehicle type");
    checkLength(vehicle_tw_late.size(), nV, "tw_late (vehicle)", "vehicle type");
    checkLength(vehicle_max_duration.size(), nV, "max_duration (vehicle)", "vehicle type");
    checkLength(vehicle_max_distance.size(), nV, "max_distance (vehicle)", "vehicle type");
    checkLength(vehicle_unit_distance_cost.size(), nV, "unit_distance_cost (vehicle)", "vehicle type");
    checkLength(vehicle_unit_duration_cost.size(), nV, "unit_duration_cost (vehicle)", "vehicle type");
    checkLength(vehicle_start_depot.size(), nV, "start_depot (vehicle)", "vehicle type");
    checkLength(vehicle_end_depot.size(), nV, "end_depot (vehicle)", "vehicle type");
    checkLength(vehicle_reload_depots.size(), nV, "reload_depots (vehicle)", "vehicle type");
    checkLength(vehicle_max_reloads.size(), nV, "max_reloads (vehicle)", "vehicle type");

    std::vector<Location> locations;
    locations.reserve(nD + nC + 2 * nS);
    for (R_xlen_t d = 0; d != nD; ++d)
        locations.emplace_back(Coordinate(depot_x[d]), Coordinate(depot_y[d]), "");
    for (R_xlen_t c = 0; c != nC; ++c)
        locations.emplace_back(Coordinate(client_x[c]), Coordinate(client_y[c]), "");
    for (R_xlen_t s = 0; s != nS; ++s)
    {
        locations.emplace_back(Coordinate(shipment_pickup_x[s]), Coordinate(shipment_pickup_y[s]), "");
        locations.emplace_back(
            Coordinate(shipment_delivery_x[s]), Coordinate(shipment_delivery_y[s]), "");
    }

    std::vector<Depot> depots;
    depots.reserve(nD);
    for (R_xlen_t d = 0; d != nD; ++d)
    {
        Duration const service(as_i64(depot_service[d], "service (depot)"));
        Duration const twLate(asOpenMeasure(depot_tw_late[d], "tw_late (depot)"));
        Duration const twEarly(as_i64(depot_tw_early[d], "tw_early (depot)"));
        depots.emplace_back(static_cast<std::size_t>(d), twEarly, twLate, service, "");
    }

    std::vector<Client> clients;
    clients.reserve(nC);
    for (R_xlen_t c = 0; c != nC; ++c)
    {
        Load const delivery(as_i64(client_delivery[c], "demand (client)"));
        Load const pickup(as_i64(client_pickup[c], "pickup (client)"));
        auto const group = nalto::asOptionalIndex(client_group[c]);
        bool const required = nalto::asFlag(client_required[c]);
        Cost const prize(as_i64(client_prize[c], "prize (client)"));
        Duration const release(as_i64(client_release_time[c], "release_time (client)"));
        Duration const twLate(asOpenMeasure(client_tw_late[c], "tw_late (client)"));
        Duration const twEarly(as_i64(client_tw_early[c], "tw_early (client)"));
        Duration const service(as_i64(client_service[c], "service (client)"));
        clients.emplace_back(static_cast<std::size_t>(nD + c),
                             std::vector<Load>{delivery},
                             std::vector<Load>{pickup},
                             service,
                             twEarly,
                             twLate,
                             release,
                             prize,
                             required,
                             group,
                             "");
    }

    std::vector<ClientGroup> groups;
    groups.reserve(nG);
    for (R_xlen_t g = 0; g != nG; ++g)
    {
        auto members = nalto::asIndexList(group_clients, g);
        bool const required = nalto::asFlag(group_required[g]);
        groups.emplace_back(std::move(members), required, "");
    }

    std::vector<Shipment> shipments;
    shipments.reserve(nS);
    for (R_xlen_t s = 0; s != nS; ++s)
    {
        Load const amount(as_i64(shipment_amount[s], "amount (shipment)"));
        bool const required = nalto::asFlag(shipment_required[s]);
        Cost const prize(as_i64(shipment_prize[s], "prize (shipment)"));
        Duration const dService(as_i64(shipment_delivery_service[s], "delivery_service (shipment)"));
        Duration const dLate(asOpenMeasure(shipment_delivery_tw_late[s], "delivery_tw_late (shipment)"));
        Duration const dEarly(as_i64(shipment_delivery_tw_early[s], "delivery_tw_early (shipment)"));
        Duration const pService(as_i64(shipment_pickup_service[s], "pickup_service (shipment)"));
        Duration const pLate(asOpenMeasure(shipment_pickup_tw_late[s], "pickup_tw_late (shipment)"));
        Duration const pEarly(as_i64(shipment_pickup_tw_early[s], "pickup_tw_early (shipment)"));

        auto const pickupLocation = static_cast<std::size_t>(nD + nC + 2 * s);
        shipments.emplace_back(pickupLocation,
                               pickupLocation + 1,
                               pEarly,
                               pLate,
                               pService,
                               dEarly,
                               dLate,
                               dService,
                               std::vector<Load>{amount},
                               prize,
                               required,
                               "");
    }

    std::vector<VehicleType> vehicleTypes;
    vehicleTypes.reserve(nV);
    for (R_xlen_t t = 0; t != nV; ++t)
    {
        Load const capacity(as_i64(vehicle_capacity[t], "capacity (vehicle)"));
        auto reloads = nalto::asIndexList(vehicle_reload_depots, t);
        auto const maxReloads = nalto::asReloadLimit(vehicle_max_reloads[t]);
        Cost const unitDuration(as_i64(vehicle_unit_duration_cost[t], "unit_duration_cost (vehicle)"));
        Cost const unitDistance(as_i64(vehicle_unit_distance_cost[t], "unit_distance_cost (vehicle)"));
        Distance const maxDistance(asOpenMeasure(vehicle_max_distance[t], "max_distance (vehicle)"));
        Duration const shift(asOpenMeasure(vehicle_max_duration[t], "max_duration (vehicle)"));
        Duration const twLate(asOpenMeasure(vehicle_tw_late[t], "tw_late (vehicle)"));
        Duration const twEarly(as_i64(vehicle_tw_early[t], "tw_early (vehicle)"));
        Cost const fixedCost(as_i64(vehicle_fixed_cost[t], "fixed_cost (vehicle)"));
        auto const endDepot = nalto::asIndex(vehicle_end_depot[t]);
        auto const startDepot = nalto::asIndex(vehicle_start_depot[t]);
        auto const numAvailable = nalto::asFleetSize(vehicle_num_available[t]);

        vehicleTypes.emplace_back(numAvailable,
                                  std::vector<Load>{capacity},
                                  startDepot,
                                  endDepot,
                                  fixedCost,
                                  twEarly,
                                  twLate,
                                  shift,
                                  maxDistance,
                                  unitDistance,
                                  unitDuration,
                                  0,              // profile
                                  std::nullopt,   // start late: the vehicle's tw_late
                                  std::vector<Load>{},
                                  std::move(reloads),
                                  maxReloads,
                                  Duration(0),    // max overtime
                                  Cost(0),        // unit overtime cost
                                  "");
    }

    auto distances = asMatrix<Distance>(distance, "distance matrix");
    auto durations = asMatrix<Duration>(duration, "duration matrix");

    std::vector<Matrix<Distance>> distanceMatrices;
    distanceMatrices.push_back(std::move(distances));
    std::vector<Matrix<Duration>> durationMatrices;
    durationMatrices.push_back(std::move(durations));

    auto data = std::make_unique<ProblemData>(std::move(locations),
                                              std::move(clients),
                                              std::move(depots),
                                              std::move(vehicleTypes),
                                              std::move(distanceMatrices),
                                              std::move(durationMatrices),
                                              std::move(groups),
                                              std::move(shipments));
    return nalto::makeHandle(std::move(data));
}

[[cpp11::register]] cpp11::list nalto_problem_data_summary(SEXP data)
{
    auto const &problem = nalto::fromHandle<ProblemData>(data);

    using namespace cpp11::literals;
    return cpp11::writable::list({
        "num_clients"_nm = nalto::lowBits(problem.numClients()),
        "num_depots"_nm = nalto::lowBits(problem.numDepots()),
        "num_groups"_nm = nalto::lowBits(problem.numGroups()),
        "num_shipments"_nm = nalto::lowBits(problem.numShipments()),
        "num_locations"_nm = nalto::lowBits(problem.numLocations()),
        "num_vehicle_types"_nm = nalto::lowBits(problem.numVehicleTypes()),
        "num_vehicles"_nm = nalto::lowBits(problem.numVehicles()),
        "num_load_dimensions"_nm = nalto::lowBits(problem.numLoadDimensions()),
        "num_profiles"_nm = nalto::lowBits(problem.numProfiles()),
        "has_time_windows"_nm = problem.hasTimeWindows(),
    });
}
