#pragma once
// The boolean's tessellation of one operand: fixed options, the given chord
// tolerance, and one retry pass when faces were left without a mesh.
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::solid {

// No normal-angle limit, no size tolerance, the chord tolerance `tol`.
// chord_grids on, unless reference decision meshes are asked for.
mesh::TessellationOptions boolean_tessellation_options(double tol);

// TEST SEAM. With it on, every decision mesh of the boolean is the
// reference one that the coarsening rules below must agree with: no
// chord_grids (boolean_tessellation_options), no ruled grids
// (ruled_grids_fit answers false) and the rung's own tolerance as the chord
// (decision_chord answers `tol`). Process-wide; set it only while no
// boolean runs. The face-mesh cache keys by chord_grids, ruled_chord_grids
// and the chord, so meshes made in one mode are never read in the other.
// Off (the default) leaves every boolean as it is.
void set_reference_decision_meshes(bool on);
bool reference_decision_meshes();

// Faces whose mesh slot is empty, each slot read under its lock.
std::size_t count_faces_without_mesh(std::span<const topology::MeshedFace> faces);

using TessellationPass = std::function<topology::MeshedShell(
    std::span<const topology::Face>, const mesh::TessellationOptions&)>;

// Whether no curved face of one operand can meet a curved face of the
// other: one side has no face that is not a plane, or every such face of
// both sides has a control net box (B-spline and NURBS surfaces whose
// faces' edges' nets stay inside it: a face whose edges leave it runs past
// the patch's range; any other curved kind counts as meeting everything)
// and no box of one side meets (or touches) a box of the other. A patch
// lies inside its net's box, so such a pair crosses only where a plane
// cuts a curved face or two planes cross. The answer depends on the faces
// alone (not on orientation or tolerance).
bool curved_faces_apart(std::span<const topology::Face> faces_a,
                        std::span<const topology::Face> faces_b);

// Whether the pair's decision meshes take ruled grids (TessellationOptions::
// ruled_chord_grids): its curved faces are apart, and every plane face of
// one side whose box (that of its edges' control nets; none: everywhere)
// meets a curved face's net box of the other cuts that face along or
// across each of its rulings, to within a sine of 1e-9. A ruling is the
// direction a net of degree 1 with two control rows along a parameter runs
// along (a cylinder's axis), all its paired points' segments parallel and
// their weights equal, or the axis of a line revolved about an axis along
// it. A curved face without a net box counts as met by every plane, and a
// met face without a ruling rules the grids out. Such a pair's crossings
// on curved faces are the cylinders' sections and rulings, which the exact
// edges give whatever leader the meshes give; a plane tilted to the axis
// crosses a side in a curve sampled along the leader, which a grid without
// rows along the axis samples differently (box minus a cylinder tilted by
// 40° came out 3e-8 farther from its closed form). Like curved_faces_apart
// the answer depends on the faces alone, so that whoever reads the operand
// meshes back from the face-mesh cache keys them alike.
bool ruled_grids_fit(std::span<const topology::Face> faces_a,
                     std::span<const topology::Face> faces_b);
bool ruled_grids_fit(std::span<const topology::Shell> shells_a,
                     std::span<const topology::Shell> shells_b);

// A distance every face of one side keeps from every face of the other (0
// when two may meet), proved from where each face lies: a plane inside the
// box of its edges' control nets, a B-spline or NURBS surface inside its
// net's box (unless an edge's net leaves the box: the face then runs past
// the patch's range, where the patch's end pieces run on), a curve
// revolved about an axis inside the cylinder about the axis that holds the
// curve's net (a line stretched first over the span along the axis of the
// face's edges' nets: a face may reach past the line's ends; a spline
// profile unless an edge's net leaves that cylinder's box), a torus
// inside the box of its tube, a sphere placed by a similarity on that
// sphere. Two boxes keep their distance; a sphere and a box the sphere's
// radius less the farthest corner's distance from its centre when the box
// lies inside the ball, the nearest point's distance less the radius when
// it lies outside; two spheres the larger radius less the centres'
// distance and the smaller radius when one holds the other, the centres'
// distance less both radii when neither does. A face nothing here bounds
// (a T-spline, a plane or a revolved line with an edge without a net, a
// sphere under a matrix that is not a similarity) may meet everything, and
// a side without faces gives 0. Like curved_faces_apart the answer depends
// on the faces alone.
double faces_clearance(std::span<const topology::Face> faces_a, std::span<const topology::Face> faces_b);

// The decision meshes of a pair whose faces keep a clearance d take the
// chord min(kApartChordFactor × tol, d / kApartMarginChords) where that is
// coarser than the rung's tolerance `tol`. Such a pair has no crossing, so
// its meshes only decide inside or outside: every result face is an
// operand face as it was, classified by a point on (or within a chord of)
// its surface against the other operand's mesh. A mesh lies within its
// chord c of its surface, so with both meshes at c and d ≥ 8c the meshes
// stay 6c apart (no pair of them can cross), and a point within c of its
// face lies 7c from the other surface and 6c from its mesh, on the same
// side of both: the classification is the one the rung's tolerance gives.
// The ladder's volume check sums the result over the very face meshes it
// summed the operands over, so each result volume is one end of its
// plausibility band (or zero) whatever the chord, and its verdict is kept
// (but for a result under a thousandth of the larger operand's volume,
// whose verdict rests on that thousandth at every chord). The cap, a
// hundred of the rung's tolerances, is a fifth of a percent of the
// normalized frame's size at the first rung (three percent at the
// coarsest): the meshes of a far-off pair still follow their faces
// (kApartChordFactor and kApartMarginChords).

// The decision chord above at `tol` (`tol` itself for a pair that may
// meet or keeps less than 8 tol). The shell form gives the ladder's volume
// check the same answer for the normalized pair, so that it reads the
// meshes the pipeline made back from the face-mesh cache.
double decision_chord(const BooleanTolerances& tol, std::span<const topology::Face> faces_a,
                      std::span<const topology::Face> faces_b);
double decision_chord(const BooleanTolerances& tol, std::span<const topology::Shell> shells_a,
                      std::span<const topology::Shell> shells_b);

// One meshed face per input face, in order. The retry runs only when the
// first pass left a face without a mesh and wins only with strictly fewer
// such faces. A tolerance below 1e-6 stops inside the tessellation.
// `ruled`: the options' ruled_chord_grids.
std::vector<topology::MeshedFace> tessellate_operand(const double& tol,
                                                     std::span<const topology::Face> faces,
                                                     bool ruled = false);
// The same with the two passes given (tests).
std::vector<topology::MeshedFace> tessellate_operand_with(const double& tol,
                                                          std::span<const topology::Face> faces,
                                                          const TessellationPass& first,
                                                          const TessellationPass& retry,
                                                          bool ruled = false);

}  // namespace vantorel::kernel::solid
