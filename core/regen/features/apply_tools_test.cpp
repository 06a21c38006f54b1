/*
 * Checks tool application, batching and thread measuring against the real kernel, wrapped so that
 * calls can be counted and chosen tools refused. Most cases cut a 40 × 40 × 5 plate, then compare
 * the volume with a value worked out by hand and the number of kernel calls with the expected
 * batching. Several also check that the scratch cells are empty after success, failure or
 * cancellation. Call counts are cleared after the setup, so they cover just the code under test.
 */
#include "core/regen/features/apply_tools.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "core/regen/features/testing/regen_test_support.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::regen {
namespace {

using part::BodyOperation;
using testing::RegenFixture;

constexpr double kPi = std::numbers::pi;

// Remembers the groups of the last batch call.
class GroupRecordingKernel : public testing::CountingKernel {
 public:
  using CountingKernel::CountingKernel;
  // Mutable because the overridden batch is const and still has to record what it returned.
  mutable std::vector<std::vector<std::size_t>> groups;
  kernel::api::KernelResult<kernel::api::BodyGroups> batch(kernel::api::ShapeList b) const override {
    auto out = CountingKernel::batch(b);
    if (out) groups = out.value().groups;
    return out;
  }
};

// Gives each case a plate to cut and short ways to make tools, built with the fixture's own kernel
// so that they can be refused or registered by handle.
struct ToolsFixture : RegenFixture {
  // A 40 × 40 × 5 plate as body b0.
  void plate() { ASSERT_EQ(apply(R"({"type":"box","size":[40,40,5]})"), ""); }
  // The cylinder runs from z = -1 to z = 6 and so sticks out of both faces of the plate; its ends
  // do not lie in the plate's faces. With radius r it removes 5πr² from the plate.
  ToolSolid hole(double x, double y, double r = 1, std::optional<std::string> target = std::nullopt) {
    return {std::move(target), kernel.cylinder({x, y, -1}, {0, 0, 1}, r, 7).value(),
            BodyOperation::kCut};
  }
  ToolSolid block(Point3 a, Point3 b, BodyOperation op) { return {std::nullopt, kernel.box(a, b).value(), op}; }
  // Counts both cells together, so zero means that neither a batch nor a drill point was left
  // behind.
  std::size_t scratch() {
    return context->cut_batches.with([](auto& l) { return l.size(); }) +
           context->drill_point_tools.with([](auto& l) { return l.size(); });
  }
};

TEST(ApplyFeatureTools, AGridOfHolesIsGroupedOnceAndCutOncePerCluster) {
  GroupRecordingKernel kernel(*testing::real_kernel().operations());
  part::PartDocument document;
  part::ParameterScope scope;
  RegenContext ctx(kernel, document, scope);
  ctx.bodies.push_back({"b0", "Body 1", kernel.box({0, 0, 0}, {40, 40, 5}).value()});
  std::vector<ToolSolid> tools;
  // The centres lie 8 apart from 4 to 36 and the radius is 1, so the holes neither touch each
  // other nor reach the plate's edge.
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      tools.push_back({std::nullopt,
                       kernel.cylinder({4.0 + 8 * i, 4.0 + 8 * j, -1}, {0, 0, 1}, 1, 7).value(),
                       BodyOperation::kCut});
  kernel.calls.clear();
  ASSERT_TRUE(apply_feature_tools(ctx, std::move(tools)).has_value());
  EXPECT_EQ(kernel.count("batch"), 1);
  // Each cluster must cost one boolean, whatever grouping the kernel chose, so the test does not
  // depend on how many clusters there are.
  EXPECT_EQ(kernel.count("boolean"), static_cast<int>(kernel.groups.size()));
  // 8000 less 25 holes of 5π each, about 7607.3; a hole lost in merging would change it by 15.7,
  // twice the tolerance.
  const double exact = 40 * 40 * 5 - 25 * kPi * 5;
  EXPECT_NEAR(kernel.mass_properties(ctx.bodies[0].body).value().volume, exact, 1e-3 * exact);
  EXPECT_EQ(ctx.cut_batches.with([](auto& l) { return l.size(); }), 0u);
}

TEST(ApplyFeatureTools, OnlyRunsOfCutsForOneTargetAreBatched) {
  {
    ToolsFixture fx;  // a single tool
    fx.plate();
    fx.kernel.calls.clear();
    ASSERT_TRUE(apply_feature_tools(*fx.context, {fx.hole(5, 5)}).has_value());
    EXPECT_EQ(fx.kernel.count("batch"), 0);
  }
  {
    // The add between the cuts ends the first run, so each run holds one tool and goes out without
    // a batch call; the three tools then cost three booleans.
    ToolsFixture fx;  // cut, add, cut: two runs of one
    fx.plate();
    fx.kernel.calls.clear();
    ASSERT_TRUE(apply_feature_tools(*fx.context, {fx.hole(5, 5), fx.block({0, 0, 5}, {1, 1, 6}, BodyOperation::kAdd),
                                                  fx.hole(15, 5)})
                    .has_value());
    EXPECT_EQ(fx.kernel.count("batch"), 0);
    EXPECT_EQ(fx.kernel.count("boolean"), 3);
  }
  {
    // Both cuts act on the only body, but a run is formed by the target as written, and an empty
    // target is not equal to "b0".
    ToolsFixture fx;  // a cut without target and one aimed at b0 differ
    fx.plate();
    fx.kernel.calls.clear();
    ASSERT_TRUE(
        apply_feature_tools(*fx.context, {fx.hole(5, 5), fx.hole(15, 5, 1, "b0")}).has_value());
    EXPECT_EQ(fx.kernel.count("batch"), 0);
  }
}

TEST(FlushCutBatch, MergesEachClusterAndRegistersItsPieces) {
  GroupRecordingKernel kernel(*testing::real_kernel().operations());
  part::PartDocument document;
  part::ParameterScope scope;
  RegenContext ctx(kernel, document, scope);
  // Two overlapping holes and a far one.
  std::vector<ToolSolid> pending;
  // The first two centres are 2 apart with radii of 2, so these cylinders overlap; the third is
  // far from both.
  for (const auto& [x, y] : {std::pair{5.0, 5.0}, {7.0, 5.0}, {35.0, 35.0}})
    pending.push_back({std::string("b0"), kernel.cylinder({x, y, -1}, {0, 0, 1}, 2, 7).value(),
                       BodyOperation::kCut});
  // Copied because the flush empties `pending`, while the checks below still need the solids in
  // their original order.
  const std::vector<ToolSolid> given = pending;
  std::vector<ToolSolid> out;
  flush_cut_batch(ctx, pending, out);
  EXPECT_TRUE(pending.empty());
  // Clusters go out in the order the kernel listed them, one tool each when merging succeeds, so
  // out[g] belongs to groups[g].
  ASSERT_EQ(out.size(), kernel.groups.size());
  EXPECT_LT(kernel.groups.size(), 3u) << "the overlapping holes form one cluster";
  for (std::size_t g = 0; g < out.size(); ++g) {
    EXPECT_EQ(out[g].target, std::optional<std::string>("b0"));
    EXPECT_EQ(out[g].operation, BodyOperation::kCut);
    const auto& group = kernel.groups[g];
    const auto pieces = ctx.cut_batches.with([&](auto& batches) -> std::vector<ShapeHandle> {
      for (const CutBatch& b : batches)
        if (b.merged.same_shape(out[g].solid)) return b.pieces;
      return {};
    });
    // A cluster of one is passed on as the original solid and must not be registered, since there
    // is no merge to fall back from.
    if (group.size() == 1) {
      EXPECT_TRUE(out[g].solid.same_shape(given[group[0]].solid));
      EXPECT_TRUE(pieces.empty());
      continue;
    }
    ASSERT_EQ(pieces.size(), group.size());
    for (std::size_t k = 0; k < group.size(); ++k)
      EXPECT_TRUE(pieces[k].same_shape(given[group[k]].solid));
  }
}

TEST(ApplyFeatureTools, AFailingDrillPointOnlyWarnsAndTheScratchIsEmptied) {
  ToolsFixture fx;
  fx.plate();
  ToolSolid cone = fx.hole(20, 20, 0.5);
  // The solid is an ordinary cylinder; being listed in this cell is what makes it a drill point to
  // the code under test.
  fx.context->drill_point_tools.with([&](auto& l) { l.push_back(cone.solid); });
  fx.kernel.refused_tools.push_back(cone.solid);
  fx.kernel.refusal = kernel::api::KernelError::invalid("faces touch");
  // The refused cone stands between two good cuts, so the second hole also shows that work goes on
  // after the warning.
  ASSERT_TRUE(apply_feature_tools(*fx.context, {fx.hole(10, 10), cone, fx.hole(30, 30)}).has_value());
  EXPECT_EQ(fx.context->notes.with([](auto& n) { return n; }),
            std::vector<std::string>{
                "a drill point was left flat: it would barely break through a face (faces touch)"});
  // Two holes of radius 1 take 2 · 5π, about 31.4, from the plate's 8000; the refused cone takes
  // nothing.
  const double exact = 40 * 40 * 5 - 2 * kPi * 5;
  EXPECT_NEAR(fx.body_volume(0), exact, 1e-3 * exact);
  EXPECT_EQ(fx.scratch(), 0u);

  // Any other failing tool ends the feature; the tools before it stay applied.
  ToolSolid bad = fx.hole(5, 35);
  // This solid is refused too but is not registered as a drill point, so the same kernel error has
  // to end the feature.
  fx.kernel.refused_tools.push_back(bad.solid);
  // The first call emptied the cell, so it is filled again to show that the failing path empties
  // it as well.
  fx.context->drill_point_tools.with([&](auto& l) { l.push_back(cone.solid); });
  auto failed = apply_feature_tools(
      *fx.context, {fx.block({0, 0, 5}, {2, 2, 7}, BodyOperation::kAdd), bad,
                    fx.block({10, 10, 5}, {12, 12, 7}, BodyOperation::kAdd)});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "faces touch");
  // The first block adds 2 · 2 · 2 = 8 and the third must not be applied. The tolerance is about
  // 7.97, just under one block, so a missing first block or an extra third one would show.
  EXPECT_NEAR(fx.body_volume(0), exact + 8, 1e-3 * exact);
  EXPECT_EQ(fx.scratch(), 0u);
}

TEST(ApplyFeatureTools, ASecondNewToolIsAddedToTheBodyTheFirstMade) {
  ToolsFixture fx;
  // The blocks overlap from x = 1 to x = 2, so their union is 3 · 2 · 2 = 12; two separate bodies
  // would give a count of 2.
  ASSERT_TRUE(apply_feature_tools(*fx.context, {fx.block({0, 0, 0}, {2, 2, 2}, BodyOperation::kNew),
                                                fx.block({1, 0, 0}, {3, 2, 2}, BodyOperation::kNew)})
                  .has_value());
  ASSERT_EQ(fx.context->bodies.size(), 1u);
  EXPECT_NEAR(fx.body_volume(0), 12, 1e-9);
}

TEST(ApplyFeatureTools, ARaisedCancelStopsBeforeTheNextToolAndEmptiesTheScratch) {
  ToolsFixture fx;
  fx.plate();
  const ToolSolid cone = fx.hole(20, 20, 0.5);
  fx.context->drill_point_tools.with([&](auto& l) { l.push_back(cone.solid); });
  const ShapeHandle before = fx.context->bodies[0].body;
  auto token = kernel::CancelToken::make();
  // The token is cancelled before the call, so the first checkpoint in the loop throws and the
  // plate must keep the very same solid.
  token.cancel();
  kernel::CancelScope scope(token);
  EXPECT_THROW((void)apply_feature_tools(*fx.context, {cone}), kernel::Cancelled);
  EXPECT_TRUE(fx.context->bodies[0].body.same_shape(before));
  EXPECT_EQ(fx.scratch(), 0u);
}

TEST(MeasureThreadLengths, ThroughThreadsTakeTheLengthOfTheirWall) {
  RegenFixture fx;
  ASSERT_EQ(fx.apply(R"({"type":"box","size":[20,20,10]})"), "");
  // Leaves a wall of radius 2.5 through the full height of 10, which is what the marked threads
  // are measured against.
  ASSERT_EQ(fx.apply(R"({"type":"cylinder","radius":2.5,"height":10,"base":[10,10,0],"operation":"cut"})"), "");
  // The origin lies on the top face and the axis points down, so distances along the axis count
  // from the top into the hole.
  const auto thread = [](double wall, bool through, double length) {
    CachedThread t;
    t.body = "b0";
    t.origin = {10, 10, 10};
    t.axis = {0, 0, -1};
    t.wall = wall;
    t.through = through;
    t.length = length;
    return t;
  };
  fx.context->threads.with([&](std::vector<CachedThread>& threads) {
    threads = {thread(2.5, true, 3),   // an earlier feature's: not touched
               thread(2.5, true, 3),   // the wall runs 10 down from the origin
               thread(3.0, true, 7),   // no wall of that radius: keeps both
               thread(2.5, false, 4)};  // not marked
  });
  // Starting at index 1 leaves the first thread out, although it is marked and has a matching
  // wall.
  measure_thread_lengths(*fx.context, 1);
  const auto threads = fx.context->threads.with([](auto& t) { return t; });
  EXPECT_TRUE(threads[0].through);
  EXPECT_EQ(threads[0].length, 3);
  // A successful measurement clears the mark as well as replacing the recorded length of 3 with
  // 10.
  EXPECT_FALSE(threads[1].through);
  EXPECT_NEAR(threads[1].length, 10, 1e-6);
  EXPECT_TRUE(threads[2].through);
  EXPECT_EQ(threads[2].length, 7);
  EXPECT_FALSE(threads[3].through);
  EXPECT_EQ(threads[3].length, 4);
}

}  // namespace
}  // namespace vantorel::core::regen
