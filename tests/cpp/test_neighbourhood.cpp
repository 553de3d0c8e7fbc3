/*
 * Tests computeNeighbours, which gives each client and each shipment pickup a list of nearby
 * activities, closest first. Small hand-made instances pin down one ranking rule at a time: index
 * tie-breaks, group mates, closed windows, weighted waiting, several vehicle cost settings and
 * list lengths. The last test then draws random instances and compares the result with reference,
 * a plain implementation that fills the whole proximity matrix and sorts every row. Comparisons
 * mostly go through text and texts, which turn lists into strings such as "C0 L1 U1" for client,
 * pickup and delivery.
 */
#include "random_number_generator.h"
#include "search/neighbourhood.h"
#include "tiny_instance.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using tiny::Instance;
using tiny::Vehicle;
using tiny::Visit;
using trova::Activity;
using trova::ActivityType;
using trova::ProblemData;
using trova::search::computeNeighbours;
using trova::search::NeighbourhoodParams;
using trova::search::Neighbours;

namespace
{
// The separator goes before every entry except the first, so an empty list gives an empty string
// and there is no trailing space to upset a comparison.
std::string text(std::vector<Activity> const &list)
{
    std::ostringstream out;
    for (std::size_t idx = 0; idx != list.size(); ++idx)
        out << (idx == 0 ? "" : " ") << list[idx];
    return out.str();
}

// Row-major distances between points on a line.
std::vector<std::int64_t> line(std::vector<std::int64_t> const &xs)
{
    // For xs = {0, 1, 10} this gives 0 1 10, 1 0 9, 10 9 0. The position in xs is the location
    // index, so points need not be in order along the line.
    std::vector<std::int64_t> out;
    for (auto const from : xs)
        for (auto const to : xs)
            out.push_back(std::abs(from - to));
    return out;
}

// The text of every list, keyed by the text of its key.
std::map<std::string, std::string> texts(Neighbours const &neighbours)
{
    // The ordered map makes the comparison independent of the order in which Neighbours is
    // iterated.
    std::map<std::string, std::string> out;
    for (auto const &[key, list] : neighbours)
        out[text({key})] = text(list);
    return out;
}

using Lists = std::map<std::string, std::string>;

Vehicle const byDistance{.unitDistanceCost = 1};
}  // namespace

TEST(NeighbourhoodParams, RefusesZeroNeighbours)
{
    // The constructor call sits in a lambda so that it runs, and throws, inside expectThrows
    // rather than while the arguments are evaluated.
    tiny::expectThrows<std::invalid_argument>(
        []
        {
            NeighbourhoodParams(0.2, 0, true);
        },
        "num_neighbours == 0 not understood.");

    NeighbourhoodParams const params(0.5, 3, false);
    EXPECT_EQ(params.waitWeight, 0.5);
    EXPECT_EQ(params.numNeighbours, 3u);
    EXPECT_FALSE(params.symmetric);
}

TEST(Neighbourhood, ClientsRankedByDistanceWithIndexTieBreak)
{
    // Depot at location 0, client i at location i + 1; asymmetric distances.
    Instance instance;
    instance.clients = {Visit{.location = 1},
                        Visit{.location = 2},
                        Visit{.location = 3},
                        Visit{.location = 4}};
    instance.vehicleTypes = {byDistance};
    // Row 1 holds the distances from C0: 5 to C1, 3 to C2 and 5 to C3. C2 therefore leads, and the
    // tie at 5 goes to the lower index, giving C2 C1 C3.
    instance.distances = {0, 0, 0, 0, 0,  //
                          0, 0, 5, 3, 5,  //
                          0, 2, 0, 7, 1,  //
                          0, 9, 4, 0, 6,  //
                          0, 8, 8, 8, 0};
    auto const data = instance.build();

    // More neighbours requested than there are other clients.
    EXPECT_EQ(texts(computeNeighbours(data, {0.2, 100, false})),
              (Lists{{"C0", "C2 C1 C3"},
                     {"C1", "C3 C0 C2"},
                     {"C2", "C1 C3 C0"},
                     {"C3", "C0 C1 C2"}}));

    // Symmetric proximity takes the cheaper direction of each pair. C0 to C1 becomes min(5, 2) = 2
    // and C0 to C2 becomes min(3, 9) = 3, so C1 now leads the list of C0.
    EXPECT_EQ(texts(computeNeighbours(data, {0.2, 100, true})),
              (Lists{{"C0", "C1 C2 C3"},
                     {"C1", "C3 C0 C2"},
                     {"C2", "C0 C1 C3"},
                     {"C3", "C1 C0 C2"}}));

    // A smaller limit cuts the asymmetric lists short without reordering them, so each is a prefix
    // of its full version above.
    EXPECT_EQ(texts(computeNeighbours(data, {0.2, 2, false})),
              (Lists{{"C0", "C2 C1"},
                     {"C1", "C3 C0"},
                     {"C2", "C1 C3"},
                     {"C3", "C0 C1"}}));
}

TEST(Neighbourhood, GroupMatesRankWithUnreachableStops)
{
    // Clients on a line; C1 and C2 exclude each other and nobody can reach
    // C4 in time (its window is [0, 0]), though C4 can reach everybody.
    Instance instance;
    instance.clients = {Visit{.location = 1},
                        Visit{.location = 2, .required = false, .group = 0},
                        Visit{.location = 3, .required = false, .group = 0},
                        Visit{.location = 4},
                        Visit{.location = 5, .twLate = 0}};
    // The member list here must match the group index 0 set on C1 and C2 above.
    instance.groups = {trova::ClientGroup({1, 2}, false)};
    instance.vehicleTypes = {byDistance};
    instance.distances = line({0, 1, 2, 3, 4, 5});
    auto const data = instance.build();

    // Group mates and unreachable clients share the same worst rank and are then ordered by index.
    // For C1 this puts C0 at distance 1 and C3 at 2 first, then C2 before C4.
    EXPECT_EQ(texts(computeNeighbours(data, {0.2, 100, false})),
              (Lists{{"C0", "C1 C2 C3 C4"},
                     {"C1", "C0 C3 C2 C4"},
                     {"C2", "C3 C0 C1 C4"},
                     {"C3", "C2 C1 C0 C4"},
                     {"C4", "C3 C2 C1 C0"}}));

    // The reverse direction makes C4 reachable, but group mates stay behind.
    EXPECT_EQ(texts(computeNeighbours(data, {0.2, 100, true})),
              (Lists{{"C0", "C1 C2 C3 C4"},
                     {"C1", "C0 C3 C4 C2"},
                     {"C2", "C3 C0 C4 C1"},
                     {"C3", "C2 C4 C1 C0"},
                     {"C4", "C3 C2 C1 C0"}}));

    // A short list leaves the group mate out.
    EXPECT_EQ(text(computeNeighbours(data, {0.2, 2, false})
                       .at(Activity(ActivityType::CLIENT, 1))),
              "C0 C3");
}

TEST(Neighbourhood, ClosedWindowRanksLastUnlessReverseIsFeasible)
{
    Instance instance;
    instance.clients = {Visit{.location = 1},
                        Visit{.location = 2, .twLate = 0},
                        Visit{.location = 3}};
    instance.vehicleTypes = {byDistance};
    // C1 is 1 away from C0 and C2 is 5 away, so distance alone would put C1 first. The window of
    // C1 closes at 0, which pushes it behind C2 in the one-way ranking. The way back from C1 to C0
    // also costs 1 and is feasible, so the symmetric ranking restores C1 to the front.
    instance.distances = {0,
                          0,
                          0,
                          0,  //
                          0,
                          0,
                          1,
                          5,  //
                          0,
                          1,
                          0,
                          5,  //
                          0,
                          5,
                          5,
                          0};
    auto const data = instance.build();
    Activity const c0(ActivityType::CLIENT, 0);

    EXPECT_EQ(text(computeNeighbours(data, {0, 5, false}).at(c0)), "C2 C1");
    EXPECT_EQ(text(computeNeighbours(data, {0, 5, true}).at(c0)), "C1 C2");
}

TEST(Neighbourhood, WaitingTimeIsWeighted)
{
    // Duration cost only: C0 ([0, 10], service 2) reaches C1 ([30, 40]) after
    // 5 and waits 13 even when leaving at 10; C2 is 20 away without waiting.
    Instance instance;
    instance.clients = {Visit{.location = 1, .twLate = 10, .service = 2},
                        Visit{.location = 2, .twEarly = 30, .twLate = 40},
                        Visit{.location = 3}};
    instance.vehicleTypes = {Vehicle{.unitDurationCost = 1}};
    // Distances between different locations are all 1 and cannot separate the two candidates; the
    // durations below decide the order.
    instance.distances = {0,
                          1,
                          1,
                          1,  //
                          1,
                          0,
                          1,
                          1,  //
                          1,
                          1,
                          0,
                          1,  //
                          1,
                          1,
                          1,
                          0};
    // Row 1 gives the travel times from C0: 5 to C1 and 20 to C2. The wait at C1 is its opening
    // time less travel, service and the latest start at C0: 30 - 5 - 2 - 10 = 13.
    instance.durations = {0,
                          0,
                          0,
                          0,  //
                          0,
                          0,
                          5,
                          20,  //
                          0,
                          5,
                          0,
                          5,  //
                          0,
                          20,
                          5,
                          0};
    auto const data = instance.build();
    Activity const c0(ActivityType::CLIENT, 0);

    // 5 + 13 = 18 < 20 without weight; 18 + 13 = 31 > 20 with weight 1.
    EXPECT_EQ(text(computeNeighbours(data, {0, 5, false}).at(c0)), "C1 C2");
    EXPECT_EQ(text(computeNeighbours(data, {1, 5, false}).at(c0)), "C2 C1");
}

TEST(Neighbourhood, BestOverDistinctCostSettings)
{
    // Two profiles; the first vehicle type is repeated on purpose.
    auto const matrix = [](std::vector<std::int64_t> const &fromC0)
    {
        std::vector<std::int64_t> out(25, 1);
        for (std::size_t idx = 0; idx != 5; ++idx)
            out[idx * 5 + idx] = 0;
        for (std::size_t idx = 0; idx != 3; ++idx)
            out[1 * 5 + 2 + idx] = fromC0[idx];
        return tiny::square<trova::Distance>(out);
    };
    auto const durations = [](trova::Matrix<trova::Distance> const &dist)
    {
        std::vector<trova::Duration> out;
        for (auto const value : dist.data())
            out.emplace_back(value.get());
        return trova::Matrix<trova::Duration>(5, 5, out);
    };

    // The first profile alone ranks C1 (4), C3 (6), C2 (10). Taking the better of both profiles
    // gives 4, 3 and 6, hence C2 C1 C3.
    auto const first = matrix({4, 10, 6});
    auto const second = matrix({9, 3, 7});
    std::vector<trova::Location> locations;
    for (int idx = 0; idx != 5; ++idx)
        locations.emplace_back(trova::Coordinate(idx), trova::Coordinate(0));

    std::vector<trova::Client> const clients = {Visit{.location = 1},
                                                Visit{.location = 2},
                                                Visit{.location = 3},
                                                Visit{.location = 4}};
    Vehicle const onFirst{.unitDistanceCost = 1, .profile = 0};
    Vehicle const onSecond{.unitDistanceCost = 1, .profile = 1};
    Activity const c0(ActivityType::CLIENT, 0);

    // The second profile has matrices here but no vehicle type uses it, so its short distance of 3
    // to C2 must not count.
    ProblemData const one(locations,
                          clients,
                          {tiny::Base{}},
                          {onFirst, onFirst},
                          {first, second},
                          {durations(first), durations(second)});
    EXPECT_EQ(text(computeNeighbours(one, {0, 5, false}).at(c0)), "C1 C3 C2");

    // The third type repeats the first. Adding costs over vehicle types would give 17, 23 and 19
    // and rank C1 first, so the expected order also shows that the minimum is taken.
    ProblemData const both(locations,
                           clients,
                           {tiny::Base{}},
                           {onFirst, onSecond, onFirst},
                           {first, second},
                           {durations(first), durations(second)});
    EXPECT_EQ(text(computeNeighbours(both, {0, 5, false}).at(c0)), "C2 C1 C3");
}

TEST(Neighbourhood, ShipmentIsNearWhatEitherEndIsNear)
{
    // Locations on a line: C0 at 1, C1 at 10, shipment 0 from 2 to 9,
    // shipment 1 from 5 to 6. Lists hold 2 + 2 * 2 - 3 = 3 entries.
    Instance instance;
    instance.clients = {Visit{.location = 1}, Visit{.location = 2}};
    instance.shipments
        = {tiny::Parcel{.from = 3, .to = 4}, tiny::Parcel{.from = 5, .to = 6}};
    instance.vehicleTypes = {byDistance};
    instance.distances = line({0, 1, 10, 2, 9, 5, 6});
    auto const data = instance.build();

    // A shipment is as close as its nearer end. L0 sits at 2 and U0 at 9, so shipment 0 is 1 away
    // from both C0 and C1, and the tie goes to C0. L1 and U1 are both 3 away, and pickups come
    // before deliveries in a tie, so L1 takes the last place.
    EXPECT_EQ(texts(computeNeighbours(data, {0.2, 100, true})),
              (Lists{{"C0", "L0 L1 U1"},
                     {"C1", "U0 U1 L1"},
                     {"L0", "C0 C1 L1"},
                     {"L1", "L0 U0 C0"}}));
}

TEST(Neighbourhood, ListLengthsAtTheLimits)
{
    struct Case
    {
        std::size_t numClients;
        std::size_t numShipments;
        std::size_t numNeighbours;
        std::size_t expected;
    };

    // The longest possible list is max(clients, 1) + max(2 * shipments, 2) - 3. The two lower
    // bounds keep this at zero for the first three rows, where a plain unsigned subtraction would
    // wrap around.
    std::vector<Case> const cases = {
        {0, 0, 5, 0},  // no keys at all
        {1, 0, 5, 0},  // a single client has nobody else
        {0, 1, 5, 0},  // a single shipment only has its own ends
        {4, 0, 9, 3},  // all other clients
        {0, 3, 9, 4},  // 2 * 3 - 2
        {3, 2, 9, 4},  // 3 + 2 * 2 - 3
        {3, 2, 2, 2},  // as requested
    };

    for (auto const &test : cases)
    {
        SCOPED_TRACE(std::to_string(test.numClients) + " clients, "
                     + std::to_string(test.numShipments) + " shipments");

        Instance instance;
        // Three locations with distance 1 between any two different ones. Clients alternate
        // between locations 1 and 2, and each shipment goes from 1 to 2.
        instance.distances = std::vector<std::int64_t>(9, 1);
        for (std::size_t idx = 0; idx != 3; ++idx)
            instance.distances[idx * 3 + idx] = 0;
        for (std::size_t idx = 0; idx != test.numClients; ++idx)
            instance.clients.push_back(Visit{.location = 1 + idx % 2});
        for (std::size_t idx = 0; idx != test.numShipments; ++idx)
            instance.shipments.push_back(tiny::Parcel{.from = 1, .to = 2});
        auto const data = instance.build();

        auto const neighbours
            = computeNeighbours(data, {0.2, test.numNeighbours, true});
        // Each client and each pickup has an entry even when its list is empty; deliveries are not
        // keys.
        ASSERT_EQ(neighbours.size(), test.numClients + test.numShipments);

        for (auto const &[key, list] : neighbours)
        {
            EXPECT_EQ(list.size(), test.expected) << key;
            EXPECT_TRUE(std::find(list.begin(), list.end(), key) == list.end());

            // A shipment never lists its own delivery.
            Activity const delivery(ActivityType::DELIVERY, key.index);
            if (key.type == ActivityType::PICKUP)
            {
                EXPECT_TRUE(std::find(list.begin(), list.end(), delivery)
                            == list.end());
            }
        }
    }
}

namespace
{
// A direct transcription of the definition: the full proximity matrix, one
// stable sort per row.
Neighbours reference(ProblemData const &data, NeighbourhoodParams const &params)
{
    // Two sentinels keep two ranks apart. MAXF marks pairs that are infeasible or in the same
    // group, which may still fill the end of a list. INF marks a key's own activities, which must
    // sort behind even those.
    constexpr double MAXF = std::numeric_limits<double>::max();
    constexpr double INF = std::numeric_limits<double>::infinity();

    struct Step
    {
        std::size_t loc;
        double service, early, late;
    };

    auto const nC = data.numClients();
    auto const nS = data.numShipments();
    auto const N = nC + 2 * nS;

    // Columns are laid out as clients, then pickups, then deliveries. Times are held as doubles so
    // that adding to or subtracting from a very large window bound cannot overflow an integer.
    std::vector<Step> cols;
    for (auto const &c : data.clients())
        cols.push_back({c.location,
                        double(c.serviceDuration.get()),
                        double(c.twEarly.get()),
                        double(c.twLate.get())});
    // Two full passes, rather than both ends of one shipment together, put the delivery of the
    // pickup in column c at column c + nS. The row computation below relies on that offset.
    for (int end = 0; end != 2; ++end)
        for (auto const &s : data.shipments())
        {
            auto const &step = end == 0 ? s.pickup : s.delivery;
            cols.push_back({step.location,
                            double(step.serviceDuration.get()),
                            double(step.twEarly.get()),
                            double(step.twLate.get())});
        }

    // One row per client and per shipment, one column per activity. Starting at MAXF lets the
    // minimum over vehicle types be taken in place.
    std::vector<std::vector<double>> prox(nC + nS,
                                          std::vector<double>(N, MAXF));
    // The profile belongs to the key because equal unit costs over different matrices give
    // different proximities. Skipping repeats only saves work, since taking the minimum with the
    // same value again changes nothing.
    std::set<std::tuple<std::int64_t, std::int64_t, std::size_t>> seen;

    for (auto const &veh : data.vehicleTypes())
    {
        auto const key = std::make_tuple(veh.unitDistanceCost.get(),
                                         veh.unitDurationCost.get(),
                                         veh.profile);
        if (!seen.insert(key).second)
            continue;

        double const cd = double(veh.unitDistanceCost.get());
        double const cu = double(veh.unitDurationCost.get());
        auto const &distMat = data.distanceMatrix(veh.profile);
        auto const &durMat = data.durationMatrix(veh.profile);

        auto const directional = [&](Step const &a, Step const &b)
        {
            double const travel = double(durMat(a.loc, b.loc).get());
            double const dist = double(distMat(a.loc, b.loc).get());
            // Even the earliest start at a arrives after b has closed. Arriving exactly at the
            // closing time is still allowed.
            if (a.early + a.service + travel > b.late)
                return MAXF;
            // The wait that remains even when service at a starts as late as possible. With a.late
            // 10, service 2, travel 5 and b.early 30 it is 13; a negative result means no forced
            // wait and becomes 0.
            double const wait
                = std::max(b.early - travel - a.service - a.late, 0.0);
            // Waiting enters twice: once at the duration price, as time on the route, and once at
            // the separate weight. The weight therefore counts even when duration itself costs
            // nothing.
            return cd * dist + cu * (travel + wait) + params.waitWeight * wait;
        };

        auto const pair = [&](Step const &a, Step const &b)
        {
            auto const there = directional(a, b);
            return params.symmetric ? std::min(there, directional(b, a))
                                    : there;
        };

        for (std::size_t row = 0; row != nC + nS; ++row)
            for (std::size_t col = 0; col != N; ++col)
            {
                // Shipment row: pickup in column row, delivery in row + nS.
                double const value
                    = row < nC ? pair(cols[row], cols[col])
                               : std::min(pair(cols[row], cols[col]),
                                          pair(cols[row + nS], cols[col]));
                // Keeps the best value over the cost settings seen so far. A key's own columns are
                // filled here as well and overwritten further down.
                prox[row][col] = std::min(prox[row][col], value);
            }
    }

    // Has to follow the vehicle loop, whose minimum would otherwise bring the real cost back. The
    // inner loops also pair a client with itself, so the INF entries must be written after this.
    for (auto const &group : data.groups())
        for (auto const c : group)
            for (auto const other : group)
                prox[c][other] = MAXF;

    for (std::size_t c = 0; c != nC; ++c)
        prox[c][c] = INF;
    // A shipment row excludes two columns, its own pickup and its own delivery, where a client row
    // excludes one.
    for (std::size_t s = 0; s != nS; ++s)
        prox[nC + s][nC + s] = prox[nC + s][nC + nS + s] = INF;

    // The cap keeps the INF columns out of every list. Without clients it equals 2 * nS - 2, just
    // the columns left after a shipment's own two; without shipments it is nC - 1, everyone but
    // the client itself.
    auto const k = std::min(params.numNeighbours,
                            std::max<std::size_t>(nC, 1)
                                + std::max<std::size_t>(2 * nS, 2) - 3);

    Neighbours out;
    for (std::size_t row = 0; row != nC + nS; ++row)
    {
        std::vector<std::size_t> order(N);
        // Starting from ascending columns, the stable sort leaves equal proximities in column
        // order: clients before pickups before deliveries, and lower indices first within each.
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(),
                         order.end(),
                         [&](std::size_t a, std::size_t b)
                         {
                             return prox[row][a] < prox[row][b];
                         });

        std::vector<Activity> list;
        for (std::size_t idx = 0; idx != k; ++idx)
        {
            // Undoes the column layout by subtracting the start of the block that the column falls
            // in. With nC = 3 and nS = 2, column 6 is delivery 6 - 3 - 2 = 1.
            auto const col = order[idx];
            if (col < nC)
                list.emplace_back(ActivityType::CLIENT, col);
            else if (col < nC + nS)
                list.emplace_back(ActivityType::PICKUP, col - nC);
            else
                list.emplace_back(ActivityType::DELIVERY, col - nC - nS);
        }

        Activity const key = row < nC
                                 ? Activity(ActivityType::CLIENT, row)
                                 : Activity(ActivityType::PICKUP, row - nC);
        out.emplace(key, list);
    }

    return out;
}

// A random instance with clients, optional grouped clients, shipments, time
// windows and vehicle types over two profiles with repeated cost settings.
// Matrix entries are small so that ties are common.
ProblemData randomInstance(trova::RandomNumberGenerator &rng, std::size_t scale)
{
    auto const below = [&](std::size_t n)
    {
        return rng.randBelow(n);
    };
    // Scale 1 gives 2 to 9 locations, up to 8 clients and up to 4 shipments; scale 12 reaches 97,
    // 107 and 59. Either of the last two may be zero, so empty instances are covered too.
    auto const numLocations = 2 + below(8 * scale);
    auto const numClients = below(9 * scale);
    auto const numShipments = below(5 * scale);

    std::vector<trova::Location> locations;
    for (std::size_t idx = 0; idx != numLocations; ++idx)
        locations.emplace_back(trova::Coordinate(idx), trova::Coordinate(0));

    // About half of the windows are open from 0 to INF. The others open at 0 to 29 and last 0 to
    // 29 longer, so early never exceeds late and a window may be a single instant.
    auto const window = [&]() -> std::pair<std::int64_t, std::int64_t>
    {
        if (below(2) == 0)
            return {0, tiny::INF};
        auto const early = std::int64_t(below(30));
        return {early, early + std::int64_t(below(30))};
    };

    std::vector<trova::ClientGroup> groups(2, trova::ClientGroup({}, false));
    std::vector<trova::Client> clients;
    for (std::size_t idx = 0; idx != numClients; ++idx)
    {
        auto const [early, late] = window();
        Visit visit{.location = below(numLocations),
                    .twEarly = early,
                    .twLate = late,
                    .service = std::int64_t(below(4))};

        // About a third of the clients join a group. The client's group index and the group's
        // member list are set together because they describe the same link.
        if (below(3) == 0)  // into one of two groups
        {
            auto const group = below(2);
            visit.required = false;
            visit.group = group;
            groups[group].addClient(idx);
        }

        clients.push_back(visit);
    }

    // Groups that received nobody are dropped, which may shift the index of the other one.
    std::erase_if(groups,
                  [](auto const &group)
                  {
                      return group.empty();
                  });
    // If group 0 was the empty one, its former neighbour moves from index 1 to 0 while its clients
    // still say 1. If group 1 was dropped, the assignment changes nothing.
    if (groups.size() == 1)  // renumber the survivor
        for (auto &client : clients)
            if (client.group)
                client.group = 0;

    std::vector<trova::Shipment> shipments;
    for (std::size_t idx = 0; idx != numShipments; ++idx)
    {
        auto const [pickEarly, pickLate] = window();
        auto const [dropEarly, dropLate] = window();
        // The delivery deadline is raised to at least the pickup's opening time. A pickup window
        // of [20, 25] with a drawn delivery window of [3, 10] gives a delivery window of [3, 20].
        shipments.emplace_back(below(numLocations),
                               below(numLocations),
                               trova::Duration(pickEarly),
                               trova::Duration(pickLate),
                               trova::Duration(std::int64_t(below(4))),
                               trova::Duration(dropEarly),
                               trova::Duration(std::max(dropLate, pickEarly)),
                               trova::Duration(std::int64_t(below(4))));
    }

    std::vector<trova::VehicleType> vehicleTypes;
    // Gives one to four types. Unit costs are 0 or 1 and there are two profiles, so repeated
    // settings are likely, and a type may charge for neither distance nor duration.
    for (auto numTypes = 1 + below(4); numTypes-- != 0;)
        vehicleTypes.push_back(
            Vehicle{.unitDistanceCost = std::int64_t(below(2)),
                    .unitDurationCost = std::int64_t(below(2)),
                    .profile = below(2)});

    // Off-diagonal entries are 0 to 11, drawn separately for each direction, so matrices are
    // usually asymmetric; the diagonal keeps its initial zeros.
    auto const randomMatrix = [&]<typename T>()
    {
        std::vector<std::int64_t> elements(numLocations * numLocations);
        for (std::size_t from = 0; from != numLocations; ++from)
            for (std::size_t to = 0; to != numLocations; ++to)
                if (from != to)
                    elements[from * numLocations + to] = below(12);
        return trova::Matrix<T>(numLocations, numLocations, elements);
    };

    std::vector<trova::Matrix<trova::Distance>> distances;
    std::vector<trova::Matrix<trova::Duration>> durations;
    for (int profile = 0; profile != 2; ++profile)
    {
        // The element type appears in no argument and cannot be deduced, so the call operator has
        // to be named to pass it. Distances and durations are drawn independently of each other.
        distances.push_back(randomMatrix.operator()<trova::Distance>());
        durations.push_back(randomMatrix.operator()<trova::Duration>());
    }

    return {locations,
            clients,
            {tiny::Base{}},
            vehicleTypes,
            distances,
            durations,
            groups,
            shipments};
}
}  // namespace

TEST(Neighbourhood, MatchesFullMatrixWithStableSort)
{
    // The fixed seed makes the sequence of draws repeatable, so the round number in a failure
    // message is enough to find the instance again.
    trova::RandomNumberGenerator rng(42);
    std::vector<double> const weights = {0, 0.2, 1.5};
    // A limit of 100 is beyond the longest possible list at scale 1, 8 + 8 - 3 = 13, so those
    // rounds test the cap; the small limits test truncation, including in the middle of a tie.
    std::vector<std::size_t> const lengths = {1, 3, 7, 100};

    // Mostly tiny instances, where ties abound; some with enough keys that
    // the rows are computed in several batches.
    for (int round = 0; round != 300; ++round)
    {
        // Every tenth round, 30 of the 300, uses the larger scale.
        auto const data = randomInstance(rng, round % 10 == 0 ? 12 : 1);
        NeighbourhoodParams const params(weights[rng.randBelow(3)],
                                         lengths[rng.randBelow(4)],
                                         rng.randBelow(2) == 0);

        SCOPED_TRACE("round " + std::to_string(round));
        // Comparing strings checks the keys and the exact order of every list, ties included, and
        // a failure prints readable activities.
        EXPECT_EQ(texts(computeNeighbours(data, params)),
                  texts(reference(data, params)));
    }
}
