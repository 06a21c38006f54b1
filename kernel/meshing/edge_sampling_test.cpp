#include "kernel/meshing/edge_sampling.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <optional>

#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/test_solids.hpp"

namespace vantorel::kernel::meshing {
namespace {

TEST(EdgeSampling, SplitsWhereTheTangentTurnsBeyondTheLimit) {
  const geometry::Curve half = topology::testing::half_circle(1.0, 0.0, 0.0);
  // One chord at tolerance 10; 180° of turning halves it to 90° pieces
  // without a limit, down to 11.25° pieces with the 12° limit.
  EXPECT_EQ(sample_edge_polyline(half, 10.0, std::nullopt).size(), 3u);
  EXPECT_EQ(sample_edge_polyline(half, 10.0, 0.20943951023931953).size(), 17u);
  const geometry::Curve line = geometry::Line<core::Point3>{{0, 0, 0}, {1, 2, 3}};
  EXPECT_EQ(sample_edge_polyline(line, 0.01, 0.1).size(), 2u);
  EXPECT_DOUBLE_EQ(turning_limit(std::nan("")), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(turning_limit(3.0), std::numbers::pi / 2);
}

TEST(EdgeSampling, CancelledSamplingDoesNotReturn) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  EXPECT_THROW(sample_edge_polyline(topology::testing::half_circle(1.0, 0.0, 0.0), 0.01, 0.2),
               Cancelled);
}

}  // namespace
}  // namespace vantorel::kernel::meshing
