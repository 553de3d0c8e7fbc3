#ifndef TROVA_SHIPMENT_OPERATORS_H
#define TROVA_SHIPMENT_OPERATORS_H

#include "cost_evaluator.h"
#include "dynamic_bitset.h"
#include "local_search_operator.h"
#include "measure.h"
#include "problem_data.h"
#include "route.h"
#include "stretch.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

// Moves of pickup-and-delivery shipments. U is always a pickup node; a
// shipment's delivery node is found through the search solution given to
// init(), so init() must precede evaluate(). No move splits a shipment over
// two routes or trips, or puts its delivery before its pickup.
namespace trova::search
{
// Inserts unrouted shipment U: its pickup directly after V, its delivery at
// the first improving position later in V's trip.
class InsertOptionalShipment
    : public LocalSearchOperator<Route::Node *, Route::Node *>
{
    Solution *solution_ = nullptr;
    std::size_t bestDeliveryIndex_ = 0;
    Stretch stretch_;  // the delivery scan's running stretch

  public:
    explicit InsertOptionalShipment(ProblemData const &data)
        : LocalSearchOperator<Route::Node *, Route::Node *>(data),
          stretch_(data.numLoadDimensions())
    {
    }

    // Some shipment is optional.
    [[nodiscard]] static bool supports(ProblemData const &data);

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U,
        Route::Node *V,
        CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U, Route::Node *V) const override;

    void init(Solution &solution) override;

    [[nodiscard]] std::string_view name() const override;
};

// Takes optional shipment U out of its route.
class RemoveOptionalShipment : public LocalSearchOperator<Route::Node *>
{
    Solution *solution_ = nullptr;

  public:
    explicit RemoveOptionalShipment(ProblemData const &data)
        : LocalSearchOperator<Route::Node *>(data)
    {
    }

    // Some shipment is optional.
    [[nodiscard]] static bool supports(ProblemData const &data);

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U, CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U) const override;

    void init(Solution &solution) override;

    [[nodiscard]] std::string_view name() const override;
};

// Puts unrouted shipment U in the two places of the optional shipment of V
// (its pickup or its delivery), which becomes unrouted.
class ReplaceOptionalShipment
    : public LocalSearchOperator<Route::Node *, Route::Node *>
{
    Solution *solution_ = nullptr;

  public:
    explicit ReplaceOptionalShipment(ProblemData const &data)
        : LocalSearchOperator<Route::Node *, Route::Node *>(data)
    {
    }

    // Some shipment is optional.
    [[nodiscard]] static bool supports(ProblemData const &data);

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U,
        Route::Node *V,
        CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U, Route::Node *V) const override;

    void init(Solution &solution) override;

    [[nodiscard]] std::string_view name() const override;
};

// Moves shipment U to V's route, which must be another one: the pickup
// directly after V, the delivery at the first improving position later in
// V's trip. The cost of taking a shipment out of its route does not depend
// on V, so it is cached per shipment until the route changes.
class RelocateShipment
    : public LocalSearchOperator<Route::Node *, Route::Node *>
{
    Solution *solution_ = nullptr;
    std::size_t bestDeliveryIndex_ = 0;
    DynamicBitset removalCached_;     // per shipment
    std::vector<Cost> removalCosts_;  // per shipment
    Stretch stretch_;                 // the delivery scan's running stretch

    [[nodiscard]] Cost removalCost(Route::Node *U,
                                   Route::Node *D,
                                   CostEvaluator const &costEvaluator);

  public:
    explicit RelocateShipment(ProblemData const &data);

    // At least one shipment and at least two vehicles.
    [[nodiscard]] static bool supports(ProblemData const &data);

    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U,
        Route::Node *V,
        CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U, Route::Node *V) const override;

    void init(Solution &solution) override;

    [[nodiscard]] std::string_view name() const override;

    void update(Route const *route) override;
};

// Moves U's pickup to the first improving position earlier in its trip or
// later but still before its delivery.
class RelocatePickup : public LocalSearchOperator<Route::Node *>
{
    Solution *solution_ = nullptr;
    Route::Node *bestNode_ = nullptr;  // the pickup goes directly before it
    Stretch stretch_;      // the stretch the scan grows
    StretchTable table_;   // the stretches it shrinks, filled beforehand

  public:
    explicit RelocatePickup(ProblemData const &data)
        : LocalSearchOperator<Route::Node *>(data),
          stretch_(data.numLoadDimensions()),
          table_(data.numLoadDimensions())
    {
    }

    // At least one shipment.
    [[nodiscard]] static bool supports(ProblemData const &data);

    // (largest Cost, false) when no position improves.
    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U, CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U) const override;

    void init(Solution &solution) override;

    [[nodiscard]] std::string_view name() const override;
};

// Moves U's delivery to the first improving position after its pickup in
// the same trip.
class RelocateDelivery : public LocalSearchOperator<Route::Node *>
{
    Solution *solution_ = nullptr;
    Route::Node *bestNode_ = nullptr;  // the delivery goes directly after it
    Stretch stretch_;      // the stretch the scan grows
    StretchTable table_;   // the stretches it shrinks, filled beforehand

  public:
    explicit RelocateDelivery(ProblemData const &data)
        : LocalSearchOperator<Route::Node *>(data),
          stretch_(data.numLoadDimensions()),
          table_(data.numLoadDimensions())
    {
    }

    // At least one shipment.
    [[nodiscard]] static bool supports(ProblemData const &data);

    // (largest Cost, false) when no position improves.
    [[nodiscard]] std::pair<Cost, bool> evaluate(
        Route::Node *U, CostEvaluator const &costEvaluator) override;

    void apply(Route::Node *U) const override;

    void init(Solution &solution) override;

    [[nodiscard]] std::string_view name() const override;
};
}  // namespace trova::search

#endif  // TROVA_SHIPMENT_OPERATORS_H
