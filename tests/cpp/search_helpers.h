#ifndef TROVA_TESTS_SEARCH_HELPERS_H
#define TROVA_TESTS_SEARCH_HELPERS_H

// Text shorthands for the local search and perturbation tests: activity
// lists, neighbour lists and solutions written as strings.

#include "activity.h"
#include "problem_data.h"
#include "route.h"
#include "search/neighbourhood.h"
#include "search/solution.h"
#include "solution.h"

#include <sstream>
#include <string>
#include <vector>

namespace search_helpers
{
// "C0 L1 U1 D0" -> the activities.
inline std::vector<trova::Activity> acts(std::string const &text)
{
    std::vector<trova::Activity> out;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        out.emplace_back(word);
    return out;
}

// "C0: C1 L0; L0: C0" -> the neighbour lists.
inline trova::search::Neighbours lists(std::string const &text)
{
    trova::search::Neighbours out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line, ';');)
    {
        auto const colon = line.find(':');
        out.emplace(acts(line.substr(0, colon)).front(),
                    acts(line.substr(colon + 1)));
    }
    return out;
}

// "C0 C1; C2 L0 U0" -> a solution whose routes, separated by ';', all use
// vehicle type 0. An empty text gives a solution without routes.
inline trova::Solution solutionOf(trova::ProblemData const &data,
                                  std::string const &text)
{
    std::vector<trova::Route> routes;
    std::istringstream in(text);
    for (std::string route; std::getline(in, route, ';');)
        if (!acts(route).empty())
            routes.emplace_back(data, acts(route), 0);
    return {data, routes};
}

// Each route of the search solution in brackets, e.g. "[C0 C1][][C2]".
inline std::string routesText(trova::search::Solution const &solution)
{
    std::ostringstream out;
    for (auto const &route : solution.routes())
        out << '[' << route << ']';
    return out.str();
}

// The listed activities that are in a route, e.g. "C1 L0".
inline std::string routed(trova::search::Solution &solution,
                          std::string const &candidates)
{
    std::ostringstream out;
    for (auto const &activity : acts(candidates))
        if (solution.node(activity)->route())
            out << (out.tellp() > 0 ? " " : "") << activity;
    return out.str();
}
}  // namespace search_helpers

#endif  // TROVA_TESTS_SEARCH_HELPERS_H
