#pragma once
// Flat faces of a rotational sweep made exact: a profile edge perpendicular
// to the axis sweeps a disk or annulus that still carries a surface of
// revolution. Such a face, when its whole boundary lies in one plane across
// the axis, gets an exact plane with the same side facing out.
#include <cstddef>
#include <optional>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Nine points per boundary edge (both ends included), wire after wire and
// edge after edge as the face presents them. The face must outlive it.
class FaceBoundarySamples {
 public:
  explicit FaceBoundarySamples(const topology::Face& face);
  std::optional<core::Point3> next();

 private:
  std::vector<topology::WireEdgeIter<topology::Curve>> walkers_;
  std::size_t walker_ = 0;
  std::vector<core::Point3> points_;
  std::size_t taken_ = 0;
};

// Face i of the result comes from face i of `faces`. A face on a surface of
// revolution whose boundary lies flat across `axis` (unit, either sign)
// becomes a plane face with orientation true, stable id 0 and its wires
// turned to keep the walk; every other face is kept as it is.
std::vector<topology::Face> replace_flat_revolution_faces(const std::vector<topology::Face>& faces,
                                                          const core::Vector3& axis);

// The same for every shell, in order.
std::vector<topology::Shell> replace_flat_revolution_faces_in_shells(
    std::vector<topology::Shell> shells, const core::Vector3& axis);

}  // namespace vantorel::kernel::adapter

namespace vantorel::kernel::adapter {

// A full turn's shell, its faces ring by ring (face m·i + j the quarter i of
// profile position j, m the face count over four): each position whose four
// quarters are all planes becomes one plane face in place of its first
// quarter, bounded by the arcs the four leave open (a disc's rim, or a
// ring's two circles) with the largest loop first; the radial edges between
// the quarters go. Other faces keep their order. A shell of another face
// count is kept as it is.
topology::Shell merge_flat_quarters(topology::Shell shell);

}  // namespace vantorel::kernel::adapter
