#pragma once
// The volume a closed shell encloses, taken from its faces' surfaces and its
// edges' curves instead of a mesh of them (and, for its mass properties,
// its area and first moments of volume the same way).
//
// Divergence theorem with the field (x − x0, 0, 0): V = Σ_faces ∬_D g du dv,
// g = (x − x0)·(S_u × S_v)_x over the face's region D in its surface's
// (u, v) plane, x0 the middle of the shell's vertices in x. Green's
// theorem turns each region integral into a loop integral over the face's
// walked edges:
//   ∮ G dv, G(u, v) = ∫_{u_lo}^{u} g(s, v) ds, or, on a surface closed in u,
//   −∮ H du, H(u, v) = ∫_{v_lo}^{v} g(u, s) ds,
// integrating across the closed direction never, so that a loop running
// round a cylinder needs no cut and a seam (constant u) adds nothing; where
// neither direction closes, along the one whose spans take the fewest
// evaluations (the straight side of a swept arc, not the arc). G and H come
// from Gauss–Legendre on each knot span of the surface (where the surface
// is affine in the integrated parameter, from the jets at the span's ends
// alone), (u, v) at each point of an edge from the surface's nearest-point
// search. The loop
// integral runs along each edge:
//   a line, B-spline or NURBS curve by Gauss–Legendre on its knot spans,
//     with the rates of (u, v) from the curve's derivative and the
//     surface's partials;
//   an intersection curve over a polyline leader through the leader's
//     corners (which lie on the curve), thinned to one per 0.08 rad of
//     turning: its parameter follows the leader and bends at every corner,
//     so G or H and u or v are fitted as quartics in the arc length through
//     runs of five points instead (exact to a few 1e-8 of a cylinder
//     crossing, where one evaluation of the curve's derivative costs more
//     than a foot point and a primitive together).
// A mesh at chord c measures about c / radius short; this measure is exact
// to the quadrature.
//
// Planes, B-spline and NURBS surfaces and revolved lines and splines, each
// without a collapsed side and closed in one direction at most, are taken;
// any other face, a foot point that misses its edge point, a face whose
// area by the same loops comes out of the wrong sign, or a shell whose
// loops do not close (the flux of a constant field through it is not zero)
// gives none.
//
// Each edge's part of its face's loop integral is remembered by value (the
// surface, the edge's curve, direction and vertex points, and the shell's
// size), so an edge met again on the same surface in a later boolean's
// result (an untouched hole of a plate cut again, and its circle on the
// plate's new top) is not measured again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

std::optional<double> shell_flux_volume(const topology::Shell& shell);

// The same measure with the area and the first moments of volume, about
// `reference`, along each axis a from the field ½(x_a − reference_a)²·e_a,
// on finer rules (a mass is read to more digits than a boolean's check
// compares). It also takes a surface closed with a crease along its seam,
// and edges that miss their faces by more than the exact search allows
// (nearest foot points, with a wall from each face up to its edges), and,
// with `gaps` bridged, edges whose curves stop short of their vertices by
// less than the foot tolerance (a vertex a boolean took for a crossing
// beside it), each gap bridged by a straight segment taken like an edge
// (left open, such loops are held to their checks as they are); balls,
// and sides that collapse to a point (a ball's poles, a cone's apex),
// integrated from a pole, with the other pole's stretches of its parameter
// line that a loop runs along between two edges; a surface closed both
// ways (a torus), each face integrated from a cut of its own that none of
// its edges comes near; a polyline edge off
// its faces (the end of a fillet's round on a block's side) along the
// crossing of the two faces' surfaces; a shell without edges (a whole ball
// as one face), sized by its surface; and a face with a side shorter than
// the foot tolerance (the end of a rod 1e5 radii long), its feet held to
// that side's own extent and polished. Feet on a revolved surface are
// polished too: the search's angle round the axis is an arc cosine, off by
// up to 1.5e-8 beside 0 and half a turn. None where the volume would have
// none otherwise, or where the constant fields along y or z leave the
// shell as the one along x may not.
struct FluxMass {
  double volume = 0.0;
  double area = 0.0;
  core::Vector3 moment;
};
enum class VertexGaps : std::uint8_t { kBridged, kLeftOpen };
std::optional<FluxMass> shell_flux_mass(const topology::Shell& shell, const core::Point3& reference,
                                        VertexGaps gaps = VertexGaps::kBridged);

// Whether shell_flux_mass's passes take the shell with its spline faces
// left unheld to their own loops and its vertex gaps left open: every edge
// lies on its faces (or is taken along their crossing) and the faces'
// loops close the shell. A
// spline face may miss its loop by more than the mass allows with every
// edge on it (a twisted sweep's side, whose fits leave 3e-5 of its area),
// a fault of the measure's fits rather than of the body; a shell this
// refuses has faces that do not meet along its edges.
bool shell_closes_on_its_surfaces(const topology::Shell& shell);

// Each face's area in the shell's face order, by the measure of
// shell_flux_mass (whose area is their sum): a face's own surface over its
// own loops, where a mesh of it falls short by its chords and a plane's
// boundary integral by the chords of a polyline edge (the end of a round).
// None where that measure does not take the shell.
std::optional<std::vector<double>> shell_flux_face_areas(const topology::Shell& shell);

// The same face areas with the first pass over the faces taken one face at
// a time, by the caller, on any thread: a caller that visits every face for
// work of its own on the same surfaces (meshing it) takes each face's part
// right after, while the surface's sampled search grids are still held
// (a body of more spline faces than the grid store holds had them all
// sampled again by a pass of its own). `areas` gives what
// shell_flux_face_areas gives, bit for bit; faces not taken are measured
// there. The shell must outlive the object.
class ShellFaceAreas {
 public:
  explicit ShellFaceAreas(const topology::Shell& shell);
  ~ShellFaceAreas();
  ShellFaceAreas(const ShellFaceAreas&) = delete;
  ShellFaceAreas& operator=(const ShellFaceAreas&) = delete;
  // Face i's part of the first pass (i < the shell's faces); a face taken
  // again keeps its first part. Different faces may be taken at once.
  void take(std::size_t i);
  // After every take has returned. What escaped a face's measure is let
  // through as shell_flux_face_areas would let it through.
  std::optional<std::vector<double>> areas();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Counts since the process started (or the last clear): edges measured on
// a face and edges answered from memory.
struct FluxVolumeMemoCounts {
  std::uint64_t measured = 0;
  std::uint64_t remembered = 0;
};
FluxVolumeMemoCounts flux_volume_memo_counts();
// Forgets every remembered face and sets the counts to zero (tests,
// benchmarks).
void clear_flux_volume_memo();

}  // namespace vantorel::kernel::adapter
