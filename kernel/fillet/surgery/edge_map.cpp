/*
 * Looks up replaced edges by identity, rebuilds faces from the current ones and shortens a seam
 * edge at a contact point. A seam cut reads its edge through the map and writes the kept part back
 * under the seam's original id, so successive cuts build on each other. Faces pick up these
 * changes only when they are rebuilt afterwards.
 */
#include "kernel/fillet/surgery/edge_map.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/env.hpp"
#include "base/number_text.hpp"
#include "base/trace.hpp"
#include "kernel/fillet/geometry/curve_search.hpp"
#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/fillet/shell/fillet_edge.hpp"

namespace vantorel::kernel::fillet {
namespace {

// A rational curve is tested against its own knot range, since a trimmed one may run over, say,
// 0.25 to 1. The other kinds are tested against the unit range. A NaN parameter fails both
// comparisons.
bool inside_with_margin(const FilletCurve& curve, double t) {
  if (std::holds_alternative<RationalCurve>(curve.kind)) {
    const auto [first, last] = curve.parameter_range();
    return t >= first + kInsideMargin && t <= last - kInsideMargin;
  }
  return t >= kInsideMargin && t <= kInsideUnitEnd;
}

}  // namespace

void EdgeMap::insert(EdgeId replaced, bool orientation, Edge replacement) {
  entries_.insert_or_assign(replaced, Entry{orientation, std::move(replacement)});
}

Edge EdgeMap::current_edge(const Edge& edge) const {
  // The lookup is a single step: with A replaced by B and B by C, asking for A gives B. A further
  // replacement must therefore be entered under the original id.
  const auto entry = entries_.find(edge.id());
  if (entry == entries_.end()) return edge;
  const Entry& e = entry->second;
  return e.orientation == edge.orientation() ? e.replacement : e.replacement.inverse();
}

Face rebuild_face_with_edge_map(const Face& face, const EdgeMap& map) {
  std::vector<Wire> wires;
  wires.reserve(face.boundaries().size());
  for (const Wire& stored : face.boundaries()) {
    Wire wire;
    for (const Edge& e : stored) wire.push_back(map.current_edge(e));
    wires.push_back(std::move(wire));
  }
  Face rebuilt = Face::new_unchecked(std::move(wires), SharedSurface(face.surface()));
  // The wires were copied in stored order, so the flag has to be carried over too, or a reversed
  // face would walk its boundary the wrong way.
  if (!face.orientation()) rebuilt.invert();
  return rebuilt;
}

base::Result<Vertex, FilletError> cut_seam_edge_at_contact(const Edge& seam, const Vertex& end,
                                                           const Point3& contact, EdgeMap& map) {
  const Edge s = map.current_edge(seam);
  const FilletCurve running = oriented_curve(s);  // from s's front to its back
  const std::optional<double> t = search_nearest_parameter(running, contact);
  if (!t) return base::Err(FilletError::geometry_failed("project contact point onto seam"));
  const Vertex on_seam(running.evaluate(*t));

  const auto cut_failed = [&] {
    if (base::env_present("MT_FILLET_DEBUG")) {
      const auto [first, last] = running.parameter_range();
      const Point3 front = s.front().point();
      const Point3 back = s.back().point();
      base::trace_line("debug cut_seam: point " + core::debug_text(contact) +
                       " -> t=" + base::plain_number(*t) + " on seam " + core::debug_text(front) +
                       ".." + core::debug_text(back) + " range (" + base::debug_number(first) +
                       ", " + base::debug_number(last) + ")");
    }
    return base::Err(FilletError::geometry_failed("cut seam edge at contact point"));
  };
  FilletCurve stored = s.curve();
  // The cut needs a parameter on the stored curve, and the one found above belongs to the running
  // curve, which differs when the edge is reversed. Hence the second search, from the point
  // already on the seam.
  const std::optional<double> t2 = search_nearest_parameter(stored, on_seam.point());
  if (!t2 || !inside_with_margin(stored, *t2)) return cut_failed();
  // Walking order: the part from s's front to the new vertex, then the rest.
  const auto parts = cut_edge(s, on_seam, std::move(stored), *t2);
  // Compared by identity, not position. If the end is no longer the front, as after an earlier cut
  // there, the first part is kept.
  const bool starts_at_end = s.front().id() == end.id();
  // Reached only after both checks have passed, so a failure leaves the map as it was.
  map.insert(seam.id(), seam.orientation(), parts[starts_at_end ? 1 : 0]);
  return on_seam;
}

}  // namespace vantorel::kernel::fillet
