#include "kernel/adapter/modeling/skinning.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/checked.hpp"
#include "base/number_text.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"
#include "kernel/adapter/modeling/curve_compatibility.hpp"
#include "kernel/adapter/modeling/loft.hpp"
#include "kernel/adapter/modeling/revolution_sweep.hpp"
#include "kernel/adapter/modeling/section_geometry.hpp"
#include "kernel/adapter/modeling/section_interpolation.hpp"
#include "kernel/adapter/modeling/side_crossings.hpp"
#include "kernel/adapter/modeling/skin_edges.hpp"
#include "kernel/adapter/modeling/skin_surfaces.hpp"
#include "kernel/adapter/modeling/tolerances.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/nurbs_surface.hpp"
#include "kernel/geometry/transformed.hpp"
#include "kernel/geometry/unit_circle.hpp"

namespace vantorel::kernel::adapter::loft {

namespace skin = api::skin;
using base::checked_at;
using core::Point3;
using core::Vector3;
using core::Vector4;
using topology::Edge;
using topology::Face;
using topology::Vertex;
using topology::Wire;

namespace {

// [section][loop][segment]
using CurveTable = std::vector<std::vector<std::vector<SectionCurve>>>;
// [curve index i][section of the run]
using CompatibleSets = std::vector<std::vector<SectionCurve>>;
// One EndDerivatives per curve of a boundary loop; empty where no condition
// applies.
using EndList = std::vector<EndDerivatives>;

KernelError refusal(std::string message) { return KernelError::invalid(std::move(message)); }

// The vertices and edges of one break section, per loop.
struct BreakRing {
  std::vector<std::vector<Vertex>> vertices;
  std::vector<std::vector<Edge>> edges;
};

double skin_scale(const std::vector<skin::SkinStation>& sections) {
  double largest = 0.0;
  for (const skin::SkinStation& section : sections)
    for (const skin::Loop& loop : section.loops)
      for (const skin::Segment3& segment : loop) {
        const Point3 p = place_section_point(section.transform, segment_start(segment));
        for (std::size_t k = 0; k < 3; ++k)
          if (std::abs(p[k]) > largest) largest = std::abs(p[k]);
      }
  return std::max(1.0, largest);
}

KernelResult<BreakRing> break_ring(const CurveTable& curves, std::size_t b, std::size_t loops,
                                   double closure) {
  BreakRing ring;
  for (std::size_t j = 0; j < loops; ++j) {
    const std::vector<SectionCurve>& loop = checked_at(checked_at(curves, b), j);
    const std::size_t k = loop.size();
    auto& vertices = ring.vertices.emplace_back();
    for (const SectionCurve& c : loop)
      vertices.emplace_back(core::to_point(c.control_points().front()));
    for (std::size_t i = 0; i < k; ++i) {
      const Point3 end = core::to_point(loop[i].control_points().back());
      if (!(core::distance(end, vertices[(i + 1) % k].point()) <= closure))
        return base::Err(refusal("section " + std::to_string(b) + " loop " + std::to_string(j) +
                                 " is not closed at segment " + std::to_string(i)));
    }
    auto& edges = ring.edges.emplace_back();
    for (std::size_t i = 0; i < k; ++i)
      edges.emplace_back(vertices[i], vertices[(i + 1) % k], edge_curve_from_bspline(loop[i]));
  }
  return ring;
}

std::vector<Vector4> control_point_column(const std::vector<SectionCurve>& set, std::size_t k) {
  std::vector<Vector4> column;
  column.reserve(set.size());
  for (const SectionCurve& curve : set) column.push_back(curve.control_point(k));
  return column;
}

// Curve i of the run's local section t, one per curve index.
std::vector<SectionCurve> section_curves_at(const CompatibleSets& sets, std::size_t t) {
  std::vector<SectionCurve> out;
  out.reserve(sets.size());
  for (const auto& set : sets) out.push_back(checked_at(set, t));
  return out;
}

std::optional<EndDerivative> end_derivative_at(const EndList& list, std::size_t i, std::size_t k) {
  if (i >= list.size()) return std::nullopt;
  const EndDerivatives& d = list[i];
  EndDerivative out{checked_at(d.first, k), std::nullopt};
  if (d.second) out.second = checked_at(*d.second, k);
  return out;
}

KernelResult<EndList> end_derivatives(const SectionEndDirection& direction,
                                      const std::vector<SectionCurve>& boundary) {
  auto corners = corner_leaving_directions(*direction.end, direction.normal, boundary);
  if (!corners.has_value()) return base::Err(std::move(corners).error());
  EndList list;
  list.reserve(boundary.size());
  for (std::size_t c = 0; c < boundary.size(); ++c) {
    auto vectors =
        boundary_derivative_vectors(direction, boundary[c], c, boundary.size(), corners.value());
    if (!vectors.has_value()) return base::Err(std::move(vectors).error());
    list.push_back(std::move(vectors).value());
  }
  return list;
}

// A condition bends a smooth run's sides as it leaves its end section; too
// strong a derivative for the sections' offset makes the sides overshoot and
// double back (the cubic across the run is not monotone), so the loft passes
// through itself although every face is regular and the shell closes. Its
// sides then cross one another or pass through a cap. Sides that merely
// leave the slab between the two planes (flaring out below a small section
// towards a large one) enclose the solid once and stay.
KernelError folded_sides(const SideCrossing& crossing, const LoftEnd* start, const LoftEnd* end) {
  const LoftEnd& blamed = start && (!end || crossing.run_parameter <= 0.5) ? *start : *end;
  const Point3& p = crossing.at;
  const std::string where =
      crossing.cap ? "fold back through the plane of section " + std::to_string(*crossing.cap)
                   : std::string("cross one another");
  return KernelError::invalid(std::string(kLoftInvalidPrefix) + "its sides " + where + " near (" +
                              base::fixed_number(p.x, 3) + ", " + base::fixed_number(p.y, 3) +
                              ", " + base::fixed_number(p.z, 3) +
                              "), so the loft passes through itself; the " + blamed.label +
                              " condition (weight " + base::plain_number(blamed.weight) +
                              ") bends them too far")
      .with_message(kLoftInvalidHint);
}

// Everything one run needs to build its faces.
struct Run {
  std::size_t s = 0, e = 0;
  std::vector<double> v;  // run parameters, 0 … 1
  bool smooth = false;
  std::optional<SectionEndDirection> start, end;
  // The conditions that apply; with either, the run's sides are sampled
  // and checked for crossings.
  const LoftEnd* start_condition = nullptr;
  const LoftEnd* end_condition = nullptr;
};

// The caps of the run's end sections that close the skin; a section whose
// plane cannot be found is left out (its own refusal comes with the caps).
std::vector<SideCap> run_caps(const skin::SkinPlan& input, const Run& run) {
  std::vector<SideCap> caps;
  const std::size_t last = input.stations.size() - 1;
  for (const auto& [section, first_row] : {std::pair{run.s, true}, std::pair{run.e, false}}) {
    if (input.closed || (section != 0 && section != last)) continue;
    if (auto plane = section_plane(input.stations, section); plane.has_value())
      caps.push_back({section, plane.value(), first_row});
  }
  return caps;
}

KernelResult<geometry::Surface> general_surface(const Run& run,
                                                const std::vector<SectionCurve>& set,
                                                const EndList& starts, const EndList& ends,
                                                std::size_t i) {
  const SectionCurve& lead = checked_at(set, 0);
  std::vector<std::vector<Vector4>> net;
  std::optional<geometry::KnotVec> v_knots;
  for (std::size_t k = 0; k < lead.control_points().size(); ++k) {
    auto column =
        interpolate_across_sections(run.v, control_point_column(set, k),
                                    end_derivative_at(starts, i, k), end_derivative_at(ends, i, k));
    if (!column.has_value()) return base::Err(std::move(column).error());
    if (!v_knots) v_knots = column.value().knot_vec();
    net.push_back(std::move(column).value().control_points());
  }
  const auto surface_refusal = [](const geometry::GeometryError& error) {
    return refusal("skin surface: " + geometry::to_string(error));
  };
  if (net.empty() || net.front().empty())
    return base::Err(surface_refusal(geometry::GeometryError::EmptyControlPoints()));
  auto surface = geometry::NurbsSurface::try_new(lead.knot_vec(), *v_knots, std::move(net));
  if (!surface.has_value()) return base::Err(surface_refusal(surface.error()));
  return geometry::Surface{std::move(surface).value()};
}

KernelResult<geometry::Surface> side_surface(const skin::SkinPlan& input, const Run& run,
                                             std::size_t j, std::size_t i,
                                             const std::vector<SectionCurve>& set,
                                             const EndList& starts, const EndList& ends,
                                             double scale) {
  if (!run.smooth) {
    const skin::SkinStation& from = checked_at(input.stations, run.s);
    const skin::SkinStation& to = checked_at(input.stations, run.e);
    const auto* arc_s = std::get_if<skin::ArcSegment>(&checked_at(checked_at(from.loops, j), i));
    const auto* arc_e = std::get_if<skin::ArcSegment>(&checked_at(checked_at(to.loops, j), i));
    if (arc_s && arc_e)
      if (auto revolved =
              coaxial_arc_surface(*arc_s, from.transform, *arc_e, to.transform, set, scale))
        return geometry::Surface{std::move(*revolved)};
    const SectionCurve& a = checked_at(set, 0);
    const SectionCurve& b = checked_at(set, set.size() - 1);
    const auto straight = [](const SectionCurve& c) {
      return c.control_points().size() == 2 && c.degree() == 1;
    };
    if (straight(a) && straight(b))
      if (auto plane = planar_bilinear_patch(a, b, scale)) return geometry::Surface{*plane};
  }
  return general_surface(run, set, starts, ends, i);
}

// The rails and side faces of loop j of one run, appended to `faces`.
KernelResult<void> skin_loop(const skin::SkinPlan& input, const CurveTable& curves, const Run& run,
                             const BreakRing& first, const BreakRing& last, std::size_t j,
                             double scale, std::vector<Face>& faces, SideSheet* sheet) {
  const std::size_t count = checked_at(checked_at(curves, run.s), j).size();
  CompatibleSets sets(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t t = run.s; t <= run.e; ++t)
      sets[i].push_back(checked_at(checked_at(checked_at(curves, t), j), i));
    if (auto matched = make_curves_compatible(sets[i]); !matched.has_value())
      return base::Err(
          refusal("cannot match section curves: " + geometry::to_string(matched.error())));
  }

  EndList starts, ends;
  if (run.start) {
    auto list = end_derivatives(*run.start, section_curves_at(sets, 0));
    if (!list.has_value()) return base::Err(std::move(list).error());
    starts = std::move(list).value();
  }
  if (run.end) {
    auto list = end_derivatives(*run.end, section_curves_at(sets, run.e - run.s));
    if (!list.has_value()) return base::Err(std::move(list).error());
    ends = std::move(list).value();
  }

  const std::vector<Vertex>& from = checked_at(first.vertices, j);
  const std::vector<Vertex>& to = checked_at(last.vertices, j);
  std::vector<Edge> rails;
  rails.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Vertex& a = checked_at(from, i);
    const Vertex& b = checked_at(to, i);
    if (!run.smooth) {
      rails.emplace_back(a, b, geometry::Curve{geometry::Line<Point3>{a.point(), b.point()}});
      continue;
    }
    auto rail =
        interpolate_across_sections(run.v, control_point_column(sets[i], 0),
                                    end_derivative_at(starts, i, 0), end_derivative_at(ends, i, 0));
    if (!rail.has_value()) return base::Err(std::move(rail).error());
    rails.emplace_back(a, b, edge_curve_from_bspline(rail.value()));
  }

  const std::vector<Edge>& lower = checked_at(first.edges, j);
  const std::vector<Edge>& upper = checked_at(last.edges, j);
  for (std::size_t i = 0; i < count; ++i) {
    cancel_checkpoint();
    auto surface = side_surface(input, run, j, i, sets[i], starts, ends, scale);
    if (!surface.has_value()) return base::Err(std::move(surface).error());
    if (sheet != nullptr) append_side_columns(surface.value(), run.v, *sheet);
    Wire wire{checked_at(lower, i), rails[(i + 1) % count], checked_at(upper, i).inverse(),
              rails[i].inverse()};
    faces.push_back(Face::new_unchecked(
        {std::move(wire)}, topology::Shared<geometry::Surface>(std::move(surface).value())));
  }
  return {};
}

// The arc of a stretch as a rational curve from its start, placed in world
// space: its point at angle φ is centre + radius·(cos φ·X + sin φ·Y).
geometry::NurbsCurve<Vector4> stretch_arc(const skin::ArcFrame& f) {
  geometry::NurbsCurve<Vector4> unit = geometry::unit_circle_arc(0.0, f.angle);
  geometry::KnotVec knots = unit.knot_vec();
  std::vector<Vector4> points = std::move(unit).control_points();
  const Vector3 x = f.x_axis * f.radius, y = f.y_axis * f.radius;
  for (Vector4& h : points) {
    const Vector3 p = f.centre.to_vec() * h.w + x * h.x + y * h.y;
    h = Vector4(p.x, p.y, p.z, h.w);
  }
  return geometry::NurbsCurve<Vector4>::new_unchecked(std::move(knots), std::move(points));
}

// The arc moved so that it starts at `from`.
geometry::Curve shifted_arc(const geometry::NurbsCurve<Vector4>& arc, const Point3& from) {
  const std::vector<Vector4>& points = arc.control_points();
  const Vector3 shift = from - core::to_point(points.front());
  std::vector<Vector4> moved;
  moved.reserve(points.size());
  for (const Vector4& h : points)
    moved.emplace_back(h.x + shift.x * h.w, h.y + shift.y * h.w, h.z + shift.z * h.w, h.w);
  return geometry::Curve{geometry::NurbsCurve<Vector4>::new_unchecked(arc.knot_vec(), moved)};
}

// The section curve c translated along the arc a (from a's start): with
// Euclidean control points C_k, A_r and weights w_k, v_r, the net
// (C_k + A_r − A_0) with weights w_k·v_r gives exactly c(u) + a(v) − a(0).
KernelResult<geometry::Surface> translated_surface(const SectionCurve& c,
                                                   const geometry::NurbsCurve<Vector4>& a) {
  const Point3 a0 = core::to_point(a.control_points().front());
  std::vector<std::vector<Vector4>> net;
  net.reserve(c.control_points().size());
  for (const Vector4& ck : c.control_points()) {
    const Point3 p = core::to_point(ck);
    auto& column = net.emplace_back();
    column.reserve(a.control_points().size());
    for (const Vector4& ar : a.control_points()) {
      const Point3 q = p + (core::to_point(ar) - a0);
      const double w = ck.w * ar.w;
      column.emplace_back(q.x * w, q.y * w, q.z * w, w);
    }
  }
  auto surface = geometry::NurbsSurface::try_new(c.knot_vec(), a.knot_vec(), std::move(net));
  if (!surface.has_value())
    return base::Err(refusal("skin surface: " + geometry::to_string(surface.error())));
  return geometry::Surface{std::move(surface).value()};
}

// The face the revolve builds between edge i of s and edge i of e, with its
// surface turned about the axis so that the seam of the revolution lies
// opposite the middle of the face: the profile curve is taken at angle
// φ/2 − π and the face occupies the angles π ∓ φ/2, away from the seam
// where nearest-point searches on a surface of revolution wrap.
Face turned_face(const Edge& lower, const Edge& upper, const ArcStep& step,
                 const RevolutionAxis& revolution, VertexArcTable& arcs) {
  const Face face = revolve_edge_face(lower, upper, step, revolution, arcs);
  const core::Matrix3 r = geometry::rotation_matrix(step.axis, step.angle / 2.0 - std::numbers::pi);
  const Vector3 c = step.origin.to_vec();
  const Vector3 t = c - r * c;
  const core::Matrix4 m = core::Matrix4::from_cols(
      core::Vector4(r.cols[0].x, r.cols[0].y, r.cols[0].z, 0),
      core::Vector4(r.cols[1].x, r.cols[1].y, r.cols[1].z, 0),
      core::Vector4(r.cols[2].x, r.cols[2].y, r.cols[2].z, 0), core::Vector4(t.x, t.y, t.z, 1));
  geometry::RevolutedCurve surface{geometry::RevolutionSurface{
      geometry::transformed(lower.curve(), m), geometry::Revolution{step.origin, step.axis}}};
  Face out = Face::new_unchecked(face.boundaries(), topology::Shared<geometry::Surface>(
                                                        geometry::Surface(std::move(surface))));
  if (!face.orientation()) out.invert();
  return out;
}

// The side faces of loop j of a stretch that carries section s along a path
// arc: each edge of s revolved about the arc's axis, or translated along the
// arc. The faces are bounded as every side face is (edge i of s, rail i + 1,
// edge i of e reversed, rail i reversed), with the arcs their vertices trace
// as rails, and face the way of the general surface (along the section
// curve, then towards e).
KernelResult<void> arc_stretch_loop(const skin::SkinArcStretch& stretch, const CurveTable& curves,
                                    const Run& run, const BreakRing& first, const BreakRing& last,
                                    std::size_t j, VertexArcTable& arcs, std::vector<Face>& faces) {
  const std::vector<Edge>& lower = checked_at(first.edges, j);
  const std::vector<Edge>& upper = checked_at(last.edges, j);
  const std::size_t count = lower.size();
  const skin::ArcFrame& f = stretch.arc;
  if (stretch.turning) {
    const Vector3 axis = core::normalize(f.normal);
    const ArcStep step{f.centre, axis, f.angle};
    const RevolutionAxis revolution{f.centre, axis};
    for (std::size_t i = 0; i < count; ++i) {
      cancel_checkpoint();
      faces.push_back(
          turned_face(checked_at(lower, i), checked_at(upper, i), step, revolution, arcs));
    }
    return {};
  }
  const geometry::NurbsCurve<Vector4> arc = stretch_arc(f);
  const std::vector<Vertex>& from = checked_at(first.vertices, j);
  const std::vector<Vertex>& to = checked_at(last.vertices, j);
  std::vector<Edge> rails;
  rails.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    rails.emplace_back(checked_at(from, i), checked_at(to, i),
                       shifted_arc(arc, checked_at(from, i).point()));
  const std::vector<SectionCurve>& section = checked_at(checked_at(curves, run.s), j);
  for (std::size_t i = 0; i < count; ++i) {
    cancel_checkpoint();
    auto surface = translated_surface(checked_at(section, i), arc);
    if (!surface.has_value()) return base::Err(std::move(surface).error());
    Wire wire{checked_at(lower, i), rails[(i + 1) % count], checked_at(upper, i).inverse(),
              rails[i].inverse()};
    faces.push_back(Face::new_unchecked(
        {std::move(wire)}, topology::Shared<geometry::Surface>(std::move(surface).value())));
  }
  return {};
}

KernelResult<Face> cap_face(const skin::SkinPlan& input, const BreakRing& ring, std::size_t index,
                            bool flip) {
  auto plane = section_cap_plane(input.stations, index, flip);
  if (!plane.has_value()) return base::Err(std::move(plane).error());
  std::vector<Wire> wires;
  wires.reserve(ring.edges.size());
  for (const std::vector<Edge>& loop : ring.edges) {
    Wire wire(loop);
    wires.push_back(flip ? wire.inverse() : std::move(wire));
  }
  return Face::new_unchecked(std::move(wires),
                             topology::Shared<geometry::Surface>(geometry::Surface{plane.value()}));
}

}  // namespace

KernelResult<topology::Solid> skin_solid(const skin::SkinPlan& input,
                                         const std::optional<LoftEnd>& start,
                                         const std::optional<LoftEnd>& end) {
  const std::size_t n = input.stations.size();
  if (n < 2 || input.breaks.size() != n || input.params.size() != n)
    return base::Err(refusal("a skin needs at least two sections"));

  CurveTable curves;
  curves.reserve(n);
  for (const skin::SkinStation& section : input.stations) {
    auto loops = loop_curves(section.loops, section.transform);
    if (!loops.has_value()) return base::Err(std::move(loops).error());
    curves.push_back(std::move(loops).value());
  }
  std::vector<std::size_t> breaks;
  for (std::size_t i = 0; i < n; ++i)
    if (input.breaks[i]) breaks.push_back(i);
  const double scale = skin_scale(input.stations);
  const std::size_t loop_count = input.stations.front().loops.size();

  std::vector<BreakRing> rings(n);
  for (const std::size_t b : breaks) {
    if (input.closed && b == n - 1) {
      rings[b] = rings[0];
      continue;
    }
    auto ring = break_ring(curves, b, loop_count, kLoopClosureShare * scale);
    if (!ring.has_value()) return base::Err(std::move(ring).error());
    rings[b] = std::move(ring).value();
  }

  std::vector<Face> faces;
  for (std::size_t r = 0; r + 1 < breaks.size(); ++r) {
    Run run;
    run.s = breaks[r];
    run.e = breaks[r + 1];
    const double span = input.params[run.e] - input.params[run.s];
    if (!(span > 0)) return base::Err(refusal("consecutive sections coincide"));
    for (std::size_t t = run.s; t <= run.e; ++t)
      run.v.push_back((input.params[t] - input.params[run.s]) / span);
    if (run.s == 0 && !input.closed && start) {
      auto direction = section_end_direction(input.stations, *start, run.s, run.s + 1, span, 1.0);
      if (!direction.has_value()) return base::Err(std::move(direction).error());
      run.start = direction.value();
      run.start_condition = &*start;
    }
    if (run.e == n - 1 && !input.closed && end) {
      auto direction = section_end_direction(input.stations, *end, run.e, run.e - 1, span, -1.0);
      if (!direction.has_value()) return base::Err(std::move(direction).error());
      run.end = direction.value();
      run.end_condition = &*end;
    }
    if (const auto& stretch = input.stations[run.e].along_arc) {
      // Sweeps give no end conditions; the stations inside the stretch only
      // sample it.
      VertexArcTable arcs;
      for (std::size_t j = 0; j < loop_count; ++j)
        if (auto built =
                arc_stretch_loop(*stretch, curves, run, rings[run.s], rings[run.e], j, arcs, faces);
            !built.has_value())
          return base::Err(std::move(built).error());
      continue;
    }
    run.smooth = run.e - run.s + 1 > 2 || run.start || run.end;
    const bool checked = (run.start_condition != nullptr || run.end_condition != nullptr);
    std::vector<SideSheet> sheets(checked ? loop_count : 0);
    for (std::size_t j = 0; j < loop_count; ++j)
      if (auto built = skin_loop(input, curves, run, rings[run.s], rings[run.e], j, scale, faces,
                                 checked ? &sheets[j] : nullptr);
          !built.has_value())
        return base::Err(std::move(built).error());
    if (checked)
      if (auto crossing =
              find_side_crossing(sheets, run.v, run_caps(input, run), kSlabTolerance * scale))
        return base::Err(folded_sides(*crossing, run.start_condition, run.end_condition));
  }

  if (!input.closed) {
    auto first = cap_face(input, rings.front(), 0, true);
    if (!first.has_value()) return base::Err(std::move(first).error());
    auto last = cap_face(input, rings.back(), n - 1, false);
    if (!last.has_value()) return base::Err(std::move(last).error());
    faces.push_back(std::move(first).value());
    faces.push_back(std::move(last).value());
  }

  topology::Shell shell{std::move(faces)};
  auto solid = solid_from_shells_checked("skin", {std::move(shell)});
  if (!solid.has_value()) return base::Err(std::move(solid).error());
  return orient_solid_outward(std::move(solid).value());
}

}  // namespace vantorel::kernel::adapter::loft
