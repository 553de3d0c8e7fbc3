// Building a problem instance from R columns, and its summary.
#include "client.h"
#include "client_group.h"
#include "convert.h"
#include "depot.h"
#include "distances.h"
#include "failures.h"
#include "handles.h"
#include "location.h"
#include "matrix.h"
#include "problem_data.h"
#include "shipment.h"
#include "vehicle_type.h"

#include "arguments.h"
#include "interrupts.h"

#include <tuple>

#include <cpp11/declarations.hpp>
#include <cpp11/list.hpp>
#include <cpp11/named_arg.hpp>
#include <cpp11/as.hpp>
#include <cpp11/doubles.hpp>
#include <cpp11/logicals.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace trova;

namespace
{
// Copies an R matrix into the core's matrix of 64-bit integers, row by row, although R stores it
// column by column. The label names the matrix in refusals. It may throw StopRequested or
// OutOfMemory, which buildProblem turns into R conditions, so call it only where those are caught.
template <typename T>
Matrix<T> asMatrix(nalto::DoubleMatrix const &matrix, char const *label)
{
    // The core's matrices run from every location to every location, so rows and columns must
    // agree. The loops below also depend on it: they use one bound for both indices and read the
    // mirrored element (j, i) of each (i, j).
    if (matrix.nrow() != matrix.ncol())
        cpp11::stop("%s must be square.", label);

    // Widened before it is multiplied: n * n in 32-bit integers would overflow from n = 46341 on.
    auto const n = static_cast<R_xlen_t>(matrix.nrow());

    // Symmetry is noted on the way, from reads that run along R's columns:
    // the search then reads such a matrix in one direction only.
    std::vector<std::int64_t> elements;
    // Reserving everything up front makes a shortage of memory show here, before any element is
    // converted, where the size is known for the message. It also means that push_back below does
    // not reallocate, which would need the old and the new buffer at the same time.
    try
    {
        elements.reserve(static_cast<std::size_t>(n * n));
    }
    catch (std::bad_alloc const &)
    {
        // Replaces the bare std::bad_alloc with an error that carries its own text, based on the
        // matrix size. buildProblem passes this text on to the user as it is.
        throw OutOfMemory(matrixMemoryText(static_cast<std::size_t>(n)));
    }

    // A large matrix takes seconds: Ctrl-C is answered between rows.
    nalto::InterruptPoll interrupted;
    // Starts true and can only turn false, so an empty or a one-by-one matrix counts as symmetric.
    bool symmetric = true;
    for (R_xlen_t i = 0; i != n; ++i)
    {
        // The poll is made with its default of one call per clock read, so the clock is read once
        // per row, while R itself is asked at most every 50 ms. Throwing, rather than jumping out
        // through R, lets the elements and all that the callers have built be destroyed first.
        if (interrupted())
            throw StopRequested();

        // The inner loop runs over the columns, so elements end up in row order: the R matrix with
        // rows (0, 5) and (7, 0) gives 0, 5, 7, 0.
        for (R_xlen_t j = 0; j != n; ++j)
        {
            auto const value = matrix(i, j);
            elements.push_back(nalto::as_i64(value, label));
            // Compares the R doubles, not the converted integers. The && stops reading the
            // mirrored element after the first difference: with rows (0, 5) and (7, 0), the test
            // fails at i = 0, j = 1, since 5 is not 7, and stays false from there on.
            symmetric = symmetric && value == matrix(j, i);
        }
    }

    auto const size = static_cast<std::size_t>(n);
    // The tag picks the constructor for symmetric matrices, which takes one size instead of two.
    // It may be used only when every mirrored pair was found equal, since the search then relies
    // on one direction standing for both.
    if (symmetric)
        return {typename Matrix<T>::Symmetric{}, size, std::move(elements)};
    return {size, size, std::move(elements)};
}

// Whether the two R matrices hold the same numbers in the same shape: then
// the second converts exactly as the first did, refusing nothing.
bool sameMatrix(nalto::DoubleMatrix const &first,
                nalto::DoubleMatrix const &second)
{
    // The shapes must be compared first: std::equal below takes no end for the second range and
    // would read past it if the second matrix were smaller. It also tells a 2 by 3 matrix from a 3
    // by 2 one with the same six numbers.
    if (first.nrow() != second.nrow() || first.ncol() != second.ncol())
        return false;

    auto const &a = first.values();
    auto const &b = second.values();
    // The same starting address means the same R object, which answers at once without reading the
    // numbers. Otherwise they are compared one by one. A NaN equals nothing, itself included, so
    // two separate matrices that hold one are taken as different and the second goes through its
    // own conversion.
    return a.begin() == b.begin() || std::equal(a.begin(), a.end(), b.begin());
}

using Profiles
    = std::pair<std::vector<Matrix<Distance>>, std::vector<Matrix<Duration>>>;

// One profile's pair from R matrices. Distances first: their refusal is the
// one reported.
void addProfile(Profiles &profiles,
                nalto::DoubleMatrix const &distance,
                nalto::DoubleMatrix const &duration,
                char const *distanceLabel,
                char const *durationLabel)
{
    // This call also does the checks for both matrices when they are equal: the durations are then
    // built from the result and asMatrix does not run a second time.
    auto distances = asMatrix<Distance>(distance, distanceLabel);

    // Durations equal to the distances (mostly the same R object) read the
    // distances' buffer instead of holding a second one.
    auto durations = sameMatrix(distance, duration)
                         ? Matrix<Duration>(distances)
                         : asMatrix<Duration>(duration, durationLabel);
    // The distances may be moved only now, because the durations above can be built from them.
    // Both vectors grow together, so that position k in each belongs to profile k.
    profiles.first.push_back(std::move(distances));
    profiles.second.push_back(std::move(durations));
}

// One pair per element of the two lists, which R gives of equal lengths.
Profiles givenProfiles(nalto::List const &distance, nalto::List const &duration)
{
    // The loop below reads both lists at the same positions, so their lengths must agree, and an
    // instance needs at least one profile. The counts are passed as doubles because %.0f prints a
    // whole number whatever the width of R_xlen_t.
    if (distance.size() == 0 || duration.size() != distance.size())
        cpp11::stop("Need one distance and one duration matrix per profile; "
                    "got %.0f and %.0f.",
                    static_cast<double>(distance.size()),
                    static_cast<double>(duration.size()));

    Profiles profiles;
    // Profiles keep the order of the lists, and a vehicle type picks one by its 0-based position.
    // With two matrices in each list, k = 1 is the profile that messages call "profile 2". With a
    // single one the labels have no suffix and read as they do for a plain matrix.
    for (R_xlen_t k = 0; k != distance.size(); ++k)
    {
        // Labels name the profile from 1, as R users count.
        auto const suffix = distance.size() == 1
                                ? std::string()
                                : " (profile " + std::to_string(k + 1) + ")";
        // Held in named strings because addProfile takes raw character pointers into them, which
        // must stay valid until it returns.
        auto const distanceLabel = "distance matrix" + suffix;
        auto const durationLabel = "duration matrix" + suffix;
        nalto::DoubleMatrix const distances(distance[k]);
        nalto::DoubleMatrix const durations(duration[k]);
        addProfile(profiles,
                   distances,
                   durations,
                   distanceLabel.c_str(),
                   durationLabel.c_str());
    }
    return profiles;
}

// Turns the metric's name into the core's value. The match is exact, so "Euclidean" is refused.
// Its callers run it before they build any native data, so a wrong name is reported ahead of any
// problem in the columns or points.
Metric asMetric(std::string const &metric)
{
    if (metric == "euclidean")
        return Metric::EUCLIDEAN;
    if (metric == "great_circle")
        return Metric::GREAT_CIRCLE;
    cpp11::stop("metric must be 'euclidean' or 'great_circle'.");
}

// Matches exactly, like asMetric. The "none" here means that distances are not rounded; it has
// nothing to do with the "none" that computedForm reads, which asks for matrices computed on
// demand.
Rounding asRounding(std::string const &rounding)
{
    if (rounding == "nearest")
        return Rounding::NEAREST;
    if (rounding == "truncate")
        return Rounding::TRUNCATE;
    if (rounding == "none")
        return Rounding::NONE;
    cpp11::stop("rounding must be 'nearest', 'truncate' or 'none'.");
}

// What an R user calls a location: its row among the depots, clients or
// shipments, from 1.
std::string locationName(std::size_t location,
                         R_xlen_t numDepots,
                         R_xlen_t numClients)
{
    // Undoes the numbering of buildInstance, which puts depots first, then clients, then a pickup
    // and a delivery per shipment. The two must change together, or messages will name the wrong
    // record.
    auto const idx = static_cast<R_xlen_t>(location);
    if (idx < numDepots)
        return "depot " + std::to_string(idx + 1);
    if (idx < numDepots + numClients)
        return "client " + std::to_string(idx - numDepots + 1);
    // What is left counts shipment stops, two per shipment: even numbers are pickups and odd ones
    // deliveries. With 2 depots and 3 clients, location 8 gives 8 - 2 - 3 = 3, which is odd, and 3
    // / 2 + 1 = 2: the delivery of shipment 2.
    auto const end = idx - numDepots - numClients;
    return (end % 2 == 0 ? "pickup of shipment " : "delivery of shipment ")
           + std::to_string(end / 2 + 1);
}

// The core's message with each location index replaced by its R name.
std::string namingLocations(CoordinateError const &error,
                            R_xlen_t numDepots,
                            R_xlen_t numClients)
{
    std::string message = error.what();
    // The error carries the two indices separately, so the names come from these numbers and not
    // from parsing the text.
    for (auto const location : {error.from(), error.to()})
    {
        auto const name = locationName(location, numDepots, numClients);
        // The core may write the word with a capital, at the start of a sentence, or without one.
        // Both spellings are tried, and the one that does not occur is passed over.
        for (std::string const lead : {"Location ", "location "})
        {
            auto const text = lead + std::to_string(location);
            auto const at = message.find(text);
            if (at == std::string::npos)
                continue;
            // Keeps the capital of the text it replaces: with one or more depots, "Location 0"
            // becomes "Depot 1" and "location 0" becomes "depot 1".
            auto const named
                = lead[0] == 'L' ? char(std::toupper(name[0])) + name.substr(1)
                                 : name;
            message.replace(at, text.size(), named);
        }
    }
    return message;
}

// Amounts of one kind, one R column per load dimension: a plain vector is
// one dimension, a matrix one column per dimension.
class LoadColumn
{
    // The amounts column after column, as R lays out a matrix: all records of the first dimension,
    // then all of the second. Its length is rows_ * dims_.
    nalto::Doubles values_;
    R_xlen_t rows_;
    R_xlen_t dims_;

  public:
    // Left implicit on purpose of use: the basic routine passes plain vectors where Columns wants
    // a LoadColumn, and the braces there convert them through this constructor.
    LoadColumn(nalto::Doubles const &values)
        : values_(values),
          rows_(values.size()),
          dims_(1)
    {
    }

    // The counterpart for the full model, also used implicitly. Rows are records and columns are
    // load dimensions, so the matrix must not be transposed: a matrix of 3 clients by 2 dimensions
    // gives size() 3 and dims() 2.
    LoadColumn(nalto::DoubleMatrix const &matrix)
        : values_(matrix.values()),
          rows_(matrix.nrow()),
          dims_(matrix.ncol())
    {
    }

    // The number of records, not of values, so that it can be checked against the count of
    // clients, shipments or vehicle types in the same way as the length of a plain column.
    [[nodiscard]] R_xlen_t size() const { return rows_; }
    [[nodiscard]] R_xlen_t dims() const { return dims_; }

    // The amounts of one record, dimension by dimension.
    [[nodiscard]] std::vector<Load> row(R_xlen_t row, char const *label) const
    {
        // Steps through the flat values by one whole column per dimension. With 3 records and 2
        // dimensions, record 1 is read at positions 1 and 1 + 3 = 4. The row is not checked here;
        // buildInstance compares size() with the record count before it calls this.
        std::vector<Load> out;
        out.reserve(static_cast<std::size_t>(dims_));
        for (R_xlen_t dim = 0; dim != dims_; ++dim)
            out.emplace_back(nalto::as_i64(values_[row + rows_ * dim], label));
        return out;
    }
};

// The 44 columns of an instance, as the routines receive them.
struct Columns
{
    // Both routines fill this struct by position, and many neighbours have the same type, so
    // swapping two members here without swapping them in both initialisers would still compile and
    // would mix up the data. The lengths of depot_x, client_x, group_clients, shipment_pickup_x
    // and vehicle_num_available set the record counts; every other column is checked against one
    // of them.
    nalto::Doubles depot_x;
    nalto::Doubles depot_y;
    nalto::Doubles depot_tw_early;
    nalto::Doubles depot_tw_late;
    nalto::Doubles depot_service;
    nalto::Doubles client_x;
    nalto::Doubles client_y;
    LoadColumn client_delivery;
    LoadColumn client_pickup;
    nalto::Doubles client_service;
    nalto::Doubles client_tw_early;
    nalto::Doubles client_tw_late;
    nalto::Doubles client_release_time;
    nalto::Doubles client_prize;
    nalto::Logicals client_required;
    nalto::Integers vehicle_num_available;
    // Its number of columns is the number of load dimensions of the instance, against which the
    // full model checks all other amounts.
    LoadColumn vehicle_capacity;
    nalto::Doubles vehicle_fixed_cost;
    nalto::Doubles vehicle_tw_early;
    nalto::Doubles vehicle_tw_late;
    // The normal length of the shift, without overtime: it becomes the type's shiftDuration. The
    // member called maxDuration in VehicleType is another value, which adds the overtime allowed.
    nalto::Doubles vehicle_max_duration;
    nalto::Doubles vehicle_max_distance;
    nalto::Doubles vehicle_unit_distance_cost;
    nalto::Doubles vehicle_unit_duration_cost;
    // Depot indices from 0, read with asIndex, as are those for the end depot. Depots come first
    // in the location list, so a depot's index is also its location.
    nalto::Integers vehicle_start_depot;
    nalto::Integers vehicle_end_depot;
    nalto::List vehicle_reload_depots;
    nalto::Doubles vehicle_max_reloads;
    // The group index of each client, which may be absent. Membership is thus given from both
    // sides, here per client and in group_clients per group, and both are handed on as they came.
    nalto::Integers client_group;
    nalto::List group_clients;
    nalto::Logicals group_required;
    nalto::Doubles shipment_pickup_x;
    nalto::Doubles shipment_pickup_y;
    nalto::Doubles shipment_delivery_x;
    nalto::Doubles shipment_delivery_y;
    nalto::Doubles shipment_pickup_tw_early;
    nalto::Doubles shipment_pickup_tw_late;
    nalto::Doubles shipment_pickup_service;
    nalto::Doubles shipment_delivery_tw_early;
    nalto::Doubles shipment_delivery_tw_late;
    nalto::Doubles shipment_delivery_service;
    LoadColumn shipment_amount;
    nalto::Doubles shipment_prize;
    nalto::Logicals shipment_required;
};

// What the full model adds to each vehicle type. Without it a type takes
// profile 0, no latest start of its own, no initial load and no overtime.
struct VehicleExtras
{
    // Filled by position too, in the order declared here; keep it in step with the initialiser in
    // nalto_problem_data_build.
    nalto::Integers profile;
    nalto::Doubles startLate;  // NA: the type's tw_late
    // Must have as many columns as the capacities, which buildInstance checks, and one row per
    // vehicle type.
    LoadColumn initialLoad;
    nalto::Doubles maxOvertime;
    nalto::Doubles unitOvertimeCost;
    // Skill indices per client, shipment and vehicle type; empty lists mean
    // no skills anywhere.
    nalto::List clientSkills;
    nalto::List shipmentSkills;
    nalto::List vehicleSkills;
    nalto::Doubles maxStops;  // Inf: no limit
    // One entry per break: its vehicle type (0-based) and window, in the
    // order each type takes them.
    nalto::Integers breakType;
    // Read at the same position as breakType; breaksOf refuses columns of unequal length before it
    // reads one.
    nalto::Doubles breakEarly;
    nalto::Doubles breakLate;
    nalto::Doubles breakDuration;
};

// Element k of the breaks list: vehicle type, tw_early, tw_late, duration;
// an empty list has no breaks.
template <typename Column> Column breakColumn(nalto::List const &breaks, R_xlen_t k)
{
    if (breaks.size() == 0)
        return Column();
    // The columns are known only by their position, so a list of another length cannot be matched
    // to them. The full routine calls this four times, for positions 0 to 3, before it starts to
    // build the instance.
    if (breaks.size() != 4)
        throw std::invalid_argument(
            "breaks must hold vehicle type, tw_early, tw_late and duration.");
    return Column(breaks[k]);
}

// The breaks of each vehicle type, numbered by their place in the columns.
std::vector<std::vector<trova::VehicleBreak>> breaksOf(VehicleExtras const &in,
                                                       R_xlen_t numTypes)
{
    // The type column sets the number of breaks, and the other three must match it.
    auto const num = in.breakType.size();
    for (auto const length : {in.breakEarly.size(),
                              in.breakLate.size(),
                              in.breakDuration.size()})
        nalto::checkLength(length, num, "breaks", "break");

    // One entry per vehicle type, empty for a type without breaks, so that buildInstance can index
    // it by type without a further check.
    std::vector<std::vector<trova::VehicleBreak>> breaks(numTypes);
    for (R_xlen_t b = 0; b != num; ++b)
    {
        auto const type = nalto::asIndex(in.breakType[b]);
        // The type is used as a subscript right below, so a value outside the range must be
        // stopped here.
        if (type >= static_cast<std::size_t>(numTypes))
            throw std::out_of_range("Break has invalid vehicle type.");
        // The breaks of several types may be mixed in the columns; each type keeps its own in
        // column order. The id counts over all breaks, not per type: with types 0, 1, 0, type 0
        // gets the breaks with ids 0 and 2, and type 1 the one with id 1. The caller can thus
        // trace an id back to its row.
        breaks[type].push_back(
            {Duration(nalto::as_i64(in.breakEarly[b], "tw_early (break)")),
             Duration(nalto::asOpenMeasure(in.breakLate[b], "tw_late (break)")),
             Duration(nalto::as_i64(in.breakDuration[b], "duration (break)")),
             static_cast<std::size_t>(b)});
    }
    return breaks;
}

// Skill lists may be empty (none needed); otherwise one entry per row.
std::vector<std::size_t> skillsOf(nalto::List const &skills, R_xlen_t row)
{
    // Only an entirely empty list is a shortcut. Any other list was checked by buildInstance to
    // have one entry per record, so reading it at this row is in range.
    return skills.size() == 0 ? std::vector<std::size_t>{}
                              : nalto::asIndexList(skills, row);
}

// The windows of each client and shipment step, where they have several;
// without them every stop has the single window of its columns.
struct WindowLists
{
    nalto::List client;
    nalto::List pickup;
    nalto::List delivery;
};

// The windows of record i; none (the columns' single window) without a
// list or with an empty one.
std::vector<trova::TimeWindow> windowsOf(nalto::List const *list,
                                         R_xlen_t i,
                                         char const *earlyLabel,
                                         char const *lateLabel)
{
    // The pointer is null when the routine has no window lists at all, and the list is empty when
    // the caller gave none. Both yield an empty vector, for which the record uses the early and
    // late ends passed beside it.
    if (list == nullptr || list->size() == 0)
        return {};
    return nalto::asWindows(*list, i, earlyLabel, lateLabel);
}

// Builds the instance from the columns; makeMatrices(locations) gives the
// distance and duration matrices, one of each per profile. Both routines
// share this one conversion.
template <typename MakeMatrices> SEXP buildInstance(Columns const &in,
                                                    VehicleExtras const *extras,
                                                    WindowLists const *windows,
                                                    MakeMatrices &&makeMatrices)
{
    using nalto::as_i64;
    using nalto::asOpenMeasure;
    using nalto::checkLength;

    // Each count comes from one column of its kind, and the checks that follow hold the others to
    // it. Zero is a valid count here: the loops below then simply do not run.
    auto const nD = in.depot_x.size();
    auto const nC = in.client_x.size();
    auto const nG = in.group_clients.size();
    auto const nS = in.shipment_pickup_x.size();
    auto const nV = in.vehicle_num_available.size();

    // Every column is read at positions 0 to count - 1 of its entity, so a
    // short column is refused before anything is read.
    checkLength(in.depot_y.size(), nD, "depot y coordinate", "depot");
    checkLength(in.depot_tw_early.size(), nD, "tw_early (depot)", "depot");
    checkLength(in.depot_tw_late.size(), nD, "tw_late (depot)", "depot");
    checkLength(in.depot_service.size(), nD, "service (depot)", "depot");

    checkLength(in.client_y.size(), nC, "client y coordinate", "client");
    checkLength(in.client_delivery.size(), nC, "demand (client)", "client");
    checkLength(in.client_pickup.size(), nC, "pickup (client)", "client");
    checkLength(in.client_service.size(), nC, "service (client)", "client");
    checkLength(in.client_tw_early.size(), nC, "tw_early (client)", "client");
    // An empty list of windows gives every stop the window of its columns,
    // which keeps the recipe of a plain instance small.
    if (windows != nullptr && windows->client.size() != 0)
        checkLength(windows->client.size(), nC, "client_windows", "client");
    if (windows != nullptr && windows->pickup.size() != 0)
        checkLength(
            windows->pickup.size(), nS, "shipment_pickup_windows", "shipment");
    if (windows != nullptr && windows->delivery.size() != 0)
        checkLength(windows->delivery.size(),
                    nS,
                    "shipment_delivery_windows",
                    "shipment");
    checkLength(in.client_tw_late.size(), nC, "tw_late (client)", "client");
    checkLength(
        in.client_release_time.size(), nC, "release_time (client)", "client");
    checkLength(in.client_prize.size(), nC, "prize (client)", "client");
    checkLength(in.client_required.size(), nC, "required (client)", "client");
    checkLength(in.client_group.size(), nC, "group (client)", "client");

    // There is no check for group_clients, as its own length is the number of groups.
    checkLength(in.group_required.size(), nG, "required (group)", "group");

    checkLength(in.shipment_pickup_y.size(),
                nS,
                "shipment pickup y coordinate",
                "shipment");
    checkLength(in.shipment_delivery_x.size(),
                nS,
                "shipment delivery x coordinate",
                "shipment");
    checkLength(in.shipment_delivery_y.size(),
                nS,
                "shipment delivery y coordinate",
                "shipment");
    checkLength(in.shipment_pickup_tw_early.size(),
                nS,
                "pickup_tw_early (shipment)",
                "shipment");
    checkLength(in.shipment_pickup_tw_late.size(),
                nS,
                "pickup_tw_late (shipment)",
                "shipment");
    checkLength(in.shipment_pickup_service.size(),
                nS,
                "pickup_service (shipment)",
                "shipment");
    checkLength(in.shipment_delivery_tw_early.size(),
                nS,
                "delivery_tw_early (shipment)",
                "shipment");
    checkLength(in.shipment_delivery_tw_late.size(),
                nS,
                "delivery_tw_late (shipment)",
                "shipment");
    checkLength(in.shipment_delivery_service.size(),
                nS,
                "delivery_service (shipment)",
                "shipment");
    checkLength(in.shipment_amount.size(), nS, "amount (shipment)", "shipment");
    checkLength(in.shipment_prize.size(), nS, "prize (shipment)", "shipment");
    checkLength(
        in.shipment_required.size(), nS, "required (shipment)", "shipment");

    checkLength(
        in.vehicle_capacity.size(), nV, "capacity (vehicle)", "vehicle type");
    checkLength(in.vehicle_fixed_cost.size(),
                nV,
                "fixed_cost (vehicle)",
                "vehicle type");
    checkLength(
        in.vehicle_tw_early.size(), nV, "tw_early (vehicle)", "vehicle type");
    checkLength(
        in.vehicle_tw_late.size(), nV, "tw_late (vehicle)", "vehicle type");
    checkLength(in.vehicle_max_duration.size(),
                nV,
                "max_duration (vehicle)",
                "vehicle type");
    checkLength(in.vehicle_max_distance.size(),
                nV,
                "max_distance (vehicle)",
                "vehicle type");
    checkLength(in.vehicle_unit_distance_cost.size(),
                nV,
                "unit_distance_cost (vehicle)",
                "vehicle type");
    checkLength(in.vehicle_unit_duration_cost.size(),
                nV,
                "unit_duration_cost (vehicle)",
                "vehicle type");
    checkLength(in.vehicle_start_depot.size(),
                nV,
                "start_depot (vehicle)",
                "vehicle type");
    checkLength(
        in.vehicle_end_depot.size(), nV, "end_depot (vehicle)", "vehicle type");
    checkLength(in.vehicle_reload_depots.size(),
                nV,
                "reload_depots (vehicle)",
                "vehicle type");
    checkLength(in.vehicle_max_reloads.size(),
                nV,
                "max_reloads (vehicle)",
                "vehicle type");

    // The plain routine has no extras, and its amounts come from plain vectors with one dimension
    // each, so there is nothing to compare between them. The full model brings matrices, whose
    // column counts can differ.
    if (extras != nullptr)
    {
        checkLength(
            extras->profile.size(), nV, "profile (vehicle)", "vehicle type");
        checkLength(extras->startLate.size(),
                    nV,
                    "start_late (vehicle)",
                    "vehicle type");
        checkLength(extras->initialLoad.size(),
                    nV,
                    "initial_load (vehicle)",
                    "vehicle type");
        checkLength(extras->maxOvertime.size(),
                    nV,
                    "max_overtime (vehicle)",
                    "vehicle type");
        checkLength(extras->unitOvertimeCost.size(),
                    nV,
                    "unit_overtime_cost (vehicle)",
                    "vehicle type");
        checkLength(
            extras->maxStops.size(), nV, "max_stops (vehicle)", "vehicle type");

        // Goes over pointers, so that no list is copied. A skill list that is empty as a whole
        // means that no record of that kind has skills, and skillsOf treats it so; a list with
        // entries needs one per record.
        for (auto const &[skills, count, label, entity] :
             {std::tuple{
                  &extras->clientSkills, nC, "skills (client)", "client"},
              std::tuple{
                  &extras->shipmentSkills, nS, "skills (shipment)", "shipment"},
              std::tuple{&extras->vehicleSkills,
                         nV,
                         "skills (vehicle)",
                         "vehicle type"}})
            if (skills->size() != 0)
                checkLength(skills->size(), count, label, entity);

        // Every amount has one entry per dimension of the capacities.
        auto const dims = in.vehicle_capacity.dims();
        for (auto const &[column, label] :
             {std::pair{&in.client_delivery, "demand (client)"},
              std::pair{&in.client_pickup, "pickup (client)"},
              std::pair{&in.shipment_amount, "amount (shipment)"},
              std::pair{&extras->initialLoad, "initial_load (vehicle)"}})
            if (column->dims() != dims)
                cpp11::stop("%s has %.0f load dimensions; expected %.0f, as "
                            "capacity (vehicle).",
                            label,
                            static_cast<double>(column->dims()),
                            static_cast<double>(dims));
    }

    // The position in this vector is the location index used all over the instance: by records, by
    // the rows and columns of the matrices and by locationName. With 1 depot, 2 clients and 1
    // shipment, 0 is the depot, 1 and 2 are the clients, 3 is the pickup and 4 the delivery.
    std::vector<Location> locations;
    locations.reserve(nD + nC + 2 * nS);
    for (R_xlen_t d = 0; d != nD; ++d)
        locations.emplace_back(
            Coordinate(in.depot_x[d]), Coordinate(in.depot_y[d]), "");
    for (R_xlen_t c = 0; c != nC; ++c)
        locations.emplace_back(
            Coordinate(in.client_x[c]), Coordinate(in.client_y[c]), "");
    // Pickup and delivery of one shipment go in side by side, not all pickups first. The shipment
    // records below count on the delivery being right after its pickup.
    for (R_xlen_t s = 0; s != nS; ++s)
    {
        locations.emplace_back(Coordinate(in.shipment_pickup_x[s]),
                               Coordinate(in.shipment_pickup_y[s]),
                               "");
        locations.emplace_back(Coordinate(in.shipment_delivery_x[s]),
                               Coordinate(in.shipment_delivery_y[s]),
                               "");
    }

    std::vector<Depot> depots;
    depots.reserve(nD);
    for (R_xlen_t d = 0; d != nD; ++d)
    {
        // Values are converted into named constants rather than inside the call below, because C++
        // leaves the order in which arguments are evaluated open. This way the same column is
        // reported first whenever several hold a bad value. Clients, shipments and vehicle types
        // are read in the same manner.
        Duration const service(as_i64(in.depot_service[d], "service (depot)"));
        Duration const twLate(
            asOpenMeasure(in.depot_tw_late[d], "tw_late (depot)"));
        Duration const twEarly(
            as_i64(in.depot_tw_early[d], "tw_early (depot)"));
        // Depots open the location list, so depot d is at location d.
        depots.emplace_back(
            static_cast<std::size_t>(d), twEarly, twLate, service, "");
    }

    std::vector<Client> clients;
    clients.reserve(nC);
    for (R_xlen_t c = 0; c != nC; ++c)
    {
        auto delivery = in.client_delivery.row(c, "demand (client)");
        auto pickup = in.client_pickup.row(c, "pickup (client)");
        auto const group = nalto::asOptionalIndex(in.client_group[c]);
        bool const required = nalto::asFlag(in.client_required[c]);
        Cost const prize(as_i64(in.client_prize[c], "prize (client)"));
        Duration const release(
            as_i64(in.client_release_time[c], "release_time (client)"));
        // Late ends go through asOpenMeasure and early ends through as_i64, as in all windows
        // here: a late end may be left open, an early one may not.
        Duration const twLate(
            asOpenMeasure(in.client_tw_late[c], "tw_late (client)"));
        Duration const twEarly(
            as_i64(in.client_tw_early[c], "tw_early (client)"));
        Duration const service(
            as_i64(in.client_service[c], "service (client)"));
        // Client c comes after all depots in the location list: with 2 depots, client 0 is at
        // location 2. The group is passed as an optional index, absent for a client without one.
        clients.emplace_back(static_cast<std::size_t>(nD + c),
                             std::move(delivery),
                             std::move(pickup),
                             service,
                             twEarly,
                             twLate,
                             release,
                             prize,
                             required,
                             group,
                             "",
                             windowsOf(windows ? &windows->client : nullptr,
                                       c,
                                       "tw_early (client)",
                                       "tw_late (client)"));
        // The skills are not among the constructor arguments used here, so they are set on the
        // finished record. Without extras they keep their default.
        if (extras != nullptr)
            clients.back().skills = skillsOf(extras->clientSkills, c);
    }

    std::vector<ClientGroup> groups;
    groups.reserve(nG);
    for (R_xlen_t g = 0; g != nG; ++g)
    {
        // The clients of group g as indices among the clients, not among the locations.
        auto members = nalto::asIndexList(in.group_clients, g);
        bool const required = nalto::asFlag(in.group_required[g]);
        groups.emplace_back(std::move(members), required, "");
    }

    std::vector<Shipment> shipments;
    shipments.reserve(nS);
    for (R_xlen_t s = 0; s != nS; ++s)
    {
        auto amount = in.shipment_amount.row(s, "amount (shipment)");
        bool const required = nalto::asFlag(in.shipment_required[s]);
        Cost const prize(as_i64(in.shipment_prize[s], "prize (shipment)"));
        Duration const dService(as_i64(in.shipment_delivery_service[s],
                                       "delivery_service (shipment)"));
        Duration const dLate(asOpenMeasure(in.shipment_delivery_tw_late[s],
                                           "delivery_tw_late (shipment)"));
        Duration const dEarly(as_i64(in.shipment_delivery_tw_early[s],
                                     "delivery_tw_early (shipment)"));
        Duration const pService(
            as_i64(in.shipment_pickup_service[s], "pickup_service (shipment)"));
        Duration const pLate(asOpenMeasure(in.shipment_pickup_tw_late[s],
                                           "pickup_tw_late (shipment)"));
        Duration const pEarly(as_i64(in.shipment_pickup_tw_early[s],
                                     "pickup_tw_early (shipment)"));

        // Two locations per shipment after the depots and clients. With 2 depots and 3 clients,
        // shipment 1 has its pickup at 2 + 3 + 2 = 7 and its delivery at 8. This has to agree with
        // the order in which the locations were added above.
        auto const pickupLocation = static_cast<std::size_t>(nD + nC + 2 * s);
        shipments.emplace_back(pickupLocation,
                               pickupLocation + 1,
                               pEarly,
                               pLate,
                               pService,
                               dEarly,
                               dLate,
                               dService,
                               std::move(amount),
                               prize,
                               required,
                               "",
                               windowsOf(windows ? &windows->pickup : nullptr,
                                         s,
                                         "pickup_tw_early (shipment)",
                                         "pickup_tw_late (shipment)"),
                               windowsOf(windows ? &windows->delivery : nullptr,
                                         s,
                                         "delivery_tw_early (shipment)",
                                         "delivery_tw_late (shipment)"));
        if (extras != nullptr)
            shipments.back().skills = skillsOf(extras->shipmentSkills, s);
    }

    std::vector<VehicleType> vehicleTypes;
    vehicleTypes.reserve(nV);
    // All breaks are sorted by type once, before the loop. Without extras the outer vector is
    // empty, and it must then not be indexed; the loop reads it only under the same test for
    // extras.
    auto breaks = extras != nullptr
                      ? breaksOf(*extras, nV)
                      : std::vector<std::vector<trova::VehicleBreak>>{};
    for (R_xlen_t t = 0; t != nV; ++t)
    {
        auto capacity = in.vehicle_capacity.row(t, "capacity (vehicle)");
        auto reloads = nalto::asIndexList(in.vehicle_reload_depots, t);
        auto const maxReloads = nalto::asReloadLimit(in.vehicle_max_reloads[t]);
        Cost const unitDuration(as_i64(in.vehicle_unit_duration_cost[t],
                                       "unit_duration_cost (vehicle)"));
        Cost const unitDistance(as_i64(in.vehicle_unit_distance_cost[t],
                                       "unit_distance_cost (vehicle)"));
        Distance const maxDistance(asOpenMeasure(in.vehicle_max_distance[t],
                                                 "max_distance (vehicle)"));
        // The column max_duration is the shift before overtime. The type itself derives its
        // maxDuration from this and maxOvertime: a shift of 480 with 60 of overtime allows 540.
        Duration const shift(asOpenMeasure(in.vehicle_max_duration[t],
                                           "max_duration (vehicle)"));
        Duration const twLate(
            asOpenMeasure(in.vehicle_tw_late[t], "tw_late (vehicle)"));
        Duration const twEarly(
            as_i64(in.vehicle_tw_early[t], "tw_early (vehicle)"));
        Cost const fixedCost(
            as_i64(in.vehicle_fixed_cost[t], "fixed_cost (vehicle)"));
        auto const endDepot = nalto::asIndex(in.vehicle_end_depot[t]);
        auto const startDepot = nalto::asIndex(in.vehicle_start_depot[t]);
        auto const numAvailable
            = nalto::asFleetSize(in.vehicle_num_available[t]);

        // These starting values are what a type of the basic routine gets, and they equal the
        // defaults of the VehicleType constructor.
        std::size_t profile = 0;
        // Left absent, it makes the constructor take the type's twLate as the latest start, so no
        // value has to be copied here.
        std::optional<Duration> startLate;
        std::vector<Load> initialLoad;
        Duration maxOvertime(0);
        Cost unitOvertimeCost(0);
        if (extras != nullptr)
        {
            initialLoad = extras->initialLoad.row(t, "initial_load (vehicle)");
            // ISNAN is true for R's NA as well as for NaN. The test has to come before the
            // conversion, since a missing value here means "not given" and is not a number to
            // convert.
            if (!ISNAN(extras->startLate[t]))
                startLate = Duration(asOpenMeasure(extras->startLate[t],
                                                   "start_late (vehicle)"));
            maxOvertime = Duration(asOpenMeasure(extras->maxOvertime[t],
                                                 "max_overtime (vehicle)"));
            unitOvertimeCost = Cost(as_i64(extras->unitOvertimeCost[t],
                                           "unit_overtime_cost (vehicle)"));
            // A position from 0 in the lists of matrices. The matrices do not exist yet at this
            // point, so it is not compared with their number here.
            profile = nalto::asIndex(extras->profile[t]);
        }

        // Long runs of arguments share a type here, such as the three durations in a row, so their
        // order must follow the constructor's exactly; the compiler would not notice a swap. The
        // constructor pads the shorter of capacity and initial load with zeros, which is why an
        // empty initial load is fine.
        vehicleTypes.emplace_back(numAvailable,
                                  std::move(capacity),
                                  startDepot,
                                  endDepot,
                                  fixedCost,
                                  twEarly,
                                  twLate,
                                  shift,
                                  maxDistance,
                                  unitDistance,
                                  unitDuration,
                                  profile,
                                  startLate,
                                  std::move(initialLoad),
                                  std::move(reloads),
                                  maxReloads,
                                  maxOvertime,
                                  unitOvertimeCost,
                                  "");
        // The constructor has no parameters for breaks, skills and the stop limit, so they are set
        // afterwards. A type of the basic routine keeps the defaults: no breaks, no skills and
        // UNLIMITED_STOPS.
        if (extras != nullptr)
        {
            vehicleTypes.back().breaks = std::move(breaks[t]);
            vehicleTypes.back().skills = skillsOf(extras->vehicleSkills, t);
            vehicleTypes.back().maxStops
                = nalto::asStopLimit(extras->maxStops[t]);
        }
    }

    // The matrices last: the largest part, made only once every record is
    // accepted.
    auto [distanceMatrices, durationMatrices] = makeMatrices(locations);

    // The locations may be given away only now, since makeMatrices has read them just above. If
    // the constructor refuses the data, the exception leaves through here and the local objects
    // are released on the way.
    auto data = std::make_unique<ProblemData>(std::move(locations),
                                              std::move(clients),
                                              std::move(depots),
                                              std::move(vehicleTypes),
                                              std::move(distanceMatrices),
                                              std::move(durationMatrices),
                                              std::move(groups),
                                              std::move(shipments));
    // No recipe is passed, so the handle's recipe slot holds R's NULL when it is returned.
    return nalto::makeHandle(std::move(data));
}

// The instance as buildInstance() makes it. Ctrl-C while the matrices are
// made or read ends the call with R's interrupt, and memory that runs out
// with a classed error, both once the native objects are gone.
template <typename MakeMatrices> SEXP buildProblem(Columns const &in,
                                                   VehicleExtras const *extras,
                                                   WindowLists const *windows,
                                                   MakeMatrices &&makeMatrices)
{
    // The work sits in a function of its own so that its locals, the records and the half-made
    // matrices, are already destroyed when a handler below runs. The signal functions require
    // that. Other exceptions, such as a refused column, pass through unchanged.
    try
    {
        return buildInstance(in, extras, windows, makeMatrices);
    }
    catch (StopRequested const &)
    {
        // Does not return, and neither does signalOutOfMemory, so these handlers need no result of
        // their own.
        nalto::signalInterrupt();
    }
    catch (OutOfMemory const &error)
    {
        // OutOfMemory comes with a text that tells what did not fit, as from asMatrix. A plain
        // std::bad_alloc has no such text and gets one from the handler below.
        nalto::signalOutOfMemory(error.what());
    }
    catch (std::bad_alloc const &)
    {
        // Counted again from the columns, because the location list is gone by now. With 1 depot,
        // 100 clients and 10 shipments this gives 1 + 100 + 20 = 121.
        auto const locations = in.depot_x.size() + in.client_x.size()
                               + 2 * in.shipment_pickup_x.size();
        nalto::signalOutOfMemory("Not enough memory for the problem data of "
                                 + std::to_string(locations) + " locations.");
    }
}
// Whether matrices from coordinates are computed when asked: "none" says
// so, "dense" says not, and "auto" (or NULL, for problems saved before the
// choice existed) above a size where computing is faster or one dense
// matrix passes about 1 GB, when the rounding allows it.
bool computedForm(SEXP matrix, MatrixRule const &rule, std::size_t numLocations)
{
    // Runs inside the callback that makes the matrices, so an unknown word is refused only after
    // all records were accepted.
    auto const form = Rf_isNull(matrix) ? std::string("auto")
                                        : cpp11::as_cpp<std::string>(matrix);
    // The two explicit choices return before the rule or the size is looked at; only "auto" leaves
    // the decision to computedByDefault.
    if (form == "none")
        return true;
    if (form == "dense")
        return false;
    if (form != "auto")
        throw std::invalid_argument(
            "matrix must be \"auto\", \"dense\" or \"none\".");
    return trova::computedByDefault(rule, numLocations);
}

}  // namespace

// The basic routine: one load dimension, one profile and matrices that are always given. It has no
// extras and no window lists, so each stop has a single window and the vehicle types keep their
// defaults for what only the full model sets.
[[cpp11::register]] SEXP nalto_problem_data_create(
    nalto::Doubles depot_x,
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
    // In the order of the members of Columns. The four amounts are plain vectors here and turn
    // into LoadColumns with one dimension.
    Columns const columns{depot_x,
                          depot_y,
                          depot_tw_early,
                          depot_tw_late,
                          depot_service,
                          client_x,
                          client_y,
                          client_delivery,
                          client_pickup,
                          client_service,
                          client_tw_early,
                          client_tw_late,
                          client_release_time,
                          client_prize,
                          client_required,
                          vehicle_num_available,
                          vehicle_capacity,
                          vehicle_fixed_cost,
                          vehicle_tw_early,
                          vehicle_tw_late,
                          vehicle_max_duration,
                          vehicle_max_distance,
                          vehicle_unit_distance_cost,
                          vehicle_unit_duration_cost,
                          vehicle_start_depot,
                          vehicle_end_depot,
                          vehicle_reload_depots,
                          vehicle_max_reloads,
                          client_group,
                          group_clients,
                          group_required,
                          shipment_pickup_x,
                          shipment_pickup_y,
                          shipment_delivery_x,
                          shipment_delivery_y,
                          shipment_pickup_tw_early,
                          shipment_pickup_tw_late,
                          shipment_pickup_service,
                          shipment_delivery_tw_early,
                          shipment_delivery_tw_late,
                          shipment_delivery_service,
                          shipment_amount,
                          shipment_prize,
                          shipment_required};
    return buildProblem(columns,
                        nullptr,
                        nullptr,
                        [&](std::vector<Location> const &)
                        {
                            // The coordinates are not needed, since the matrices are given. The
                            // conversion happens in this callback and not before the call, so that
                            // an interrupt or a lack of memory in asMatrix is thrown inside the
                            // try of buildProblem.
                            Profiles profiles;
                            addProfile(profiles,
                                       distance,
                                       duration,
                                       "distance matrix",
                                       "duration matrix");
                            return profiles;
                        });
}

// The full model: amounts with one column per load dimension, the vehicle
// types' profiles, latest starts, initial loads and overtime, and one
// distance and one duration matrix per profile. Without a metric the
// matrices are given: one of each, or lists with one per profile. With a
// metric they are computed from the coordinates, with a scale and a speed
// per profile.
[[cpp11::register]] SEXP nalto_problem_data_build(
    nalto::Doubles depot_x,
    nalto::Doubles depot_y,
    nalto::Doubles depot_tw_early,
    nalto::Doubles depot_tw_late,
    nalto::Doubles depot_service,
    nalto::Doubles client_x,
    nalto::Doubles client_y,
    nalto::DoubleMatrix client_delivery,
    nalto::DoubleMatrix client_pickup,
    nalto::Doubles client_service,
    nalto::Doubles client_tw_early,
    nalto::Doubles client_tw_late,
    nalto::Doubles client_release_time,
    nalto::Doubles client_prize,
    nalto::Logicals client_required,
    nalto::Integers vehicle_num_available,
    nalto::DoubleMatrix vehicle_capacity,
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
    nalto::DoubleMatrix shipment_amount,
    nalto::Doubles shipment_prize,
    nalto::Logicals shipment_required,
    nalto::Integers vehicle_profile,
    nalto::Doubles vehicle_start_late,
    nalto::DoubleMatrix vehicle_initial_load,
    nalto::Doubles vehicle_max_overtime,
    nalto::Doubles vehicle_unit_overtime_cost,
    nalto::List client_windows,
    nalto::List shipment_pickup_windows,
    nalto::List shipment_delivery_windows,
    nalto::List client_skills,
    nalto::List shipment_skills,
    nalto::List vehicle_skills,
    nalto::Doubles vehicle_max_stops,
    nalto::List breaks,
    SEXP distance,
    SEXP duration,
    SEXP metric,
    SEXP rounding,
    SEXP scale,
    SEXP speed,
    SEXP matrix)
{
    // The same order as in the basic routine, but the amounts are matrices here, so each
    // LoadColumn takes its dimensions from the matrix columns.
    Columns const columns{depot_x,
                          depot_y,
                          depot_tw_early,
                          depot_tw_late,
                          depot_service,
                          client_x,
                          client_y,
                          client_delivery,
                          client_pickup,
                          client_service,
                          client_tw_early,
                          client_tw_late,
                          client_release_time,
                          client_prize,
                          client_required,
                          vehicle_num_available,
                          vehicle_capacity,
                          vehicle_fixed_cost,
                          vehicle_tw_early,
                          vehicle_tw_late,
                          vehicle_max_duration,
                          vehicle_max_distance,
                          vehicle_unit_distance_cost,
                          vehicle_unit_duration_cost,
                          vehicle_start_depot,
                          vehicle_end_depot,
                          vehicle_reload_depots,
                          vehicle_max_reloads,
                          client_group,
                          group_clients,
                          group_required,
                          shipment_pickup_x,
                          shipment_pickup_y,
                          shipment_delivery_x,
                          shipment_delivery_y,
                          shipment_pickup_tw_early,
                          shipment_pickup_tw_late,
                          shipment_pickup_service,
                          shipment_delivery_tw_early,
                          shipment_delivery_tw_late,
                          shipment_delivery_service,
                          shipment_amount,
                          shipment_prize,
                          shipment_required};
    // The four break columns are picked out of the list by position: vehicle type, early end, late
    // end, duration. An empty list gives four empty columns, and breaksOf then finds no breaks.
    VehicleExtras const extras{vehicle_profile,
                               vehicle_start_late,
                               vehicle_initial_load,
                               vehicle_max_overtime,
                               vehicle_unit_overtime_cost,
                               client_skills,
                               shipment_skills,
                               vehicle_skills,
                               vehicle_max_stops,
                               breakColumn<nalto::Integers>(breaks, 0),
                               breakColumn<nalto::Doubles>(breaks, 1),
                               breakColumn<nalto::Doubles>(breaks, 2),
                               breakColumn<nalto::Doubles>(breaks, 3)};
    WindowLists const windows{
        client_windows, shipment_pickup_windows, shipment_delivery_windows};

    // NULL means that the caller gives the matrices. The arguments rounding, scale, speed and
    // matrix are not read in this case.
    if (Rf_isNull(metric))
        return buildProblem(columns,
                            &extras,
                            &windows,
                            [&](std::vector<Location> const &)
                            {
                                // An R list holds one matrix per profile, and the durations must
                                // then be a list as well. Anything else is read as a single matrix
                                // for the only profile, with labels that carry no number.
                                if (TYPEOF(distance) == VECSXP)
                                    return givenProfiles(nalto::List(distance),
                                                         nalto::List(duration));

                                Profiles profiles;
                                nalto::DoubleMatrix const distances(distance);
                                nalto::DoubleMatrix const durations(duration);
                                addProfile(profiles,
                                           distances,
                                           durations,
                                           "distance matrix",
                                           "duration matrix");
                                return profiles;
                            });

    // The scale in the rule stays at 1.0 because each profile has its own, passed separately
    // below. In nalto_coordinate_matrix, which makes one matrix, the rule carries the scale
    // itself.
    auto const rule
        = MatrixRule{asMetric(cpp11::as_cpp<std::string>(metric)),
                     asRounding(cpp11::as_cpp<std::string>(rounding)),
                     1.0};
    nalto::Doubles const scales(scale);
    nalto::Doubles const speeds(speed);
    return buildProblem(
        columns,
        &extras,
        &windows,
        [&](std::vector<Location> const &locations)
        {
            // Filled in the order of the location list, so that point i is location i. A
            // CoordinateError gives its points by these indices, and namingLocations can translate
            // them only because of that.
            std::vector<double> x;
            std::vector<double> y;
            x.reserve(locations.size());
            y.reserve(locations.size());
            for (auto const &location : locations)
            {
                x.push_back(static_cast<double>(location.x));
                y.push_back(static_cast<double>(location.y));
            }

            std::vector<Matrix<Distance>> distances;
            std::vector<Matrix<Duration>> durations;
            // Declared outside the try and used by reference, since it remembers its count, its
            // next time and whether an interrupt was seen. Only the dense form polls it; the
            // computed form takes no stop callback.
            nalto::InterruptPoll interrupted;
            try
            {
                // Both forms give one distance and one duration matrix per profile, so the code
                // after this does not need to know which was chosen.
                auto profiles
                    = computedForm(matrix, rule, x.size())
                          ? trova::computedMatrices(x,
                                                    y,
                                                    rule,
                                                    {scales.begin(), scales.end()},
                                                    {speeds.begin(), speeds.end()})
                          : trova::profileMatrices(x,
                                                   y,
                                                   rule,
                                                   {scales.begin(), scales.end()},
                                                   {speeds.begin(), speeds.end()},
                                                   [&]
                                                   {
                                                       return interrupted();
                                                   });
                // The core gives pairs per profile, while ProblemData wants all distances and all
                // durations in two vectors. Moving avoids a second copy of matrices that may be
                // very large.
                for (auto &profile : profiles)
                {
                    distances.push_back(std::move(profile.distances));
                    durations.push_back(std::move(profile.durations));
                }
            }
            catch (CoordinateError const &error)
            {
                // Translated here, where the numbers of depots and clients are known; the core
                // knows only location indices. Other exceptions go on to buildProblem untouched.
                throw std::invalid_argument(namingLocations(
                    error, columns.depot_x.size(), columns.client_x.size()));
            }
            // A pair of vectors in the same order as Profiles, distances first, so buildInstance
            // can unpack the result of either callback.
            return std::pair(std::move(distances), std::move(durations));
        });
}

[[cpp11::register]] cpp11::list nalto_problem_data_summary(SEXP data)
{
    // Throws for a handle of another kind and for one that has lost its object, so nothing is read
    // from a wrong address.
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

// Whether each profile's durations share the buffer of its distances, for
// the tests: sharing is invisible to everything else.
[[cpp11::register]] cpp11::logicals nalto_problem_data_shared_matrices(
    SEXP data)
{
    auto const &problem = nalto::fromHandle<ProblemData>(data);

    // One entry per profile, in the order in which the instance holds them.
    cpp11::writable::logicals out(static_cast<R_xlen_t>(problem.numProfiles()));
    // A profile is expected to share when addProfile found its two matrices equal and built the
    // durations from the distances.
    for (std::size_t profile = 0; profile != problem.numProfiles(); ++profile)
        out[static_cast<R_xlen_t>(profile)]
            = problem.sharesMatrices(profile) ? TRUE : FALSE;
    return out;
}

// The distance matrix over the points (x[i], y[i]) by the given rule, as an
// R matrix: what the readers and the route tables of R need to see.
[[cpp11::register]] SEXP nalto_coordinate_matrix(nalto::Doubles x,
                                                 nalto::Doubles y,
                                                 std::string metric,
                                                 std::string rounding,
                                                 double scale)
{
    // The names are checked before any point is read. The single scale goes into the rule, as
    // there are no profiles here.
    MatrixRule const rule{asMetric(metric), asRounding(rounding), scale};
    nalto::InterruptPoll interrupted;
    // A lambda called on the spot, so that the result can be const although it is made inside a
    // try. The handlers do not return, so the one return statement fixes its type.
    auto const distances = [&]
    {
        // The coordinate vectors and the unfinished matrix live inside this block, so they are
        // released before a handler raises the R condition, as the signal functions require.
        try
        {
            return distanceMatrix({x.begin(), x.end()},
                                  {y.begin(), y.end()},
                                  rule,
                                  [&]
                                  {
                                      return interrupted();
                                  });
        }
        catch (StopRequested const &)
        {
            nalto::signalInterrupt();
        }
        catch (OutOfMemory const &error)
        {
            nalto::signalOutOfMemory(error.what());
        }
    }();

    auto const n = static_cast<R_xlen_t>(distances.numRows());
    // The product is taken in R_xlen_t because it can pass the largest int while n itself does
    // not. The R vector is a second full copy beside the core's matrix, so both must fit in memory
    // for a moment.
    cpp11::writable::doubles out(n * n);
    // R stores a matrix by columns, so element (i, j) goes to i + n * j: with n = 3, element (1,
    // 2) is at position 1 + 3 * 2 = 7. Swapping the two indices would return the matrix
    // transposed, which shows only where it is not symmetric.
    for (R_xlen_t i = 0; i != n; ++i)
        for (R_xlen_t j = 0; j != n; ++j)
            out[i + n * j] = static_cast<double>(distances(i, j).get());
    // The dim attribute is what makes R treat the plain vector as an n by n matrix. It holds
    // integers, hence the casts.
    out.attr("dim")
        = cpp11::writable::integers({static_cast<int>(n), static_cast<int>(n)});
    return out;
}
