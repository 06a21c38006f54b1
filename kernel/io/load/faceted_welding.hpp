#pragma once
// Before polygon loops become shared straight edges: points closer than a
// tolerance merge into their earliest representative (welding), every loop
// is cleaned of repeats, and a vertex lying inside a neighbour's free edge
// (a T-junction) is inserted into that edge's loop. Points keep their file
// coordinates; welding only changes which key a loop uses.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kernel/io/load/faceted_support.hpp"

namespace vantorel::kernel::io::load {

// POLY_LOOP id -> its vertex keys; absent when unusable (a missing point,
// fewer than three distinct vertices, a vertex twice).
using WeldedLoops = std::unordered_map<std::uint64_t, std::optional<std::vector<std::uint64_t>>>;

struct FacetedLoops {
  FacetedPointMap points;
  // Every POLY_LOOP.
  WeldedLoops welded_loops;
  InsertedVertexSet inserted_vertices;
  double weld_tolerance = 0.0;  // 1e-9 of the model diagonal, at least 1 nm
  double flat_tolerance = 0.0;  // 0.5 nm
};

FacetedLoops prepare_faceted_loops(const LoadedStepModel& model);

}  // namespace vantorel::kernel::io::load
