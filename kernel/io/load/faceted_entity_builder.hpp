#pragma once
// The state with which the faceted pass adds entities to a loaded model, and
// the two additions everything else is built from. Every added entity takes
// `next_id` and increments it, so additions get consecutive ids in the order
// they are made; an added entity replaces whatever the table held under its
// id. The maps make the additions idempotent within one pass: a point gets
// one VERTEX_POINT, an undirected side one EDGE_CURVE, a directed use one
// ORIENTED_EDGE.
#include <cstdint>
#include <map>
#include <memory_resource>
#include <unordered_map>
#include <utility>

#include "kernel/core/vector_math.hpp"
#include "kernel/io/load/entity_tables.hpp"

namespace vantorel::kernel::io::load {

// The maps take their memory from a resource the pass may give them: made
// beside the entities they index, one node at a time, they would leave holes
// among those entities when freed, which the process could not give back
// while the model is held.
struct FacetedEntityBuilder {
  std::uint64_t next_id = 1;
  // CARTESIAN_POINT id -> the VERTEX_POINT made for it.
  std::pmr::unordered_map<std::uint64_t, std::uint64_t> vertex_points;
  // (smaller point id, larger point id) -> EDGE_CURVE.
  std::pmr::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> edge_curves;
  // (EDGE_CURVE id, orientation) -> ORIENTED_EDGE.
  std::pmr::map<std::pair<std::uint64_t, bool>, std::uint64_t> oriented_edges;
};

// The next id, incremented. The last id a file can number (2^64 − 1) is
// never handed out: a file that already uses it leaves no room for added
// entities, and the pass stops with a sentence instead of wrapping to #0.
std::uint64_t take_faceted_id(FacetedEntityBuilder& builder);

// A DIRECTION with an empty name and exactly these ratios (not normalised).
std::uint64_t new_direction_entity(FacetedEntityBuilder& builder, LoadedStepModel& model,
                                   const core::Vector3& ratios);

// The VERTEX_POINT on the CARTESIAN_POINT `point`: the one made earlier by
// this builder, or a new one with an empty name.
std::uint64_t vertex_for_point(FacetedEntityBuilder& builder, LoadedStepModel& model,
                               std::uint64_t point);

}  // namespace vantorel::kernel::io::load
