/*
 * Measures axis-aligned boxes of shells, faces and edges by folding points into a running minimum
 * and maximum: the start points of the edges, evenly spaced samples of the edge curves and, for
 * shells without edges, a grid of samples on each surface. Because curves are sampled, a box may
 * fall slightly short of a curve that bulges between two samples. Sampling runs on the pool, while
 * merging follows edge order on the calling thread, so the result does not depend on scheduling.
 * Where no finite point was met there is no box, and that case is passed on as an empty optional.
 * Boxes of whole shells are also kept in a memo of the calling thread.
 */
#include "kernel/adapter/bodies/bounding_box.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/shell_facts_memo.hpp"
#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/topology/geometry_reversal.hpp"

namespace vantorel::kernel::adapter {

namespace {

// Counts intervals, not points: an edge gives kEdgeSamples + 1 points and a surface the square of
// that.
constexpr std::size_t kEdgeSamples = kBoxEdgeSamples;

bool is_finite(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Starts inside out, with min at plus and max at minus infinity, so the first point replaces both
// without a special case. Adding (1,2,3) and then (0,5,3) gives min (0,2,3) and max (1,5,3).
struct BoxBuilder {
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  Point3 min{kInf, kInf, kInf};
  Point3 max{-kInf, -kInf, -kInf};

  void add(const Point3& p) {
    // A point with one bad coordinate is dropped whole. An infinity would stretch the box without
    // limit, and keeping only the good coordinates would break the test for emptiness in box().
    if (!is_finite(p)) return;
    min = Point3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
    max = Point3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
  }
  // Coordinate by coordinate: the same minima and maxima as adding every
  // point `other` was built of, in turn (the first met of equal ones, so a
  // zero keeps its sign).
  void merge(const BoxBuilder& other) {
    // An empty `other` changes nothing, since its infinities lose every comparison.
    min = Point3(std::min(min.x, other.min.x), std::min(min.y, other.min.y),
                 std::min(min.z, other.min.z));
    max = Point3(std::max(max.x, other.max.x), std::max(max.y, other.max.y),
                 std::max(max.z, other.max.z));
  }
  std::optional<BoundingBox> box() const {
    // Testing x is enough: add() sets all three coordinates together, so either all are still
    // inside out or none is.
    if (min.x > max.x) return std::nullopt;
    return BoundingBox{min, max};
  }
};

// Parameter i of count + 1 evenly spaced over `range`; the last is the end
// itself. The one formula of sample_parameters and sample_edge_points.
double sample_parameter(std::pair<double, double> range, std::size_t i, std::size_t count) {
  const auto [t0, t1] = range;
  // Returned as it is, because the formula below may round to a value just beside t1, outside the
  // curve's range. It also covers count = 0, where i = 0 ends here before the division. For the
  // range 0 to 1 and count 4 the values are 0, 0.25, 0.5, 0.75 and 1.
  if (i == count) return t1;
  return t0 + static_cast<double>(i) * (t1 - t0) / static_cast<double>(count);
}

}  // namespace

std::vector<double> sample_parameters(std::pair<double, double> range, std::size_t count) {
  std::vector<double> parameters;
  parameters.reserve(count + 1);
  for (std::size_t i = 0; i <= count; ++i) parameters.push_back(sample_parameter(range, i, count));
  return parameters;
}

// A forward edge's curve is sampled in place under its lock; only a
// reversed edge needs the copy that reversal makes (the reversed curve's
// points are its own, not the stored one's at mirrored parameters). The
// parameters are taken one by one rather than listed first: a box samples
// every edge of a body.
std::vector<Point3> sample_edge_points(const topology::Edge& edge, std::size_t count) {
  // Returns the points by value, so nothing refers to the curve once the lock under which it may
  // run is released.
  const auto sample = [count](const geometry::Curve& curve) {
    const std::pair<double, double> range = curve.parameter_range();
    std::vector<Point3> points;
    points.reserve(count + 1);
    for (std::size_t i = 0; i <= count; ++i) points.push_back(curve.evaluate(sample_parameter(range, i, count)));
    return points;
  };
  if (edge.orientation()) return edge.curve_handle().read(sample);
  geometry::Curve curve = edge.curve();
  topology::reverse(curve);
  return sample(curve);
}

namespace {

void add_edge_samples(BoxBuilder& builder, std::span<const topology::Shell> shells) {
  const std::vector<topology::Edge> edges = solid_unique_edges(shells);
  // Each edge's points folded into a box of its own on the pool and the
  // boxes merged in edge order: a body of many edges held every edge's
  // points at once only to fold them.
  const std::vector<BoxBuilder> boxes = parallel_map(edges, [](const topology::Edge& e) {
    // Local to the task, so the workers share no box and need no lock.
    BoxBuilder box;
    for (const Point3& p : sample_edge_points(e, kEdgeSamples)) box.add(p);
    return box;
  });
  for (const BoxBuilder& box : boxes) builder.merge(box);
}

}  // namespace

// Taking only the front of each edge reaches every corner of a closed wire, as each edge starts
// where the one before it ends. A shell without edges adds nothing here; with_edgeless_shells
// supplies those.
std::optional<BoundingBox> shells_bounding_box(std::span<const topology::Shell> shells) {
  BoxBuilder builder;
  for (const topology::Shell& shell : shells)
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) builder.add(edge.front().point());
  add_edge_samples(builder, shells);
  return builder.box();
}

namespace {

std::optional<BoundingBox> points_box(std::span<const Point3> points) {
  BoxBuilder builder;
  for (const Point3& p : points) builder.add(p);
  return builder.box();
}

}  // namespace

std::optional<BoundingBox> edge_samples_box(const topology::Edge& edge) {
  return points_box(sample_edge_points(edge, kEdgeSamples));
}

// Looks at corners only, so a curved edge or a bulging surface can reach outside this box. A face
// without boundaries has none.
std::optional<BoundingBox> face_vertices_box(const topology::Face& face) {
  BoxBuilder builder;
  for (const topology::Wire& wire : face.boundaries())
    for (const topology::Edge& edge : wire) builder.add(edge.front().point());
  return builder.box();
}

std::optional<BoundingBox> ShellBoxParts::box() const {
  std::optional<BoundingBox> out = vertices;
  // An edge without a finite sample has no box and is passed over, and the vertices may lack one
  // too; the result is empty only if all of them do.
  for (const std::optional<BoundingBox>& e : edges)
    if (e) out = merged(out, *e);
  return out;
}

namespace {

std::optional<BoundingBox> shell_vertices_box(const topology::Shell& shell) {
  BoxBuilder builder;
  for (const topology::Face& face : shell.faces)
    for (const topology::Wire& wire : face.boundaries())
      for (const topology::Edge& edge : wire) builder.add(edge.front().point());
  return builder.box();
}

}  // namespace

ShellBoxParts shell_box_parts(const topology::Shell& shell) {
  ShellBoxParts parts;
  parts.vertices = shell_vertices_box(shell);
  parts.edges = parallel_map(shell_unique_edges(shell.faces), [](const topology::Edge& e) { return edge_samples_box(e); });
  return parts;
}

// Also hands the caller the edges it found: edges[i], samples[i] and the i-th edge box of the
// result belong together. What both vectors held before is replaced.
ShellBoxParts shell_box_parts(const topology::Shell& shell, std::vector<std::vector<Point3>>& samples,
                              std::vector<topology::Edge>& edges, EdgeSampler sample) {
  edges = shell_unique_edges(shell.faces);
  return shell_box_parts(shell, edges, samples, sample);
}

ShellBoxParts shell_box_parts(const topology::Shell& shell, std::span<const topology::Edge> edges,
                              std::vector<std::vector<Point3>>& samples, EdgeSampler sample) {
  ShellBoxParts parts;
  parts.vertices = shell_vertices_box(shell);
  // The sampled points stay with the caller, who can use them again instead of evaluating the
  // curves a second time.
  samples = parallel_map(edges, [sample](const topology::Edge& e) { return sample(e, kEdgeSamples); });
  parts.edges.reserve(samples.size());
  // An empty box is stored as well, since leaving it out would shift the later boxes against their
  // edges.
  for (const std::vector<Point3>& points : samples) parts.edges.push_back(points_box(points));
  return parts;
}

namespace {

BoxMemo& box_memo() {
  // One memo per thread needs no lock, but a box remembered on one thread is not found from
  // another.
  thread_local BoxMemo memo;
  return memo;
}

}  // namespace

ShellBoxRound::ShellBoxRound() : round_(box_memo()) {}

std::optional<BoundingBox> remembered_shells_box(std::span<const topology::Shell> shells) {
  BoxMemo::Round round(box_memo());
  std::optional<BoundingBox> out;
  for (const topology::Shell& shell : shells) {
    // Boxes are remembered shell by shell, so the measuring function is handed over rather than
    // run up front.
    const std::optional<BoundingBox> box =
        round.facts(shell, [](const topology::Shell& s) { return shell_box_parts(s).box(); });
    if (box) out = merged(out, *box);
  }
  return out;
}

void remember_shell_box(const topology::Shell& shell, const std::optional<BoundingBox>& box) {
  BoxMemo::Round round(box_memo());
  // Both halves are needed: the function supplies the box for a shell not yet known, and the
  // assignment replaces the one already held for a known shell.
  round.facts(shell, [&](const topology::Shell&) { return box; }) = box;
}

// Counts for the calling thread's memo alone.
std::uint64_t remembered_boxes_measured() { return box_memo().measured(); }

// Leaves the vertices out, so a vertex lying off its curves does not widen this box as it does in
// shells_bounding_box.
std::optional<BoundingBox> edge_curves_bounding_box(std::span<const topology::Shell> shells) {
  BoxBuilder builder;
  add_edge_samples(builder, shells);
  return builder.box();
}

namespace {

void add_surface_samples(BoxBuilder& builder, const geometry::Surface& surface) {
  // Even spacing needs four finite ends, so a surface unbounded on any side, such as an infinite
  // plane, adds no points.
  const auto [u, v] = surface.parameter_range();
  if (!u.first.is_bounded() || !u.second.is_bounded() || !v.first.is_bounded() ||
      !v.second.is_bounded())
    return;
  const std::vector<double> us = sample_parameters({u.first.value, u.second.value}, kEdgeSamples);
  const std::vector<double> vs = sample_parameters({v.first.value, v.second.value}, kEdgeSamples);
  for (const double s : us)
    for (const double t : vs) builder.add(surface.evaluate(s, t));
}

}  // namespace

// A wire that is present but empty does not count, because it gives no point to measure.
bool shell_has_edge(const topology::Shell& shell) {
  return std::any_of(shell.faces.begin(), shell.faces.end(), [](const topology::Face& face) {
    return std::any_of(face.boundaries().begin(), face.boundaries().end(),
                       [](const topology::Wire& wire) { return !wire.empty(); });
  });
}

std::optional<BoundingBox> edgeless_shells_box(std::span<const topology::Shell> shells) {
  BoxBuilder builder;
  for (const topology::Shell& shell : shells) {
    if (shell_has_edge(shell)) continue;
    for (const topology::Face& face : shell.faces) {
      // The points a surface gave before it stopped are still its points.
      try {
        // Points go into the builder one at a time, so those added before a panic are kept and the
        // next face is still tried. Only KernelPanic is absorbed; other exceptions pass through to
        // the caller.
        face.surface_handle().read(
            [&](const geometry::Surface& s) { add_surface_samples(builder, s); });
      } catch (const base::KernelPanic&) {
      }
    }
  }
  return builder.box();
}

std::optional<BoundingBox> with_edgeless_shells(std::optional<BoundingBox> box,
                                                std::span<const topology::Shell> shells) {
  // Works for an empty `box` too, which is how a body made only of edgeless shells still gets one.
  if (const std::optional<BoundingBox> more = edgeless_shells_box(shells)) box = merged(box, *more);
  return box;
}

// `b` must be a real box, so the result is one as well; an empty `a` simply yields `b`.
BoundingBox merged(const std::optional<BoundingBox>& a, const BoundingBox& b) {
  if (!a) return b;
  return {Point3(std::min(a->min.x, b.min.x), std::min(a->min.y, b.min.y), std::min(a->min.z, b.min.z)),
          Point3(std::max(a->max.x, b.max.x), std::max(a->max.y, b.max.y), std::max(a->max.z, b.max.z))};
}

bool box_within(const BoundingBox& inner, const BoundingBox& outer, double slack) {
  // Limits are inclusive. With an outer range of 0 to 10 and a slack of 0.1, an inner range of
  // -0.05 to 10.05 is within, while one reaching 10.2 is not. A NaN coordinate fails its
  // comparison and gives false.
  return outer.min.x - slack <= inner.min.x && inner.max.x <= outer.max.x + slack &&
         outer.min.y - slack <= inner.min.y && inner.max.y <= outer.max.y + slack &&
         outer.min.z - slack <= inner.min.z && inner.max.z <= outer.max.z + slack;
}

}  // namespace vantorel::kernel::adapter
