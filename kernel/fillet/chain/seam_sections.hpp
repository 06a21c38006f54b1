#pragma once
// Cross-sections at smooth chain junctions where the side face changes: the
// ball rolling along the chain crosses the seam between the two side faces
// there, so the fillets of the two edges end and begin on one section whose
// ball touches the shared face and the seam, not at the vertex itself.
#include <cstddef>
#include <span>
#include <vector>

#include "kernel/fillet/chain/chain_parameters.hpp"
#include "kernel/fillet/chain/junction_sections.hpp"
#include "kernel/fillet/geometry/ball_sampling.hpp"

namespace vantorel::kernel::fillet {

struct SeamSectionInput {
  std::span<const Edge> edges;
  std::span<const std::size_t> side_faces;
  std::span<const Face> faces;
  std::size_t shared_face;
  const RadiusFunction& radius;  // of the chain parameter
  bool closed;
  const std::vector<bool>& smooth;  // n + 1 junction flags
  const ChainParameters& parameters;
};

// For every smooth junction between edges with different side faces, the
// section found by a secant search along the seam for the ball that touches
// the shared face and both side faces there; stored as the end section of
// the edge before and the start section of the edge after. A junction
// whose search or checks fail simply gets none.
void find_seam_sections(std::vector<EdgeJunctionSections>& sections, const SeamSectionInput& input);

// Clears, until a pass changes nothing, both sections of any edge whose
// sections are within a quarter of its range, with the matching sections of
// its two neighbours.
void drop_short_sections(std::vector<EdgeJunctionSections>& sections, std::span<const Edge> edges);

}  // namespace vantorel::kernel::fillet
