// Knot-vector inference on a T-mesh.
//
// Notation: for a control point P with knot coordinates (s, t), S = (S0 … S4)
// is its s-knot vector and T = (T0 … T4) its t-knot vector; S2 = s, T2 = t.
// A ray from P in direction d yields two knot intervals (i1, i2): the
// parameter distances from P to the first and from there to the second knot
// line that the ray crosses. Up gives T3 = T2 + i1, T4 = T3 + i2; Right gives
// S3, S4; Down T1, T0; Left S1, S0 (subtracting).
//
// The ray walk follows point connections in direction d. An edge condition
// ends the mesh: its interval counts once, further entries stay 0 (so border
// points repeat their outer knots). An empty slot means the ray leaves a
// T-junction into a face; the T-junction walk then finds the face's far edge:
// sideways (counter-clockwise of d) to the first point with a connection in
// d, along d to the first point with a connection back toward the ray
// (clockwise of d), and back (clockwise) to where the ray meets that line.
// "lateral" is the parameter distance between the line being walked and the
// ray. Points within kRayTolerance of the ray lie on it.
//
// Every walk along a line is bounded by the number of points in the mesh: a
// consistent mesh never visits a point twice in one line, so a longer walk
// means a cycle in broken data and is refused with TmeshMalformedMesh.
//
// Locking: every read of a point copies its slots or coordinates under that
// point's read lock and releases it at once, so the inference holds at most
// one point lock at a time and never the same lock twice. The cache's write
// lock is taken only for the final store.
#include "kernel/geometry/tmesh.hpp"

#include <cmath>
#include <string>
#include <unordered_map>

#include "base/panic.hpp"
#include "kernel/geometry/tolerances.hpp"

namespace vantorel::kernel::geometry {

using base::Err;

namespace {

GeometryError error_of(GeometryError::Kind kind) { return GeometryError::of(kind); }

struct Reached {
  TmeshControlPointHandle point;
  double distance = 0.0;
};

// The neighbour behind slot d, as a walk that needs one reads it.
GeometryResult<Reached> follow(const TmeshSlots& slots, TmeshDirection d) {
  const auto& slot = slots[slot_of(d)];
  if (!slot) return Err(error_of(GeometryError::Kind::TmeshConnectionNotFound));
  TmeshControlPointHandle next = slot->neighbour_point();
  if (!next) return Err(error_of(GeometryError::Kind::TmeshControlPointNotFound));
  return Reached{std::move(next), slot->knot_interval};
}

class KnotInference {
 public:
  explicit KnotInference(std::size_t mesh_size) : step_limit_(mesh_size + 1) {}

  // The two knot intervals of the ray from p in direction d.
  GeometryResult<std::pair<double, double>> ray(const TmeshControlPointHandle& p,
                                                TmeshDirection d) const {
    std::vector<double> entries;
    entries.reserve(2);
    TmeshControlPointHandle cur = p;
    bool boundary = false;
    while (entries.size() < 2) {
      const std::optional<TmeshConnection> slot = cur->read()->connection(d);
      entries.push_back(0.0);
      if (!slot) {
        if (auto walked = t_junction(cur, d, entries); !walked) return Err(walked.error());
      } else if (slot->is_edge_condition()) {
        if (!boundary) {
          entries.back() += slot->knot_interval;
          boundary = true;
        }
      } else {
        TmeshControlPointHandle next = slot->neighbour_point();
        if (!next) return Err(error_of(GeometryError::Kind::TmeshControlPointNotFound));
        entries.back() += slot->knot_interval;
        cur = std::move(next);
      }
    }
    return std::pair{entries[0], entries[1]};
  }

 private:
  GeometryResult<Reached> malformed() const {
    return Err(error_of(GeometryError::Kind::TmeshMalformedMesh));
  }

  // From x along `walk` to the first point whose `wanted` slot holds a point
  // connection, with the summed intervals. x's own `wanted` slot is not read.
  GeometryResult<Reached> navigate(const TmeshControlPointHandle& x, TmeshDirection walk,
                                   TmeshDirection wanted) const {
    auto first = follow(x->connections(), walk);
    if (!first) return first;
    Reached at = std::move(first).value();
    for (std::size_t steps = 0; steps <= step_limit_; ++steps) {
      const TmeshSlots slots = at.point->connections();
      const auto& target = slots[slot_of(wanted)];
      if (target && target->is_point_connection()) return at;
      auto next = follow(slots, walk);
      if (!next) return next;
      at.distance += next->distance;
      at.point = std::move(next->point);
    }
    return malformed();
  }

  // The ray left `cur` into a face: adds the face's extent to the last entry,
  // may append the next interval, and leaves `cur` where the main walk goes on.
  GeometryResult<void> t_junction(TmeshControlPointHandle& cur, TmeshDirection d,
                                  std::vector<double>& entries) const {
    auto side = navigate(cur, counter_clockwise(d), d);
    if (!side) return Err(side.error());
    double lateral = side->distance;
    auto across = navigate(side->point, d, clockwise(d));
    if (!across) return Err(across.error());
    entries.back() += across->distance;
    cur = std::move(across->point);

    for (;;) {
      const std::optional<TmeshConnection> ahead = cur->read()->connection(d);
      if (ahead && ahead->is_edge_condition()) return {};
      if (entries.size() >= 2) return {};
      // Crossing search: back toward the ray along the line just reached.
      TmeshControlPointHandle x = cur;
      bool crossed = false;
      for (std::size_t steps = 0; steps <= step_limit_ && !crossed; ++steps) {
        auto c = navigate(x, clockwise(d), d);
        if (!c) return Err(c.error());
        const double r = lateral - c->distance;
        if (std::abs(r) <= kRayTolerance) {
          cur = std::move(c->point);  // the ray passes through c
          return {};
        }
        if (r > 0.0) {
          x = std::move(c->point);
          lateral = r;
          continue;
        }
        // The ray crosses the edge between x and c: go on along d from the
        // last line on the near side of the ray.
        TmeshControlPointHandle y = x;
        if (!x->read()->connection(d)) {
          auto back = navigate(x, counter_clockwise(d), d);
          if (!back) return Err(back.error());
          y = std::move(back->point);
          lateral += back->distance;
        }
        auto up = navigate(y, d, clockwise(d));
        if (!up) return Err(up.error());
        entries.push_back(up->distance);
        cur = std::move(up->point);
        crossed = true;
      }
      if (!crossed) return Err(error_of(GeometryError::Kind::TmeshMalformedMesh));
    }
  }

  std::size_t step_limit_;
};

bool any_nan(const std::vector<double>& knots) {
  for (double k : knots)
    if (std::isnan(k)) return true;
  return false;
}

}  // namespace

// ------------------------------------------------------------ control point

TmeshControlPoint::TmeshControlPoint(core::Point3 point) {
  state_.point = point;
  for (auto& slot : state_.connections) slot = TmeshConnection::edge_condition(1.0);
}

std::optional<TmeshControlPoint::ReadGuard> TmeshControlPoint::try_read() const {
  std::shared_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return ReadGuard(std::move(lock), state_);
}

std::optional<TmeshControlPoint::WriteGuard> TmeshControlPoint::try_write() {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return WriteGuard(std::move(lock), state_);
}

GeometryResult<void> TmeshControlPoint::connect(const TmeshControlPointHandle& a,
                                                const TmeshControlPointHandle& b, TmeshDirection d,
                                                double k) {
  using Kind = GeometryError::Kind;
  if (!a || !b || a.get() == b.get()) return Err(error_of(Kind::TmeshExistingControlPoint));
  const TmeshDirection back = opposite(d);
  for (const auto& [point, slot] : {std::pair{a.get(), d}, std::pair{b.get(), back}}) {
    auto guard = point->try_read();
    if (!guard) return Err(error_of(Kind::TmeshControlPointNotFound));
    if ((*guard)->connection(slot)) return Err(error_of(Kind::TmeshExistingConnection));
  }
  // Both write locks before any change, so that a busy lock never leaves a
  // one-sided connection behind.
  auto write_a = a->try_write();
  if (!write_a) return Err(error_of(Kind::TmeshControlPointNotFound));
  auto write_b = b->try_write();
  if (!write_b) return Err(error_of(Kind::TmeshControlPointNotFound));
  if ((*write_a)->connection(d) || (*write_b)->connection(back))
    return Err(error_of(Kind::TmeshExistingConnection));

  (*write_a)->connection(d) = TmeshConnection::to_point(b, k);
  (*write_b)->connection(back) = TmeshConnection::to_point(a, k);
  auto [s, t] = (*write_a)->knot_coordinates;
  switch (d) {
    case TmeshDirection::Up:
      t += k;
      break;
    case TmeshDirection::Right:
      s += k;
      break;
    case TmeshDirection::Down:
      t -= k;
      break;
    case TmeshDirection::Left:
      s -= k;
      break;
  }
  (*write_b)->knot_coordinates = {s, t};
  return {};
}

// --------------------------------------------------------------------- mesh

Tmesh::Tmesh(std::vector<TmeshControlPointHandle> control_points)
    : control_points_(std::move(control_points)) {
  for (const auto& point : control_points_)
    if (!point) base::panic("A T-mesh cannot hold an empty control point handle.");
}

Tmesh::Tmesh(const Tmesh& other) {
  const auto& source = other.control_points_;
  std::vector<TmeshSlots> slots;
  slots.reserve(source.size());
  control_points_.reserve(source.size());
  for (const auto& point : source) {
    const auto guard = point->read();
    TmeshControlPointState state;
    state.point = guard->point;
    state.knot_coordinates = guard->knot_coordinates;
    control_points_.push_back(std::make_shared<TmeshControlPoint>(std::move(state)));
    slots.push_back(guard->connections);
  }
  // Index of each source point by identity; the first occurrence wins.
  std::unordered_map<const TmeshControlPoint*, std::size_t> index;
  index.reserve(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) index.emplace(source[i].get(), i);

  for (std::size_t i = 0; i < source.size(); ++i) {
    TmeshSlots rebuilt;
    for (std::size_t d = 0; d < 4; ++d) {
      const auto& slot = slots[i][d];
      if (!slot || slot->is_edge_condition()) {
        rebuilt[d] = slot;
        continue;
      }
      const auto found = index.find(slot->neighbour_point().get());
      if (found == index.end())
        base::panic("All connected points must be stored in tmesh control_points vector");
      rebuilt[d] = TmeshConnection::to_point(control_points_[found->second], slot->knot_interval);
    }
    control_points_[i]->write()->connections = std::move(rebuilt);
  }
}

Tmesh& Tmesh::operator=(const Tmesh& other) {
  if (this != &other) *this = Tmesh(other);
  return *this;
}

Tmesh::Tmesh(Tmesh&& other) noexcept {
  std::unique_lock lock(other.cache_mutex_);
  control_points_ = std::move(other.control_points_);
  cache_ = std::move(other.cache_);
  other.control_points_.clear();
  other.cache_.reset();
}

Tmesh& Tmesh::operator=(Tmesh&& other) noexcept {
  if (this == &other) return *this;
  std::scoped_lock both(cache_mutex_, other.cache_mutex_);
  control_points_ = std::move(other.control_points_);
  cache_ = std::move(other.cache_);
  other.control_points_.clear();
  other.cache_.reset();
  return *this;
}

std::optional<std::size_t> Tmesh::index_of(const TmeshControlPoint* point) const {
  for (std::size_t i = 0; i < control_points_.size(); ++i)
    if (control_points_[i].get() == point) return i;
  return std::nullopt;
}

GeometryResult<void> Tmesh::generate_knot_vectors() const {
  const KnotInference inference(control_points_.size());
  std::vector<KnotVectorPair> pairs;
  pairs.reserve(control_points_.size());
  for (const auto& p : control_points_) {
    const auto [s, t] = p->knot_coordinates();
    std::vector<double> sk{0.0, 0.0, s, 0.0, 0.0};
    std::vector<double> tk{0.0, 0.0, t, 0.0, 0.0};
    for (TmeshDirection d : kTmeshDirections) {
      auto intervals = inference.ray(p, d);
      if (!intervals) return Err(intervals.error());
      const auto [i1, i2] = *intervals;
      switch (d) {
        case TmeshDirection::Up:
          tk[3] = tk[2] + i1;
          tk[4] = tk[3] + i2;
          break;
        case TmeshDirection::Right:
          sk[3] = sk[2] + i1;
          sk[4] = sk[3] + i2;
          break;
        case TmeshDirection::Down:
          tk[1] = tk[2] - i1;
          tk[0] = tk[1] - i2;
          break;
        case TmeshDirection::Left:
          sk[1] = sk[2] - i1;
          sk[0] = sk[1] - i2;
          break;
      }
    }
    // A knot that is not a number cannot be ordered; such data is broken.
    if (any_nan(sk) || any_nan(tk)) return Err(error_of(GeometryError::Kind::TmeshMalformedMesh));
    pairs.emplace_back(KnotVec::from_vec(std::move(sk)), KnotVec::from_vec(std::move(tk)));
  }
  std::unique_lock lock(cache_mutex_);
  cache_ = std::move(pairs);
  return {};
}

void Tmesh::clear_knot_vectors() {
  std::unique_lock lock(cache_mutex_);
  cache_.reset();
}

}  // namespace vantorel::kernel::geometry
