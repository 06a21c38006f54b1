#pragma once
// The chain parameter and the fillet surface of each chain edge.
//
// A chain of n edges is seen as one curve with a parameter t in [0, 1]
// running in chain order; edge k covers [starts[k], starts[k] + shares[k]],
// its share proportional to its length. A radius law of the chain is a
// function of t; edge k sees it as r_k(x) = r(clamp(starts[k] + x·shares[k],
// 0, 1)) for its own position x in [0, 1].
//
// Fillet surface layout (every chain stage relies on it): u runs across the
// fillet, v along the edge in chain direction; control row 0 lies on the
// shared face, the last row on the side face; column 0 is the cross-section
// at the edge's start, the last column the one at its end.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kernel/fillet/chain/junction_sections.hpp"
#include "kernel/fillet/geometry/ball_sampling.hpp"
#include "kernel/fillet/shell/fillet_shell.hpp"
#include "kernel/fillet/surfaces/fillet_profile.hpp"

namespace vantorel::kernel::fillet {

struct ChainParameters {
  std::vector<double> starts;
  std::vector<double> shares;
};

// Shares from the 10-step polyline lengths of the edge curves (equal shares
// 1/n when the total is at most 1e-6); nothing for an empty chain.
std::optional<ChainParameters> chain_parameters(std::span<const Edge> edges);
// starts[k] + shares[k] per edge.
std::vector<double> chain_parameter_ends(const ChainParameters& parameters);

// Whether each edge's surface runs past the edge's start / end, to be cut
// there later.
struct EdgeExtension {
  bool at_start = false;
  bool at_end = false;
};

// What the surfaces of one chain are built from.
struct ChainSurfaceInput {
  std::span<const Edge> edges;           // in chain order, oriented along the chain
  std::span<const std::size_t> side_faces;
  std::span<const Face> faces;
  std::size_t shared_face;
  const RadiusFunction& radius;          // the chain's law of t
  const BlendProfile& profile;
  std::size_t section_count;
  const ChainParameters& parameters;
  std::span<const EdgeExtension> extensions;
  std::span<const EdgeJunctionSections> sections;
};

// The fillet surface of chain edge k between the oriented shared and side
// surfaces, along the edge's curve in chain direction, with r_k: the
// adaptive circular surface for the circular profile, otherwise the
// profile's surface through sampled sections, keeping only the extension
// section on the extended side; either pinned to the edge's seam sections
// where it has them. Nothing when it cannot be built.
std::optional<NurbsSurface> chain_edge_fillet_surface(const ChainSurfaceInput& input,
                                                      std::size_t k);

// The surfaces of all edges in chain order; nothing as soon as one fails
// (later edges are not tried).
std::optional<std::vector<NurbsSurface>> chain_fillet_surfaces(const ChainSurfaceInput& input);

}  // namespace vantorel::kernel::fillet
