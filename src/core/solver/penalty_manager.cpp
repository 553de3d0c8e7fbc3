/*
 * Counts how many candidates satisfy each constraint and, after every updateInterval of them,
 * moves each weight toward the share of feasible candidates wanted. The constructor checks the
 * parameters and sets the starting weights; registerCandidate then counts, and at the end of an
 * interval passes each count to adjusted, clears the counts and rebuilds the cost evaluator. Each
 * load dimension, time warp, distance and stops is judged apart, so one weight can rise while
 * another falls.
 */
#include "penalty_manager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

using trova::search::PenaltyManager;
using trova::search::PenaltyParams;

namespace
{
void checkWeight(double value, char const *name)
{
    // NaN compares false with everything, so value <= 0 alone would let it through.
    if (!std::isfinite(value) || value <= 0)
        throw std::invalid_argument(std::string(name)
                                    + " must be finite and > 0.");
}

// Hands its argument back so that the constructor can check it while initialising params_, the
// first member declared: bad values throw before any weight is set up.
PenaltyParams const &checked(PenaltyParams const &params)
{
    checkWeight(params.initialLoadPenalty, "initial_load_penalty");
    checkWeight(params.initialTimeWarpPenalty, "initial_time_warp_penalty");
    checkWeight(params.initialDistancePenalty, "initial_distance_penalty");
    checkWeight(params.initialStopsPenalty, "initial_stops_penalty");

    // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
    if (!(params.targetFeasible >= 0 && params.targetFeasible <= 1))
        throw std::invalid_argument("target_feasible must be in [0, 1].");

    if (params.updateInterval == 0)
        throw std::invalid_argument("penalty_update_interval must be > 0.");

    if (!(params.increase >= 1) || !std::isfinite(params.increase))
        throw std::invalid_argument("penalty increase must be >= 1.");

    if (!(params.decrease > 0 && params.decrease <= 1))
        throw std::invalid_argument("penalty decrease must be in (0, 1].");

    if (!(params.minPenalty > 0) || !(params.maxPenalty >= params.minPenalty)
        || !std::isfinite(params.maxPenalty))
        throw std::invalid_argument("penalty bounds not understood.");

    return params;
}
}  // namespace

PenaltyManager::PenaltyManager(PenaltyParams const &params,
                               std::size_t numLoadDimensions)
    : params_(checked(params)),
      loadPenalties_(numLoadDimensions, params.initialLoadPenalty),
      twPenalty_(params.initialTimeWarpPenalty),
      distPenalty_(params.initialDistancePenalty),
      stopsPenalty_(params.initialStopsPenalty),
      loadFeasible_(numLoadDimensions, 0),
      costEvaluator_(loadPenalties_, twPenalty_, distPenalty_, stopsPenalty_)
{
}

// Divides by numRegistered_, so it must run before that is reset. With the defaults, 29 feasible
// of 50 is a share of 0.58, below 0.60, and a weight of 20 rises to 26; 36 of 50 is 0.72, above
// 0.70, and it falls to 17.
double PenaltyManager::adjusted(double penalty, std::size_t numFeasible) const
{
    auto const share = static_cast<double>(numFeasible)
                       / static_cast<double>(numRegistered_);

    // The bounds never push a weight past where it started, so that a
    // caller's weight outside them is kept until the search moves it.
    if (share < params_.targetFeasible - params_.tolerance)
        return std::max(
            penalty, std::min(penalty * params_.increase, params_.maxPenalty));

    if (share > params_.targetFeasible + params_.tolerance)
        return std::min(
            penalty, std::max(penalty * params_.decrease, params_.minPenalty));

    return penalty;
}

bool PenaltyManager::registerCandidate(trova::Solution const &candidate)
{
    return registerCandidate(candidate.excessLoad(),
                             candidate.hasTimeWarp(),
                             candidate.hasExcessDistance(),
                             candidate.hasExcessStops());
}

bool PenaltyManager::registerCandidate(std::vector<Load> const &excessLoad,
                                       bool timeWarp,
                                       bool excessDistance,
                                       bool excessStops)
{
    for (std::size_t dim = 0; dim != loadFeasible_.size(); ++dim)
        if (dim >= excessLoad.size() || excessLoad[dim] <= Load(0))
            ++loadFeasible_[dim];

    twFeasible_ += !timeWarp;
    distFeasible_ += !excessDistance;
    stopsFeasible_ += !excessStops;

    if (++numRegistered_ < params_.updateInterval)
        return false;

    // All counts cover the same numRegistered_ candidates, so every weight is adjusted before any
    // count is cleared.
    for (std::size_t dim = 0; dim != loadPenalties_.size(); ++dim)
        loadPenalties_[dim] = adjusted(loadPenalties_[dim], loadFeasible_[dim]);
    twPenalty_ = adjusted(twPenalty_, twFeasible_);
    distPenalty_ = adjusted(distPenalty_, distFeasible_);
    stopsPenalty_ = adjusted(stopsPenalty_, stopsFeasible_);

    numRegistered_ = 0;
    std::fill(loadFeasible_.begin(), loadFeasible_.end(), 0);
    twFeasible_ = 0;
    distFeasible_ = 0;
    stopsFeasible_ = 0;

    // Assigned in place: a reference obtained from costEvaluator() stays valid and charges the new
    // weights from here on.
    costEvaluator_ = CostEvaluator(
        loadPenalties_, twPenalty_, distPenalty_, stopsPenalty_);
    return true;
}
