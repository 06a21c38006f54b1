#include "kernel/healing/wireless_face_split.hpp"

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

// A meridian: the half circle from the pole p0 through `transit` to the
// opposite pole, exact as a rational arc (parameter lines on the surface
// would be edges that other systems do not read).
geometry::Curve meridian(const core::Point3& p0, const core::Point3& p1, const core::Point3& transit) {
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

bool split_face(topology::CompressedShell& shell, std::size_t f) {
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
        meridian(start_pole, end_pole,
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

}  // namespace

bool split_wireless_spheres(topology::CompressedShell& shell) {
  bool changed = false;
  for (std::size_t f = 0; f < shell.faces.size(); ++f) {
    if (!shell.faces[f].boundaries.empty()) continue;
    if (split_face(shell, f)) {
      changed = true;
      f += kLunes - 1;
    }
  }
  return changed;
}

}  // namespace vantorel::kernel::healing
