#pragma once
// Hand-built index-table shells with one defect each (tests only), and the
// checks every healed result must pass: a closed, connected, manifold shell
// whose meshed volume is the analytic one.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/meshing/shell_tessellation.hpp"
#include "kernel/topology/compressed_shell.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::healing::testing {

using core::Point3;
using core::Vector4;
using topology::CompressedEdge;
using topology::CompressedEdgeIndex;
using topology::CompressedFace;
using topology::CompressedShell;
using topology::Curve;
using topology::Surface;

inline Curve line(Point3 a, Point3 b) { return Curve(geometry::Line<Point3>{a, b}); }

// Circle of radius r at height z around the z axis, counter-clockwise seen
// from +z, starting at angle a; the whole turn (sweep 2π) or part of it, as
// a rational quadratic B-spline over [0, 1].
inline Curve arc(double r, double z, double a, double sweep) {
  const int pieces = sweep > std::numbers::pi * 1.01 ? 4 : 2;
  const double step = sweep / (2 * pieces);
  const double w = std::cos(step);
  std::vector<Vector4> cps;
  for (int i = 0; i <= 2 * pieces; ++i) {
    const double angle = a + i * step;
    const bool middle = i % 2 == 1;
    const double radius = middle ? r / w : r;
    const double weight = middle ? w : 1.0;
    cps.emplace_back(radius * std::cos(angle) * weight, radius * std::sin(angle) * weight,
                     z * weight, weight);
  }
  std::vector<double> knots{0, 0, 0};
  for (int k = 1; k < pieces; ++k) {
    knots.push_back(double(k) / pieces);
    knots.push_back(double(k) / pieces);
  }
  knots.insert(knots.end(), {1, 1, 1});
  return geometry::NurbsCurve<Vector4>(geometry::KnotVec::from_vec(knots), std::move(cps));
}

inline Surface plane(Point3 o, Point3 p, Point3 q) { return Surface(geometry::Plane{o, p, q}); }

// The side of a cylinder of radius r, height h around z: u runs down the
// line from z = h to z = 0, v is the angle; its normal points outward.
inline Surface cylinder_side(double r, double h) {
  return Surface(geometry::RevolutedCurve{
      geometry::RevolutionSurface{line(Point3(r, 0, h), Point3(r, 0, 0)),
                                  geometry::Revolution{Point3(0, 0, 0), core::Vector3(0, 0, 1)}}});
}

// Bottom cap (normal −z) and top cap (normal +z) planes.
inline Surface bottom_plane() { return plane({0, 0, 0}, {0, 1, 0}, {1, 0, 0}); }
inline Surface top_plane(double h) { return plane({0, 0, h}, {1, 0, h}, {0, 1, h}); }

// A closed cylinder whose side face has two open loops, the two circles,
// each one closed edge (front = back): vertices 0 (r, 0, 0), 1 (r, 0, h).
inline CompressedShell cylinder_with_closed_circles(double r, double h) {
  CompressedShell s;
  s.vertices = {Point3(r, 0, 0), Point3(r, 0, h)};
  s.edges.push_back({{0, 0}, arc(r, 0, 0, 2 * std::numbers::pi)});
  s.edges.push_back({{1, 1}, arc(r, h, 0, 2 * std::numbers::pi)});
  s.faces.push_back({{{{0, false}}}, true, bottom_plane()});
  s.faces.push_back({{{{1, true}}}, true, top_plane(h)});
  s.faces.push_back({{{{0, true}}, {{1, false}}}, true, cylinder_side(r, h)});
  return s;
}

// A closed cylinder whose side face is one loop running over a seam line in
// both directions. Vertices: 0 top (r, 0, h), 1 bottom (r, 0, 0), 2 top
// (−r, 0, h), 3 bottom (−r, 0, 0); edges 0, 1 bottom halves, 2, 3 top
// halves, 4 the seam from top to bottom.
inline CompressedShell cylinder_with_seam(double r, double h) {
  const double pi = std::numbers::pi;
  CompressedShell s;
  s.vertices = {Point3(r, 0, h), Point3(r, 0, 0), Point3(-r, 0, h), Point3(-r, 0, 0)};
  s.edges.push_back({{1, 3}, arc(r, 0, 0, pi)});
  s.edges.push_back({{3, 1}, arc(r, 0, pi, pi)});
  s.edges.push_back({{0, 2}, arc(r, h, 0, pi)});
  s.edges.push_back({{2, 0}, arc(r, h, pi, pi)});
  s.edges.push_back({{0, 1}, line(s.vertices[0], s.vertices[1])});
  s.faces.push_back({{{{1, false}, {0, false}}}, true, bottom_plane()});
  s.faces.push_back({{{{2, true}, {3, true}}}, true, top_plane(h)});
  s.faces.push_back({{{{4, true}, {0, true}, {1, true}, {4, false}, {3, false}, {2, false}}},
                     true,
                     cylinder_side(r, h)});
  return s;
}

// A circle of radius rho about (cu, cv) in a parameter plane, counter-
// clockwise, starting at the angle π/2, as a rational quadratic over [0, 1].
inline geometry::UvCurve uv_circle(double cu, double cv, double rho) {
  const double w = std::sqrt(0.5);
  std::vector<core::Vector3> cps;
  for (int i = 0; i <= 8; ++i) {
    const double a = std::numbers::pi / 2 + i * std::numbers::pi / 4;
    const bool mid = i % 2 == 1;
    const double rr = mid ? rho / w : rho, ww = mid ? w : 1.0;
    cps.emplace_back((cu + rr * std::cos(a)) * ww, (cv + rr * std::sin(a)) * ww, ww);
  }
  return geometry::NurbsCurve<core::Vector3>(
      geometry::KnotVec::from_vec({0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, 1}), std::move(cps));
}

// The closed cylinder with closed circles, its side face pierced where its
// seam will run (around the angle 0, half way up) by a round hole that a
// plug face on the same surface closes again. Vertex 2 and edge 2 are the
// hole's, face 3 the plug.
inline CompressedShell cylinder_with_plugged_hole(double r, double h) {
  CompressedShell s = cylinder_with_closed_circles(r, h);
  const Surface side = cylinder_side(r, h);
  const geometry::ParameterCurve hole(uv_circle(0.5, 0.0, 0.2), side);
  s.vertices.push_back(hole.evaluate(0.0));
  s.edges.push_back({{2, 2}, Curve(hole)});
  s.faces[2].boundaries.push_back({{2, false}});
  s.faces.push_back({{{{2, true}}}, true, side});
  return s;
}

// The use a → b of the edge joining vertices a and b, a straight edge added
// when none joins them yet.
inline CompressedEdgeIndex straight_use(CompressedShell& s, std::size_t a, std::size_t b) {
  for (std::size_t e = 0; e < s.edges.size(); ++e) {
    if (s.edges[e].vertices == std::pair{a, b}) return {e, true};
    if (s.edges[e].vertices == std::pair{b, a}) return {e, false};
  }
  s.edges.push_back({{a, b}, line(s.vertices[a], s.vertices[b])});
  return {s.edges.size() - 1, true};
}

// A unit cube in index form: corner (i, j, k) is vertex i + 2j + 4k, faces
// bottom, top, front (y = 0), back, left (x = 0), right, outward.
inline CompressedShell cube() {
  CompressedShell s;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) s.vertices.emplace_back(i, j, k);
  const std::vector<std::vector<std::size_t>> loops{{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& l : loops) {
    std::vector<CompressedEdgeIndex> wire;
    for (std::size_t i = 0; i < l.size(); ++i)
      wire.push_back(straight_use(s, l[i], l[(i + 1) % l.size()]));
    const Point3 o = s.vertices[l[0]], p = s.vertices[l[1]], q = s.vertices[l.back()];
    s.faces.push_back({{wire}, true, plane(o, p, q)});
  }
  return s;
}

inline double meshed_volume(const topology::Shell& shell, double tolerance) {
  mesh::TessellationOptions options;
  options.tolerance = tolerance;
  const meshing::MeshShell meshed = meshing::triangulate_shells(shell.faces, options);
  for (const auto& f : meshed.faces) EXPECT_TRUE(f.surface_handle().get()) << "a face has no mesh";
  return mesh::volume(mesh::merge_face_meshes(meshed.faces));
}

// Closed, connected and manifold, and its meshed volume `volume` within the
// bound the chord tolerance allows (relative `bound`).
inline void expect_valid_solid(const topology::Shell& shell, double volume, double bound) {
  EXPECT_EQ(topology::check_solid_shell(shell.faces), std::nullopt);
  const double meshed = meshed_volume(shell, 0.005);
  EXPECT_NEAR(meshed, volume, bound * volume);
}

}  // namespace vantorel::kernel::healing::testing
