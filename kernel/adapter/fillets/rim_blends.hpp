#pragma once
// Blends along a rim: a circle where a plane square to the circle's axis
// meets a cylinder or a cone about that axis (the ends of a pin, the mouth
// of a hole, the foot of a boss, the rims of a cone or a countersink). Such
// a blend is a surface of revolution: a chamfer is the cone between the
// rolling ball's two contact circles, a round of radius d the part of the
// torus the ball sweeps between them.
//
// Notation. A rim has centre c, unit axis k, radius R and slope σ: the
// other face leaves the rim along ρ = R + σ·h (σ = 0 on a cylinder). A
// point p has the axial coordinate h = (p − c)·k and the radius ρ of its
// distance from the axis. In the meridian plane (ρ − R, h) the plane face
// leaves the rim along u₁ = (s, 0) and the other face along
// u₂ = t·(σ, 1)/√(1 + σ²), where s = ±1 tells on which side of the rim the
// plane face lies and t = ±1 on which side of the plane the other face. The
// faces meet at the wedge angle θ, cos θ = u₁·u₂; a ball of radius d in the
// wedge touches both faces e = d·cot(θ/2) from the rim and has its centre
// at (u₁ + u₂)·d/sin θ. On a cylinder θ = 90°, e = d and the centre lies at
// (s·d, t·d).
//
// The fillet engine builds these blends from sections along the edge; its
// chamfer takes each contact line as the face's image of a straight segment
// between two sections' contact parameters, which on the plane is a chord
// of the contact circle (1.6e-3 mm inside r 9 for the chamfer 1 of a pin of
// r 10), and the faces between them deviate from the cone by as much. The
// engine's topology is right; this pass gives the geometry its exact form.
#include <span>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

struct Rim {
  core::Point3 centre;
  core::Vector3 axis;  // unit
  double radius = 0.0;
  double slope = 0.0;  // dρ/dh along the other face: 0 on a cylinder
  // The unit radial directions of the rim's two ends when it is an arc
  // (none for a whole circle): where its blend meets the next one along a
  // chain.
  std::vector<core::Vector3> ends = {};
};

// The selected edges that are rims: a circle (by its samples) used by
// exactly two of `faces`, one a plane through the circle square to its axis
// (within 1e-9 in the normal's direction), the other a surface whose points
// (5 × 5 over its parameters) not all lie in the plane and all lie
// `tolerance` from the cylinder or cone through the circle that the point
// farthest from the plane sets. Each edge once, in the order first selected.
std::vector<Rim> selected_rims(std::span<const topology::Face> faces,
                               std::span<const topology::Edge> edges, double tolerance);

// Gives every face of `faces` that is the blend of one of the rims its exact
// form: a face of one wire of four edges, two of its vertices on each of the
// two contact circles of the ball of radius `size` (within 1e-3 of the
// size), spanning
// less than a full turn, whose surface passes within 5e-2 of the size of the
// exact blend midway. Its surface becomes the revolution of the profile (a
// line for a chamfer, the ball's arc between its contacts for a round,
// a quarter circle on a cylinder) facing as the face's
// surface did, its two contact edges arcs of the contact circles and its
// two other edges the profile placed at their angles; its vertices move onto
// the circles at their angles (at an end of an arc rim's, where they lie
// within 1e-3 of the size of that end's meridian), and straight edges that
// end there follow them. Faces that do not qualify are left as they are.
void make_rim_blends_exact(std::vector<topology::Face>& faces, std::span<const Rim> rims,
                           double size, bool chamfer);

}  // namespace vantorel::kernel::adapter
