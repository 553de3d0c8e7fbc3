/*
 * Builds each client's list of cheapest neighbours by searching outward over a grid of square
 * cells instead of pricing all pairs. gridNeighbours() first turns away the instances this
 * shortcut does not cover, then sorts the clients into cells and, for each client, prices one ring
 * of cells after another. The search ends once a lower bound on the cost of reaching the clients
 * not yet visited exceeds the k-th cheapest cost found. That bound needs costs that do not fall as
 * the straight-line distance grows, hence the demand for plane matrices.
 */
#include "grid_neighbours.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace trova::search
{
namespace
{
// Below this many clients the full rows cost less than building the grid.
constexpr std::size_t GRID_MIN_CLIENTS = 2'000;

// A cost setting as the full rows read it: proximity is the arc's cost.
struct Setting
{
    double unitDistance;
    double unitDuration;
    Matrix<Distance> const *distances;
    Matrix<Duration> const *durations;
};

bool plane(Matrix<Distance> const &m)
{
    return m.computed() && m.source()->kind() == CoordinateSource::Kind::PLANE;
}

bool plane(Matrix<Duration> const &m)
{
    return m.computed() && m.source()->kind() == CoordinateSource::Kind::PLANE;
}

// The distinct settings, as the full rows find them; none where one reads a
// matrix that is not a computed plane.
std::vector<Setting> planeSettings(ProblemData const &data)
{
    std::vector<Setting> out;
    for (auto const &type : data.vehicleTypes())
    {
        Setting const s{static_cast<double>(type.unitDistanceCost.get()),
                        static_cast<double>(type.unitDurationCost.get()),
                        &data.distanceMatrix(type.profile),
                        &data.durationMatrix(type.profile)};
        // Matrices are compared by address, so vehicle types with the same matrices and unit costs
        // count once and add no work per arc.
        bool const seen = std::any_of(out.begin(), out.end(), [&](Setting const &o) {
            return o.unitDistance == s.unitDistance && o.unitDuration == s.unitDuration
                   && o.distances == s.distances && o.durations == s.durations;
        });
        if (seen)
            continue;
        // One unsuitable type rejects the whole instance, as its arcs could not be bounded by
        // distance. The duration matrix matters only where duration has a price.
        if (!plane(*s.distances) || (s.unitDuration != 0 && !plane(*s.durations)))
            return {};
        out.push_back(s);
    }
    return out;
}

double arcCost(Setting const &s, std::size_t from, std::size_t to)
{
    auto const dist = static_cast<double>((*s.distances)(from, to).get());
    if (s.unitDuration == 0)
        return s.unitDistance * dist;
    auto const travel = static_cast<double>((*s.durations)(from, to).get());
    return s.unitDistance * dist + s.unitDuration * travel;
}

// The least proximity of any pair at least this far apart (squared): every
// entry is nondecreasing in the squared distance.
double boundAt(std::vector<Setting> const &settings, double squared)
{
    // Takes the minimum over the settings, just as the search prices a pair. With unit costs 2 and
    // 1, a distance of 10 and a duration of 15 give 35.
    auto best = std::numeric_limits<double>::infinity();
    for (auto const &s : settings)
    {
        auto const dist = static_cast<double>(s.distances->source()->ofSquared(squared));
        auto value = s.unitDistance * dist;
        if (s.unitDuration != 0)
            value += s.unitDuration
                     * static_cast<double>(s.durations->source()->ofSquared(squared));
        best = std::min(best, value);
    }
    return best;
}

// Sorts the clients into square cells, numbered row by row and stored as one flat list: cell c
// holds members_[start_[c]] up to but not including members_[start_[c + 1]].
class Grid
{
    double minX_, minY_, cell_;
    std::size_t cols_, rows_;
    std::vector<std::size_t> start_;   // per cell, into members_
    std::vector<std::size_t> members_;  // clients by cell

  public:
    Grid(std::vector<double> const &x, std::vector<double> const &y)
    {
        auto const [x0, x1] = std::minmax_element(x.begin(), x.end());
        auto const [y0, y1] = std::minmax_element(y.begin(), y.end());
        minX_ = *x0;
        minY_ = *y0;
        // The floor keeps the cell size above zero when all clients share an x or a y.
        auto const width = std::max(*x1 - minX_, 1e-9);
        auto const height = std::max(*y1 - minY_, 1e-9);
        // About two clients per cell.
        cell_ = std::sqrt(width * height / std::max<double>(1, x.size() / 2.0));
        // Clients nearly on a line would give tiny cells and a huge table; this limits each axis
        // to 4097 cells.
        cell_ = std::max(cell_, std::max(width, height) / 4096);
        // For example, 2,000 clients spread over a 1,000 by 1,000 square get cells of about 31.6,
        // so 32 columns and 32 rows.
        cols_ = static_cast<std::size_t>(width / cell_) + 1;
        rows_ = static_cast<std::size_t>(height / cell_) + 1;
        // A counting sort. Each count sits one slot higher, so the running sum turns count[c] into
        // the start of cell c: cells with 2, 0 and 3 clients give 0, 2, 2, 5.
        std::vector<std::size_t> count(cols_ * rows_ + 1, 0);
        for (std::size_t i = 0; i != x.size(); ++i)
            ++count[cellOf(x[i], y[i]) + 1];
        for (std::size_t c = 1; c != count.size(); ++c)
            count[c] += count[c - 1];
        // Copied before the fill below, which advances count[c] with each client it places.
        start_ = count;
        members_.resize(x.size());
        for (std::size_t i = 0; i != x.size(); ++i)
            members_[count[cellOf(x[i], y[i])]++] = i;
    }

    [[nodiscard]] std::size_t col(double x) const
    {
        return std::min(cols_ - 1, static_cast<std::size_t>((x - minX_) / cell_));
    }

    [[nodiscard]] std::size_t row(double y) const
    {
        return std::min(rows_ - 1, static_cast<std::size_t>((y - minY_) / cell_));
    }

    [[nodiscard]] std::size_t cellOf(double x, double y) const { return row(y) * cols_ + col(x); }
    [[nodiscard]] double cell() const { return cell_; }
    [[nodiscard]] std::size_t cols() const { return cols_; }
    [[nodiscard]] std::size_t rows() const { return rows_; }

    // Calls visit(client) for the clients of the cells at Chebyshev
    // distance ring from (c, r).
    template <typename Visit>
    void ring(std::size_t c, std::size_t r, std::size_t ring, Visit &&visit) const
    {
        // Stops at 0, where the unsigned subtraction would wrap.
        auto const lo = [&](std::size_t v) { return v >= ring ? v - ring : 0; };
        auto const c0 = lo(c), r0 = lo(r);
        auto const c1 = std::min(cols_ - 1, c + ring), r1 = std::min(rows_ - 1, r + ring);
        for (auto rr = r0; rr <= r1; ++rr)
            for (auto cc = c0; cc <= c1; ++cc)
            {
                // Written as sums to avoid unsigned wrap. A side cut off by the grid's border is
                // no edge: with c = 1 and ring = 3, column 0 belongs to an inner ring and is
                // visited again only in this ring's outer rows.
                bool const edge = cc + ring == c || cc == c + ring || rr + ring == r || rr == r + ring;
                if (ring != 0 && !edge)
                    continue;
                auto const cellIdx = rr * cols_ + cc;
                for (auto at = start_[cellIdx]; at != start_[cellIdx + 1]; ++at)
                    visit(members_[at]);
            }
    }
};
}  // namespace

std::optional<Neighbours> gridNeighbours(ProblemData const &data,
                                         std::size_t length,
                                         std::function<bool()> const &shouldStop)
{
    auto const n = data.numClients();
    // Having length < n leaves every client at least length others, which the selection below
    // needs to fill each list.
    if (n < GRID_MIN_CLIENTS || data.numShipments() != 0 || data.numGroups() != 0
        || length == 0 || length >= n)
        return std::nullopt;
    for (auto const &client : data.clients())
        if (client.twEarly != Duration(0) || client.twLate != Duration(UNBOUNDED))
            return std::nullopt;
    auto const settings = planeSettings(data);
    if (settings.empty())
        return std::nullopt;

    auto const &source = *settings.front().distances->source();
    std::vector<double> x, y;
    x.reserve(n);
    y.reserve(n);
    for (auto const &client : data.clients())
    {
        x.push_back(source.x(client.location));
        y.push_back(source.y(client.location));
    }
    Grid const grid(x, y);

    Neighbours neighbours;
    neighbours.reserve(n);
    std::vector<std::pair<double, std::size_t>> found;
    for (std::size_t i = 0; i != n; ++i)
    {
        // Polled every 64 clients, including the first. After a stop the remaining clients get
        // empty lists, so each client still has an entry.
        if (i % 64 == 0 && shouldStop && shouldStop())
        {
            for (auto row = i; row != n; ++row)
                neighbours.emplace(Activity(ActivityType::CLIENT, row), std::vector<Activity>{});
            break;
        }

        auto const from = data.clients()[i].location;
        auto const c = grid.col(x[i]), r = grid.row(y[i]);
        found.clear();
        auto const add = [&](std::size_t j)
        {
            if (j == i)
                return;
            auto const to = data.clients()[j].location;
            auto best = std::numeric_limits<double>::infinity();
            for (auto const &s : settings)
                best = std::min(best, arcCost(s, from, to));
            found.emplace_back(best, j);
        };
        // By this ring every cell has been visited and found holds all n - 1 other clients, so the
        // loop ends even if the bound never triggers.
        auto const most = std::max(grid.cols(), grid.rows());
        for (std::size_t ring = 0;; ++ring)
        {
            grid.ring(c, r, ring, add);
            if (ring >= most)
                break;
            if (found.size() < length)
                continue;
            // Puts the k-th cheapest in its place without a full sort. A further ring appends to
            // found, after which it is selected afresh.
            std::nth_element(found.begin(), found.begin() + (length - 1), found.end());
            // Every client outside the rings is at least ring * cell away
            // (a little less, for the rounding of the coordinates): once even
            // that costs more than the k-th found, no other can be among
            // the k, nor tie with them.
            auto const reach = ring * grid.cell() * (1 - 1e-9);
            // After ring 2 with cells of 10, an unvisited client lies at least three cells over,
            // with two whole cells in between: the reach is 20, not 30.
            if (boundAt(settings, reach * reach) > found[length - 1].first)
                break;
        }
        // Pairs compare by cost and then by client index, so equal costs come out in a fixed
        // order.
        std::partial_sort(found.begin(), found.begin() + length, found.end());
        std::vector<Activity> list;
        list.reserve(length);
        for (std::size_t k = 0; k != length; ++k)
            list.emplace_back(ActivityType::CLIENT, found[k].second);
        neighbours.emplace(Activity(ActivityType::CLIENT, i), std::move(list));
    }
    return neighbours;
}
}  // namespace trova::search
