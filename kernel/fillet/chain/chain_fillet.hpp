#pragma once
// The chain fillet construction: one fillet surface per chain edge, joined
// at smooth junctions, mitred at corners, closed at the chain's ends, and
// assembled into the shell's faces.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "kernel/fillet/chain/chain_driver.hpp"
#include "kernel/fillet/geometry/ball_sampling.hpp"
#include "kernel/fillet/params/fillet_params.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"

namespace vantorel::kernel::fillet {

// The reason a round wider than its ball's sharpest bend is refused (an
// UnsupportedGeometry error's text), which callers recognise to name a size.
inline constexpr std::string_view kRoundFoldsOverItself =
    "the round would fold over itself where the rolling ball's path bends more tightly than its "
    "radius";

struct ChainFilletInput {
  const Chain& edges;                    // chain order, as the shared face walks them
  std::vector<std::size_t> side_faces;   // per edge, the face across it from the shared face
  RadiusFunction radius;                 // of the chain parameter t in [0, 1]
  const FilletParams& params;            // its profile is read
  std::size_t shared_face;
  std::size_t section_count;
};

// A vertex is a smooth junction when the cosine between the arriving and
// leaving unit tangents is strictly above `tangent_tolerance`. Nothing in
// the face list changes before the final assembly; a failure there leaves
// what the assembly had done (the driver restores its snapshot).
base::Result<void, FilletError> build_chain_fillet(std::vector<Face>& faces,
                                                   const ChainFilletInput& input, bool closed,
                                                   double tangent_tolerance);

}  // namespace vantorel::kernel::fillet
