// The T-mesh of a T-spline surface in a body text. Points are flattened into
// a list; a point connection becomes the neighbour's position in that list:
//   points       [[position, [s, t]], ...]          one entry per point
//   connections  [[slot0, slot1, slot2, slot3], ...] slots Up, Right, Down, Left
//   slot         null (empty) | [null, k] (edge condition, interval k)
//                | [j, k] (point connection to point j, interval k)
// Each point connection is listed at both ends; reading makes it at the
// first listing and skips the second. The stored knot coordinates are set
// last, so they hold even where they disagree with the intervals.
#include <utility>

#include "kernel/adapter/bodies/body_geometry_json.hpp"
#include "kernel/geometry/geometry_error.hpp"

namespace vantorel::base::json {

namespace geo = kernel::geometry;
namespace core = kernel::core;

namespace body_detail {

using TmeshSlotForm = std::pair<std::optional<std::uint64_t>, double>;
using TmeshConnectionsForm = std::array<std::optional<TmeshSlotForm>, 4>;

struct TmeshForm {
  std::vector<std::pair<core::Point3, std::pair<double, double>>> points;
  std::vector<TmeshConnectionsForm> connections;
};

}  // namespace body_detail

template <>
struct Mapping<body_detail::TmeshForm> : RecordMapping<body_detail::TmeshForm> {
  using F = body_detail::TmeshForm;
  static const Record<F>& record() {
    static const Record<F>& r = *new Record<F>(Record<F>("TmeshSerde").field("points", &F::points).field("connections", &F::connections));
    return r;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::kernel::adapter::bodies {

namespace json = base::json;
using geometry::TmeshControlPoint;
using geometry::TmeshControlPointHandle;
using geometry::TmeshDirection;

namespace {

// Empties slot d of `point` (whose write lock `state` is); a point
// connection is first removed from the neighbour, whose lock is taken
// without waiting. False when nothing could be removed.
bool remove_connection(TmeshControlPoint::WriteGuard& state, TmeshDirection d) {
  auto& slot = state->connection(d);
  if (!slot) return false;
  if (slot->is_point_connection()) {
    if (const TmeshControlPointHandle neighbour = slot->neighbour_point()) {
      auto other = neighbour->try_write();
      if (!other) return false;
      (*other)->connection(geometry::opposite(d)).reset();
    }
  }
  slot.reset();
  return true;
}

void apply_slot(const std::vector<TmeshControlPointHandle>& nodes, std::size_t i, TmeshDirection d,
                const std::optional<json::body_detail::TmeshSlotForm>& entry) {
  const TmeshControlPointHandle& node = nodes[i];
  if (!entry) {
    auto state = node->write();
    remove_connection(state, d);
    return;
  }
  if (!entry->first) {
    auto state = node->write();
    auto& slot = state->connection(d);
    if (slot && slot->is_edge_condition()) slot->knot_interval = entry->second;
    return;
  }
  const auto j = static_cast<std::size_t>(*entry->first);
  {
    auto state = node->write();
    const auto& slot = state->connection(d);
    if (slot && slot->is_point_connection()) return;
    remove_connection(state, d);
  }
  {
    auto state = nodes[j]->write();
    remove_connection(state, geometry::opposite(d));
  }
  auto joined = TmeshControlPoint::connect(node, nodes[j], d, entry->second);
  if (!joined) json::refuse(geometry::to_string(joined.error()));
}

}  // namespace

void read_tspline(json::Deserializer& d, std::optional<geometry::TsplineSurface>& out) {
  json::body_detail::TmeshForm form;
  json::Mapping<json::body_detail::TmeshForm>::read(d, form);
  const std::size_t n = form.points.size();
  if (form.connections.size() > n) {
    json::refuse("a T-mesh lists connections for " + std::to_string(form.connections.size()) + " points but has " +
                 std::to_string(n));
  }
  for (const auto& entry : form.connections) {
    for (const auto& slot : entry) {
      if (slot && slot->first && *slot->first >= n) {
        json::refuse("a T-mesh connection names point " + std::to_string(*slot->first) + " of " + std::to_string(n));
      }
    }
  }
  std::vector<TmeshControlPointHandle> nodes;
  nodes.reserve(n);
  for (const auto& [point, knots] : form.points) nodes.push_back(std::make_shared<TmeshControlPoint>(point));
  for (std::size_t i = 0; i < form.connections.size(); ++i) {
    for (TmeshDirection dir : geometry::kTmeshDirections) {
      apply_slot(nodes, i, dir, form.connections[i][geometry::slot_of(dir)]);
    }
  }
  for (std::size_t k = 0; k < n; ++k) nodes[k]->write()->knot_coordinates = form.points[k].second;
  out.emplace(geometry::Tmesh(std::move(nodes)));
}

void write_tspline(json::Writer& w, const geometry::TsplineSurface& surface) {
  struct Entry {
    core::Point3 point;
    std::pair<double, double> knots;
    std::array<std::optional<std::pair<std::optional<std::size_t>, double>>, 4> slots;
  };
  const geometry::Tmesh& mesh = surface.mesh();
  std::vector<Entry> entries;
  entries.reserve(mesh.size());
  for (const TmeshControlPointHandle& node : mesh.control_points()) {
    Entry e;
    {
      const auto state = node->read();
      e.point = state->point;
      e.knots = state->knot_coordinates;
      for (std::size_t s = 0; s < 4; ++s) {
        const auto& slot = state->connections[s];
        if (!slot) continue;
        if (slot->is_edge_condition()) {
          e.slots[s].emplace(std::nullopt, slot->knot_interval);
          continue;
        }
        const TmeshControlPointHandle neighbour = slot->neighbour_point();
        const auto index = neighbour ? mesh.index_of(neighbour.get()) : std::nullopt;
        if (!index) throw WriteRefusal{"a T-mesh point is joined to a point outside its mesh"};
        e.slots[s].emplace(*index, slot->knot_interval);
      }
    }
    entries.push_back(e);
  }
  w.begin_object();
  w.key("points");
  w.begin_array();
  for (const Entry& e : entries) {
    w.begin_array();
    json::Mapping<core::Point3>::write(w, e.point);
    w.begin_array();
    write_number(w, e.knots.first);
    write_number(w, e.knots.second);
    w.end_array();
    w.end_array();
  }
  w.end_array();
  w.key("connections");
  w.begin_array();
  for (const Entry& e : entries) {
    w.begin_array();
    for (const auto& slot : e.slots) {
      if (!slot) {
        w.null();
        continue;
      }
      w.begin_array();
      if (slot->first) {
        w.u64(*slot->first);
      } else {
        w.null();
      }
      write_number(w, slot->second);
      w.end_array();
    }
    w.end_array();
  }
  w.end_array();
  w.end_object();
}

}  // namespace vantorel::kernel::adapter::bodies
