/*
 * Works from the two end sections inward: each becomes a ring of vertices and edges, side edges
 * join the rings, and every patch becomes a face bounded by two ring edges and two side edges. The
 * same ring and side edges are reused by neighbouring faces in opposite directions, which is what
 * lets the shell close. Two planar caps then fill the rings, the shell goes through the checked
 * solid builder, and the result is oriented. The first step that fails returns its error and no
 * partial body.
 */
#include "kernel/adapter/boundary/boundary_assembly.hpp"

#include <string>

#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/boundary/section_curves.hpp"
#include "kernel/adapter/boundary/tolerances.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"
#include "kernel/geometry/nurbs_surface.hpp"

namespace vantorel::kernel::adapter {

using core::Point3;
using core::Vector4;
using topology::Edge;
using topology::Face;
using topology::Vertex;
using topology::Wire;

namespace {

// Divides by the weight without testing it: (2, 4, 6, 2) gives (1, 2, 3), while a zero weight
// gives non-finite coordinates that the closure test in cap_ring refuses.
Point3 dehomogenised(const Vector4& p) { return Point3{p.x / p.w, p.y / p.w, p.z / p.w}; }

// Edge k of a loop runs from vertex k to vertex k + 1, the last one back to vertex 0; side edges
// and patch wires rely on this numbering.
struct CapRing {
  std::vector<std::vector<Vertex>> vertices;  // per loop, per curve
  std::vector<std::vector<Edge>> edges;
};

KernelResult<CapRing> cap_ring(const std::vector<std::vector<HomogeneousCurve>>& loops,
                               std::size_t section, double closure) {
  CapRing ring;
  for (std::size_t j = 0; j < loops.size(); ++j) {
    const auto& curves = loops[j];
    // With one curve, (k + 1) % n would be 0 and the edge would start and end at the same vertex.
    if (curves.size() < 2)
      return base::Err(KernelError::invalid("section " + std::to_string(section) + " loop " +
                                            std::to_string(j) + " has only one curve"));
    auto& vertices = ring.vertices.emplace_back();
    for (const HomogeneousCurve& c : curves)
      vertices.emplace_back(dehomogenised(c.control_points().front()));
    const std::size_t n = curves.size();
    for (std::size_t k = 0; k < n; ++k) {
      const Point3 end = dehomogenised(curves[k].control_points().back());
      // Vertices come from the curve starts alone, so each curve's end must meet the next start;
      // with four curves, curve 3 is held against vertex 0. The negated comparison also refuses a
      // NaN distance.
      if (!(core::distance(end, vertices[(k + 1) % n].point()) <= closure))
        return base::Err(KernelError::invalid("section " + std::to_string(section) + " loop " +
                                              std::to_string(j) + " is not closed at segment " +
                                              std::to_string(k)));
    }
    // Edges take the next curve's start as their end vertex, so a gap within `closure` does not
    // split the ring.
    auto& edges = ring.edges.emplace_back();
    for (std::size_t k = 0; k < n; ++k)
      edges.emplace_back(vertices[k], vertices[(k + 1) % n], edge_curve_from_bspline(curves[k]));
  }
  return ring;
}

KernelError surface_refusal(const geometry::GeometryError& error) {
  return KernelError::invalid("boundary surface: " + geometry::to_string(error));
}

}  // namespace

// Expects both pointers set, at least one section, and equal loop and curve counts in the first
// and last sections, because the first section's counts index both rings.
KernelResult<topology::Solid> assemble_boundary_solid(const BoundaryGeometry& g) {
  const SectionCurves& curves = *g.section_curves;
  const std::size_t last = curves.size() - 1;
  const double closure = kCapClosureShare * g.coordinate_scale;
  auto first_ring = cap_ring(curves.front(), 0, closure);
  if (!first_ring.has_value()) return base::Err(std::move(first_ring).error());
  auto last_ring = cap_ring(curves.back(), last, closure);
  if (!last_ring.has_value()) return base::Err(std::move(last_ring).error());
  const CapRing& first = first_ring.value();
  const CapRing& end = last_ring.value();

  std::vector<std::vector<Edge>> sides(curves.front().size());
  for (std::size_t j = 0; j < sides.size(); ++j)
    for (std::size_t k = 0; k < curves.front()[j].size(); ++k) {
      std::vector<Vector4> points = g.v_curves[g.side_index[j][k]].control_points();
      const auto& correction = g.corrections[j][k];
      // A correction list shorter than the control points, or empty, leaves the remaining points
      // as they are.
      for (std::size_t i = 0; i < std::min(points.size(), correction.size()); ++i)
        points[i] += correction[i];
      const HomogeneousCurve side(g.v_knots, std::move(points));
      sides[j].emplace_back(first.vertices[j][k], end.vertices[j][k],
                            edge_curve_from_bspline(side));
    }

  topology::Shell shell;
  for (const BoundaryPatch& patch : g.patches) {
    const std::size_t j = patch.loop, k = patch.curve;
    const std::size_t n = curves.front()[j].size();
    const auto& a = g.corrections[j][k];
    const auto& b = g.corrections[j][(k + 1) % n];
    std::vector<std::vector<Vector4>> net;
    for (std::size_t m = 0; m < patch.columns; ++m) {
      std::vector<Vector4> column = g.v_curves[patch.first_column + m].control_points();
      const double d = patch.column_params[m];
      // The corrections of the patch's two sides are blended across its columns: d = 0 takes `a`
      // alone, d = 1 takes `b` alone, d = 0.25 takes 0.75 a + 0.25 b. The outer columns thus get
      // the same correction as the side edges; another blend would pull the face off its edges.
      for (std::size_t i = 0; i < column.size(); ++i) {
        if (i < a.size()) column[i] += a[i] * (1.0 - d);
        if (i < b.size()) column[i] += b[i] * d;
      }
      net.push_back(std::move(column));
    }
    if (net.empty() || net.front().empty())
      return base::Err(surface_refusal(geometry::GeometryError::EmptyControlPoints()));
    auto surface = geometry::NurbsSurface::try_new(patch.u_knots, g.v_knots, std::move(net));
    if (!surface.has_value()) return base::Err(surface_refusal(surface.error()));
    // Head to tail: along the first section from vertex k to k + 1, up side k + 1, back along the
    // last section, down side k.
    Wire wire{first.edges[j][k], sides[j][(k + 1) % n], end.edges[j][k].inverse(),
              sides[j][k].inverse()};
    shell.faces.push_back(Face::new_unchecked(
        {std::move(wire)},
        topology::Shared<geometry::Surface>(geometry::Surface{std::move(surface).value()})));
  }

  // `reversed` flips the plane and the wires together. Patches use the first ring forwards and the
  // last ring backwards, so the first cap must run backwards and the last forwards for each ring
  // edge to be used once in each direction.
  const auto cap = [&](std::size_t section, const CapRing& ring,
                       bool reversed) -> KernelResult<Face> {
    auto plane = section_cap_plane((*g.layout)[section], reversed);
    if (!plane.has_value()) return base::Err(std::move(plane).error());
    std::vector<Wire> wires;
    for (const auto& loop : ring.edges) {
      Wire wire(loop);
      wires.push_back(reversed ? wire.inverse() : wire);
    }
    return Face::new_unchecked(std::move(wires), topology::Shared<geometry::Surface>(
                                                     geometry::Surface{plane.value().plane()}));
  };
  auto first_cap = cap(0, first, true);
  if (!first_cap.has_value()) return base::Err(std::move(first_cap).error());
  auto last_cap = cap(last, end, false);
  if (!last_cap.has_value()) return base::Err(std::move(last_cap).error());
  shell.faces.push_back(std::move(first_cap).value());
  shell.faces.push_back(std::move(last_cap).value());
  auto solid = solid_from_shells_checked("boundary", {std::move(shell)});
  if (!solid.has_value()) return base::Err(std::move(solid).error());
  // The faces agree with one another by now, but whether they point in or out still depends on
  // which way the section loops run, so the whole solid is oriented last.
  return orient_solid_outward(std::move(solid).value());
}

}  // namespace vantorel::kernel::adapter
