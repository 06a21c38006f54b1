/*
 * Drives combine_feature_result through a fixture whose kernel counts its calls, so the tests can
 * check the resulting volume together with the route that led to it: a glue, one boolean or
 * several. The fixture's wrappers build shapes with the kernel and combine them into the context,
 * and block() supplies the body b0 that later operations change. Registering a tool in
 * glue_candidates or cut_batches before the combine switches the route. Failure cases compare
 * shape identity before and after to show that the body was left alone. The last test exercises
 * RegenCell by itself.
 */
#include "core/regen/features/combine.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "core/regen/features/testing/regen_test_support.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::regen {
namespace {

using part::BodyOperation;
using testing::RegenFixture;

constexpr double kPi = std::numbers::pi;

// The shape wrappers unwrap with value(), so they suit dimensions the kernel can build; a refusal
// to be tested has to come from combine itself.
struct CombineFixture : RegenFixture {
  ShapeHandle box(Point3 a, Point3 b) { return kernel.box(a, b).value(); }
  ShapeHandle cylinder(Point3 base, double r, double h) {
    return kernel.cylinder(base, {0, 0, 1}, r, h).value();
  }
  base::Result<std::optional<std::string>, std::string> combine(
      ShapeHandle tool, BodyOperation op, std::optional<std::string> target = std::nullopt) {
    return combine_feature_result(*context, std::move(tool), op, target);
  }
  // A 10 × 10 × 10 block as body b0.
  void block() { ASSERT_TRUE(combine(box({0, 0, 0}, {10, 10, 10}), BodyOperation::kNew)); }
};

TEST(CombineFeatureResult, NewBodiesCountFromTheContextsNumberAndNeverCallTheKernel) {
  CombineFixture fx;
  // The target "b9" names no body and the call still succeeds, so a new body does not look its
  // target up.
  auto first = fx.combine(fx.box({0, 0, 0}, {1, 1, 1}), BodyOperation::kNew, "b9");
  auto second = fx.combine(fx.box({5, 0, 0}, {6, 1, 1}), BodyOperation::kNew);
  EXPECT_EQ(first.value(), std::optional<std::string>("b0"));
  EXPECT_EQ(second.value(), std::optional<std::string>("b1"));
  ASSERT_EQ(fx.context->bodies.size(), 2u);
  EXPECT_EQ(fx.context->bodies[0].name, "Body 1");
  EXPECT_EQ(fx.context->bodies[1].name, "Body 2");
  EXPECT_EQ(fx.context->next_body_number, 2u);
  // Counts cannot be negative, so a zero sum means that neither call was made.
  EXPECT_EQ(fx.kernel.count("mesh_only_reason") + fx.kernel.count("boolean"), 0);

  // The id comes from the counter and not from the number of bodies: with two bodies present, 41
  // yields id b41 and name "Body 42".
  fx.context->next_body_number = 41;
  EXPECT_EQ(fx.combine(fx.box({0, 5, 0}, {1, 6, 1}), BodyOperation::kNew).value(),
            std::optional<std::string>("b41"));
  EXPECT_EQ(fx.context->bodies.back().name, "Body 42");
}

TEST(CombineFeatureResult, AddCutAndIntersectChangeTheTargetByTheirVolumes) {
  // The tool spans x = 5 to 15 and shares 5 × 10 × 10 = 500 with the block, so add gives 1500, cut
  // 500 and intersect 500.
  struct Case {
    BodyOperation op;
    double volume;
  } cases[] = {
      {BodyOperation::kAdd, 1000 + 5 * 10 * 10},  // a 10 × 10 × 10 box half inside
      {BodyOperation::kCut, 1000 - 5 * 10 * 10},
      {BodyOperation::kIntersect, 5 * 10 * 10},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each case, because a successful operation replaces b0 and would change
    // the next case's starting volume.
    CombineFixture fx;
    fx.block();
    auto result = fx.combine(fx.box({5, 0, 0}, {15, 10, 10}), c.op);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result.value(), std::nullopt);
    ASSERT_EQ(fx.context->bodies.size(), 1u);
    EXPECT_NEAR(fx.body_volume(0), c.volume, 1e-9 * c.volume);
  }
}

TEST(CombineFeatureResult, ACylinderCutThroughTheBlockLeavesTheHandComputedVolume) {
  CombineFixture fx;
  fx.block();
  // The cylinder runs from z = -1 to z = 11, so it passes through both faces of the block and does
  // not end level with either.
  ASSERT_TRUE(fx.combine(fx.cylinder({5, 5, -1}, 2, 12), BodyOperation::kCut, "b0"));
  // The hole removes π · 2² · 10 ≈ 125.66 and leaves about 874.34.
  const double exact = 1000 - kPi * 4 * 10;
  EXPECT_NEAR(fx.body_volume(0), exact, 1e-3 * exact);
}

TEST(CombineFeatureResult, RefusalsNameTheirReasonAndKeepTheBody) {
  CombineFixture fx;
  // This has to come before block(): the message is the one for a context that holds no body at
  // all.
  EXPECT_EQ(fx.combine(fx.box({0, 0, 0}, {1, 1, 1}), BodyOperation::kCut).error(),
            "operation \"cut\" needs an existing body; create one first (operation \"new\")");
  fx.block();
  // Keeps a handle to the original solid; the same_shape checks below compare identity with it,
  // which a rebuilt but equal block would not pass.
  const ShapeHandle before = fx.context->bodies[0].body;
  EXPECT_EQ(fx.combine(fx.box({0, 0, 0}, {1, 1, 1}), BodyOperation::kAdd, "b3").error(),
            "unknown target body 'b3' (bodies: b0)");
  // The kernel itself refuses results that hold nothing; its sentence passes.
  auto swallowed = fx.combine(fx.box({-1, -1, -1}, {11, 11, 11}), BodyOperation::kCut);
  ASSERT_FALSE(swallowed.has_value());
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the kernel's sentence open.
  EXPECT_EQ(swallowed.error().rfind("boolean cut", 0), 0u) << swallowed.error();
  auto apart = fx.combine(fx.box({20, 0, 0}, {21, 1, 1}), BodyOperation::kIntersect);
  ASSERT_FALSE(apart.has_value());
  EXPECT_EQ(apart.error(), "boolean intersect: the result is empty (the bodies do not overlap)");
  EXPECT_TRUE(fx.context->bodies[0].body.same_shape(before));

  // The box lies wholly inside the block, so the error can come only from the refusal set up here.
  // The registered handle itself is passed to combine, not an equal box.
  fx.kernel.refused_tools.push_back(fx.box({5, 5, 5}, {6, 6, 6}));
  fx.kernel.refusal = kernel::api::KernelError::invalid("the faces overlap").with_message("move it");
  EXPECT_EQ(fx.combine(fx.kernel.refused_tools[0], BodyOperation::kAdd).error(),
            "the faces overlap (move it)");
  EXPECT_TRUE(fx.context->bodies[0].body.same_shape(before));
}

TEST(CombineFeatureResult, AGlueCandidateIsGluedInsteadOfUnited) {
  CombineFixture fx;
  fx.block();
  // Face to face on x = 10: glued, no boolean.
  const ShapeHandle touching = fx.box({10, 0, 0}, {12, 10, 10});
  // Registration must precede the combine, which consults the list when it receives the tool.
  fx.context->glue_candidates.with([&](auto& list) { list.push_back(touching); });
  ASSERT_TRUE(fx.combine(touching, BodyOperation::kAdd));
  EXPECT_EQ(fx.kernel.count("glue"), 1);
  EXPECT_EQ(fx.kernel.count("boolean"), 0);
  // The glued slab adds 2 × 10 × 10 = 200.
  EXPECT_NEAR(fx.body_volume(0), 1200, 1e-9);

  // A content-equal box that is not the registered one is united as usual.
  ASSERT_TRUE(fx.combine(fx.box({10, 0, 0}, {12, 10, 10}), BodyOperation::kAdd));
  EXPECT_EQ(fx.kernel.count("glue"), 1);
  EXPECT_EQ(fx.kernel.count("boolean"), 1);

  // A candidate the kernel cannot glue (it overlaps) falls back to the union.
  const ShapeHandle overlapping = fx.box({-5, 0, 0}, {1, 10, 10});
  fx.context->glue_candidates.with([&](auto& list) { list.push_back(overlapping); });
  ASSERT_TRUE(fx.combine(overlapping, BodyOperation::kAdd));
  // The failed attempt counts as well: the kernel was asked to glue first, and the boolean
  // followed.
  EXPECT_EQ(fx.kernel.count("glue"), 2);
  EXPECT_EQ(fx.kernel.count("boolean"), 2);
  // The box reaches from x = -5 to x = 1; its last unit already lies in the body, so 5 × 10 × 10 =
  // 500 is new.
  EXPECT_NEAR(fx.body_volume(0), 1200 + 500, 1e-9);
}

// Booleans whose result has no bounding box.
class BoxlessResultKernel : public testing::CountingKernel {
 public:
  using CountingKernel::CountingKernel;
  // Mutable because boolean() is const and still has to record what it returned.
  mutable std::vector<ShapeHandle> results;
  kernel::api::KernelResult<ShapeHandle> boolean(const ShapeHandle& a, const ShapeHandle& b,
                                                 kernel::api::BooleanKind k) const override {
    auto out = CountingKernel::boolean(a, b, k);
    if (out) results.push_back(out.value());
    return out;
  }
  kernel::api::KernelResult<kernel::api::BoundingBox> bounding_box(
      const ShapeHandle& body) const override {
    // Refuses by identity, so the input block and tools keep their boxes and just the recorded
    // boolean results lack one.
    for (const auto& r : results)
      if (r.same_shape(body)) return base::Err(kernel::api::KernelError::invalid("no faces"));
    return CountingKernel::bounding_box(body);
  }
};

TEST(CombineFeatureResult, AResultWithoutABoxRemovedTheWholeBody) {
  BoxlessResultKernel kernel(*testing::real_kernel().operations());
  part::PartDocument document;
  part::ParameterScope scope;
  RegenContext ctx(kernel, document, scope);
  const ShapeHandle block = kernel.box({0, 0, 0}, {10, 10, 10}).value();
  ctx.bodies.push_back({"b0", "Body 1", block});
  // One context serves all three operations, since a refused one leaves the block in place for the
  // next.
  for (auto [op, name] : {std::pair{BodyOperation::kCut, "cut"}, {BodyOperation::kAdd, "add"},
                          {BodyOperation::kIntersect, "intersect"}}) {
    auto out = combine_feature_result(ctx, kernel.box({5, 5, 5}, {6, 6, 6}).value(), op, "b0");
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), std::string(name) + " removed the whole body b0");
    EXPECT_TRUE(ctx.bodies[0].body.same_shape(block));
  }
}

// batch() has to run before merged(), which dereferences an optional that is empty until then.
struct BatchFixture : CombineFixture {
  // Two cylinders and their union, registered as a cut batch.
  std::optional<ShapeHandle> merged_;
  const ShapeHandle& merged() const { return *merged_; }
  void batch() {
    block();
    std::vector<ShapeHandle> pieces = {cylinder({3, 5, -1}, 1, 12), cylinder({7, 5, -1}, 1, 12)};
    merged_ = kernel.merge_bodies(pieces).value();
    context->cut_batches.with([&](auto& list) { list.push_back({merged(), pieces}); });
    // Forgets the calls made during setup, so the counts below begin with the combine under test.
    kernel.calls.clear();
  }
  std::size_t batch_count() {
    return context->cut_batches.with([](auto& list) { return list.size(); });
  }
};

TEST(CombineFeatureResult, ACutBatchCutsOnceAndFallsBackToItsPiecesInOrder) {
  // Two holes of radius 1 through a height of 10 remove 2 · π · 10 ≈ 62.83 and leave about 937.17.
  const double exact = 1000 - 2 * kPi * 10;
  {
    BatchFixture fx;
    fx.batch();
    ASSERT_TRUE(fx.combine(fx.merged(), BodyOperation::kCut));
    EXPECT_EQ(fx.kernel.count("boolean"), 1);
    // The batch is used up by the cut, so its entry is gone afterwards.
    EXPECT_EQ(fx.batch_count(), 0u);
    EXPECT_NEAR(fx.body_volume(0), exact, 1e-3 * exact);
  }
  {
    // The merged cut fails: each piece is cut alone. A requested intersect
    // of a batch is still a cut.
    BatchFixture fx;
    fx.batch();
    fx.kernel.refused_tools.push_back(fx.merged());
    auto result = fx.combine(fx.merged(), BodyOperation::kIntersect);
    ASSERT_TRUE(result.has_value()) << result.error();
    // Three booleans: the refused merged cut, then one for each of the two pieces.
    EXPECT_EQ(fx.kernel.count("boolean"), 3);
    EXPECT_EQ(fx.batch_count(), 0u);
    EXPECT_NEAR(fx.body_volume(0), exact, 1e-3 * exact);
  }
}

TEST(CombineFeatureResult, ACancelDuringTheBatchPiecesStopsAtTheNextPiece) {
  BatchFixture fx;
  fx.batch();
  fx.kernel.refused_tools.push_back(fx.merged());
  const ShapeHandle before = fx.context->bodies[0].body;
  auto token = kernel::CancelToken::make();
  token.cancel();
  // The scope makes the cancelled token current for the kernel work; combine has no parameter for
  // it.
  kernel::CancelScope scope(token);
  // Cancellation travels as an exception and not as an error result, so callers must let it pass.
  EXPECT_THROW((void)fx.combine(fx.merged(), BodyOperation::kCut), kernel::Cancelled);
  // The one boolean is the refused merged cut; the cancel takes effect before the first piece is
  // cut.
  EXPECT_EQ(fx.kernel.count("boolean"), 1);
  EXPECT_TRUE(fx.context->bodies[0].body.same_shape(before));
  // The entry is removed even when the exception leaves combine, so no stale batch stays behind.
  EXPECT_EQ(fx.batch_count(), 0u);
}

TEST(RegenCell, OpeningAnOpenCellIsABrokenInvariant) {
  RegenCell<std::vector<int>> cell;
  // The inner with() opens the cell while the outer one still holds it, and its panic passes
  // through both calls.
  EXPECT_THROW(cell.with([&](auto&) { cell.with([](auto&) {}); }), base::KernelPanic);
  // The failed use released the cell again.
  EXPECT_EQ(cell.with([](auto& v) { v.push_back(1); return v.size(); }), 1u);
}

}  // namespace
}  // namespace vantorel::core::regen
