#ifndef TROVA_PENALTY_MANAGER_H
#define TROVA_PENALTY_MANAGER_H

#include "solution.h"
#include "cost_evaluator.h"

#include <cstddef>
#include <vector>

namespace trova::search
{
struct PenaltyParams
{
    double initialLoadPenalty = 20;
    double initialTimeWarpPenalty = 6;
    double initialDistancePenalty = 6;
    // An excess stop weighs like a unit of excess load: a stop limit is a
    // load of one per stop, but counted over all trips.
    double initialStopsPenalty = 20;
    double targetFeasible = 0.65;  // wanted share of candidates per constraint
    std::size_t updateInterval = 50;  // candidates between two adjustments

    double increase = 1.3;
    double decrease = 0.85;
    double tolerance = 0.05;      // no change while the share is this close
    double minPenalty = 0.1;      // lowered to the initial weight when above it
    double maxPenalty = 100'000;  // raised to the initial weight when below
};

// Adapts the penalty weights to the candidates the search produces: a
// constraint that too few recent candidates satisfy gets a higher weight, one
// that too many satisfy a lower one. Load is tracked per load dimension.
class PenaltyManager
{
    PenaltyParams params_;
    std::vector<double> loadPenalties_;
    double twPenalty_;
    double distPenalty_;
    double stopsPenalty_;

    // Candidates registered since the last adjustment, and how many of them
    // satisfied each constraint.
    std::size_t numRegistered_ = 0;
    std::vector<std::size_t> loadFeasible_;
    std::size_t twFeasible_ = 0;
    std::size_t distFeasible_ = 0;
    std::size_t stopsFeasible_ = 0;

    CostEvaluator costEvaluator_;

    [[nodiscard]] double adjusted(double penalty,
                                  std::size_t numFeasible) const;

  public:
    // Throws std::invalid_argument naming the parameter out of range.
    PenaltyManager(PenaltyParams const &params, std::size_t numLoadDimensions);

    // Notes which constraints the candidate violates. Every updateInterval
    // candidates the weights are adjusted and the cost evaluator rebuilt;
    // returns true when that happened.
    bool registerCandidate(trova::Solution const &candidate);

    // The same from the violations alone: the excess load per dimension
    // (missing dimensions count as none) and whether there is time warp,
    // excess distance or excess stops.
    bool registerCandidate(std::vector<Load> const &excessLoad,
                           bool timeWarp,
                           bool excessDistance,
                           bool excessStops = false);

    [[nodiscard]] CostEvaluator const &costEvaluator() const
    {
        return costEvaluator_;
    }
};
}  // namespace trova::search

#endif  // TROVA_PENALTY_MANAGER_H
