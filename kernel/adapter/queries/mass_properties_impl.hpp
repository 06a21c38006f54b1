#pragma once
// The mass properties with the two triangulation passes given, so that tests
// can make a pass stop or leave faces unmeshed at one tolerance only.
#include <cstdint>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/tessellation_driver_impl.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"

namespace vantorel::kernel::adapter {

// The passes mass properties measures with: the first leaves planar faces
// unmeshed, to be summed over their boundary loops (those whose boundary
// cannot be taken are meshed alone by the retry, which meshes every face).
TriangulationPasses measuring_triangulation_passes();

// Remembers, in the face mesh cache, the polyline of every edge of the
// solid at each measuring chord of `chords` (finest first) that the cache
// does not hold yet, each curve subdivided once for them all, as the
// measuring passes at those chords would sample and remember them. An edge
// that cannot be sampled is left to the passes. Answers the polylines the
// cache then holds for the edges, a table per chord in the order given, for
// the passes at those chords (none when the chords' angle limits differ or
// the sampling stopped).
std::vector<meshing::KnownPolylines> remember_edge_polylines(const topology::Solid& solid,
                                                             std::span<const double> chords);
// The same for the solid's distinct edges, given (shell_first_edge_uses of
// each shell; their orientation takes no part).
std::vector<meshing::KnownPolylines> remember_edge_polylines(std::span<const FirstEdgeUse> edges,
                                                             std::span<const double> chords);

// Which of the measuring passes a pass is: one on its own (or the coarse
// one), or the fine one of the pair, whose grids are the coarse pass's
// (at four times its chord) with every interval halved.
enum class MeasuringPass : std::uint8_t { kAlone, kFineOfPair };

// With `known`, the first pass takes the polylines of the edges it holds
// (remember_edge_polylines's table for this chord) instead of looking them up.
KernelResult<MassSums> solid_mass_sums_with(const topology::Solid& solid, double chord,
                                            const core::Point3& reference,
                                            const TriangulationPasses& passes,
                                            const meshing::KnownPolylines* known = nullptr,
                                            MeasuringPass pass = MeasuringPass::kAlone);
// Whether a body with a curved face is measured by its surfaces where that
// measure takes it, before the passes are tried: a test of the passes' own
// paths measures by them alone.
enum class CurvedBodies : std::uint8_t { kSurfacesFirst, kPassesOnly };
KernelResult<MassProperties> mass_properties_with(const ShapeHandle& body,
                                                  const TriangulationPasses& passes,
                                                  CurvedBodies curved = CurvedBodies::kSurfacesFirst);

}  // namespace vantorel::kernel::adapter
