#pragma once
// How large a body is and where its centre lies: its box, signed volume,
// surface area and volume centroid. An exact solid is measured on the
// triangles of every curved face and the boundary loops of every planar one
// (a fan of signed triangles from one point of the face to every loop
// segment sums to exactly what any triangulation of the face does, without
// triangulating it), twice side by side (coarse chord tolerance 4t and
// fine t, t = 2e-5 of the box diagonal, at least 1e-4, and at most 1e-4 of
// the smallest radius of the body's curved edges, though not below 2e-7 of
// the diagonal; a shell without edges, such as a whole sphere as one face,
// widens the box by its surface and bounds t by the bends of its faces'
// middle parameter lines), and the two sums are extrapolated as F + (F - C) / 3, which
// cancels the leading chord error. A body whose t lies below 1e-5 is
// measured on a copy scaled up to t = 1e-4 and its figures scaled back.
// The sums are taken about the centre of the box, so that a body far from
// the origin keeps its digits.
// A mesh-only body answers with the properties its mesh had at import.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/meshing/display_mesh.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

inline constexpr std::string_view kMassPropertiesLabel = "mass properties";
inline constexpr std::string_view kUntessellatedFaceMessage =
    "a face could not be tessellated for mass properties";

using MassProperties = meshing::MeshMassProperties;

// The running totals of one measuring pass; moments are the integrals of x,
// y and z over the enclosed volume, signed like it, taken from the pass's
// reference point (the centroid is the reference plus moments / volume).
struct MassSums {
  double volume = 0.0;
  double area = 0.0;
  double mx = 0.0;
  double my = 0.0;
  double mz = 0.0;
  friend bool operator==(const MassSums&, const MassSums&) = default;
};

// One pass over every shell at chord tolerance `chord`: the first
// triangulation of a shell is guarded and, when it stops, the whole shell is
// meshed again; otherwise only the faces it left unmeshed and that are not
// planar faces with a boundary to be summed over are retried, one by one.
// A face still unmeshed gives kUntessellatedFaceMessage (kind 5).
// A raised cancel flag unwinds after each triangulation.
KernelResult<MassSums> solid_mass_sums(const topology::Solid& solid, double chord,
                                       const core::Point3& reference = core::Point3::origin());

// The operation: a mesh-only body's stored record ("empty mesh-only body"
// when its box is empty), without guard or cancellation test; an exact
// solid under the guard ("empty solid" without a box), the coarse pass
// deciding failure and the fine one refining it when their volumes share a
// sign; cancellation and stops as the guard words them.
// An exact solid's answer is remembered for its body (below), so a body
// measured again is not tessellated again.
KernelResult<MassProperties> mass_properties_operation(const ShapeHandle& body);

// Counts since the process started (or the last clear): exact solids
// measured by the operation and answers it gave from memory.
struct BodyMassMemoCounts {
  std::uint64_t measured = 0;
  std::uint64_t remembered = 0;
};
BodyMassMemoCounts body_mass_memo_counts();
// Forgets every remembered answer and sets the counts to zero (tests,
// benchmarks).
void clear_body_mass_memo();

// Whether a face of the solid lies on a surface other than a plane: a body
// of planes alone is measured exactly by its boundary loops, and only a
// curved one is measured by its surfaces.
bool has_curved_face(const topology::Solid& solid);

// The volume of a body with a curved face as mass_properties_operation
// takes it from its surfaces and edges, exact to the quadrature, but with
// no gap between an edge's curve and its vertex bridged: the boolean's
// acceptance reads this, and a rung that merged vertices across such gaps
// (a contact leaving a face nearly tangentially) is to be refused for the
// finer attempt that resolves them. None where
// that measure does not take every shell and the operation falls back to
// meshes of the faces, good only to the measuring chord (a body whose edge
// misses its face, as where a boolean merged vertices across a gap below its
// tolerance, read 4e-4 mm3 short of its 1000.7 so), or where the body has no
// curved face.
std::optional<double> surface_measured_volume(const topology::Solid& solid);

// A planar face's boundary loops as closed point sequences, each wire's
// edge polylines walked as the wire stores them, with the plane's normal
// (unnormalised); none when a face is not planar, a wire is missing or
// empty, an edge polyline has fewer than two points, or a loop's
// consecutive polylines (last to first included) do not meet within the
// chord.
struct PlanarBoundary {
  std::vector<std::vector<core::Point3>> loops;
  core::Vector3 normal;
};
std::optional<PlanarBoundary> planar_boundary(const topology::Face& face, const topology::MeshedFace& meshed,
                                              double chord);

}  // namespace vantorel::kernel::adapter
