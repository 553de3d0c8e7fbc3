/*
 * Tests that ProblemData validates its input in a fixed order, derives its figures correctly and
 * copies without duplicating matrices. Most tests start from Lists, a valid instance held as plain
 * mutable vectors, change a few fields and call make(), which runs the validation. expectError
 * compares both the exception type and the exact message, so a test can tell which check came
 * first. The later tests derive new instances through replace() and confirm that the source
 * instance stays as it was.
 */
#include "problem_data.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

using trova::Client;
using trova::ClientGroup;
using trova::Coordinate;
using trova::Cost;
using trova::Depot;
using trova::Distance;
using trova::Duration;
using trova::Load;
using trova::Location;
using trova::Matrix;
using trova::ProblemData;
using trova::Shipment;
using trova::VehicleType;

namespace
{
// An upper end at this value counts as no constraint: the default clients 1 and 2 use it, and
// HasTimeWindows still expects false for them.
Duration const INF(trova::UNBOUNDED);

// One entry per load dimension, so the length of the list matters as much as its values: the size
// checks compare lengths.
std::vector<Load> loads(std::vector<long> values)
{
    std::vector<Load> out;
    for (auto value : values)
        out.emplace_back(value);
    return out;
}

// Relies on a matrix built from its shape alone holding zeros, which also satisfies the check on
// the diagonal.
template <typename T> Matrix<T> zeros(std::size_t size)
{
    return Matrix<T>(size, size);
}

// Matrices are written only when built: this is a new one with one element
// changed.
template <typename T> Matrix<T> with(Matrix<T> const &matrix,
                                     std::size_t row,
                                     std::size_t col,
                                     T value)
{
    std::vector<std::int64_t> raw(matrix.raw().begin(), matrix.raw().end());
    // Elements are stored row by row: in a 4 by 4 matrix, (0, 3) is element 3 and (3, 0) is
    // element 12.
    raw[row * matrix.numCols() + col] = value.get();
    return {matrix.numRows(), matrix.numCols(), std::move(raw)};
}

// Fields not passed here keep the defaults of VehicleType, with start and end at depot 0 unless
// told otherwise.
VehicleType vehicle(std::size_t numAvailable,
                    std::vector<Load> capacity,
                    std::size_t startDepot = 0,
                    std::size_t endDepot = 0)
{
    return {numAvailable, std::move(capacity), startDepot, endDepot};
}

// The lists of an instance, mutable so that tests can break them. The
// default is a valid instance with one load dimension, four locations,
// three depots, three clients (1 and 2 optional, in group 0), one shipment
// and two vehicle types on one profile.
struct Lists
{
    // Four entries make index 4 the first invalid location, which several tests use.
    std::vector<Location> locations = {
        {Coordinate(0), Coordinate(0)},
        {Coordinate(1), Coordinate(0)},
        {Coordinate(0), Coordinate(1)},
        {Coordinate(1), Coordinate(1)},
    };
    // Clients 1 and 2 leave out a pickup or a delivery and are still valid, whereas clearing the
    // field afterwards is refused, as the client pickup case shows. The constructor therefore has
    // to fill in the missing list.
    std::vector<Client> clients = {
        Client(1, loads({1}), loads({0})),
        Client(2,
               loads({1}),
               {},
               Duration(0),
               Duration(0),
               INF,
               Duration(0),
               Cost(0),
               false,
               0),
        Client(3,
               {},
               loads({2}),
               Duration(0),
               Duration(0),
               INF,
               Duration(0),
               Cost(0),
               false,
               0),
    };
    // All three share location 0 but are separate records, so a test can change the window of one
    // without touching the others.
    std::vector<Depot> depots = {Depot(0), Depot(0), Depot(0)};
    // The second type starts at depot 1 and ends at depot 2, while the first uses depot 0 for
    // both. Tests can thus break the start and the end of the second type independently.
    std::vector<VehicleType> vehicleTypes = {
        vehicle(1, loads({10})),
        VehicleType(2,
                    loads({10}),
                    1,
                    2,
                    Cost(0),
                    Duration(0),
                    INF,
                    INF,
                    Distance(trova::UNBOUNDED),
                    Cost(0),
                    Cost(0),
                    0,
                    std::nullopt,
                    {},
                    {0}),
    };
    std::vector<Matrix<Distance>> distances = {zeros<Distance>(4)};
    std::vector<Matrix<Duration>> durations = {zeros<Duration>(4)};
    // Membership is recorded on both sides and must agree: this group lists clients 1 and 2, and
    // those clients name group 0.
    std::vector<ClientGroup> groups = {ClientGroup({1, 2}, false)};
    std::vector<Shipment> shipments = {Shipment(1,
                                                2,
                                                Duration(0),
                                                INF,
                                                Duration(0),
                                                Duration(0),
                                                INF,
                                                Duration(0),
                                                loads({1}))};

    // Validation happens in the ProblemData constructor, so errors are thrown from here. The lists
    // are left unchanged, and a test can alter one more field and call this again.
    [[nodiscard]] ProblemData make() const
    {
        return {locations,
                clients,
                depots,
                vehicleTypes,
                distances,
                durations,
                groups,
                shipments};
    }
};

// Which standard exception is expected: INDEX is std::out_of_range, for a reference to something
// that does not exist, and ARGUMENT is std::invalid_argument, for other inconsistencies.
enum class Kind
{
    ARGUMENT,
    INDEX
};

// Builds the instance and expects it to be refused with this type and message. The two exception
// types are siblings under std::logic_error, so neither handler can catch the other's; any other
// type leaves this function and fails the test.
void expectError(Lists const &lists, Kind kind, std::string const &message)
{
    try
    {
        (void)lists.make();
        // Reached only when make() returned normally, so the lists were accepted.
        ADD_FAILURE() << "no exception, expected: " << message;
    }
    catch (std::out_of_range const &err)
    {
        EXPECT_EQ(kind, Kind::INDEX) << "out_of_range: " << err.what();
        EXPECT_EQ(std::string(err.what()), message);
    }
    catch (std::invalid_argument const &err)
    {
        EXPECT_EQ(kind, Kind::ARGUMENT) << "invalid_argument: " << err.what();
        EXPECT_EQ(std::string(err.what()), message);
    }
}
}  // namespace

TEST(ProblemData, MinimalInstanceIsValid)
{
    // One location, one depot, one default vehicle type and one matrix of each kind are enough;
    // clients, groups and shipments may be empty. With no capacity given there are no load
    // dimensions.
    ProblemData const data({{Coordinate(0), Coordinate(0)}},
                           {},
                           {Depot(0)},
                           {VehicleType()},
                           {zeros<Distance>(1)},
                           {zeros<Duration>(1)},
                           {},
                           {});
    EXPECT_EQ(data.numClients(), 0u);
    EXPECT_EQ(data.numLoadDimensions(), 0u);
    EXPECT_EQ(data.numVehicles(), 1u);
    EXPECT_EQ(data.numProfiles(), 1u);
    EXPECT_FALSE(data.hasTimeWindows());
}

TEST(ProblemData, Accessors)
{
    Lists lists;
    lists.locations[2].name = "third";
    // Distances and durations must grow together, since a profile is one matrix of each.
    lists.distances.push_back(zeros<Distance>(4));
    lists.durations.push_back(zeros<Duration>(4));
    // Off the diagonal, entries may be negative.
    lists.distances[1] = with(lists.distances[1], 0, 3, Distance(-7));
    lists.durations[1] = with(lists.durations[1], 3, 0, Duration(9));

    auto const data = lists.make();
    EXPECT_EQ(data.numLocations(), 4u);
    EXPECT_EQ(data.numClients(), 3u);
    EXPECT_EQ(data.numDepots(), 3u);
    EXPECT_EQ(data.numGroups(), 1u);
    EXPECT_EQ(data.numShipments(), 1u);
    EXPECT_EQ(data.numVehicleTypes(), 2u);
    // One vehicle of the first type plus two of the second, so this differs from the number of
    // types.
    EXPECT_EQ(data.numVehicles(), 3u);
    EXPECT_EQ(data.numProfiles(), 2u);
    EXPECT_EQ(data.numLoadDimensions(), 1u);

    EXPECT_EQ(data.locations(), lists.locations);
    EXPECT_EQ(data.clients(), lists.clients);
    EXPECT_EQ(data.depots(), lists.depots);
    EXPECT_EQ(data.vehicleTypes(), lists.vehicleTypes);
    EXPECT_EQ(data.groups(), lists.groups);
    EXPECT_EQ(data.shipments(), lists.shipments);
    EXPECT_EQ(data.distanceMatrices(), lists.distances);
    EXPECT_EQ(data.durationMatrices(), lists.durations);

    EXPECT_EQ(data.location(2).name, "third");
    EXPECT_EQ(data.group(0).clients(), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(data.vehicleType(1).numAvailable, 2u);
    EXPECT_EQ(data.distanceMatrix(1)(0, 3), Distance(-7));
    EXPECT_EQ(data.durationMatrix(1)(3, 0), Duration(9));
    // Profile 0 still holds zero where profile 1 has -7, so the index does select the matrix.
    EXPECT_EQ(data.distanceMatrix(0)(0, 3), Distance(0));
}

TEST(ProblemData, ValidateChecksInOrder)
{
    // Case i breaks its own check and every later one, so it only passes if
    // the checks run in the listed order and the first failure wins. The
    // client cases move to later clients as they go, since each client runs
    // all its checks before the next. Client 0 keeps one load dimension so
    // that the count still holds once the vehicle types are gone.
    struct Case
    {
        std::string label;
        std::function<void(Lists &)> breakIt;
        Kind kind;
        std::string message;
    };

    // Inserts right behind group 0. Breakages are applied from last to first, so a group from an
    // earlier case pushes the later ones back and is checked before them: the empty group ends up
    // at 1, {3} at 2 and {1} at 3.
    auto const insertGroup = [](Lists &l, ClientGroup group)
    {
        l.groups.insert(l.groups.begin() + 1, std::move(group));
    };

    std::vector<Case> const cases = {
        {"client location",
         [](Lists &l)
         {
             // There are four locations, 0 to 3, so 4 is the first index out of range.
             l.clients[0].location = 4;
         },
         Kind::INDEX,
         "Client references invalid location."},
        {"client delivery",
         [](Lists &l)
         {
             // Two entries against the one load dimension of the instance.
             l.clients[1].delivery = loads({1, 0});
         },
         Kind::ARGUMENT,
         "Client has inconsistent delivery size."},
        {"client pickup",
         [](Lists &l)
         {
             l.clients[1].pickup = {};
         },
         Kind::ARGUMENT,
         "Client has inconsistent pickup size."},
        {"client group index",
         [](Lists &l)
         {
             // Far enough out to stay invalid although the later cases add three groups.
             l.clients[2].group = 10;
         },
         Kind::INDEX,
         "Client references invalid group."},
        {"client not in group",
         [](Lists &l)
         {
             // Group 1 exists only because the later cases inserted groups. Without them this
             // would be an invalid index instead of a membership error.
             l.clients[2].group = 1;
         },
         Kind::ARGUMENT,
         "Client not in the group it references."},
        {"required client in group",
         [](Lists &l)
         {
             // The client still names group 0, which lists it, so the membership check passes and
             // the required flag is what fails.
             l.clients[2].required = true;
         },
         Kind::ARGUMENT,
         "Required client in mutually exclusive group."},
        {"no depots",
         [](Lists &l)
         {
             l.depots.clear();
         },
         Kind::ARGUMENT,
         "Expected at least one depot."},
        {"depot location",
         [](Lists &l)
         {
             l.depots[1].location = 4;
         },
         Kind::INDEX,
         "Depot references invalid location."},
        {"empty group",
         [&](Lists &l)
         {
             insertGroup(l, ClientGroup());
         },
         Kind::ARGUMENT,
         "Empty client group not understood."},
        {"group client index",
         [&](Lists &l)
         {
             // The clients are 0 to 2, so 3 is the first index that does not exist.
             insertGroup(l, ClientGroup({3}));
         },
         Kind::INDEX,
         "Group references invalid client."},
        {"group client elsewhere",
         [&](Lists &l)
         {
             // Client 1 exists but names group 0, so being listed in a second group is the error.
             insertGroup(l, ClientGroup({1}));
         },
         Kind::ARGUMENT,
         "Group references client not in group."},
        {"shipment pickup",
         [](Lists &l)
         {
             l.shipments[0].pickup.location = 4;
         },
         Kind::INDEX,
         "Shipment pickup references invalid location."},
        {"shipment delivery",
         [](Lists &l)
         {
             l.shipments[0].delivery.location = 9;
         },
         Kind::INDEX,
         "Shipment delivery references invalid location."},
        {"shipment amounts",
         [](Lists &l)
         {
             // The instance keeps one load dimension, counted from client 0 while the vehicle
             // types are gone.
             l.shipments[0].amounts = {};
         },
         Kind::ARGUMENT,
         "Shipment has inconsistent amount size."},
        {"no vehicle types",
         [](Lists &l)
         {
             l.vehicleTypes.clear();
         },
         Kind::ARGUMENT,
         "Expected at least one vehicle type."},
        {"capacity size",
         [](Lists &l)
         {
             // The second type is changed because the first one sets the number of load
             // dimensions; changing that one would put the blame on the clients.
             l.vehicleTypes[1].capacity = loads({1, 1});
         },
         Kind::ARGUMENT,
         "Vehicle type has inconsistent capacity size."},
        {"start depot",
         [](Lists &l)
         {
             // The depots are 0 to 2, so 3 is the first invalid index, here and for the end depot.
             l.vehicleTypes[1].startDepot = 3;
         },
         Kind::INDEX,
         "Vehicle type has invalid start depot."},
        {"end depot",
         [](Lists &l)
         {
             l.vehicleTypes[1].endDepot = 3;
         },
         Kind::INDEX,
         "Vehicle type has invalid end depot."},
        {"profile",
         [](Lists &l)
         {
             l.vehicleTypes[1].profile = 5;
         },
         Kind::INDEX,
         "Vehicle type has invalid profile."},
        {"start depot window",
         [](Lists &l)
         {
             // The depot closes at 5 and the vehicle starts at 6, a gap of one, the smallest that
             // leaves no common moment.
             l.depots[1].twLate = Duration(5);
             l.vehicleTypes[1].twEarly = Duration(6);
         },
         Kind::ARGUMENT,
         "Vehicle and its start depot have no overlapping time windows."},
        {"end depot window",
         [](Lists &l)
         {
             // The same gap at the other end: the vehicle is done at 99 and the depot opens at
             // 100.
             l.depots[2].twEarly = Duration(100);
             l.vehicleTypes[1].twLate = Duration(99);
         },
         Kind::ARGUMENT,
         "Vehicle and its end depot have no overlapping time windows."},
        {"reload depot",
         [](Lists &l)
         {
             // Depot 2 is valid and 3 is not, so the check has to look beyond the first entry.
             l.vehicleTypes[1].reloadDepots = {2, 3};
         },
         Kind::INDEX,
         "Vehicle has invalid reload depot."},
        {"no duration matrix",
         [](Lists &l)
         {
             // The counts differ as well at this point, with two distance matrices against none,
             // so the missing matrix must be reported before the mismatch.
             l.durations.clear();
         },
         Kind::ARGUMENT,
         "Need at least one distance and duration matrix."},
        {"matrix counts",
         [](Lists &l)
         {
             l.distances.push_back(zeros<Distance>(4));
         },
         Kind::ARGUMENT,
         "Inconsistent number of distance and duration matrices."},
        {"distance shape",
         [](Lists &l)
         {
             // Wrong in its columns, while the duration matrix in the next case is wrong in its
             // rows, so both extents are covered.
             l.distances[0] = Matrix<Distance>(4, 3);
         },
         Kind::ARGUMENT,
         "Distance matrix shape does not match the problem size."},
        {"duration shape",
         [](Lists &l)
         {
             l.durations[0] = Matrix<Duration>(3, 4);
         },
         Kind::ARGUMENT,
         "Duration matrix shape does not match the problem size."},
        {"distance diagonal",
         [](Lists &l)
         {
             // Both matrices are wrong at (2, 2) in this case, and the distance is reported first.
             // The duration case uses -1, so negative values are refused on the diagonal too.
             l.distances[0] = with(l.distances[0], 2, 2, Distance(1));
         },
         Kind::ARGUMENT,
         "Distance matrix diagonals must be all zero."},
        {"duration diagonal",
         [](Lists &l)
         {
             l.durations[0] = with(l.durations[0], 2, 2, Duration(-1));
         },
         Kind::ARGUMENT,
         "Duration matrix diagonals must be all zero."},
    };

    for (std::size_t idx = 0; idx != cases.size(); ++idx)
    {
        SCOPED_TRACE(cases[idx].label);
        Lists lists;
        // Runs from the last case down to idx. The order matters for applying them as well: cases
        // that write to depots[1], vehicleTypes[1] or durations[0] must run before the ones that
        // clear those lists. The test decrements after comparing, so idx 0 is included and the
        // unsigned counter is never used after wrapping.
        for (std::size_t later = cases.size(); later-- > idx;)
            cases[later].breakIt(lists);

        expectError(lists, cases[idx].kind, cases[idx].message);
    }
}

TEST(ProblemData, ChecksFollowListOrder)
{
    // Clients are checked one at a time: client 0's group error comes before
    // client 1's location error.
    Lists lists;
    // Group 0 exists but lists clients 1 and 2, so client 0 naming it is a membership error.
    lists.clients[0].group = 0;
    lists.clients[1].location = 4;
    expectError(
        lists, Kind::ARGUMENT, "Client not in the group it references.");

    // Diagonals are checked position by position, so a bad duration at (1, 1)
    // is reported before a bad distance at (2, 2).
    lists = Lists();
    lists.distances[0] = with(lists.distances[0], 2, 2, Distance(1));
    lists.durations[0] = with(lists.durations[0], 1, 1, Duration(1));
    expectError(
        lists, Kind::ARGUMENT, "Duration matrix diagonals must be all zero.");

    // Profiles are checked in order: a shape error in profile 1 comes after a
    // diagonal error in profile 0.
    lists = Lists();
    // A 3 by 3 matrix for four locations, placed in profile 1.
    lists.distances.push_back(zeros<Distance>(3));
    lists.durations.push_back(zeros<Duration>(4));
    lists.durations[0] = with(lists.durations[0], 3, 3, Duration(1));
    expectError(
        lists, Kind::ARGUMENT, "Duration matrix diagonals must be all zero.");
    // With the diagonal of profile 0 back at zero, the shape error in profile 1 comes to light.
    lists.durations[0] = with(lists.durations[0], 3, 3, Duration(0));
    expectError(lists,
                Kind::ARGUMENT,
                "Distance matrix shape does not match the problem size.");
}

TEST(ProblemData, GroupMembership)
{
    // The same client made required is refused; optional members are fine.
    Lists lists;
    EXPECT_NO_THROW((void)lists.make());
    lists.clients[2].required = true;
    expectError(
        lists, Kind::ARGUMENT, "Required client in mutually exclusive group.");

    // A client that names a different group than the one listing it.
    lists = Lists();
    // Group 1 lists client 0, but that client names no group yet.
    lists.groups.push_back(ClientGroup({0}, false));
    // Otherwise the client would be refused as a required group member once it names the group
    // below.
    lists.clients[0].required = false;
    expectError(lists, Kind::ARGUMENT, "Group references client not in group.");
    // Both sides now agree, and the instance is accepted with two groups.
    lists.clients[0].group = 1;
    EXPECT_EQ(lists.make().numGroups(), 2u);
}

TEST(ProblemData, TouchingTimeWindowsOverlap)
{
    Lists lists;
    // The start depot opens at 50, just when the vehicle's window ends, and the end depot closes
    // at 0, just when that window begins. Sharing a single moment is enough, since windows include
    // both ends.
    lists.depots[1].twEarly = Duration(50);
    lists.vehicleTypes[1].twLate = Duration(50);
    lists.vehicleTypes[1].startLate = Duration(50);
    lists.depots[2].twLate = Duration(0);
    EXPECT_NO_THROW((void)lists.make());
}

TEST(ProblemData, NumVehiclesSumsTheFleets)
{
    Lists lists;
    // All three types start and end at depot 0, so the sum 2 + 3 + 4 is the only thing that varies
    // from the default.
    lists.vehicleTypes = {
        vehicle(2, loads({1})), vehicle(3, loads({1})), vehicle(4, loads({1}))};
    EXPECT_EQ(lists.make().numVehicles(), 9u);
}

TEST(ProblemData, LoadDimensionsComeFromFirstAvailableList)
{
    // From the first vehicle type, even when clients have another length.
    Lists lists;
    // Both lists need the new length, because delivery and pickup are checked separately.
    for (auto &client : lists.clients)
        client.delivery = client.pickup = loads({0, 0});
    lists.vehicleTypes = {vehicle(1, loads({3, 3}))};
    lists.shipments[0].amounts = loads({1, 1});
    EXPECT_EQ(lists.make().numLoadDimensions(), 2u);

    // The capacity now has three entries and the clients two. The clients get the blame, which
    // shows that the count comes from the vehicle type.
    lists.vehicleTypes[0].capacity = loads({3, 3, 3});
    expectError(
        lists, Kind::ARGUMENT, "Client has inconsistent delivery size.");

    // Without vehicle types, from the first client: the shipment then
    // mismatches before the missing vehicle types are noticed.
    lists = Lists();
    lists.vehicleTypes.clear();
    for (auto &client : lists.clients)
        client.delivery = client.pickup = loads({0, 0});
    expectError(
        lists, Kind::ARGUMENT, "Shipment has inconsistent amount size.");

    // Without clients either, from the first shipment.
    lists.clients.clear();
    // The group lists clients 1 and 2, so keeping it without clients would fail on an invalid
    // client first.
    lists.groups.clear();
    // The first shipment keeps one entry and sets the count; the copy, given two, is the one that
    // mismatches.
    lists.shipments.push_back(lists.shipments[0]);
    lists.shipments[1].amounts = loads({1, 1});
    expectError(
        lists, Kind::ARGUMENT, "Shipment has inconsistent amount size.");
    // The remaining shipment agrees with the count it sets itself, which leaves the missing
    // vehicle types as the first failure.
    lists.shipments.pop_back();
    expectError(lists, Kind::ARGUMENT, "Expected at least one vehicle type.");
}

TEST(ProblemData, HasTimeWindows)
{
    // Release times, service durations and shift durations do not count.
    Lists lists;
    lists.clients[0].releaseTime = Duration(10);
    lists.clients[0].serviceDuration = Duration(5);
    lists.depots[0].serviceDuration = Duration(5);
    lists.shipments[0].pickup.serviceDuration = Duration(5);
    lists.vehicleTypes[0].shiftDuration = Duration(100);
    lists.vehicleTypes[0].maxDistance = Distance(100);
    // Confirms the starting point: each case below adds its change to these same lists, so a true
    // result must come from that change.
    EXPECT_FALSE(lists.make().hasTimeWindows());

    std::vector<std::pair<std::string, std::function<void(Lists &)>>> const
        constrained
        = {
            {"client tw_early",
             [](Lists &l)
             {
                 l.clients[2].twEarly = Duration(1);
             }},
            {"client tw_late",
             [](Lists &l)
             {
                 l.clients[2].twLate = Duration(1000);
             }},
            {"depot tw_early",
             [](Lists &l)
             {
                 l.depots[2].twEarly = Duration(1);
             }},
            {"depot tw_late",
             [](Lists &l)
             {
                 l.depots[2].twLate = Duration(1000);
             }},
            {"pickup tw_early",
             [](Lists &l)
             {
                 l.shipments[0].pickup.twEarly = Duration(1);
             }},
            {"pickup tw_late",
             [](Lists &l)
             {
                 l.shipments[0].pickup.twLate = Duration(1000);
             }},
            {"delivery tw_early",
             [](Lists &l)
             {
                 l.shipments[0].delivery.twEarly = Duration(1);
             }},
            {"delivery tw_late",
             [](Lists &l)
             {
                 l.shipments[0].delivery.twLate = Duration(1000);
             }},
            {"vehicle tw_early",
             [](Lists &l)
             {
                 l.vehicleTypes[1].twEarly = Duration(1);
             }},
            {"vehicle tw_late",
             [](Lists &l)
             {
                 l.vehicleTypes[1].twLate = Duration(1000);
                 // The latest start is lowered along with the end of the window. The next case
                 // lowers the latest start alone, which has to count too.
                 l.vehicleTypes[1].startLate = Duration(1000);
             }},
            {"vehicle start_late only",
             [](Lists &l)
             {
                 l.vehicleTypes[1].startLate = Duration(1000);
             }},
        };

    for (auto const &[label, constrain] : constrained)
    {
        SCOPED_TRACE(label);
        // A fresh copy for each case, so constraints do not pile up and hide one that is ignored.
        Lists modified = lists;
        constrain(modified);
        EXPECT_TRUE(modified.make().hasTimeWindows());
    }
}

TEST(ProblemData, ReplaceBuildsValidatedCopy)
{
    Lists lists;
    auto const data = lists.make();

    // With no arguments every list is kept, so the result equals the source.
    auto const same = data.replace();
    EXPECT_EQ(same.clients(), data.clients());
    EXPECT_EQ(same.vehicleTypes(), data.vehicleTypes());
    EXPECT_EQ(same.distanceMatrices(), data.distanceMatrices());
    EXPECT_EQ(same.numVehicles(), data.numVehicles());

    // Replacing the vehicle types recomputes the derived figures.
    auto const fleet = data.replace(
        {}, {}, {}, std::vector<VehicleType>{vehicle(7, loads({5}))});
    EXPECT_EQ(fleet.numVehicles(), 7u);
    EXPECT_EQ(fleet.numVehicleTypes(), 1u);
    EXPECT_EQ(data.numVehicles(), 3u);

    std::vector<Depot> windowed = lists.depots;
    // Vehicle types using depot 0 stay open without limit, so the windows still overlap and the
    // replacement is valid.
    windowed[0].twEarly = Duration(3);
    EXPECT_TRUE(data.replace({}, {}, windowed).hasTimeWindows());
    EXPECT_FALSE(data.hasTimeWindows());

    // The new instance is validated; this one is untouched.
    auto clients = lists.clients;
    clients[0].location = 4;
    // The exception is caught by hand so that its message can be checked along with its type.
    try
    {
        (void)data.replace({}, clients);
        ADD_FAILURE() << "invalid replacement accepted";
    }
    catch (std::out_of_range const &err)
    {
        EXPECT_STREQ(err.what(), "Client references invalid location.");
    }
    EXPECT_EQ(data.clients()[0].location, 1u);

    // An empty vector replaces the shipments with none, whereas the {} arguments before it keep
    // what the instance has.
    EXPECT_EQ(data.replace({}, {}, {}, {}, {}, {}, {}, std::vector<Shipment>{})
                  .numShipments(),
              0u);
    // Clients 1 and 2 are kept and still name group 0, which no longer exists, so dropping the
    // groups alone is refused.
    EXPECT_THROW(
        (void)data.replace({}, {}, {}, {}, {}, {}, std::vector<ClientGroup>{}),
        std::out_of_range);
}

TEST(ProblemData, CopiesShareTheMatrixBuffers)
{
    // The default distances and durations are both all zero, so equal contents alone do not count
    // as shared; it is the buffer that matters.
    EXPECT_FALSE(Lists().make().sharesMatrices(0));

    // Durations that are the distances are held once.
    Lists lists;
    lists.distances = {with(zeros<Distance>(4), 0, 1, Distance(5))};
    // The durations are made from the distance matrix itself, which lets both refer to one buffer.
    // make() has to preserve that.
    lists.durations = {Matrix<Duration>(lists.distances[0])};
    auto const data = lists.make();
    EXPECT_TRUE(data.sharesMatrices(0));
    EXPECT_EQ(data.durationMatrix(0)(0, 1), Duration(5));

    // A copy, or a replacement that keeps the matrices, holds no second
    // buffer; the records are its own.
    for (auto const &other :
         {ProblemData(data),
          data.replace({}, {}, {}, std::vector{vehicle(7, loads({5}))})})
    {
        EXPECT_TRUE(other.sharesMatrices(0));
        // Checks sharing across instances, while the line above checks it between distances and
        // durations within one.
        EXPECT_TRUE(
            other.distanceMatrix(0).sharesElements(data.distanceMatrix(0)));
        // Different addresses show that the client records were copied and not shared.
        EXPECT_NE(&other.clients()[0], &data.clients()[0]);
    }

    // New durations are the new instance's alone.
    auto const slower = data.replace(
        {},
        {},
        {},
        {},
        {},
        std::vector{with(data.durationMatrix(0), 0, 1, Duration(9))});
    // Only the durations were passed, so they now have a buffer apart from the distances.
    EXPECT_FALSE(slower.sharesMatrices(0));
    EXPECT_EQ(slower.durationMatrix(0)(0, 1), Duration(9));
    // The source still reads 5 and still shares its own matrices, so with() and replace() left its
    // buffer alone.
    EXPECT_EQ(data.durationMatrix(0)(0, 1), Duration(5));
    EXPECT_TRUE(data.sharesMatrices(0));
}
