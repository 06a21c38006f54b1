/*
 * Checks id assignment, replacement, reuse of vertices and the stop at the end of the id range,
 * each on a fresh model with a builder started at a chosen id.
 */
#include "kernel/io/load/faceted_entity_builder.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/panic.hpp"

namespace vantorel::kernel::io::load {
namespace {

TEST(FacetedEntityBuilder, DirectionsAreStoredUnchangedUnderConsecutiveIds) {
  LoadedStepModel model;
  // This record sits at the id the builder hands out first, so the first addition has to overwrite
  // it.
  model.table<entities::DirectionHolder>()[41] = {"old", {1, 0, 0}};
  FacetedEntityBuilder builder{41, {}, {}, {}};
  EXPECT_EQ(new_direction_entity(builder, model, {0, 0, 2}), 41u);
  EXPECT_EQ(new_direction_entity(builder, model, {0.6, 0.8, 0}), 42u);
  EXPECT_EQ(builder.next_id, 43u);
  const auto& table = model.table<entities::DirectionHolder>();
  // Not normalised, and the record under the taken id is replaced.
  EXPECT_EQ(table.at(41).direction_ratios, (std::vector<double>{0, 0, 2}));
  EXPECT_EQ(table.at(41).name, "");
  EXPECT_EQ(table.at(42).direction_ratios, (std::vector<double>{0.6, 0.8, 0}));
}

TEST(FacetedEntityBuilder, EachPointGetsOneVertex) {
  LoadedStepModel model;
  FacetedEntityBuilder builder{100, {}, {}, {}};
  EXPECT_EQ(vertex_for_point(builder, model, 7), 100u);
  EXPECT_EQ(vertex_for_point(builder, model, 9), 101u);
  // A repeated request returns the first vertex and takes no id.
  EXPECT_EQ(vertex_for_point(builder, model, 7), 100u);
  EXPECT_EQ(builder.next_id, 102u);
  const auto& vertices = model.table<entities::VertexPointHolder>();
  ASSERT_EQ(vertices.size(), 2u);
  // ASSERT ends the test on a null pointer, before the dereference that follows it.
  const InstanceRef* point = vertices.at(101).vertex_geometry.as_ref();
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(*point, InstanceRef::entity(9));
  EXPECT_EQ(vertices.at(101).name, "");
}

TEST(FacetedEntityBuilder, StopsInsteadOfWrappingPastTheLastId) {
  LoadedStepModel model;
  // Starting one below the limit leaves a single id: the first call takes it and moves the counter
  // to the limit, where the second call panics.
  FacetedEntityBuilder builder{std::numeric_limits<std::uint64_t>::max() - 1, {}, {}, {}};
  EXPECT_EQ(new_direction_entity(builder, model, {1, 0, 0}),
            std::numeric_limits<std::uint64_t>::max() - 1);
  EXPECT_THROW(new_direction_entity(builder, model, {1, 0, 0}), base::KernelPanic);
  // Still one record: the second call panicked while drawing its id, before it wrote a direction.
  EXPECT_EQ(model.table<entities::DirectionHolder>().size(), 1u);
}

}  // namespace
}  // namespace vantorel::kernel::io::load
