/*
 * Checks the threaded pass runner, the ray probe and the two wall rules. The runner is tested with
 * a synthetic pass that needs no model, the probe and rules on plates built and tessellated by the
 * kernel, where the right thickness is known from the box. Between them the tests fix two
 * promises: the number of workers does not change the samples, and a pair of faces is reported
 * once.
 */
#include "core/check/rules/walls.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "core/check/design/testing/check_test_support.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::check {
namespace {

CheckModel kernel_model(const kernel::api::ShapeHandle& solid) {
  CheckBody body;
  body.body_id = "b";
  body.mesh = *testing::ops().tessellation(solid, 0.05);
  return build_check_model(body);
}

// A pass whose samples are a pure function of their index.
std::vector<std::optional<WallSample>> indexed(std::size_t a, std::size_t b) {
  std::vector<std::optional<WallSample>> out;
  for (std::size_t i = a; i < b; ++i) {
    // Every third entry is empty, so that a join which dropped empty entries would change the size
    // and be noticed.
    if (i % 3 == 0) {
      out.emplace_back();
    } else {
      out.push_back(WallSample{i, {0, 0, 0}, double(i), 0, 0, 0, false});
    }
  }
  return out;
}

TEST(WallPassTest, SameSamplesOnTheCallerAndOnWorkers) {
  // One below the threading threshold, exactly on it, and a count that 16 workers cannot share
  // evenly.
  for (const std::size_t count : {2047u, 2048u, 5000u}) {
    const auto one = run_wall_pass(count, 1, indexed);
    ASSERT_EQ(one.size(), count);
    // A request for 64 is capped at 16 workers and must still match the single call.
    for (const unsigned p : {2u, 16u, 64u}) EXPECT_EQ(run_wall_pass(count, p, indexed), one) << count << " " << p;
  }
}

TEST(WallPassTest, ThrowingWorkerAbortsAfterAllJoined) {
  std::atomic<int> finished{0};
  const WallChunk chunk = [&](std::size_t a, std::size_t b) {
    // Only the first chunk begins at 0, so exactly one of the four workers throws.
    if (a == 0) throw std::runtime_error("worker stop");
    ++finished;
    return indexed(a, b);
  };
  try {
    run_wall_pass(4096, 4, chunk);
    FAIL() << "no abort";
  } catch (const CheckRunAborted& e) {
    EXPECT_STREQ(e.what(), "a scoped thread panicked");
  }
  // 4096 items make four chunks of 1024. The other three must have finished by the time the abort
  // arrives, which shows that they were joined first.
  EXPECT_EQ(finished.load(), 3);
  // Below the threshold the chunk runs on the caller; its failure is its own.
  EXPECT_THROW(run_wall_pass(10, 4, chunk), std::runtime_error);
}

TEST(WallProbeTest, PlateFromItsFaceAndItsRim) {
  const CheckModel m = kernel_model(testing::box({0, 0, 0}, {50, 50, 2}));
  const auto face = cast_wall_ray(m, {25, 25, 2}, {0, 0, 1}, true);
  ASSERT_TRUE(face);
  EXPECT_DOUBLE_EQ(face->distance, 2.0);
  EXPECT_DOUBLE_EQ(face->thickness, 2.0);
  EXPECT_TRUE(face->parallel);
  // From the rim the ray crosses all 50 mm, but the ball around the plate's middle has a diameter
  // of only 2 mm, and that decides the thickness.
  const auto rim = cast_wall_ray(m, {0, 25, 1}, {-1, 0, 0}, true);
  ASSERT_TRUE(rim);
  EXPECT_DOUBLE_EQ(rim->distance, 50.0);
  EXPECT_DOUBLE_EQ(rim->thickness, 2.0);
  // An empty model has no tree to search and gives no hit instead of failing.
  EXPECT_FALSE(cast_wall_ray(CheckModel{}, {0, 0, 0}, {0, 0, 1}, true));
}

TEST(WallRulesTest, PlateSamplesGiveOneFindingPerFacePair) {
  const CheckModel m = kernel_model(testing::box({0, 0, 0}, {50, 50, 1.5}));
  const BodyWalls walls = sample_body_walls(m, 1);
  ASSERT_FALSE(walls.samples.empty());
  EXPECT_EQ(walls.vertex_thickness.size(), m.points.size());
  // Holds for order as well as content, as the vectors are compared element by element.
  EXPECT_EQ(sample_body_walls(m, 16).samples, walls.samples);
  std::vector<CheckIssue> general, cnc;
  min_wall_rule(m, walls.samples, ProcessKind::kGeneral, 2, general);
  min_wall_rule(m, walls.samples, ProcessKind::kCnc, 2, cnc);
  ASSERT_FALSE(general.empty());
  EXPECT_EQ(general[0].severity, IssueSeverity::kWarning);
  EXPECT_EQ(general[0].message, "Wall is 1.5 mm thick here; General needs at least 2 mm");
  // Six times the 1.5 mm wall, above the minimum of 4.
  EXPECT_EQ(general[0].size, 9.0);
  EXPECT_EQ(cnc[0].severity, IssueSeverity::kError);
  EXPECT_EQ(cnc[0].message, "Wall is 1.5 mm thick here; CNC machining needs at least 2 mm");
  // Every pair of faces appears once.
  for (std::size_t i = 0; i < general.size(); ++i)
    for (std::size_t j = i + 1; j < general.size(); ++j)
      EXPECT_FALSE(general[i].face_id == general[j].face_id && general[i].face_ids == general[j].face_ids);
  std::vector<CheckIssue> thick;
  // The limit of 1 mm makes the same 1.5 mm plate too thick.
  max_wall_rule(m, walls.samples, 1.0, thick);
  ASSERT_FALSE(thick.empty());
  EXPECT_EQ(thick[0].message,
            "Section is 1.5 mm thick (more than 1 mm): thick sections sink, warp and cool slowly");
  // One and a half times the thickness of 1.5 mm.
  EXPECT_EQ(thick[0].size, 2.25);
}

}  // namespace
}  // namespace vantorel::core::check
