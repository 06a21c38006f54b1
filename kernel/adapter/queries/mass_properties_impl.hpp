#pragma once
// The mass properties with the two triangulation passes given, so that tests
// can make a pass stop or leave faces unmeshed at one tolerance only.
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/adapter/tessellation_driver_impl.hpp"

namespace vantorel::kernel::adapter {

// The passes mass properties measures with: the first leaves planar faces
// unmeshed, to be summed over their boundary loops (those whose boundary
// cannot be taken are meshed alone by the retry, which meshes every face).
TriangulationPasses measuring_triangulation_passes();

KernelResult<MassSums> solid_mass_sums_with(const topology::Solid& solid, double chord,
                                            const core::Point3& reference,
                                            const TriangulationPasses& passes);
KernelResult<MassProperties> mass_properties_with(const ShapeHandle& body,
                                                  const TriangulationPasses& passes);

}  // namespace vantorel::kernel::adapter
