#include "kernel/healing/whole_closed_face_split.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <variant>

#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::healing {

namespace {

using topology::CompressedEdge;
using topology::CompressedEdgeIndex;
using topology::CompressedFace;

constexpr std::size_t kLunes = 4;
// A sphere's polar range is π long and its azimuth range 2π; half a radian
// tells the two apart whatever rounding the ranges carry.
constexpr double kRangeSlack = 0.5;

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

  // Lune k lies between meridians k and k + 1. Its loop runs anticlockwise
  // in the surface's (u, v) plane when the face keeps the surface's normal:
  // down meridian k and back up k + 1 when the polar parameter is u, the
  // other way round when it is v.
  const CompressedFace original = std::move(shell.faces[f]);
  const bool down_first = polar_first == original.orientation;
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

// Whether the face covers its whole torus: no wire, or one loop that runs
// over two closed edges at one vertex, each once either way (the torus's
// (u, v) rectangle, as other systems write it).
bool whole_torus(const topology::CompressedShell& shell, const CompressedFace& face) {
  if (!std::holds_alternative<geometry::ToroidalSurface>(face.surface.kind)) return false;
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

// A whole torus becomes four quarters: the (u, v) rectangle halved both
// ways, four vertices at the corners of the halves, eight half circles
// (two parallels and two meridians, each in two halves) and four faces of
// four edges each, anticlockwise in (u, v) when the face keeps the
// surface's normal.
bool split_torus(topology::CompressedShell& shell, std::size_t f) {
  const CompressedFace& face = shell.faces[f];
  const auto [u_bounds, v_bounds] = face.surface.parameter_range();
  const double u0 = u_bounds.first.value, v0 = v_bounds.first.value;
  const double du = (u_bounds.second.value - u0) / 2.0, dv = (v_bounds.second.value - v0) / 2.0;
  if (std::abs(du - std::numbers::pi) > kRangeSlack || std::abs(dv - std::numbers::pi) > kRangeSlack)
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
          half_circle(corner[i][j], corner[(i + 1) % 2][j], at(i + 0.5, j))});
      along_v[i][j] = shell.edges.size();
      shell.edges.push_back(CompressedEdge{
          {vertex(i, j), vertex(i, j + 1)},
          half_circle(corner[i][j], corner[i][(j + 1) % 2], at(i, j + 0.5))});
    }
  const CompressedFace original = std::move(shell.faces[f]);
  std::vector<CompressedFace> quarters;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      std::vector<CompressedEdgeIndex> loop{{along_u[i][j], true},
                                           {along_v[(i + 1) % 2][j], true},
                                           {along_u[i][(j + 1) % 2], false},
                                           {along_v[i][j], false}};
      if (!original.orientation) {
        std::reverse(loop.begin(), loop.end());
        for (CompressedEdgeIndex& use : loop) use.orientation = !use.orientation;
      }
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
    }
  }
  return changed;
}

}  // namespace vantorel::kernel::healing
