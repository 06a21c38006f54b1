/*
 * Checks the shared feature helpers together with target body resolution and kernel error
 * sentences. Tests that touch bodies run on a counting kernel or a fixture built around one, so
 * they can assert how often the kernel was called as well as what came back. Exact error texts are
 * compared, which means that rewording a message requires a change here too.
 */
#include "core/regen/features/feature_helpers.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::CountingKernel;
using testing::RegenFixture;

// Bodies whose handles are listed here answer as mesh-only.
class MeshOnlyKernel : public CountingKernel {
 public:
  using CountingKernel::CountingKernel;
  // Tests fill this after creating their bodies, since the handles must exist first.
  std::vector<ShapeHandle> mesh_only;
  std::optional<std::string> mesh_only_reason(const ShapeHandle& body) const override {
    for (const auto& m : mesh_only)
      if (m.same_shape(body)) return std::string("open shell");
    return std::nullopt;
  }
};

// The boxes can be shifted along X to keep the bodies apart.
ShapeHandle unit_box(const KernelOperations& kernel, double x = 0) {
  return kernel.box({x, 0, 0}, {x + 1, 1, 1}).value();
}

TEST(ResolveTargetBody, NamesTheMissingTargetAndListsTheBodies) {
  RegenFixture fx;
  auto& ctx = *fx.context;
  // The first two checks need an empty context, so they come before any body is added: a named
  // target reports that there are none, and an absent one asks for a body to be created.
  EXPECT_EQ(resolve_target_body(ctx, std::string("b7"), "fillet").error(),
            "unknown target body 'b7' (bodies: none)");
  EXPECT_EQ(resolve_target_body(ctx, std::nullopt, "fillet").error(),
            "fillet needs an existing body; create one first (operation \"new\")");
  ctx.bodies.push_back({"b0", "Body 1", unit_box(fx.kernel)});
  ctx.bodies.push_back({"b1", "Body 2", unit_box(fx.kernel, 2)});
  EXPECT_EQ(resolve_target_body(ctx, std::string("b7"), "fillet").error(),
            "unknown target body 'b7' (bodies: b0, b1)");
  EXPECT_EQ(resolve_target_body(ctx, std::string("b0"), "fillet").value(), 0u);
  // With no target named, the last of the two bodies is chosen.
  EXPECT_EQ(resolve_target_body(ctx, std::nullopt, "fillet").value(), 1u);
}

TEST(ResolveTargetBody, PrefersTheLastExactBodyAndRefusesMeshOnlyOnes) {
  MeshOnlyKernel kernel(*testing::real_kernel().operations());
  part::PartDocument document;
  part::ParameterScope scope;
  RegenContext ctx(kernel, document, scope);
  ctx.bodies.push_back({"b0", "Body 1", unit_box(kernel)});
  ctx.bodies.push_back({"b1", "Body 2", unit_box(kernel, 2)});
  kernel.mesh_only = {ctx.bodies[1].body};
  // Body 2 is mesh-only, so the default falls back to the exact one before it; naming the
  // mesh-only body outright is an error, not a fallback.
  EXPECT_EQ(resolve_target_body(ctx, std::nullopt, "shell").value(), 0u);
  EXPECT_EQ(resolve_target_body(ctx, std::string("b1"), "shell").error(),
            "body b1 is mesh-only (could not be converted to an exact solid: open shell); shell "
            "needs an exact body");
  kernel.mesh_only.push_back(ctx.bodies[0].body);
  // When no exact body is left, the message names the last body, b1, although b0 was marked after
  // it.
  EXPECT_EQ(resolve_target_body(ctx, std::nullopt, "a face plane").error(),
            "body b1 is mesh-only (could not be converted to an exact solid: open shell); a face "
            "plane needs an exact body");
}

TEST(KernelErrorText, PutsTheHintInParentheses) {
  // The bare error has no hint and so must show no parentheses.
  auto error = kernel::api::KernelError::invalid("boolean failed");
  EXPECT_EQ(kernel_error_text(error), "boolean failed");
  EXPECT_EQ(kernel_error_text(error.with_message("the tool misses the body")),
            "boolean failed (the tool misses the body)");
}

TEST(TransformBody, TheIdentityMakesNoKernelCallAndAnyOtherMatrixDoes) {
  RegenFixture fx;
  const ShapeHandle box = unit_box(fx.kernel);
  auto same = transform_body(*fx.context, box, kIdentityPlacement);
  // The very same shape must come back, and the count shows that the kernel was not involved.
  EXPECT_TRUE(same.value().same_shape(box));
  EXPECT_EQ(fx.kernel.count("transform"), 0);

  Placement nearly = kIdentityPlacement;
  // The deviation of 1e-10 is far below modelling size, yet it must reach the kernel because the
  // identity test is exact.
  nearly[0] = 1.0000000001;
  ASSERT_TRUE(transform_body(*fx.context, box, nearly).has_value());
  EXPECT_EQ(fx.kernel.count("transform"), 1);

  Placement shift = kIdentityPlacement;
  // Slots 3 and 11 hold the X and Z translation, so the box's lower corner moves from the origin
  // to x = 5 and z = -2.
  shift[3] = 5;
  shift[11] = -2;
  auto moved = transform_body(*fx.context, box, shift);
  auto bounds = fx.kernel.bounding_box(moved.value()).value();
  EXPECT_NEAR(bounds.min.x, 5, 1e-12);
  EXPECT_NEAR(bounds.min.z, -2, 1e-12);
}

TEST(AxisRotationMatrix, TurnsRightHandedAboutTheAxisAndKeepsItsPointFixed) {
  const Placement m = axis_rotation_matrix({1, 1, 0}, {0, 0, 1}, 90);
  const Point3 fixed = transform_point(m, {1, 1, 0});
  EXPECT_NEAR(fixed.x, 1, 1e-15);
  EXPECT_NEAR(fixed.y, 1, 1e-15);
  // The point lies one unit along +X from the axis, so a right-handed quarter turn puts it one
  // unit along +Y, at (1, 2). Its height of 3 runs along the axis and must not change.
  const Point3 turned = transform_point(m, {2, 1, 3});
  EXPECT_NEAR(turned.x, 1, 1e-15);
  EXPECT_NEAR(turned.y, 2, 1e-15);
  EXPECT_NEAR(turned.z, 3, 1e-15);
  // The bottom row must stay that of the identity, so the result remains an affine placement.
  EXPECT_EQ(m[12], 0);
  EXPECT_EQ(m[15], 1);
}

TEST(FirstNonzeroComponent, FindsTheFirstComponentThatIsNotZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Vector3 v;
    // Negative zero is passed over in favour of index 2, while NaN counts as non-zero and gives
    // index 0.
    std::optional<std::size_t> expected;
  } cases[] = {{{0, 0, 0}, std::nullopt}, {{0, -0.5, 3}, 1}, {{-0.0, 0, 2}, 2}, {{nan, 0, 0}, 0}};
  for (const auto& c : cases) EXPECT_EQ(first_nonzero_component(c.v), c.expected);
}

TEST(NonPlanarFaceIds, KeepsTheCurvedSelectedFacesInSelectionOrder) {
  RegenFixture fx;
  auto cylinder = fx.kernel.cylinder({0, 0, 0}, {0, 0, 1}, 2, 5).value();
  auto faces = fx.kernel.face_listing(cylinder).value();
  std::vector<std::uint32_t> curved;
  for (const auto& f : faces)
    if (!f.planar) curved.push_back(f.index);
  // Guards against a vacuous pass, in which two empty lists would compare equal.
  ASSERT_FALSE(curved.empty());
  // Inserting at the front reverses the listing and leaves the unlisted 99 at the end. The
  // expected ids are therefore the curved ones reversed, which tells selection order from listing
  // order.
  std::vector<std::uint32_t> selected = {99};
  for (const auto& f : faces) selected.insert(selected.begin(), f.index);
  std::vector<std::uint32_t> expected(curved.rbegin(), curved.rend());
  EXPECT_EQ(non_planar_face_ids(selected, faces), expected);
}

TEST(EvaluateFeatureVector, ReportsEveryComponentUnderTheFieldName) {
  const std::vector<part::Parameter> params = {testing::parameter("w", 4)};
  auto scope = part::resolve_parameters(params);
  // With w = 4 the middle component evaluates to 2, so numbers and expressions can be mixed in one
  // vector.
  auto v = evaluate_feature_vector(scope, {part::Expr(1), part::Expr("w / 2"), part::Expr(-3)},
                                   "center");
  EXPECT_EQ(v.value(), Vector3(1, 2, -3));
  // Both the second and the third component are bad; the error must name 'q', as evaluation stops
  // at the first failure.
  auto bad = evaluate_feature_vector(scope, {part::Expr(1), part::Expr("q"), part::Expr("1/0")},
                                     "transform.translate");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().rfind("transform.translate: ", 0), 0u) << bad.error();
  EXPECT_NE(bad.error().find("'q'"), std::string::npos) << bad.error();
}

}  // namespace
}  // namespace vantorel::core::regen
