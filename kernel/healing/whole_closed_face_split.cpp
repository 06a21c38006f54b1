#include "kernel/healing/whole_closed_face_split.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <type_traits>
#include <variant>

#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/geometry/unit_circle.hpp"
#include "kernel/healing/closed_face_impl.hpp"
#include "kernel/healing/tolerances.hpp"

namespace vantorel::kernel::healing {

namespace {

using topology::CompressedEdge;
using topology::CompressedEdgeIndex;
using topology::CompressedFace;

constexpr std::size_t kLunes = 4;
// A sphere's polar range is π long and its azimuth range 2π; half a radian
// tells the two apart whatever rounding the ranges carry.
constexpr double kRangeSlack = 0.5;
// A spline's halves are cut from its parameter lines by knot insertion,
// which leaves a one-point piece within 1e-6 of a curve's end; halves of a
// knot range shorter than ten times that are not cut.
constexpr double kShortestSplineHalf = 1e-5;

// The half circle from p0 through `transit` to p1 (opposite p0), exact as a
// rational arc: parameter lines on the surface would be edges that other
// systems do not read.
geometry::Curve half_circle(const core::Point3& p0, const core::Point3& p1, const core::Point3& transit) {
  const core::Point3 centre = p0 + 0.5 * (p1 - p0);
  const core::Vector3 x = p0 - centre;
  const core::Vector3 y = transit - centre;
  const core::Vector3 n = core::normalize(core::cross(x, y));
  const core::Matrix4 placement = core::Matrix4::from_cols(
      {x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {n.x, n.y, n.z, 0}, {centre.x, centre.y, centre.z, 1});
  geometry::NurbsCurve<core::Vector4> arc = geometry::unit_circle_arc(0.0, std::numbers::pi);
  geometry::KnotVec knots = arc.knot_vec();
  std::vector<core::Vector4> points = std::move(arc).control_points();
  for (core::Vector4& v : points) v = placement * v;
  return geometry::Curve(
      geometry::NurbsCurve<core::Vector4>::new_unchecked(std::move(knots), std::move(points)));
}

bool split_sphere(topology::CompressedShell& shell, std::size_t f) {
  const CompressedFace& face = shell.faces[f];
  if (!std::holds_alternative<geometry::SphericalSurface>(face.surface.kind)) return false;
  const auto [u_bounds, v_bounds] = face.surface.parameter_range();
  const std::pair<double, double> ur{u_bounds.first.value, u_bounds.second.value};
  const std::pair<double, double> vr{v_bounds.first.value, v_bounds.second.value};
  const auto length = [](std::pair<double, double> r) { return r.second - r.first; };
  bool polar_first;
  if (std::abs(length(ur) - std::numbers::pi) < kRangeSlack &&
      std::abs(length(vr) - 2 * std::numbers::pi) < kRangeSlack) {
    polar_first = true;
  } else if (std::abs(length(vr) - std::numbers::pi) < kRangeSlack &&
             std::abs(length(ur) - 2 * std::numbers::pi) < kRangeSlack) {
    polar_first = false;
  } else {
    return false;
  }
  const std::pair<double, double> polar = polar_first ? ur : vr;
  const std::pair<double, double> azimuth = polar_first ? vr : ur;
  const auto at = [&](double p, double a) {
    return polar_first ? face.surface.evaluate(p, a) : face.surface.evaluate(a, p);
  };
  const core::Point3 start_pole = at(polar.first, azimuth.first);
  const core::Point3 end_pole = at(polar.second, azimuth.first);
  if (!std::isfinite(start_pole.x + start_pole.y + start_pole.z + end_pole.x + end_pole.y +
                     end_pole.z))
    return false;

  const std::size_t first_vertex = shell.vertices.size();
  shell.vertices.push_back(start_pole);
  shell.vertices.push_back(end_pole);
  const std::size_t first_edge = shell.edges.size();
  const double step = length(azimuth) / static_cast<double>(kLunes);
  for (std::size_t k = 0; k < kLunes; ++k)
    shell.edges.push_back(CompressedEdge{
        {first_vertex, first_vertex + 1},
        half_circle(start_pole, end_pole,
                 at(0.5 * (polar.first + polar.second),
                    azimuth.first + static_cast<double>(k) * step))});

  // Lune k lies between meridians k and k + 1. Its loop is stored, as every
  // wire is, anticlockwise in the surface's (u, v) plane (a reversed face
  // walks it backwards): down meridian k and back up k + 1 when the polar
  // parameter is u, the other way round when it is v.
  const CompressedFace original = std::move(shell.faces[f]);
  const bool down_first = polar_first;
  std::vector<CompressedFace> lunes;
  for (std::size_t k = 0; k < kLunes; ++k) {
    const std::size_t here = first_edge + k, next = first_edge + (k + 1) % kLunes;
    std::vector<CompressedEdgeIndex> loop =
        down_first ? std::vector<CompressedEdgeIndex>{{here, true}, {next, false}}
                   : std::vector<CompressedEdgeIndex>{{next, true}, {here, false}};
    lunes.push_back(CompressedFace{{std::move(loop)}, original.orientation,
                                   geometry::clone(original.surface)});
  }
  shell.faces[f] = std::move(lunes[0]);
  shell.faces.insert(shell.faces.begin() + static_cast<std::ptrdiff_t>(f) + 1,
                     std::make_move_iterator(lunes.begin() + 1),
                     std::make_move_iterator(lunes.end()));
  if (shell.face_stable_ids) {
    auto& ids = *shell.face_stable_ids;
    const std::uint64_t id = f < ids.size() ? ids[f] : 0;
    if (f < ids.size())
      ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(f) + 1, kLunes - 1, id);
  }
  if (shell.edge_stable_ids) shell.edge_stable_ids->resize(shell.edges.size(), 0);
  if (shell.vertex_stable_ids) shell.vertex_stable_ids->resize(shell.vertices.size(), 0);
  return true;
}

bool is_spline(const topology::Surface& surface) {
  return std::holds_alternative<geometry::NurbsSurface>(surface.kind) ||
         std::holds_alternative<geometry::BsplineSurface<core::Point3>>(surface.kind);
}

// A spline surface that closes up across both of its knot ranges: a torus
// written as a rational B-spline, or any tube bent round into a ring.
bool closed_both_ways(const topology::Surface& surface) {
  if (!is_spline(surface)) return false;
  const closed_face::SurfacePeriods periods = closed_face::surface_periods(surface);
  return periods.u && periods.v;
}

// Whether the face covers its whole torus (or spline surface closed both
// ways): no wire, or one loop that runs over two closed edges at one vertex,
// each once either way (the (u, v) rectangle, as other systems write it).
bool whole_torus(const topology::CompressedShell& shell, const CompressedFace& face) {
  if (!std::holds_alternative<geometry::ToroidalSurface>(face.surface.kind) &&
      !closed_both_ways(face.surface))
    return false;
  if (face.boundaries.empty()) return true;
  if (face.boundaries.size() != 1 || face.boundaries[0].size() != 4) return false;
  const std::vector<CompressedEdgeIndex>& w = face.boundaries[0];
  if (w[0].index != w[2].index || w[1].index != w[3].index || w[0].index == w[1].index ||
      w[0].orientation == w[2].orientation || w[1].orientation == w[3].orientation)
    return false;
  const auto a = shell.edges[w[0].index].vertices, b = shell.edges[w[1].index].vertices;
  return a.first == a.second && b.first == b.second && a.first == b.first;
}

// Removes the edges no face uses any more from among `candidates`, renumbering
// the uses of the others.
void drop_unused_edges(topology::CompressedShell& shell, std::vector<std::size_t> candidates) {
  std::vector<bool> used(shell.edges.size(), false);
  for (const CompressedFace& face : shell.faces)
    for (const auto& wire : face.boundaries)
      for (const CompressedEdgeIndex& use : wire) used[use.index] = true;
  std::vector<bool> drop(shell.edges.size(), false);
  bool any = false;
  for (std::size_t e : candidates)
    if (!used[e]) drop[e] = any = true;
  if (!any) return;
  std::vector<std::size_t> renumbered(shell.edges.size(), 0);
  std::vector<CompressedEdge> kept;
  std::vector<std::uint64_t> kept_ids;
  for (std::size_t e = 0; e < shell.edges.size(); ++e) {
    if (drop[e]) continue;
    renumbered[e] = kept.size();
    kept.push_back(std::move(shell.edges[e]));
    if (shell.edge_stable_ids && e < shell.edge_stable_ids->size())
      kept_ids.push_back((*shell.edge_stable_ids)[e]);
  }
  shell.edges = std::move(kept);
  if (shell.edge_stable_ids) *shell.edge_stable_ids = std::move(kept_ids);
  for (CompressedFace& face : shell.faces)
    for (auto& wire : face.boundaries)
      for (CompressedEdgeIndex& use : wire) use.index = renumbered[use.index];
}

// The parameter line of a spline surface at u = `at` (along v) or, when
// `along_u`, at v = `at`, from `from` to `to` of its own parameter: the
// surface's control net blended across by the basis at `at`, exact for the
// rational form too since the blend acts on the homogeneous points.
template <class P>
geometry::BsplineCurve<P> spline_parameter_line(const geometry::BsplineSurface<P>& surface,
                                                bool along_u, double at, double from, double to) {
  const geometry::KnotVec& across = along_u ? surface.v_knot_vec() : surface.u_knot_vec();
  const std::size_t degree = along_u ? surface.v_degree() : surface.u_degree();
  const geometry::BasisFunctions basis = across.basis_functions(degree, 0, at);
  const std::size_t count = along_u ? surface.n_u() : surface.n_v();
  std::vector<P> points;
  points.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    P sum = P{};
    for (std::size_t b = 0; b < basis.size(); ++b) {
      const std::size_t m = basis.start + b;
      const P& q = along_u ? surface.control_point(k, m) : surface.control_point(m, k);
      if constexpr (std::is_same_v<P, core::Point3>)
        sum = sum + basis.value(b) * (q - core::Point3::origin());
      else
        sum = sum + basis.value(b) * q;
    }
    points.push_back(sum);
  }
  geometry::BsplineCurve<P> line = geometry::BsplineCurve<P>::new_unchecked(
      along_u ? surface.u_knot_vec() : surface.v_knot_vec(), std::move(points));
  const auto [t0, t1] = line.parameter_range();
  if (to < t1) (void)line.cut(to);
  if (from > t0) line = line.cut(from);
  return line;
}

// The same for a face's surface, whichever spline form it has.
geometry::Curve spline_edge(const topology::Surface& surface, bool along_u, double at, double from,
                            double to) {
  if (const auto* nurbs = std::get_if<geometry::NurbsSurface>(&surface.kind))
    return geometry::Curve(geometry::NurbsCurve<core::Vector4>(
        spline_parameter_line(nurbs->non_rationalized(), along_u, at, from, to)));
  return geometry::Curve(spline_parameter_line(
      std::get<geometry::BsplineSurface<core::Point3>>(surface.kind), along_u, at, from, to));
}

// A whole torus becomes four quarters: the (u, v) rectangle halved both
// ways, four vertices at the corners of the halves, eight half circles
// (two parallels and two meridians, each in two halves) and four faces of
// four edges each, anticlockwise in (u, v) when the face keeps the
// surface's normal. A spline surface closed both ways is cut the same way
// at the middle of its knot ranges, along its own parameter lines.
bool split_torus(topology::CompressedShell& shell, std::size_t f) {
  const CompressedFace& face = shell.faces[f];
  const bool spline = is_spline(face.surface);
  const auto [u_bounds, v_bounds] = face.surface.parameter_range();
  const double u0 = u_bounds.first.value, v0 = v_bounds.first.value;
  const double du = (u_bounds.second.value - u0) / 2.0, dv = (v_bounds.second.value - v0) / 2.0;
  if (spline ? !(du > kShortestSplineHalf && dv > kShortestSplineHalf)
             : (std::abs(du - std::numbers::pi) > kRangeSlack ||
                std::abs(dv - std::numbers::pi) > kRangeSlack))
    return false;
  const auto at = [&](double i, double j) { return face.surface.evaluate(u0 + i * du, v0 + j * dv); };
  std::array<std::array<core::Point3, 2>, 2> corner;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      corner[i][j] = at(i, j);
      const core::Point3& p = corner[i][j];
      if (!std::isfinite(p.x + p.y + p.z)) return false;
    }
  if (corner[0][0] == corner[1][0] || corner[0][0] == corner[0][1]) return false;

  std::vector<std::size_t> old_edges;
  for (const auto& wire : face.boundaries)
    for (const CompressedEdgeIndex& use : wire) old_edges.push_back(use.index);
  const std::size_t vertex0 = shell.vertices.size();
  const auto vertex = [&](int i, int j) {
    return vertex0 + 2 * static_cast<std::size_t>(i % 2) + static_cast<std::size_t>(j % 2);
  };
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) shell.vertices.push_back(corner[i][j]);
  // along_u[i][j] runs from corner (i, j) to (i + 1, j); along_v[i][j] from (i, j) to (i, j + 1).
  std::size_t along_u[2][2], along_v[2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      along_u[i][j] = shell.edges.size();
      shell.edges.push_back(CompressedEdge{
          {vertex(i, j), vertex(i + 1, j)},
          spline ? spline_edge(face.surface, true, v0 + j * dv, u0 + i * du, u0 + (i + 1) * du)
                 : half_circle(corner[i][j], corner[(i + 1) % 2][j], at(i + 0.5, j))});
      along_v[i][j] = shell.edges.size();
      shell.edges.push_back(CompressedEdge{
          {vertex(i, j), vertex(i, j + 1)},
          spline ? spline_edge(face.surface, false, u0 + i * du, v0 + j * dv, v0 + (j + 1) * dv)
                 : half_circle(corner[i][j], corner[i][(j + 1) % 2], at(i, j + 0.5))});
    }
  const CompressedFace original = std::move(shell.faces[f]);
  std::vector<CompressedFace> quarters;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      std::vector<CompressedEdgeIndex> loop{{along_u[i][j], true},
                                           {along_v[(i + 1) % 2][j], true},
                                           {along_u[i][(j + 1) % 2], false},
                                           {along_v[i][j], false}};
      quarters.push_back(CompressedFace{{std::move(loop)}, original.orientation,
                                        geometry::clone(original.surface)});
    }
  shell.faces[f] = std::move(quarters[0]);
  shell.faces.insert(shell.faces.begin() + static_cast<std::ptrdiff_t>(f) + 1,
                     std::make_move_iterator(quarters.begin() + 1),
                     std::make_move_iterator(quarters.end()));
  if (shell.face_stable_ids && f < shell.face_stable_ids->size()) {
    auto& ids = *shell.face_stable_ids;
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(f) + 1, 3, ids[f]);
  }
  if (shell.edge_stable_ids) shell.edge_stable_ids->resize(shell.edges.size(), 0);
  if (shell.vertex_stable_ids) shell.vertex_stable_ids->resize(shell.vertices.size(), 0);
  drop_unused_edges(shell, std::move(old_edges));
  return true;
}

// The half turn about the axis through `centre` along the unit `axis`.
core::Matrix4 half_turn(const core::Point3& centre, const core::Vector3& axis) {
  const auto column = [&](const core::Vector3& e) { return 2.0 * core::dot(axis, e) * axis - e; };
  const core::Vector3 x = column({1, 0, 0}), y = column({0, 1, 0}), z = column({0, 0, 1});
  const core::Vector3 c = centre - core::Point3::origin();
  const core::Vector3 t = c - column(c);
  return core::Matrix4::from_cols({x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0},
                                  {t.x, t.y, t.z, 1});
}

core::Point3 moved(const core::Matrix4& m, const core::Point3& p) {
  const core::Vector4 q = m * core::Vector4(p.x, p.y, p.z, 1.0);
  return core::Point3(q.x, q.y, q.z);
}

// The uses of a pointed face of revolution as other systems write a cone:
// one loop of a closed edge (the base circle) and a seam from its vertex to
// the apex, run there and back.
struct PointedLoop {
  CompressedEdgeIndex circle;
  std::size_t seam = 0;
};

std::optional<PointedLoop> pointed_loop(const topology::CompressedShell& shell, const CompressedFace& face) {
  if (!std::holds_alternative<geometry::RevolutedCurve>(face.surface.kind)) return std::nullopt;
  if (face.boundaries.size() != 1 || face.boundaries[0].size() != 3) return std::nullopt;
  const std::vector<CompressedEdgeIndex>& w = face.boundaries[0];
  for (std::size_t k = 0; k < 3; ++k) {
    const CompressedEdgeIndex& c = w[k];
    const CompressedEdgeIndex& a = w[(k + 1) % 3];
    const CompressedEdgeIndex& b = w[(k + 2) % 3];
    const auto cv = shell.edges[c.index].vertices, sv = shell.edges[a.index].vertices;
    if (cv.first != cv.second || a.index != b.index || a.orientation == b.orientation ||
        sv.first == sv.second || (sv.first != cv.first && sv.second != cv.first))
      continue;
    return PointedLoop{c, a.index};
  }
  return std::nullopt;
}

// A pointed face of revolution would heal into faces meeting at the apex in
// two fans. It is cut in two along the seam turned half a turn about the
// base circle's axis; the base circle is halved at the same place, in every
// face that uses it.
bool split_pointed(topology::CompressedShell& shell, std::size_t f) {
  const std::optional<PointedLoop> loop = pointed_loop(shell, shell.faces[f]);
  if (!loop) return false;
  const std::size_t circle = loop->circle.index, seam = loop->seam;
  const std::size_t base = shell.edges[circle].vertices.first;
  const auto seam_ends = shell.edges[seam].vertices;
  const std::size_t apex = seam_ends.first == base ? seam_ends.second : seam_ends.first;
  const geometry::Curve& round = shell.edges[circle].curve;
  const auto [t0, t1] = round.parameter_range();
  const core::Point3 p0 = shell.vertices[base];
  const core::Point3 opposite = round.evaluate(t0 + 0.5 * (t1 - t0));
  const core::Point3 quarter = round.evaluate(t0 + 0.25 * (t1 - t0));
  const core::Point3 centre = p0 + 0.5 * (opposite - p0);
  const core::Vector3 x = p0 - centre;
  const double radius = core::magnitude(x);
  const core::Vector3 n = core::cross(x, quarter - centre);
  const core::Point3& tip = shell.vertices[apex];
  const double size = radius + core::magnitude(tip - centre);
  if (!std::isfinite(size) || !(radius > 0) || !(core::magnitude(n) > 0)) return false;
  const core::Vector3 axis = core::normalize(n);
  const core::Vector3 side = radius * core::normalize(core::cross(axis, x));
  const core::Matrix4 turn = half_turn(centre, axis);
  if (core::magnitude(moved(turn, tip) - tip) > kAxisSlack * size ||
      core::magnitude(moved(turn, p0) - opposite) > kAxisSlack * size ||
      core::magnitude(quarter - (centre + side)) > kAxisSlack * size)
    return false;

  // The halves of the circle: p0 to the opposite point and back, in the
  // circle's direction; the new seam the old one turned, in its direction.
  const std::size_t mid = shell.vertices.size();
  shell.vertices.push_back(opposite);
  const std::size_t first_half = shell.edges.size(), second_half = first_half + 1;
  const std::size_t new_seam = first_half + 2;
  shell.edges.push_back(CompressedEdge{{base, mid}, half_circle(p0, opposite, centre + side)});
  shell.edges.push_back(CompressedEdge{{mid, base}, half_circle(opposite, p0, centre - side)});
  const geometry::Curve& old_seam = shell.edges[seam].curve;
  geometry::Curve turned = [&]() -> geometry::Curve {
    if (const auto* line = std::get_if<geometry::Line<core::Point3>>(&old_seam.kind))
      return geometry::Line<core::Point3>{moved(turn, line->p0), moved(turn, line->p1)};
    geometry::NurbsCurve<core::Vector4> nurbs = old_seam.to_nurbs_curve();
    geometry::KnotVec knots = nurbs.knot_vec();
    std::vector<core::Vector4> points = std::move(nurbs).control_points();
    for (core::Vector4& v : points) v = turn * v;
    return geometry::NurbsCurve<core::Vector4>::new_unchecked(std::move(knots), std::move(points));
  }();
  shell.edges.push_back(CompressedEdge{
      {seam_ends.first == base ? mid : apex, seam_ends.first == base ? apex : mid}, std::move(turned)});

  for (CompressedFace& face : shell.faces)
    for (auto& wire : face.boundaries)
      for (std::size_t k = 0; k < wire.size(); ++k) {
        if (wire[k].index != circle) continue;
        const bool forward = wire[k].orientation;
        wire[k] = {forward ? first_half : second_half, forward};
        wire.insert(wire.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                    CompressedEdgeIndex{forward ? second_half : first_half, forward});
        ++k;
      }

  // Each half runs along its half of the circle, up a seam to the apex and
  // down the other, in the direction the face's loop ran.
  const bool forward = loop->circle.orientation;
  const bool old_up = seam_ends.first == base;
  const bool new_up = old_up;  // the turned seam runs the same way
  const auto half = [&](std::size_t arc, std::size_t up, bool up_forward, std::size_t down,
                        bool down_forward) {
    return std::vector<CompressedEdgeIndex>{{arc, forward}, {up, up_forward}, {down, !down_forward}};
  };
  const CompressedFace original = std::move(shell.faces[f]);
  // Along the loop's direction the circle runs from p0 to the opposite
  // point over its first half when used forward, over its second otherwise.
  std::vector<CompressedEdgeIndex> one = forward ? half(first_half, new_seam, new_up, seam, old_up)
                                                 : half(second_half, new_seam, new_up, seam, old_up);
  std::vector<CompressedEdgeIndex> two = forward ? half(second_half, seam, old_up, new_seam, new_up)
                                                 : half(first_half, seam, old_up, new_seam, new_up);
  shell.faces[f] = CompressedFace{{std::move(one)}, original.orientation, geometry::clone(original.surface)};
  shell.faces.insert(shell.faces.begin() + static_cast<std::ptrdiff_t>(f) + 1,
                     CompressedFace{{std::move(two)}, original.orientation, geometry::clone(original.surface)});
  if (shell.face_stable_ids && f < shell.face_stable_ids->size()) {
    auto& ids = *shell.face_stable_ids;
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(f) + 1, ids[f]);
  }
  if (shell.edge_stable_ids) shell.edge_stable_ids->resize(shell.edges.size(), 0);
  if (shell.vertex_stable_ids) shell.vertex_stable_ids->resize(shell.vertices.size(), 0);
  drop_unused_edges(shell, {circle});
  return true;
}

}  // namespace

bool split_whole_closed_faces(topology::CompressedShell& shell) {
  bool changed = false;
  for (std::size_t f = 0; f < shell.faces.size(); ++f) {
    if (shell.faces[f].boundaries.empty() && split_sphere(shell, f)) {
      changed = true;
      f += kLunes - 1;
    } else if (whole_torus(shell, shell.faces[f]) && split_torus(shell, f)) {
      changed = true;
      f += 3;
    } else if (split_pointed(shell, f)) {
      changed = true;
      f += 1;
    }
  }
  return changed;
}

}  // namespace vantorel::kernel::healing
