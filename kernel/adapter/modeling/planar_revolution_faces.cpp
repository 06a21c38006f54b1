/*
 * Turns flat faces left by a rotational sweep into plane faces, then joins the four quarters of a
 * full turn into one. The first step samples a face's boundary, tests that the samples share one
 * height along the axis, and builds a plane with the old outward side. The second step looks at
 * plane surfaces alone, so quarters still on a surface of revolution stay apart until the first
 * step has replaced them. It matches edges and vertices by id, so neighbouring quarters must share
 * them, not merely coincide.
 */
#include "kernel/adapter/modeling/planar_revolution_faces.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <variant>

#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector3;
using topology::Face;

FaceBoundarySamples::FaceBoundarySamples(const Face& face) : walkers_(face.boundary_iters()) {}

// Hands out the buffered points of one edge and refills when they run out. The loop, not a single
// test, is needed because a finished wire yields no edge and the next one must be tried. After the
// last wire the state no longer changes, so further calls keep returning nothing.
std::optional<Point3> FaceBoundarySamples::next() {
  while (taken_ >= points_.size()) {
    if (walker_ >= walkers_.size()) return std::nullopt;
    std::optional<topology::Edge> edge = walkers_[walker_].next();
    if (!edge) {
      ++walker_;
      continue;
    }
    // A reversed edge gets its curve inverted, so the points run in the direction of the walk.
    const geometry::Curve curve = edge->curve_handle().read(
        [&](const geometry::Curve& c) { return edge->orientation() ? c : topology::inverted(c); });
    const auto [t0, t1] = curve.parameter_range();
    points_.clear();
    taken_ = 0;
    // Eight steps from the start, then the end: a range of 0 to 2 gives 0, 0.25 up to 1.75, then
    // 2. A vertex joining two edges is therefore sampled twice.
    for (int i = 0; i < 8; ++i) points_.push_back(curve.evaluate(t0 + i * (t1 - t0) / 8));
    points_.push_back(curve.evaluate(t0 + (t1 - t0) * 8 / 8));
  }
  return points_[taken_++];
}

namespace {

// Gives the plane version of a face, or nothing when it is not on a surface of revolution, has no
// boundary samples, is not flat across the axis, or yields no usable normal.
std::optional<Face> flat_face(const Face& face, const Vector3& axis) {
  const bool revolution = face.surface_handle().read([](const geometry::Surface& s) {
    return std::holds_alternative<geometry::RevolutedCurve>(s.kind);
  });
  if (!revolution) return std::nullopt;
  std::vector<Point3> samples;
  FaceBoundarySamples walk(face);
  while (std::optional<Point3> p = walk.next()) samples.push_back(*p);
  if (samples.empty()) return std::nullopt;
  const Point3 p0 = samples.front();
  double size = 0.0;
  for (const Point3& p : samples) {
    const double d = core::distance(p, p0);
    if (d > size) size = d;
  }
  // The slack grows with the face but not below that of size 1: a face 50 across gets 50 times
  // kFineRelative, one 0.2 across gets kFineRelative itself.
  const double tol = std::max(size, 1.0) * kFineRelative;
  for (const Point3& p : samples)
    if (std::abs(core::dot(p - p0, axis)) > tol) return std::nullopt;

  // Flipped for a reversed face, so the normal taken below points to the face's outer side.
  const geometry::Surface oriented = face.surface_handle().read(
      [&](const geometry::Surface& s) { return face.orientation() ? s : topology::inverted(s); });
  Vector3 sum(0, 0, 0);
  for (const Point3& p : samples) sum = sum + p.to_vec();
  const Point3 centroid = Point3::from_vec(sum / static_cast<double>(samples.size()));
  std::optional<core::Point2> uv =
      geometry::nearest_parameter(oriented, centroid, std::nullopt, 100);
  // The centroid may lie off the face, as in the hole of a full ring, so a boundary point is the
  // second try.
  if (!uv) uv = geometry::nearest_parameter(oriented, p0, std::nullopt, 100);
  if (!uv) return std::nullopt;
  const Vector3 n = geometry::normal(oriented, uv->x, uv->y);
  // A unit normal passes with 1; a vanishing one fails, and the negated comparison also turns away
  // NaN.
  if (!(core::magnitude2(n) > 0.5)) return std::nullopt;

  // The measured normal only picks the sign; the direction is the axis itself, free of search
  // error. A normal near (0, 0, -1) with axis (0, 0, 1) gives d = (0, 0, -1), x = (1, 0, 0), y =
  // (0, -1, 0), and x × y is d again.
  const Vector3 d = core::dot(n, axis) >= 0 ? axis : -axis;
  const Vector3 e = std::abs(axis.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
  const Vector3 x = core::normalize(e - d * core::dot(e, d));
  const Vector3 y = core::cross(d, x);
  const geometry::Plane plane{p0, p0 + x, p0 + y};

  // The new face has orientation true, so a reversed face must have its wires inverted to match
  // the flipped surface.
  std::vector<topology::Wire> wires;
  wires.reserve(face.boundaries().size());
  for (const topology::Wire& w : face.boundaries())
    wires.push_back(face.orientation() ? w : w.inverse());
  return Face::new_unchecked(std::move(wires),
                             topology::Shared<geometry::Surface>(geometry::Surface(plane)));
}

}  // namespace

// Keeps count and order, which merge_flat_quarters relies on to find quarters by index.
std::vector<Face> replace_flat_revolution_faces(const std::vector<Face>& faces,
                                                const Vector3& axis) {
  std::vector<Face> out;
  out.reserve(faces.size());
  for (const Face& f : faces) {
    std::optional<Face> flat = flat_face(f, axis);
    out.push_back(flat ? std::move(*flat) : f);
  }
  return out;
}

std::vector<topology::Shell> replace_flat_revolution_faces_in_shells(
    std::vector<topology::Shell> shells, const Vector3& axis) {
  for (topology::Shell& shell : shells) {
    std::vector<Face> faces = replace_flat_revolution_faces(shell.faces, axis);
    shell.faces = std::move(faces);
  }
  return shells;
}

}  // namespace vantorel::kernel::adapter

namespace vantorel::kernel::adapter {

namespace {

bool is_plane(const Face& face) {
  return face.surface_handle().read(
      [](const geometry::Surface& s) { return std::holds_alternative<geometry::Plane>(s.kind); });
}

// The four quarters as one face: every walked edge that no other quarter
// walks too, chained into loops by their vertices.
std::optional<Face> merged_quarters(const std::array<const Face*, 4>& quarters) {
  // Spokes between neighbouring quarters are walked twice and drop out; rim arcs are walked once
  // and stay. The four quarters must lie in one plane, since the result takes the surface of the
  // first.
  std::unordered_map<topology::EdgeId, int> uses;
  for (const Face* q : quarters)
    q->for_each_walked_edge([&](const topology::Edge& e) { ++uses[e.id()]; });
  std::unordered_map<topology::VertexId, topology::Edge> from;
  std::vector<topology::VertexId> starts;
  for (const Face* q : quarters)
    q->for_each_walked_edge([&](const topology::Edge& e) {
      if (uses[e.id()] != 1) return;
      starts.push_back(e.front().id());
      // emplace ignores a second edge leaving the same vertex, so the map ends up smaller than the
      // list and the merge is given up.
      from.emplace(e.front().id(), e);
    });
  if (from.size() != starts.size()) return std::nullopt;  // a vertex leaves twice
  std::vector<topology::Wire> loops;
  std::vector<double> reach;
  Vector3 sum(0, 0, 0);
  for (const auto& [id, e] : from) sum = sum + e.front().point().to_vec();
  if (from.empty()) return std::nullopt;
  const Point3 middle = Point3::from_vec(sum / static_cast<double>(from.size()));
  // Going through the list rather than the map makes the order of loops independent of hashing.
  for (const topology::VertexId start : starts) {
    auto first = from.find(start);
    if (first == from.end()) continue;  // already in a loop
    topology::Wire loop;
    double far = 0.0;
    topology::VertexId at = start;
    // Follows end vertex to next start, removing edges as it goes. Arcs A-B, B-C, C-D, D-A stop
    // back at A, whose entry is already gone; stopping anywhere else means an open chain.
    for (;;) {
      auto next = from.find(at);
      if (next == from.end()) break;
      far = std::max(far, core::distance(next->second.front().point(), middle));
      at = next->second.back().id();
      loop.push_back(std::move(next->second));
      from.erase(next);
    }
    if (at != start) return std::nullopt;  // not closed
    loops.push_back(std::move(loop));
    reach.push_back(far);
  }
  if (loops.empty()) return std::nullopt;
  std::vector<std::size_t> order(loops.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A ring with circles of radius 5 and 3 about the middle puts the 5 first; equal reaches keep
  // the order found.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return reach[a] > reach[b]; });
  std::vector<topology::Wire> wires;
  for (const std::size_t i : order) wires.push_back(std::move(loops[i]));
  Face merged = Face::new_unchecked(std::move(wires), quarters[0]->surface_handle());
  if (!quarters[0]->orientation()) merged.invert();
  return merged;
}

}  // namespace

topology::Shell merge_flat_quarters(topology::Shell shell) {
  const std::size_t count = shell.faces.size();
  if (count == 0 || count % 4 != 0) return shell;
  const std::size_t m = count / 4;
  std::vector<std::optional<Face>> merged(m);
  bool any = false;
  for (std::size_t j = 0; j < m; ++j) {
    // With 12 faces m is 3, and position 1 has the quarters 1, 4, 7 and 10. The pointers stay
    // valid because no face is moved until all positions are done.
    const std::array<const Face*, 4> quarters{&shell.faces[j], &shell.faces[m + j],
                                              &shell.faces[2 * m + j], &shell.faces[3 * m + j]};
    bool flat = true;
    for (const Face* q : quarters)
      flat = flat && is_plane(*q) && q->orientation() == quarters[0]->orientation();
    if (!flat) continue;
    merged[j] = merged_quarters(quarters);
    any = any || merged[j].has_value();
  }
  if (!any) return shell;
  std::vector<Face> faces;
  faces.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t j = i % m;
    // Moving the face out leaves the optional engaged, so quarters 1 to 3 of a merged position are
    // still skipped. With 12 faces and position 1 merged, nine remain: 0, merged, 2, 3, 5, 6, 8,
    // 9, 11.
    if (!merged[j]) {
      faces.push_back(std::move(shell.faces[i]));
    } else if (i < m) {
      faces.push_back(std::move(*merged[j]));
    }
  }
  shell.faces = std::move(faces);
  return shell;
}

}  // namespace vantorel::kernel::adapter
