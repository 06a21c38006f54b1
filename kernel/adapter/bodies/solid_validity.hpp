#pragma once
// Whether a solid the kernel built may be handed on, and turning a freshly
// built solid outward. Every modeling operation of the adapter orients its
// result, checks it and refuses it when the report is not valid; the
// document core asks for the same report through the kernel's validity
// check.
//
// Volumes are measured on a coarse tessellation of every shell (the
// adapter's tessellation driver); the signed volume and the outward
// orientation leave faces that do not mesh out, the validity check refuses
// them. Shells are judged one by one where the solid has several and every
// face meshed: a shell enclosed by an even number of the others (the outer
// shell of a body, an island inside a void) must enclose a positive volume,
// a shell enclosed by an odd number (a void) a negative one. With one shell,
// or when some face did not mesh, the sum over all shells decides.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/api/validity_report.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::meshing {
struct DisplayMesh;
}

namespace vantorel::kernel::adapter {

inline constexpr std::string_view kValidityCheckLabel = "validity check";

// One finding of the boundary-wire check of a face. A gap when `gap` is
// present; a sliver when `sliver_width` is present and `gap` is not; a
// crossing of the boundary with itself when neither is.
struct WireIssue {
  std::optional<double> gap;           // between an edge's end and its vertex
  std::optional<double> sliver_width;  // how close the two edges stay
  std::uint64_t face = 0;              // counted over all shells from 0
  std::uint64_t wire_a = 0;
  std::uint64_t wire_b = 0;
  std::uint64_t edge_a = 0;  // within wire_a
  std::uint64_t edge_b = 0;  // within wire_b
  core::Point3 point;
  bool in_uv = false;  // a crossing found in the surface's (u, v) domain

  friend bool operator==(const WireIssue&, const WireIssue&) = default;
};

// "face 3: boundary wire 0 crosses itself near (1.000, 2.000, 0.000) (in 3D,
// wire 0 edge 1 / wire 0 edge 3)" and the like for gaps and slivers.
std::string to_string(const WireIssue& issue);

// Examines the boundary wires of one face and appends its findings. The
// validity check passes the face's index over all shells, the contact
// tolerance and the vertex radius derived from the solid's size.
using FaceWireCheck =
    std::function<void(std::uint64_t face_index, const topology::Face& face,
                       double contact_tolerance, double vertex_radius,
                       std::vector<WireIssue>& findings)>;

// The report's record belongs to the kernel interface, whose validity check
// slot gives it.
using api::ValidityReport;

// The signed volume enclosed by the shells, summed over their meshed faces
// (a reversed face counted the other way); −0.0 without shells.
double solid_signed_volume(std::span<const topology::Shell> shells, double tolerance);

// Turns the faces of every shell that encloses its volume the wrong way (see
// above), meshed at a tolerance that follows the body's size as the validity
// check's does. Meant for a solid nobody else holds yet; cannot fail: a
// volume of −0.0 or NaN leaves a shell as it is, and so does a body whose
// size is not a finite number.
topology::Solid orient_solid_outward(topology::Solid solid);

// The report on an exact solid: counts, then the first of "solid is empty",
// "shell <i> is not closed (<condition>)", "solid is too large to measure
// (its size is not a finite number)" (the diagonal of the box the tolerances
// follow overflows), "face <i>: wire <w> edge <e> does not end at its
// vertex (x, y, z) (gap <g>)" (every edge's curve ends at its
// vertices within the volume tolerance of the smaller of the curves' and the
// vertices' extents), "face <i>: wire <w> edge <e> coincides with another
// edge between the same vertices near (x, y, z)" (two edges of a shell
// between the same vertices whose curves' middles touch), then, face by face
// (index over all shells), "face <i>: its surface cannot be evaluated …" or "face <i>:
// wire <w> edge <e> lies off the face's surface near (x, y, z) (distance
// <d>)" (the middle of every edge's curve within the volume tolerance of
// each face using it), then "face <i> did not mesh" (a face left out of the
// volume leaves the solid unjudged), "solid is too large to measure (its
// volume is not a finite number)" (so does a volume that overflows), "solid
// volume is not positive (<v>)", "solid is flat: its volume (<v>) is within
// the rounding of its coordinates" (its volume over the product of its box's
// two largest extents is below a few hundred units in the last place of its
// size), "shell <i> is inside out (…)"; a solid that passes all of them has
// its boundary wires checked and their crossings and slivers reported as
// warnings. Runs under the adapter's guard: a stop gives "kernel crashed
// during validity check: <text>" and a cancellation (even after the checks
// finished) "the operation was cancelled". The tolerances follow the extent
// of the edge curves, which a corrupted vertex cannot widen, and of the
// surfaces of shells that have no edge at all (a whole sphere as one face).
//
// Until the adapter's face wire check exists, callers pass it in; an empty
// function finds nothing.
ValidityReport validity_check(const topology::Solid& solid, const FaceWireCheck& wire_check);
// The same on a solid's shells: a body that shares a row of shells with
// others is checked without making it whole, which would keep a copy of
// every shell with each body a regeneration cache holds.
ValidityReport validity_check(std::span<const topology::Shell> shells, const FaceWireCheck& wire_check);

// The validity check's judgement of the shells by their volumes alone,
// without its guard: the first finding from "face <i> did not mesh" to
// "shell <i> is inside out (…)" above, or "shell <i> reaches outside shell
// <j>, which encloses it"; none where they pass. For a body of several
// shells it tells whether each faces the way its nesting asks.
std::optional<std::string> shell_volume_finding(std::span<const topology::Shell> shells);

// A body that holds only a display mesh: one shell, its face and edge ranges
// counted, valid when it has a triangle's worth of indices.
ValidityReport mesh_only_validity(const meshing::DisplayMesh& mesh);

// A shape that is no solid (a face, or another kernel's shape).
ValidityReport not_a_solid_validity();

}  // namespace vantorel::kernel::adapter
