#pragma once
// Measurements and cuts of the edges of the fillet engine's NURBS-form shell
// (shell/fillet_shell.hpp). Every operation holds a handle's lock only while
// it copies a point or a curve, never while it evaluates, and never holds
// two locks at once.
//
// An edge stores the vertex where its curve starts and the one where it
// ends (vertices().first, .second); its orientation flag says whether the
// edge runs with the curve (true) or against it, so front() and back() are
// the oriented ends.
#include <array>
#include <cstddef>
#include <optional>

#include "kernel/fillet/geometry/fillet_curve.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

// Splits `curve` (a copy of the edge's curve, taken over) at t into the part
// before t, from the curve's start vertex to `vertex`, and the part after,
// from `vertex` to the curve's end vertex, each on a new curve handle. Both
// keep the edge's orientation and are listed in the order the edge is
// walked (the part after t first when the edge is reversed). `vertex` equal
// to an end of the edge stops as Edge::new does.
std::array<Edge, 2> cut_edge(const Edge& edge, const Vertex& vertex, FilletCurve curve, double t);

// The unit tangent at one end of an oriented edge curve, pointing into the
// edge: D/|D| at the start, −D/|D| at the end (NaN for a zero derivative).
Vector3 oriented_edge_end_tangent(const SharedCurve& curve, bool orientation, bool at_start);

// The cosine of the angle at which edge B continues edge A: A's unit tangent
// at its end against B's at its start, each curve oriented by its flag.
double edge_junction_tangent_cosine(const SharedCurve& a, bool a_orientation, const SharedCurve& b,
                                    bool b_orientation);

// The length of the polyline through n + 1 points evenly spaced in the
// curve's parameter range (0 for n = 0).
double curve_polyline_length(const SharedCurve& curve, std::size_t n);

// Whether the curve passes within squared distance `epsilon` (strictly) of
// both ends of `edge`, front first.
bool passes_near_edge_vertices(const FilletCurve& curve, double epsilon, const Edge& edge);

// cut_edge at t only when t lies inside the curve's range by at least 1e-6
// at both ends ([first knot + 1e-6, last knot − 1e-6] for a rational curve,
// [1e-6, 0.999999] otherwise, ends included); nothing otherwise, and for a
// t that is not a number.
std::optional<std::array<Edge, 2>> cut_edge_inside(const Edge& edge, const Vertex& vertex,
                                                   double t);

}  // namespace vantorel::kernel::fillet
