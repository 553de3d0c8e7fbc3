/*
 * Builds the local search moves that suit one instance and registers them with a search. The
 * constructor decides for each operator, from the instance's counts or from the operator's own
 * supports(), and files it in the unary or the binary list. addTo() passes references only, so
 * ownership stays with the set.
 */
#include "operator_set.h"

#include "exchange.h"
#include "optional_client.h"
#include "relocate_alternative.h"
#include "reload_depot.h"
#include "shipment_operators.h"
#include "swap_tails.h"

namespace trova::search
{
namespace
{
// The list fixes the base class: an operator of the wrong arity does not convert to its element
// type and fails to compile.
template <typename Operator, typename List>
void addIf(bool supported, List &list, ProblemData const &data)
{
    if (supported)
        list.push_back(std::make_unique<Operator>(data));
}

template <typename Operator, typename List>
void addSupported(List &list, ProblemData const &data)
{
    addIf<Operator>(Operator::supports(data), list, data);
}
}  // namespace

OperatorSet::OperatorSet(ProblemData const &data)
{
    // Single-node exchanges have nothing to move in an instance made of
    // shipments only, whose pairs the two-node exchanges move whole.
    bool const exchanges = data.numClients() > 0 || data.numShipments() == 0;

    // With 0 clients and 3 shipments, exchanges is false and only Relocate<2> and Swap<2, 2> of
    // these five are created; with neither clients nor shipments all five are.
    addIf<Relocate<1>>(exchanges, binary_, data);
    addIf<Relocate<2>>(true, binary_, data);
    addIf<Swap<1, 1>>(exchanges, binary_, data);
    addIf<Swap<2, 1>>(exchanges, binary_, data);
    addIf<Swap<2, 2>>(true, binary_, data);
    addSupported<SwapTails>(binary_, data);
    addSupported<RelocateAlternative>(binary_, data);
    addSupported<RelocatePickup>(unary_, data);
    addSupported<RelocateDelivery>(unary_, data);
    addSupported<RelocateWithDepot>(binary_, data);
    addSupported<RemoveAdjacentDepot>(unary_, data);
    addSupported<RemoveOptionalClient>(unary_, data);
    addSupported<InsertOptionalClient>(binary_, data);
    addSupported<ReplaceOptionalClient>(binary_, data);
    addSupported<RemoveOptionalShipment>(unary_, data);
    addSupported<InsertOptionalShipment>(binary_, data);
    addSupported<ReplaceOptionalShipment>(binary_, data);
    addSupported<ReplaceGroup>(unary_, data);
    addSupported<RelocateShipment>(binary_, data);
}

void OperatorSet::addTo(LocalSearch &search) const
{
    // Unary operators are registered first, however the constructor interleaves the two lists.
    for (auto const &op : unary_)
        search.addOperator(*op);

    for (auto const &op : binary_)
        search.addOperator(*op);
}
}  // namespace trova::search
