/*
 * Checks the load arithmetic of a stretch of route in one load dimension. A segment is built from
 * a client, a shipment end or a vehicle type, or straight from its numbers, and holds the load on
 * board at the start, the net change, the highest rise above the start and the excess banked by
 * closed trips. Merging joins two stretches in travel order, and finalising closes a trip against
 * a capacity. The expected values are worked out by hand, and the cases share no state.
 */
#include "load_segment.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using trova::ActivityType;
using trova::Client;
using trova::Load;
using trova::LoadSegment;
using trova::Shipment;
using trova::VehicleType;

namespace trova
{
// Readable failure messages for measures.
template <MeasureType Type, typename T>
void PrintTo(Measure<Type, T> const &value, std::ostream *out)
{
    *out << value.get();
}
}  // namespace trova

namespace
{
constexpr Load L(std::int64_t value)
{
    return Load(value);
}

Client client(std::vector<Load> delivery, std::vector<Load> pickup)
{
    return {0, std::move(delivery), std::move(pickup)};
}

VehicleType vehicle(std::vector<Load> capacity, std::vector<Load> initialLoad)
{
    // The values are positional, so they must keep the order VehicleType expects. Only the
    // capacity and the initial load, which comes last, vary between tests.
    return {1,
            std::move(capacity),
            0,
            0,
            trova::Cost(0),
            trova::Duration(0),
            trova::Duration(trova::UNBOUNDED),
            trova::Duration(trova::UNBOUNDED),
            trova::Distance(trova::UNBOUNDED),
            trova::Cost(0),
            trova::Cost(0),
            0,
            std::nullopt,
            std::move(initialLoad)};
}

std::string toText(LoadSegment const &segment)
{
    std::ostringstream out;
    out << segment;
    return out.str();
}
}  // namespace

TEST(LoadSegment, ClientSegments)
{
    struct Case
    {
        std::int64_t delivery, pickup, initial, delta, increase, load;
    };

    // With delivery d and pickup p, initial is d, delta is p - d, increase is delta but at least
    // 0, and load is initial + increase. For 3/5 that gives 3, 2, 2 and a load of 3 + 2 = 5.
    std::vector<Case> const cases{
        {5, 3, 5, -2, 0, 5},  // delivers more than it picks up
        {3, 5, 3, 2, 2, 5},   // picks up more than it delivers
        {0, 0, 0, 0, 0, 0},
        {0, 7, 0, 7, 7, 7},
    };

    for (auto const &c : cases)
    {
        LoadSegment const segment(client({L(c.delivery)}, {L(c.pickup)}), 0);
        EXPECT_EQ(segment.initial(), L(c.initial))
            << c.delivery << "/" << c.pickup;
        EXPECT_EQ(segment.delta(), L(c.delta)) << c.delivery << "/" << c.pickup;
        EXPECT_EQ(segment.increase(), L(c.increase))
            << c.delivery << "/" << c.pickup;
        EXPECT_EQ(segment.load(), L(c.load)) << c.delivery << "/" << c.pickup;
        EXPECT_EQ(segment.excessLoad(L(100)), L(0));
    }
}

TEST(LoadSegment, ReadsTheRequestedDimension)
{
    Client const twoDims = client({L(1), L(6)}, {L(2), L(4)});
    EXPECT_EQ(LoadSegment(twoDims, 0), LoadSegment(L(1), L(1), L(1)));
    EXPECT_EQ(LoadSegment(twoDims, 1), LoadSegment(L(6), L(-2), L(0)));

    // Serves only as a source of pickup and delivery steps for the shipment with amounts below.
    Shipment const shipment(0, 1);  // unconstrained steps
    Shipment const sized(shipment.pickup, shipment.delivery, {L(2), L(9)});
    EXPECT_EQ(LoadSegment(sized, ActivityType::PICKUP, 1).delta(), L(9));

    auto const vehicleType = vehicle({L(10), L(20)}, {L(1), L(5)});
    EXPECT_EQ(LoadSegment(vehicleType, 1), LoadSegment(L(5), L(0), L(0)));
}

TEST(LoadSegment, ShipmentSegments)
{
    Shipment const base(0, 1);
    Shipment const shipment(base.pickup, base.delivery, {L(4)});

    LoadSegment const pickup(shipment, ActivityType::PICKUP, 0);
    EXPECT_EQ(pickup, LoadSegment(L(0), L(4), L(4)));

    LoadSegment const delivery(shipment, ActivityType::DELIVERY, 0);
    EXPECT_EQ(delivery, LoadSegment(L(0), L(-4), L(0)));

    // Every type other than PICKUP is taken as the delivery end.
    EXPECT_EQ(LoadSegment(shipment, ActivityType::CLIENT, 0), delivery);

    // The order matters: picking up first lifts the load to 4 before the delivery takes it back to
    // 0, so the increase stays 4 although the delta is 0.
    auto const served = LoadSegment::merge(pickup, delivery);
    EXPECT_EQ(served.initial(), L(0));
    EXPECT_EQ(served.delta(), L(0));
    EXPECT_EQ(served.increase(), L(4));
    EXPECT_EQ(served.load(), L(4));
}

TEST(LoadSegment, MergeAndExcess)
{
    LoadSegment const first(client({L(6)}, {}), 0);
    LoadSegment const second(client({L(5)}, {}), 0);
    auto const merged = LoadSegment::merge(first, second);
    EXPECT_EQ(merged.initial(), L(11));
    EXPECT_EQ(merged.load(), L(11));
    EXPECT_EQ(merged.excessLoad(L(10)), L(1));
    EXPECT_EQ(merged.excessLoad(L(11)), L(0));

    // With a reload in between each trip stays within capacity.
    auto const reloaded
        = LoadSegment::merge(first.finalise(L(10)), second).finalise(L(10));
    EXPECT_EQ(reloaded.excessLoad(L(10)), L(0));

    // Increase follows the running peak: +3, -5, +4 peaks at +3.
    LoadSegment const up(L(0), L(3), L(3));
    // The 5 delivered here must be on board from the start of the merged stretch, so it raises the
    // initial load there and not the increase.
    LoadSegment const down(L(5), L(-5), L(0));
    LoadSegment const upAgain(L(0), L(4), L(4));
    auto const peak = LoadSegment::merge(LoadSegment::merge(up, down), upAgain);
    EXPECT_EQ(peak, LoadSegment(L(5), L(2), L(3)));
    // Grouping must not matter. Here down and upAgain join first to 5, -1, 0, as -5 + 4 stays
    // below their start; adding up in front gives the same peak of 3.
    EXPECT_EQ(peak, LoadSegment::merge(up, LoadSegment::merge(down, upAgain)));
}

TEST(LoadSegment, VehicleInitialLoad)
{
    auto const vehicleType = vehicle({L(10)}, {L(3)});
    LoadSegment const start(vehicleType, 0);
    EXPECT_EQ(start, LoadSegment(L(3), L(0), L(0)));

    // An empty delivery list counts as zero. The vehicle's 3 stays on board while 8 is picked up,
    // so the load peaks at 11, one above the capacity of 10.
    auto const route
        = LoadSegment::merge(start, LoadSegment(client({}, {L(8)}), 0));
    EXPECT_EQ(route.load(), L(11));
    EXPECT_EQ(route.excessLoad(L(10)), L(1));
}

TEST(LoadSegment, FinaliseBanksExcessAndStartsEmpty)
{
    LoadSegment const trip(L(8), L(-2), L(4), L(3));  // peak 12, banked 3
    // The peak of 12 exceeds 10 by 2, which joins the 3 already banked to make 5.
    auto const closed = trip.finalise(L(10));
    EXPECT_EQ(closed, LoadSegment(L(0), L(0), L(0), L(5)));
    EXPECT_EQ(closed.load(), L(0));

    // Excess of every trip is measured separately and summed.
    auto const next
        = LoadSegment::merge(closed, LoadSegment(L(13), L(0), L(0)));
    // The open trip of 13 is over by 3, on top of the 5 banked. Finalising moves that 3 into the
    // bank, so the total stays 8 and nothing is counted twice.
    EXPECT_EQ(next.excessLoad(L(10)), L(8));
    EXPECT_EQ(next.finalise(L(10)).excessLoad(L(10)), L(8));
}

TEST(LoadSegment, Printing)
{
    EXPECT_EQ(toText(LoadSegment(client({L(2)}, {L(7)}), 0)),
              "initial=2, delta=5, increase=5, load=7, excess_load=0");

    // Only the banked excess is printed, not the current part's.
    EXPECT_EQ(toText(LoadSegment(L(20), L(-1), L(0), L(4))),
              "initial=20, delta=-1, increase=0, load=20, excess_load=4");
}

TEST(LoadSegment, DefaultIsNeutral)
{
    LoadSegment const empty;
    LoadSegment const segment(L(3), L(-1), L(2), L(1));
    // Tried on both sides because merging depends on order. The banked 1 has to survive as well.
    EXPECT_EQ(LoadSegment::merge(empty, segment), segment);
    EXPECT_EQ(LoadSegment::merge(segment, empty), segment);
}
