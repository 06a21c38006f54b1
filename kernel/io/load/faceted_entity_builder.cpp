/*
 * Hands out ids for added entities and writes directions and vertices straight into the model's
 * tables. Both additions draw their id before they write, so a builder that has run out of ids
 * stops with the tables and its maps unchanged.
 */
#include "kernel/io/load/faceted_entity_builder.hpp"

#include <limits>

#include "base/panic.hpp"

namespace vantorel::kernel::io::load {

std::uint64_t take_faceted_id(FacetedEntityBuilder& builder) {
  if (builder.next_id == std::numeric_limits<std::uint64_t>::max()) {
    base::panic("the STEP file numbers its entities up to the largest id, leaving none for the "
                "faces rebuilt from its polygons");
  }
  // The caller gets the value before the increment: a builder at 41 returns 41 and then holds 42.
  return builder.next_id++;
}

std::uint64_t new_direction_entity(FacetedEntityBuilder& builder, LoadedStepModel& model,
                                   const core::Vector3& ratios) {
  const std::uint64_t id = take_faceted_id(builder);
  model.table<entities::DirectionHolder>().insert_or_assign(
      id, entities::DirectionHolder{std::string(), {ratios.x, ratios.y, ratios.z}});
  return id;
}

std::uint64_t vertex_for_point(FacetedEntityBuilder& builder, LoadedStepModel& model,
                               std::uint64_t point) {
  if (auto found = builder.vertex_points.find(point); found != builder.vertex_points.end()) {
    return found->second;
  }
  const std::uint64_t id = take_faceted_id(builder);
  entities::VertexPointHolder vertex;
  // The point is stored by id and not looked up, so its record need not be in the model yet.
  vertex.vertex_geometry = entities::RefOr<entities::CartesianPointHolder>::ref(InstanceRef::entity(point));
  model.table<entities::VertexPointHolder>().insert_or_assign(id, std::move(vertex));
  builder.vertex_points.emplace(point, id);
  return id;
}

}  // namespace vantorel::kernel::io::load
