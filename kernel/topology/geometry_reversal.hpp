#pragma once
// Reversing and splitting the geometry of faces and edges: a face used from
// its other side needs its surface reversed, an edge walked backwards its
// curve reversed, an edge cut in two its curve split. Every result owns its
// data (deep copies); the in-place forms change only the value given.
//
// Reversal keeps a curve's parameter range: the point a B-spline curve had
// at s lies at k0 + k_last − s afterwards. A reversed surface has its u and
// v exchanged (or its orientation flag negated for the placed kinds), which
// turns its normal around.
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::topology {

// Plane {o, p, q} → {o, q, p}; B-spline and NURBS surfaces: knot vectors
// exchanged and the control grid transposed (a grid whose rows differ in
// length stops the operation instead of losing points); revolution, sphere,
// torus: orientation negated; T-spline: a copy of the mesh with the two
// parameter directions of every point exchanged.
geometry::Surface inverted(const geometry::Surface& surface);

// Line (a, b) → (b, a); B-spline kinds: knots mirrored in their range and
// control points reversed; a parameter curve reverses its plane curve; an
// intersection curve its leader (recursively) and both boundaries present.
void reverse(geometry::Curve& curve);
geometry::Curve inverted(const geometry::Curve& curve);

// The plane-curve reversal in place: Line and Polyline reversed, a conic's
// orientation flag toggled, B-spline kinds as above.
void invert(geometry::UvCurve& curve);

// Keeps the part from the start to t in place and returns the part from t
// on. A line splits at a + t·(b − a), without clamping; B-spline kinds by
// knot insertion (BsplineCurve::cut); a parameter curve splits its plane
// curve and gives the second part a copy of the surface; an intersection
// curve splits its leader and each boundary present at the same t.
geometry::Curve split_off(geometry::Curve& curve, double t);
geometry::ParameterCurve split_off(geometry::ParameterCurve& curve, double t);

}  // namespace vantorel::kernel::topology
