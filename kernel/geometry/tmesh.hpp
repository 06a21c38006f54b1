#pragma once
// T-meshes: the control nets of T-spline surfaces.
//
// A T-mesh is a list of control points, each with a position, a pair of knot
// coordinates (s, t) and four connection slots (Up, Right, Down, Left). A slot
// is empty (the point's row or column ends there: a T-junction), holds an
// edge condition (the mesh ends there, at a knot distance), or holds a point
// connection to a neighbour (at a knot distance). Rows and columns may end
// inside the mesh, so no global knot vectors exist; every control point gets
// two local five-knot vectors, inferred by walking the mesh (tmesh.cpp
// explains the walk). The inferred vectors are cached in the mesh.
//
// Ownership and locking:
// - The mesh's list holds the only strong references (shared_ptr) to its
//   control points; a point connection holds a weak reference to its
//   neighbour, so the cyclic neighbour graph is released with the list.
// - Every control point sits behind its own reader–writer lock; all access
//   goes through the guards below. A thread must never hold two guards of
//   the same point at once (std::shared_mutex is not recursive).
// - The knot-vector cache sits behind the mesh's own lock. It is absent on a
//   new mesh and filled by the first evaluation.
//
// Invariants kept by whoever edits a mesh (the inference relies on them and
// refuses, never loops or crashes, when they are broken): every neighbour of
// a point connection is in the mesh's list; a point connection is mirrored by
// the neighbour's opposite slot with the same knot interval; a point that has
// not been connected has edge conditions in all four directions.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/geometry_error.hpp"
#include "kernel/geometry/knot_vec.hpp"

namespace vantorel::kernel::geometry {

// Slot numbering runs clockwise: Up (increasing t), Right (increasing s),
// Down (decreasing t), Left (decreasing s).
enum class TmeshDirection : std::uint8_t { Up = 0, Right = 1, Down = 2, Left = 3 };

inline constexpr std::array<TmeshDirection, 4> kTmeshDirections = {
    TmeshDirection::Up, TmeshDirection::Right, TmeshDirection::Down, TmeshDirection::Left};

constexpr std::size_t slot_of(TmeshDirection d) { return static_cast<std::size_t>(d); }
constexpr TmeshDirection clockwise(TmeshDirection d) {
  return static_cast<TmeshDirection>((slot_of(d) + 1) % 4);
}
constexpr TmeshDirection counter_clockwise(TmeshDirection d) {
  return static_cast<TmeshDirection>((slot_of(d) + 3) % 4);
}
constexpr TmeshDirection opposite(TmeshDirection d) {
  return static_cast<TmeshDirection>((slot_of(d) + 2) % 4);
}

class TmeshControlPoint;
using TmeshControlPointHandle = std::shared_ptr<TmeshControlPoint>;

// The content of a non-empty slot.
struct TmeshConnection {
  // Parameter distance along the connection.
  double knot_interval = 0.0;
  // Absent for an edge condition; a weak reference for a point connection.
  std::optional<std::weak_ptr<TmeshControlPoint>> neighbour;

  static TmeshConnection edge_condition(double knot_interval) { return {knot_interval, {}}; }
  static TmeshConnection to_point(const TmeshControlPointHandle& point, double knot_interval) {
    return {knot_interval, std::weak_ptr<TmeshControlPoint>(point)};
  }
  bool is_edge_condition() const { return !neighbour.has_value(); }
  bool is_point_connection() const { return neighbour.has_value(); }
  // The neighbour; null for an edge condition or a neighbour already dropped.
  TmeshControlPointHandle neighbour_point() const {
    return neighbour ? neighbour->lock() : nullptr;
  }
  // Whether this is a point connection to exactly `point` (by identity).
  bool connects_to(const TmeshControlPoint* point) const {
    return neighbour && neighbour->lock().get() == point;
  }
};

using TmeshSlots = std::array<std::optional<TmeshConnection>, 4>;

// What a control point's lock protects.
struct TmeshControlPointState {
  core::Point3 point;
  // (s, t): the middle knot of the point's s- and t-knot vectors.
  std::pair<double, double> knot_coordinates{-1.0, -1.0};
  TmeshSlots connections;

  std::optional<TmeshConnection>& connection(TmeshDirection d) { return connections[slot_of(d)]; }
  const std::optional<TmeshConnection>& connection(TmeshDirection d) const {
    return connections[slot_of(d)];
  }
};

// A held lock and the state it guards.
template <class Lock, class State>
class TmeshLockGuard {
 public:
  TmeshLockGuard(Lock lock, State& state) : lock_(std::move(lock)), state_(&state) {}
  State& operator*() const { return *state_; }
  State* operator->() const { return state_; }

 private:
  Lock lock_;
  State* state_;
};

class TmeshControlPoint {
 public:
  using ReadGuard =
      TmeshLockGuard<std::shared_lock<std::shared_mutex>, const TmeshControlPointState>;
  using WriteGuard = TmeshLockGuard<std::unique_lock<std::shared_mutex>, TmeshControlPointState>;

  // An unconnected point: edge conditions with knot interval 1.0 in all four
  // directions and knot coordinates (−1, −1).
  explicit TmeshControlPoint(core::Point3 point);
  explicit TmeshControlPoint(TmeshControlPointState state) : state_(std::move(state)) {}
  TmeshControlPoint(const TmeshControlPoint&) = delete;
  TmeshControlPoint& operator=(const TmeshControlPoint&) = delete;

  ReadGuard read() const { return ReadGuard(std::shared_lock(mutex_), state_); }
  WriteGuard write() { return WriteGuard(std::unique_lock(mutex_), state_); }
  // Without waiting: empty while a writer (read) or anyone (write) holds it.
  std::optional<ReadGuard> try_read() const;
  std::optional<WriteGuard> try_write();

  // Copies taken under the read lock.
  core::Point3 point() const { return read()->point; }
  std::pair<double, double> knot_coordinates() const { return read()->knot_coordinates; }
  TmeshSlots connections() const { return read()->connections; }

  // Point connection from a to b in direction d and from b to a in the
  // opposite direction, both with interval k; b's knot coordinates become
  // a's moved by k along d. Never waits for a lock. Errors:
  // TmeshExistingControlPoint (a is b, or either is null),
  // TmeshControlPointNotFound (a lock is busy), TmeshExistingConnection
  // (either slot is not empty; nothing changes).
  static GeometryResult<void> connect(const TmeshControlPointHandle& a,
                                      const TmeshControlPointHandle& b, TmeshDirection d, double k);

 private:
  mutable std::shared_mutex mutex_;
  TmeshControlPointState state_;
};

class Tmesh {
 public:
  // (s-knot vector, t-knot vector), five knots each.
  using KnotVectorPair = std::pair<KnotVec, KnotVec>;
  using KnotVectorCache = std::optional<std::vector<KnotVectorPair>>;
  // The cache under the mesh's read lock, held as long as the view lives.
  using KnotVectorView = TmeshLockGuard<std::shared_lock<std::shared_mutex>, const KnotVectorCache>;

  Tmesh() = default;
  // The list order is the point order of the cache and of every sum over
  // points. Null handles are refused with a stop. The cache starts absent.
  explicit Tmesh(std::vector<TmeshControlPointHandle> control_points);

  // A copy shares nothing with its source: new control points with the
  // same positions, knot coordinates and slots, each point connection
  // rebuilt to the copy of its neighbour, and an absent cache. The source is
  // read point by point under each point's read lock. A neighbour missing
  // from the source's list stops the copy.
  Tmesh(const Tmesh& other);
  Tmesh& operator=(const Tmesh& other);
  Tmesh(Tmesh&& other) noexcept;
  Tmesh& operator=(Tmesh&& other) noexcept;
  ~Tmesh() = default;

  std::span<const TmeshControlPointHandle> control_points() const { return control_points_; }
  std::size_t size() const { return control_points_.size(); }
  // Position of `point` in the list by identity, searching from the front.
  std::optional<std::size_t> index_of(const TmeshControlPoint* point) const;

  // Infers both local knot vectors of every control point and stores them
  // (the last of several concurrent stores wins). On failure the cache is
  // left as it was.
  GeometryResult<void> generate_knot_vectors() const;

  KnotVectorView knot_vectors() const {
    return KnotVectorView(std::shared_lock(cache_mutex_), cache_);
  }
  bool has_knot_vectors() const { return knot_vectors()->has_value(); }
  // Drops the cache, e.g. after the points moved.
  void clear_knot_vectors();

 private:
  std::vector<TmeshControlPointHandle> control_points_;
  mutable std::shared_mutex cache_mutex_;
  mutable KnotVectorCache cache_;
};

}  // namespace vantorel::kernel::geometry
