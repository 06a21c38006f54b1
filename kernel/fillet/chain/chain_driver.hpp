#pragma once
// The chain fillet driver: a run of selected edges that follow one another
// along one boundary wire of one face (the shared face) is rounded in one
// piece, so that neighbouring fillets meet smoothly or are mitred.
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"
#include "kernel/fillet/params/fillet_params.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

// The chain edges in chain order, each as the working face walks it.
using Chain = std::vector<Edge>;

// The edges of `resolved` gathered from the first wire of the face (each
// walked as the face walks it) that holds exactly `count` of them, in that
// wire's walking order (not re-ordered: a run over the walk's start comes
// out in two pieces). Nothing when no wire holds `count`.
std::optional<Chain> build_chain_wire(const Face& face, const std::unordered_set<EdgeId>& resolved,
                                      std::size_t count);

// Rounds the chain: checks it (WireNotContinuous, VariableRadiusNotClosed
// for a closed chain whose law differs at 0 and 1 by more than 1e-12,
// SharedFaceNotFound, AdjacentFacesNotFound, RadiusCountMismatch: nothing
// changed), then builds it with the strict tangency tolerance and, where a
// junction is nearly smooth, once more with the looser one. Any failure
// leaves the face list as it was before the call. A chain of one edge is a
// single-edge fillet on the first face that holds it.
base::Result<void, FilletError> fillet_chain(Shell& shell, const Chain& chain,
                                             const FilletParams& params);

}  // namespace vantorel::kernel::fillet
