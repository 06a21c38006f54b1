/*
 * Copies geometry by visiting the variant, descending into owned surfaces and curves and
 * rebuilding T-meshes on new control points. The mesh rebuild first reads the whole source into
 * position-based notes and makes bare new points, then sets the slots point by point in list
 * order, and writes the knot coordinates at the end. After the reading pass only the notes and the
 * new points are used, so no source lock is held while linking. A mesh that fails a check on the
 * way panics, so no partial copy is returned.
 */
#include "kernel/geometry/geometry_clone.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/panic.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/tspline_surface.hpp"

namespace vantorel::kernel::geometry {
namespace {

constexpr const char* kForeignNeighbour =
    "All connected points must be stored in tmesh control_points vector";
constexpr const char* kUnmodifiedEdges =
    "Unmodified control points have edge conditions in all directions.";
constexpr const char* kModifiedTwice = "Connections are only modified once.";
constexpr const char* kConnectFailed = "Control points have no connections between each other.";
constexpr const char* kNoConnectedPoint = "Point connections require a connected point";

using ErrorKind = GeometryError::Kind;

// Every rebuild stop names the geometry error behind it after its text.
[[noreturn]] void stop(const char* text, ErrorKind cause) {
  base::panic(std::string(text) + ": " + std::string(kind_name(cause)));
}

// One slot of a source point as the rebuild needs it.
struct NotedSlot {
  // Empty by default, so note_point can pass over an absent slot; the interval then stays 0 and is
  // not read.
  enum class Kind { kEmpty, kEdge, kPoint } kind = Kind::kEmpty;
  double knot_interval = 0.0;
  std::size_t neighbour = 0;  // index in the source list (kPoint)
};

// Neighbours are list positions rather than handles, so a note leads straight to the matching new
// point: neighbour 4 in the source becomes fresh[4].
struct NotedPoint {
  std::array<NotedSlot, 4> slots;
  std::pair<double, double> knot_coordinates;
};

// Position of `point` in `list` by identity, scanning from the front.
std::optional<std::size_t> index_in(std::span<const TmeshControlPointHandle> list,
                                    const TmeshControlPoint* point) {
  if (point == nullptr) return std::nullopt;
  for (std::size_t j = 0; j < list.size(); ++j)
    if (list[j].get() == point) return j;
  return std::nullopt;
}

NotedPoint note_point(const TmeshControlPointState& state,
                      std::span<const TmeshControlPointHandle> list) {
  NotedPoint noted{{}, state.knot_coordinates};
  for (std::size_t d = 0; d < 4; ++d) {
    const std::optional<TmeshConnection>& slot = state.connections[d];
    NotedSlot& out = noted.slots[d];
    if (!slot) continue;
    out.knot_interval = slot->knot_interval;
    if (slot->is_edge_condition()) {
      out.kind = NotedSlot::Kind::kEdge;
      continue;
    }
    const TmeshControlPointHandle neighbour = slot->neighbour_point();
    // Tested before the search, because index_in answers nullopt for null too and the stop would
    // then name the wrong rule.
    if (!neighbour) base::panic(kNoConnectedPoint);
    const auto j = index_in(list, neighbour.get());
    if (!j) base::panic(kForeignNeighbour);
    out.kind = NotedSlot::Kind::kPoint;
    out.neighbour = *j;
  }
  return noted;
}

// Empties slot d of `point`, which must hold a connection (else the stop
// `text`); a point connection's neighbour loses its slot back as well. One
// write lock at a time; the neighbour's is only tried, as the copy's points
// are private while it is built.
void empty_slot(const TmeshControlPointHandle& point, TmeshDirection d, const char* text) {
  TmeshControlPointHandle neighbour;
  {
    auto guard = point->write();
    std::optional<TmeshConnection>& slot = guard->connection(d);
    if (!slot) stop(text, ErrorKind::TmeshConnectionNotFound);
    if (slot->is_point_connection()) {
      neighbour = slot->neighbour_point();
      if (!neighbour) stop(text, ErrorKind::TmeshControlPointNotFound);
    }
    slot.reset();
  }
  // A null neighbour means the slot held an edge condition, which has no other end to clear.
  if (!neighbour || neighbour == point) return;
  auto back = neighbour->try_write();
  if (!back) stop(text, ErrorKind::TmeshControlPointNotFound);
  (*back)->connection(opposite(d)).reset();
}

// Brings slot d of new point i from its starting edge condition to the noted kind. Points are
// handled in list order, so an earlier point may already have linked into this slot: the edge case
// treats that as a broken mesh, while the point case takes the link as done.
void rebuild_slot(const std::vector<TmeshControlPointHandle>& fresh, std::size_t i,
                  TmeshDirection d, const NotedSlot& noted) {
  const TmeshControlPointHandle& point = fresh[i];
  switch (noted.kind) {
    case NotedSlot::Kind::kEdge: {
      auto guard = point->write();
      std::optional<TmeshConnection>& slot = guard->connection(d);
      if (!slot) stop(kUnmodifiedEdges, ErrorKind::TmeshConnectionNotFound);
      if (!slot->is_edge_condition()) stop(kUnmodifiedEdges, ErrorKind::TmeshExistingConnection);
      slot->knot_interval = noted.knot_interval;
      return;
    }
    case NotedSlot::Kind::kEmpty:
      empty_slot(point, d, kUnmodifiedEdges);
      return;
    case NotedSlot::Kind::kPoint: {
      {
        // The read lock must end with this block, as empty_slot takes the write lock of the same
        // point.
        const auto guard = point->read();
        const std::optional<TmeshConnection>& slot = guard->connection(d);
        if (slot && slot->is_point_connection()) return;  // linked from the other end
      }
      const TmeshControlPointHandle& neighbour = fresh[noted.neighbour];
      // Both ends are cleared first, so that connect meets two free slots. Clearing an end that an
      // earlier link took also unlinks the point at its far side.
      empty_slot(point, d, kModifiedTwice);
      empty_slot(neighbour, opposite(d), kModifiedTwice);
      const GeometryResult<void> linked =
          TmeshControlPoint::connect(point, neighbour, d, noted.knot_interval);
      if (!linked.has_value())
        base::panic(std::string(kConnectFailed) + ": " + debug_string(linked.error()));
      return;
    }
  }
}

}  // namespace

Tmesh clone_tmesh(const Tmesh& mesh) {
  const std::span<const TmeshControlPointHandle> source = mesh.control_points();
  std::vector<TmeshControlPointHandle> fresh;
  std::vector<NotedPoint> noted;
  fresh.reserve(source.size());
  noted.reserve(source.size());
  for (const TmeshControlPointHandle& point : source) {
    const auto guard = point->read();
    // Only the position goes in; the new point starts with edge conditions in its four slots,
    // which rebuild_slot relies on.
    fresh.push_back(std::make_shared<TmeshControlPoint>(guard->point));
    noted.push_back(note_point(*guard, source));
  }
  // Starts only once every new point exists, since a noted neighbour may stand later in the list.
  for (std::size_t i = 0; i < fresh.size(); ++i)
    for (TmeshDirection d : kTmeshDirections) rebuild_slot(fresh, i, d, noted[i].slots[slot_of(d)]);
  // Written after the linking, so that the noted values are the last ones set.
  for (std::size_t i = 0; i < fresh.size(); ++i)
    fresh[i]->write()->knot_coordinates = noted[i].knot_coordinates;
  return Tmesh(std::move(fresh));
}

// Names the kinds that qualify, so a curve kind added later answers false until it is listed here.
bool clone_is_copy(const Curve& curve) {
  return std::holds_alternative<Line<Point3>>(curve.kind) ||
         std::holds_alternative<BsplineCurve<Point3>>(curve.kind) ||
         std::holds_alternative<NurbsCurve<Vector4>>(curve.kind);
}

// Works by exclusion, unlike the curve overload: a surface kind added later answers true, so one
// that can hold a T-mesh needs its own case. A revolution answers for its profile curve.
bool clone_is_copy(const Surface& surface) {
  if (const auto* revolved = std::get_if<RevolutedCurve>(&surface.kind))
    return clone_is_copy(revolved->entity.curve);
  return !std::holds_alternative<TsplineSurface>(surface.kind);
}

Surface clone(const Surface& surface) {
  return std::visit(
      [](const auto& kind) -> Surface {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, TsplineSurface>) {
          return TsplineSurface(clone_tmesh(kind.mesh()));
        } else if constexpr (std::is_same_v<K, RevolutedCurve>) {
          // Only the profile curve can lead to a T-mesh, so the revolution, transform and
          // orientation are copied as they are.
          return RevolutedCurve{
              RevolutionSurface{clone(kind.entity.curve), kind.entity.revolution},
              kind.transform, kind.orientation};
        } else {
          return kind;
        }
      },
      surface.kind);
}

namespace {

// A boundary owns a surface of its own, apart from surface0 and surface1, so it is cloned
// separately; an absent one stays absent.
std::optional<ParameterCurve> clone_boundary(const OptionalBox<ParameterCurve>& boundary) {
  if (!boundary) return std::nullopt;
  return ParameterCurve(boundary->curve, clone(boundary->surface.get()));
}

}  // namespace

Curve clone(const Curve& curve) {
  return std::visit(
      [](const auto& kind) -> Curve {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, ParameterCurve>) {
          return ParameterCurve(kind.curve, clone(kind.surface.get()));
        } else if constexpr (std::is_same_v<K, IntersectionCurve>) {
          // The order in which these arguments are evaluated is unspecified, so with several
          // broken meshes it is not fixed which one stops the clone.
          return IntersectionCurve(clone(kind.surface0.get()), clone(kind.surface1.get()),
                                   clone(kind.leader.get()), clone_boundary(kind.boundary0),
                                   clone_boundary(kind.boundary1));
        } else {
          return kind;
        }
      },
      curve.kind);
}

}  // namespace vantorel::kernel::geometry
