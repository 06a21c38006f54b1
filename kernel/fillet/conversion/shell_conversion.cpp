/*
 * Copies the faces of a model shell, either as new model faces or as rational faces for the fillet
 * engine. Both ways go through maps keyed by the source's vertex and edge ids, so what two faces
 * share stays shared as long as one set of maps serves the whole shell. The rational way also
 * records each form beside the curve or surface it came from, which is what the back conversion
 * searches later. Two helpers stand apart from the copying: one samples a row of surface points,
 * the other estimates the tangent of a curve where two surfaces cross.
 */
#include "kernel/fillet/conversion/shell_conversion.hpp"

#include <cmath>

#include "kernel/fillet/geometry/tolerances.hpp"
#include "kernel/geometry/knot_vec.hpp"
#include "kernel/geometry/nurbs_forms.hpp"
#include "kernel/geometry/surface_normal_model.hpp"
#include "kernel/geometry/surface_search.hpp"

namespace vantorel::kernel::fillet {

namespace {

using geometry::Curve;
using geometry::Surface;

// Divisions per direction of a sampled surface.
constexpr std::size_t kSampleDivisions = 64;

// The vertex's copy: a new point block, the source's stable id.
const topology::Vertex& mapped_vertex(std::unordered_map<topology::VertexId, topology::Vertex>& map,
                                      const topology::Vertex& source) {
  // The reference returned stays valid while the map grows, since unordered_map does not move its
  // elements on insertion. mapped_edge depends on this, holding the first vertex while the second
  // may be inserted.
  auto it = map.find(source.id());
  if (it == map.end()) {
    topology::Vertex copy(source.point());
    copy.set_stable_id(source.stable_id());
    it = map.emplace(source.id(), std::move(copy)).first;
  }
  return it->second;
}

// The use's copy, with the use's flag, the edge made on first meeting by
// `make_curve` (nothing: the edge cannot be copied, at every use).
template <class C, class MakeCurve>
std::optional<topology::BasicEdge<C>> mapped_edge(ShellCopyMaps<C>& maps, const topology::Edge& use,
                                                  MakeCurve&& make_curve) {
  auto it = maps.edges.find(use.id());
  if (it == maps.edges.end()) {
    // The curve is made before the vertices, so an edge that fails adds nothing to the maps and a
    // later use of it tries, and fails, again.
    std::optional<C> curve = make_curve(use.curve_handle());
    if (!curve) return std::nullopt;
    const topology::Vertex& first = mapped_vertex(maps.vertices, use.vertices().first);
    const topology::Vertex& second = mapped_vertex(maps.vertices, use.vertices().second);
    it = maps.edges.emplace(use.id(), topology::BasicEdge<C>(first, second, std::move(*curve))).first;
  }
  // The map holds the edge in its own direction, whichever use came first; the flag is applied to
  // the returned value only. Storing a reversed edge would flip every later use.
  return use.orientation() ? it->second : it->second.inverse();
}

// The wires copied edge by edge as stored; nothing when an edge fails.
template <class C, class MakeCurve>
std::optional<std::vector<topology::BasicWire<C>>> mapped_wires(const topology::Face& face,
                                                                 ShellCopyMaps<C>& maps,
                                                                 MakeCurve&& make_curve) {
  std::vector<topology::BasicWire<C>> wires;
  wires.reserve(face.boundaries().size());
  for (const topology::Wire& wire : face.boundaries()) {
    topology::BasicWire<C> copied;
    copied.reserve(wire.size());
    for (const topology::Edge& use : wire) {
      // make_curve is passed on as an lvalue and not forwarded, because it is called again for the
      // edges that follow.
      std::optional<topology::BasicEdge<C>> edge = mapped_edge(maps, use, make_curve);
      if (!edge) return std::nullopt;
      copied.push_back(std::move(*edge));
    }
    wires.push_back(std::move(copied));
  }
  return wires;
}

// 65 × 65 surface points over the parameter range as a bilinear patch on
// [0, 1]²; nothing when the range is unbounded in some direction.
std::optional<NurbsSurface> sampled_surface(const Surface& surface) {
  const auto [u_range, v_range] = surface.parameter_range();
  // All four ends must be bounded, since the grid steps are fractions of the range's width.
  if (!u_range.first.is_bounded() || !u_range.second.is_bounded() || !v_range.first.is_bounded() ||
      !v_range.second.is_bounded())
    return std::nullopt;
  const double ua = u_range.first.value, ub = u_range.second.value;
  const double va = v_range.first.value, vb = v_range.second.value;
  std::vector<std::vector<Point3>> grid;
  grid.reserve(kSampleDivisions + 1);
  for (std::size_t i = 0; i <= kSampleDivisions; ++i)
    sample_surface_grid_row(surface, ua, ub, va, vb, kSampleDivisions, i, grid);
  // Degree 1 over 64 divisions has 65 control points per direction, matching the grid, and the
  // patch passes through each sample. Its parameters are rescaled: s = i/64 on the patch stands
  // for ua + s · (ub − ua) on the source.
  const geometry::KnotVec knots = geometry::KnotVec::uniform_knot(1, kSampleDivisions);
  return geometry::bspline_surface_to_nurbs(
      geometry::BsplineSurface<Point3>(knots, knots, std::move(grid)));
}

// The exact rational form where there is one, else the sampled form.
std::optional<NurbsSurface> nurbs_form(const Surface& surface) {
  if (std::optional<NurbsSurface> exact = geometry::surface_to_nurbs(surface)) return exact;
  return sampled_surface(surface);
}

}  // namespace

// Appends to `out` and leaves what is there. Wires copied with the same maps share their common
// edges and vertices; fresh maps for each wire would tear neighbouring faces apart.
void copy_edge_shared(const topology::Wire& run, ShellCopyMaps<Curve>& maps,
                      std::vector<topology::Edge>& out) {
  const auto deep_copy = [](const topology::Shared<Curve>& handle) -> std::optional<Curve> {
    return handle.get();
  };
  // Every curve has a copy, so every edge comes back.
  for (const topology::Edge& use : run) out.push_back(*mapped_edge(maps, use, deep_copy));
}

// One row at a fixed u, appended to `rows`; callers build a grid by passing i = 0 … n in order. n
// must not be 0, as it divides.
void sample_surface_grid_row(const Surface& surface, double ua, double ub, double va, double vb,
                             std::size_t n, std::size_t i, std::vector<std::vector<Point3>>& rows) {
  const double divisions = static_cast<double>(n);
  // For u from 1 to 3 with n = 64, i = 16 gives 16 · 2 / 64 + 1 = 1.5.
  const double u = static_cast<double>(i) * (ub - ua) / divisions + ua;
  std::vector<Point3> row;
  row.reserve(n + 1);
  for (std::size_t j = 0; j <= n; ++j)
    row.push_back(surface.evaluate(u, static_cast<double>(j) * (vb - va) / divisions + va));
  rows.push_back(std::move(row));
}

// The caller owns the maps and can look up the copy of a source edge or vertex in them afterwards,
// or pass them on to another call to keep sharing across both.
std::vector<topology::Face> copy_shell_faces(std::span<const topology::Face> faces,
                                             ShellCopyMaps<Curve>& maps) {
  std::vector<topology::Face> out;
  out.reserve(faces.size());
  for (const topology::Face& face : faces) {
    std::vector<topology::Wire> wires;
    wires.reserve(face.boundaries().size());
    for (const topology::Wire& wire : face.boundaries()) {
      std::vector<topology::Edge> copied;
      copy_edge_shared(wire, maps, copied);
      wires.emplace_back(std::move(copied));
    }
    // Each face gets a surface block of its own, even where two source faces hold the same handle;
    // only edges and vertices are shared through the maps.
    topology::Face copy = topology::Face::new_unchecked(
        std::move(wires), topology::Shared<Surface>(face.surface_handle().get()));
    // The flag is not an argument of the construction, so a reversed face is turned afterwards.
    if (!face.orientation()) copy.invert();
    out.push_back(std::move(copy));
  }
  return out;
}

std::optional<Face> convert_face_to_nurbs(const topology::Face& face, ShellConversion& conversion) {
  // A failure is final for the conversion: once one face has failed, later calls with the same
  // state return at once and add nothing to the record.
  if (conversion.failed) return std::nullopt;
  NurbsConversionRecord& record = conversion.record;
  // mapped_edge calls this only for an edge not yet in the map, so an edge used by two faces
  // leaves one pair in the record, not two.
  const auto rational = [&record](const topology::Shared<Curve>& handle) -> std::optional<FilletCurve> {
    Curve source = handle.get();
    std::optional<RationalCurve> form = geometry::curve_to_nurbs(source);
    if (!form) return std::nullopt;
    // The form is copied into the record before it is moved into the engine's curve. Both must
    // hold the same numbers, as the way back accepts only exact equality.
    record.curve_pairs.emplace_back(*form, std::move(source));
    return FilletCurve(std::move(*form));
  };
  std::optional<std::vector<Wire>> wires = mapped_wires(face, conversion.maps, rational);
  if (!wires) {
    conversion.failed = true;
    return std::nullopt;
  }
  // The surface stays locked through its conversion and the record entry.
  std::optional<NurbsSurface> surface = face.surface_handle().read(
      [&record](const Surface& source) -> std::optional<NurbsSurface> {
        std::optional<NurbsSurface> form = nurbs_form(source);
        // A sampled form is recorded like an exact one, so a surface that the engine leaves alone
        // can return as its source and not as the 64-division patch.
        if (form) record.surface_pairs.emplace_back(*form, source);
        return form;
      });
  if (!surface) {
    conversion.failed = true;
    return std::nullopt;
  }
  Face converted = Face::new_unchecked(std::move(*wires), SharedSurface(std::move(*surface)));
  if (!face.orientation()) converted.invert();
  return converted;
}

std::optional<std::vector<Face>> convert_shell_to_nurbs(std::span<const topology::Face> faces,
                                                        NurbsConversionRecord& record) {
  // One state for all the faces, which keeps an edge between two of them a single engine edge.
  ShellConversion conversion(record);
  std::vector<Face> out;
  out.reserve(faces.size());
  for (const topology::Face& face : faces) {
    std::optional<Face> converted = convert_face_to_nurbs(face, conversion);
    // The faces converted so far are dropped, but the record keeps the pairs already added to it.
    if (!converted) return std::nullopt;
    out.push_back(std::move(*converted));
  }
  return out;
}

core::Vector3 intersection_curve_tangent(const Curve& curve, double t, double h) {
  const auto [ta, tb] = curve.parameter_range();
  // A NaN bound leaves its side open; otherwise the step is cut at the range's end. On [0, 1] with
  // h = 0.01, t = 0.5 uses 0.49 to 0.51 and t = 0 uses 0 to 0.01.
  const double lo = std::isnan(ta) ? t - h : std::max(t - h, ta);
  const double hi = std::isnan(tb) ? t + h : std::min(t + h, tb);
  const auto* crossing = std::get_if<geometry::IntersectionCurve>(&curve.kind);
  if (crossing == nullptr) return curve.derivative(t);
  // Divided by the width actually used, not by 2h, so a step cut at an end still gives the right
  // speed. lo and hi must differ, which needs h > 0.
  const core::Vector3 d = (curve.evaluate(hi) - curve.evaluate(lo)) / (hi - lo);
  const Point3 p = curve.evaluate(t);
  const Surface& s0 = *crossing->surface0;
  const Surface& s1 = *crossing->surface1;
  const std::optional<Point2> uv0 = geometry::nearest_parameter(s0, p, std::nullopt, 100);
  const std::optional<Point2> uv1 = geometry::nearest_parameter(s1, p, std::nullopt, 100);
  // Without a foot on both surfaces there are no normals to correct with, so the plain difference
  // has to do.
  if (!uv0 || !uv1) return d;
  const core::Vector3 c =
      core::cross(geometry::normal(s0, uv0->x, uv0->y), geometry::normal(s1, uv1->x, uv1->y));
  const double length = core::magnitude(c);
  // Where the surfaces nearly touch, their normals are almost parallel and the product's direction
  // is mostly rounding error. Written as a negation so that a NaN length also falls back to d.
  if (!(length >= kCrossingTangentSine)) return d;
  const core::Vector3 u = c / length;
  // The normals give the direction and the difference gives speed and sense. The sign of u
  // cancels: d = (2, 0.1, 0) with u = (−1, 0, 0) has the dot product −2 and yields (2, 0, 0).
  return u * core::dot(d, u);
}

}  // namespace vantorel::kernel::fillet
