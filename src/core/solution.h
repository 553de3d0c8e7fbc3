#ifndef TROVA_SOLUTION_H
#define TROVA_SOLUTION_H

#include "activity.h"
#include "measure.h"
#include "problem_data.h"
#include "random_number_generator.h"
#include "route.h"

#include <cstddef>
#include <iosfwd>
#include <vector>

namespace trova
{
// An immutable, checked and evaluated set of routes for one instance: the
// routes, the work left unplanned, and the sums of every route figure. It
// keeps no reference to the problem data it was built from.
class Solution
{
    std::size_t numClients_ = 0;
    std::size_t numShipments_ = 0;
    std::size_t numMissingClients_ = 0;
    std::size_t numMissingGroups_ = 0;
    std::size_t numMissingShipments_ = 0;
    Distance distance_ = Distance(0);
    Cost distanceCost_ = Cost(0);
    Duration duration_ = Duration(0);
    Duration overtime_ = Duration(0);
    Cost durationCost_ = Cost(0);
    Distance excessDistance_ = Distance(0);
    std::vector<Load> excessLoad_;
    Cost fixedVehicleCost_ = Cost(0);
    Cost prizes_ = Cost(0);
    Cost uncollectedPrizes_ = Cost(0);
    Duration timeWarp_ = Duration(0);
    std::size_t excessStops_ = 0;
    std::vector<Route> routes_;
    std::vector<Activity> unplanned_;

    // Checks the routes against the instance and fills the missing counts
    // and the unplanned list; throws std::runtime_error at the first fault.
    void check(ProblemData const &data);

    void evaluate(ProblemData const &data);

  public:
    // A random solution; every draw comes from rng, in a fixed order.
    Solution(ProblemData const &data, RandomNumberGenerator &rng);

    Solution(ProblemData const &data, std::vector<Route> routes);

    // Each list of client indices becomes a route of vehicle type 0.
    Solution(ProblemData const &data,
             std::vector<std::vector<std::size_t>> const &visits);

    [[nodiscard]] std::size_t numClients() const { return numClients_; }
    [[nodiscard]] std::size_t numShipments() const { return numShipments_; }

    [[nodiscard]] std::size_t numMissingClients() const
    {
        return numMissingClients_;
    }

    [[nodiscard]] std::size_t numMissingGroups() const
    {
        return numMissingGroups_;
    }

    [[nodiscard]] std::size_t numMissingShipments() const
    {
        return numMissingShipments_;
    }

    [[nodiscard]] Distance distance() const { return distance_; }
    [[nodiscard]] Cost distanceCost() const { return distanceCost_; }
    [[nodiscard]] Duration duration() const { return duration_; }
    [[nodiscard]] Duration overtime() const { return overtime_; }
    [[nodiscard]] Cost durationCost() const { return durationCost_; }
    [[nodiscard]] Distance excessDistance() const { return excessDistance_; }

    [[nodiscard]] std::vector<Load> const &excessLoad() const
    {
        return excessLoad_;
    }

    [[nodiscard]] Cost fixedVehicleCost() const { return fixedVehicleCost_; }
    [[nodiscard]] Cost prizes() const { return prizes_; }
    [[nodiscard]] Cost uncollectedPrizes() const { return uncollectedPrizes_; }
    [[nodiscard]] Duration timeWarp() const { return timeWarp_; }
    [[nodiscard]] std::vector<Route> const &routes() const { return routes_; }

    [[nodiscard]] std::vector<Activity> const &unplanned() const
    {
        return unplanned_;
    }

    [[nodiscard]] std::size_t numRoutes() const { return routes_.size(); }

    [[nodiscard]] std::size_t numTrips() const;

    [[nodiscard]] bool empty() const
    {
        return numClients_ == 0 && numShipments_ == 0 && routes_.empty();
    }

    [[nodiscard]] bool isComplete() const
    {
        return numMissingClients_ == 0 && numMissingGroups_ == 0
               && numMissingShipments_ == 0;
    }

    [[nodiscard]] bool hasExcessLoad() const;

    [[nodiscard]] bool hasTimeWarp() const { return timeWarp_ > Duration(0); }

    [[nodiscard]] bool hasExcessDistance() const
    {
        return excessDistance_ > Distance(0);
    }

    // Stops beyond the routes' max stops, summed over the routes.
    [[nodiscard]] std::size_t excessStops() const { return excessStops_; }

    [[nodiscard]] bool hasExcessStops() const { return excessStops_ != 0; }

    [[nodiscard]] bool isFeasible() const
    {
        return !hasExcessLoad() && !hasTimeWarp() && !hasExcessDistance()
               && !hasExcessStops() && isComplete();
    }

    // Equal totals and the same routes as a multiset, in any order.
    bool operator==(Solution const &other) const;
};

// Writes one line "Route #i: <route>" per route.
std::ostream &operator<<(std::ostream &out, Solution const &solution);
}  // namespace trova

#endif  // TROVA_SOLUTION_H
