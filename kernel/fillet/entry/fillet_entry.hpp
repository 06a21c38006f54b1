#pragma once
// The entry of the fillet engine: rounds (or chamfers, by the profile) the
// selected edges of a NURBS-form shell in place.
#include "base/result.hpp"
#include "kernel/fillet/params/fillet_params.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"

#include <span>

namespace vantorel::kernel::fillet {

// Checks the selection first, changing nothing on refusal: every edge used
// by exactly two faces (EdgeNotFound, NonManifoldEdge), no vertex ending
// three selected edges (VertexBlend), one per-edge radius per entry
// (RadiusCountMismatch), every edge long enough for its radius
// (EdgeTooShort). Then the edges are grouped into runs along face
// boundaries and filleted group by group: a one-edge group as a single
// edge, a longer one as a chain, falling back to edge by edge from the
// group's starting faces when the chain cannot be built.
//
// Groups whose edges cannot be found again, that give no chain wire, or
// whose single edge fails its geometry are skipped: the call still succeeds
// with those edges left sharp (callers check the result shell). Any other
// error is returned at once, with the groups finished before kept.
base::Result<void, FilletError> fillet_edges(Shell& shell, std::span<const EdgeId> edges,
                                             const FilletParams& params);

}  // namespace vantorel::kernel::fillet
