// One shell's rebuild after a face edit: the surfaces faces will lie on, the
// tables of the shell, merged vertices, new vertex positions and new edge
// curves; then the blend-strip half and the faces (blend_strip_rebuild.cpp).
// Notation in shell_rebuild_impl.hpp.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/disjoint_sets.hpp"
#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "kernel/adapter/bodies/tolerances.hpp"
#include "kernel/adapter/edits/face_edit_rebuild.hpp"
#include "kernel/adapter/edits/moved_face_meeting.hpp"
#include "kernel/adapter/edits/shell_rebuild_impl.hpp"
#include "kernel/adapter/edits/tolerances.hpp"
#include "kernel/geometry/bspline_interpolation.hpp"
#include "kernel/geometry/surface_search.hpp"
#include "kernel/geometry/transformed.hpp"

namespace vantorel::kernel::adapter {

namespace rebuild_detail {

using core::Matrix4;
using core::Point2;
using core::Point3;
using core::Vector3;
using geometry::Curve;
using geometry::Surface;
using topology::Edge;
using topology::Face;
using topology::Vertex;

// Rails are answered first because each one borders the removed strip, so the test for a removed
// face would drop them too. Any other edge goes as soon as one of its faces is removed, even if
// its other face stays.
bool ShellRebuild::edge_is_dropped(std::size_t edge) const {
  const EdgeEntry& entry = edges[edge];
  if (is_rail(entry.edge.id())) return false;
  return std::any_of(entry.faces.begin(), entry.faces.end(),
                     [&](std::size_t f) { return removed(f); });
}

// Reads the table that merge_vertices fills, so it only works after that step. The result is an
// index into `vertices`, `results` and `groups`, and two vertices have become one exactly when
// their roots are equal. A vertex that build_tables never walked is a caller's error and panics.
std::size_t ShellRebuild::vertex_root(const Vertex& vertex) const {
  const auto it = vertex_index.find(vertex.id());
  if (it == vertex_index.end()) base::panic("a vertex outside the edited shell");
  return roots[it->second];
}

bool transforms_equal(const Matrix4& a, const Matrix4& b) {
  const auto x = a.to_column_major();
  const auto y = b.to_column_major();
  // The tolerance is absolute and applies to each entry, rotation and translation alike. The
  // negated comparison makes a NaN entry count as a difference.
  for (std::size_t i = 0; i < 16; ++i)
    if (!(std::abs(x[i] - y[i]) < kSameTransformEntry)) return false;
  return true;
}

std::string point_text(const Point3& p) {
  return "(" + base::fixed_number(p.x, 2) + ", " + base::fixed_number(p.y, 2) + ", " +
         base::fixed_number(p.z, 2) + ")";
}

// Finds the point near `start` that lies on all the surfaces, then measures its distance to each
// of them instead of relying on the search alone. `face_ids` runs parallel to `surfaces` and
// serves only to name the face in the message. The point may lie far from `start`: only its
// distance to the surfaces is bounded here.
base::Result<Point3, std::string> meeting_point_on_faces(
    const Point3& start, std::span<const Surface* const> surfaces,
    std::span<const std::uint64_t> face_ids, double model_size) {
  std::vector<ParameterHint> hints;
  hints.reserve(surfaces.size());
  for (const Surface* s : surfaces)
    hints.push_back(geometry::nearest_parameter(*s, start, std::nullopt, 100));
  auto met = check_moved_faces_meet(start, surfaces, hints, model_size, 0.0);
  if (!met) return base::Err(std::move(met.error()));
  const Point3 q = *met;
  // Sizes below 1 count as 1, so the bound stops shrinking for tiny models: size 0.2 gets the same
  // bound as size 1, size 50 gets fifty times that.
  const double bound = kRelativeLength * std::max(model_size, 1.0);
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    const Surface& s = *surfaces[i];
    std::optional<Point2> uv;
    // The hint was found for `start`, not for q, so it only seeds this search; if that yields
    // nothing, a search without a hint follows. A surface with no parameter at all gets an
    // infinite distance and fails below.
    if (hints[i]) uv = geometry::nearest_parameter(s, q, hints[i], 50);
    if (!uv) uv = geometry::nearest_parameter(s, q, std::nullopt, 100);
    const double distance = uv ? core::magnitude(s.evaluate(uv->x, uv->y) - q)
                               : std::numeric_limits<double>::infinity();
    // NaN needs its own test, since NaN > bound is false and would pass as a match.
    if (distance > bound || std::isnan(distance))
      return base::Err("face " + std::to_string(face_ids[i]) +
                       " cannot be extended to meet its neighbours near " + point_text(q) +
                       " (only planes, cylinders and cones can be extended)");
  }
  return q;
}

// Spaces the parameters by chord length and scales them to 0..1: points 1 and then 3 apart get 0,
// 0.25 and 1. At least two points are needed, because the total length is the divisor.
base::Result<Curve, std::string> interpolate_edge_points(std::span<const Point3> points,
                                                         double model_size,
                                                         const Point3& report_point) {
  std::vector<double> parameters{0.0};
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double d = core::magnitude(points[i] - points[i - 1]);
    // Neighbouring points that coincide would get equal parameters, which an interpolation cannot
    // tell apart. Written as a negation, the test stops NaN distances as well.
    if (!(d > kRoundingShare * model_size))
      return base::Err("an edge near " + point_text(report_point) + " degenerates");
    parameters.push_back(parameters.back() + d);
  }
  const double total = parameters.back();
  for (double& u : parameters) u /= total;
  auto curve = geometry::interpolate_bspline_curve(parameters, points);
  if (!curve) return base::Err(std::move(curve.error()));
  return Curve(std::move(*curve));
}

namespace {

// ---- step 1: surfaces

// A cylinder or cone grows by twice the model size beyond each end of its
// generating line, so that neighbours moved beyond the old boundary still
// find it; other kinds are taken as they are.
Surface extended_surface(const Surface& target, double model_size) {
  const auto* revolution = std::get_if<geometry::RevolutedCurve>(&target.kind);
  if (!revolution) return target;
  const auto* line = std::get_if<geometry::Line<Point3>>(&revolution->entity.curve.kind);
  if (!line) return target;
  const Vector3 d = line->p1 - line->p0;
  const double length = core::magnitude(d);
  // The length is a divisor in the next step, so a profile of vanishing length is left as it is.
  if (!(length > kVanishingLength)) return target;
  // With a line of length 10 and a model size of 50, k is 10: each end moves out by 100 and the
  // line becomes 210 long. The same parameter then names another point than on the target surface,
  // so parameters found on one must not be used on the other.
  const double k = 2.0 * model_size / length;
  geometry::RevolutedCurve grown = *revolution;
  grown.entity.curve = Curve(geometry::Line<Point3>{line->p0 - d * k, line->p1 + d * k});
  const Vector3 axis = revolution->entity.revolution.axis;
  if (core::magnitude(axis) > 0.0) grown.entity.revolution.axis = axis / core::magnitude(axis);
  return Surface(std::move(grown));
}

// A replacement wins where a face has both a replacement and a transform. Removed faces get
// entries too, which keeps `targets`, `moved` and `extended` indexed by the shell's face order.
// The extended copies serve the search for meeting points, while the targets keep their own
// extent.
void build_surfaces(ShellRebuild& r) {
  for (std::size_t f = 0; f < r.faces.size(); ++f) {
    const std::optional<Surface>& replacement = r.edit.new_surfaces[f];
    const std::optional<Matrix4>& transform = r.edit.transforms[f];
    if (replacement) {
      r.targets.push_back(*replacement);
    } else if (transform) {
      r.targets.push_back(geometry::transformed(r.faces[f].surface(), *transform));
    } else {
      r.targets.push_back(r.faces[f].surface());
    }
    r.moved.push_back(replacement.has_value() || transform.has_value());
    r.extended.push_back(extended_surface(r.targets.back(), r.model_size));
  }
}

// ---- step 2: tables

void add_once(std::vector<std::size_t>& list, std::size_t value) {
  // A face that walks the same edge twice, as along a seam, is listed once, so an edge with two
  // entries lies between two different faces.
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

void note_vertex(ShellRebuild& r, const Vertex& v, std::size_t face) {
  // The index handed out is the current length of `vertices`, so the three lists below must grow
  // together, and only for a newly inserted vertex.
  auto [it, inserted] = r.vertex_index.try_emplace(v.id(), r.vertices.size());
  if (inserted) {
    r.vertices.push_back(v);
    r.vertex_points.push_back(v.point());
    r.vertex_faces.emplace_back();
  }
  add_once(r.vertex_faces[it->second], face);
}

void build_tables(ShellRebuild& r) {
  for (std::size_t f = 0; f < r.faces.size(); ++f) {
    r.faces[f].for_each_walked_edge([&](const Edge& e) {
      auto [it, inserted] = r.edge_index.try_emplace(e.id(), r.edges.size());
      // Stored in its forward orientation whichever face walks it first, so that the edge's front
      // and back agree with its curve in the later steps.
      if (inserted) r.edges.push_back({e.orientation() ? e : e.inverse(), {}});
      add_once(r.edges[it->second].faces, f);
      note_vertex(r, e.front(), f);
      note_vertex(r, e.back(), f);
    });
  }
}

// ---- step 3: merging

void merge_vertices(ShellRebuild& r) {
  // Merging is transitive: the pairs (a, b) and (b, c) put all three vertices in one group. A
  // vertex in no pair forms a group of its own, so every vertex has a root.
  const std::size_t n = r.vertices.size();
  base::DisjointSets<> merged(n);  // every root is its group's lowest vertex
  for (const auto& [a, b] : r.edit.merge_vertices) {
    const auto ia = r.vertex_index.find(a.id());
    const auto ib = r.vertex_index.find(b.id());
    // A pair naming a vertex that is not in this shell is skipped, not reported.
    if (ia == r.vertex_index.end() || ib == r.vertex_index.end()) continue;
    merged.unite(ia->second, ib->second);
  }
  r.roots.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    r.roots[i] = merged.find(i);
    // Indices arrive in ascending order and the root is the lowest, so the first member of each
    // group is its root.
    r.groups[r.roots[i]].push_back(i);
  }
  r.results.resize(n);
}

// ---- step 4: vertex positions

Point3 applied(const Matrix4& m, const Point3& p) { return core::transform_point(m, p); }

// The pointers refer to entries of `extended`, which must not grow while they are in use;
// build_surfaces has filled it before any are taken.
struct Surfaces {
  std::vector<const Surface*> surfaces;
  std::vector<std::uint64_t> ids;
};

Surfaces extended_of(const ShellRebuild& r, const std::vector<std::size_t>& faces) {
  Surfaces out;
  for (std::size_t f : faces) {
    out.surfaces.push_back(&r.extended[f]);
    out.ids.push_back(r.face_id(f));
  }
  return out;
}

// Every face has no replacement and a transform equal to `t`.
bool all_moved_by(const ShellRebuild& r, const std::vector<std::size_t>& faces,
                  const Matrix4& t) {
  return std::all_of(faces.begin(), faces.end(), [&](std::size_t f) {
    return !r.edit.new_surfaces[f] && r.edit.transforms[f] &&
           transforms_equal(*r.edit.transforms[f], t);
  });
}

// Settles one group in one of three ways: left where it was if nothing around it changed, carried
// along by a transform that all its faces share, or searched for on the extended surfaces of the
// faces that stay. Merging alone counts as a change, even if no face moved.
rebuild_detail::Step place_group(ShellRebuild& r, std::size_t root,
                                 const std::vector<std::size_t>& members) {
  std::vector<std::size_t> faces;
  bool touched = members.size() >= 2;
  bool any_removed = false;
  for (std::size_t v : members)
    for (std::size_t f : r.vertex_faces[v]) {
      if (r.removed(f)) any_removed = true;
      if (r.removed(f) || r.moved[f]) touched = true;
      if (!r.removed(f)) add_once(faces, f);
    }
  GroupResult& result = r.results[root];
  if (!touched) {
    result.vertex = Vertex(r.vertex_points[members.front()]);
    return {};
  }
  Point3 c(0, 0, 0);
  // The search starts from the mean of the old positions: vertices at x = 0 and x = 2 start from x
  // = 1.
  for (std::size_t v : members) c = c + (r.vertex_points[v] - Point3(0, 0, 0));
  const double count = static_cast<double>(members.size());
  c = Point3(c.x / count, c.y / count, c.z / count);
  // The first transform found among the remaining faces is enough here, since it only improves the
  // starting guess unless the test below shows that all faces share it.
  std::optional<Matrix4> t;
  for (std::size_t f : faces)
    if (r.edit.transforms[f]) {
      t = r.edit.transforms[f];
      break;
    }
  // A vertex whose faces are all removed has no surface left to fix its position, so the edit
  // fails.
  if (faces.empty()) return base::Err(std::string("a vertex would be left without faces"));
  // The exact image is taken without a search only for a single vertex with no removed face around
  // it. The recorded transform later lets new_edge_curve carry whole curves along instead of
  // refitting them.
  if (members.size() == 1 && !any_removed && t && all_moved_by(r, faces, *t)) {
    result.vertex = Vertex(applied(*t, c));
    result.changed = true;
    result.rigid = true;
    result.transform = *t;
    return {};
  }
  const Point3 start = t ? applied(*t, c) : c;
  const Surfaces around = extended_of(r, faces);
  auto point = meeting_point_on_faces(start, around.surfaces, around.ids, r.model_size);
  if (!point) return base::Err(std::move(point.error()));
  result.vertex = Vertex(*point);
  result.changed = true;
  return {};
}

Step place_vertices(ShellRebuild& r) {
  for (const auto& [root, members] : r.groups)
    if (Step step = place_group(r, root, members); !step) return step;
  return {};
}

// ---- step 5: edge curves

std::string edge_between_text(const Point3& f, const Point3& b) {
  return "the edge from " + point_text(f) + " to " + point_text(b);
}

// Samples the old curve at the 15 inner sixteenths of its range, brings each guess onto the edge's
// faces and interpolates through the results. The ends are the new vertex positions themselves, so
// the curve is fitted through 17 points that start and finish at its vertices.
base::Result<Curve, std::string> interpolated_edge_curve(const ShellRebuild& r,
                                                         const EdgeEntry& entry, const Point3& f,
                                                         const Point3& b, const Point3& f_new,
                                                         const Point3& b_new) {
  const Curve old = entry.edge.curve();
  std::optional<Matrix4> shared;
  if (std::all_of(entry.faces.begin(), entry.faces.end(),
                  [&](std::size_t g) { return r.edit.transforms[g].has_value(); })) {
    const Matrix4& first = *r.edit.transforms[entry.faces.front()];
    if (std::all_of(entry.faces.begin(), entry.faces.end(), [&](std::size_t g) {
          return transforms_equal(*r.edit.transforms[g], first);
        }))
      shared = first;
  }
  const auto [t0, t1] = old.parameter_range();
  const Surfaces around = extended_of(r, entry.faces);
  std::vector<Point3> points{f_new};
  for (int k = 1; k <= 15; ++k) {
    const double t = k * 0.0625;
    const Point3 g = old.evaluate(t0 + (t1 - t0) * t);
    // Without a shared transform, the ends' displacements are blended linearly: if the front stays
    // and the back moves by 4, the sample at t = 0.25 is shifted by 1.
    const Point3 guess = shared ? applied(*shared, g) : g + (f_new - f) * (1 - t) + (b_new - b) * t;
    auto point = meeting_point_on_faces(guess, around.surfaces, around.ids, r.model_size);
    if (!point) return base::Err(std::move(point.error()));
    points.push_back(*point);
  }
  points.push_back(b_new);
  // A closed edge has no chord to compare and a very short one gives no reliable direction, so
  // both skip the test for a flip.
  const bool distinct_ends = entry.edge.front().id() != entry.edge.back().id();
  if (distinct_ends && core::magnitude(b - f) > kFineRelative * r.model_size &&
      core::dot(b - f, b_new - f_new) <= 0.0)
    return base::Err("an edge near " + point_text(f) + " collapses or flips");
  return interpolate_edge_points(points, r.model_size, f);
}

// Tries the cheapest exact answer first: the old curve, the old curve transformed, a straight
// line, and only then an interpolated curve. It reads the results of both end groups, so
// place_vertices must have succeeded before.
base::Result<Curve, std::string> new_edge_curve(const ShellRebuild& r, const EdgeEntry& entry) {
  const Edge& edge = entry.edge;
  const Point3 f = edge.front().point();
  const Point3 b = edge.back().point();
  const std::size_t rf = r.vertex_root(edge.front());
  const std::size_t rb = r.vertex_root(edge.back());
  const GroupResult& gf = r.results[rf];
  const GroupResult& gb = r.results[rb];
  const Point3 f_new = gf.vertex->point();
  const Point3 b_new = gb.vertex->point();
  const bool changed = gf.changed || gb.changed;
  const bool moved =
      std::any_of(entry.faces.begin(), entry.faces.end(), [&](std::size_t g) { return r.moved[g]; });
  if (!changed && !moved) return edge.curve();
  if (gf.rigid && gb.rigid && transforms_equal(gf.transform, gb.transform) &&
      all_moved_by(r, entry.faces, gf.transform))
    return geometry::transformed(edge.curve(), gf.transform);
  const bool distinct_ends = edge.front().id() != edge.back().id();
  // A closed edge has one root at both ends by nature; an edge with two different vertices gets
  // there only by merging and would have no length left.
  if (distinct_ends && rf == rb) return base::Err(edge_between_text(f, b) + " would collapse");
  // Both new ends already lie on both planes, so the straight segment between them does too and no
  // points need to be searched for.
  if (entry.faces.size() == 2 &&
      std::holds_alternative<geometry::Plane>(r.targets[entry.faces[0]].kind) &&
      std::holds_alternative<geometry::Plane>(r.targets[entry.faces[1]].kind) &&
      edge.curve_handle().read([](const Curve& c) {
        return std::holds_alternative<geometry::Line<Point3>>(c.kind);
      }) &&
      distinct_ends) {
    const double eps = kFineRelative * core::magnitude2(b - f);
    // Compares the new direction with the old one: an edge of (10, 0, 0) that becomes (-2, 0, 0)
    // gives -20 and is refused, and a quarter turn gives 0 and is refused as well.
    if (eps >= core::dot(b_new - f_new, b - f))
      return base::Err(edge_between_text(f, b) + " collapses or flips");
    return Curve(geometry::Line<Point3>{f_new, b_new});
  }
  return interpolated_edge_curve(r, entry, f, b, f_new, b_new);
}

// `new_edges` is indexed like `edges`; the slots of dropped edges and rails are passed over here.
// Ends are looked up by root, so edges that meet at a merged vertex are built on the same group's
// vertex.
Step build_edge_curves(ShellRebuild& r) {
  r.new_edges.resize(r.edges.size());
  for (std::size_t i = 0; i < r.edges.size(); ++i) {
    const EdgeEntry& entry = r.edges[i];
    if (r.edge_is_dropped(i) || r.is_rail(entry.edge.id())) continue;
    auto curve = new_edge_curve(r, entry);
    if (!curve) return base::Err(std::move(curve.error()));
    r.new_edges[i] = Edge(r.new_vertex(r.vertex_root(entry.edge.front())),
                          r.new_vertex(r.vertex_root(entry.edge.back())), std::move(*curve));
  }
  return {};
}

void check_edit_fits(std::span<const Face> faces, const ShellEdit& edit) {
  // Longer lists are accepted and their surplus entries ignored. Shorter ones would be read past
  // their end by build_surfaces, hence the check comes first.
  if (edit.new_surfaces.size() < faces.size() || edit.transforms.size() < faces.size() ||
      edit.removed.size() < faces.size())
    base::panic("the shell edit has fewer entries than the shell has faces");
}

}  // namespace

}  // namespace rebuild_detail

// The order of the steps is fixed by what each one reads: merging needs the vertex table, placing
// needs the groups and the extended surfaces, and edge curves need the placed vertices. The first
// step that fails ends the rebuild with its message, and no faces are returned.
base::Result<std::vector<topology::Face>, std::string> rebuild_after_face_edit(
    std::span<const topology::Face> faces, const ShellEdit& edit, double model_size,
    std::uint64_t face_id_offset) {
  using namespace rebuild_detail;
  check_edit_fits(faces, edit);
  ShellRebuild r(faces, edit, model_size, face_id_offset);
  build_surfaces(r);
  build_tables(r);
  merge_vertices(r);
  if (Step step = check_rails(r); !step) return base::Err(std::move(step.error()));
  if (Step step = place_vertices(r); !step) return base::Err(std::move(step.error()));
  if (Step step = build_edge_curves(r); !step) return base::Err(std::move(step.error()));
  if (Step step = build_meeting_edges(r); !step) return base::Err(std::move(step.error()));
  return reassemble_faces(r);
}

}  // namespace vantorel::kernel::adapter
