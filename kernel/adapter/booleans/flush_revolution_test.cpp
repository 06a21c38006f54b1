// A few degrees of a rectangle turned about an axis in its own plane, the
// rectangle lying in a face of the block and one of its sides along the
// block's edge: the turned side leaves the block's side face tangentially,
// so a sliver of the body lies outside the block, bounded by a crossing
// that skims the turned side's corner arc. The decision meshes and the
// reference ones must give the same bodies, right to 1e-9.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/adapter/bodies/adapter_test_solids.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;

double volume_of(const ShapeHandle& shape) {
  const KernelResult<MassProperties> mass = mass_properties_operation(shape);
  return mass ? mass->volume : std::nan("");
}

TEST(FlushRevolution, AWedgeLeavingTheBlocksSideTangentiallyIsCutAlikeOnBothMeshes) {
  struct Restore {
    ~Restore() { solid::set_reference_decision_meshes(false); }
  } restore;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  // The rectangle [0, w] × [0, h] at z = 0 turned by `angle` degrees about
  // the line through (-5.625, 1) along ±(-9.875, -9.5): up into the block
  // above z = 0, or down into the block below it. `common` is the part with
  // x ≥ 0 by a quadrature of the turned rectangle (Gauss–Legendre, the
  // square-root end at x = 0 substituted away); the whole wedge is its
  // Pappus volume.
  const struct {
    const char* name;
    double w, h, angle;
    bool down;
    double common, whole;
  } cases[] = {
      {"unit square, 1 degree", 1, 1, 1, false, 0.08039153909303609, 0.08040271520016641},
      {"wide rectangle", 2, 1, 1, false, 0.1728944648975839, 0.1729056410047143},
      {"flush with the top face", 1, 1, 1, true, 0.08039153909303609, 0.08040271520016641},
      {"narrow strip, flush with the top face", 3, 0.5, 1.5, true, 0.2151861715859604,
       0.2152066239646038},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    api::skin::PathLoop loop;
    loop.start = {0, 0};
    for (const api::skin::Point2 p : {api::skin::Point2{c.w, 0}, {c.w, c.h}, {0, c.h}, {0, 0}})
      loop.segments.push_back(api::skin::LineTo{p});
    api::PlanarProfile profile;
    profile.outer = loop;
    const auto face = ops.sketch_profile(profile);
    ASSERT_TRUE(face) << face.error().message;
    const double sign = c.down ? -1.0 : 1.0;
    const auto wedge = ops.revolve(*face, {-5.625, 1, 0}, {-9.875 * sign, -9.5 * sign, 0}, c.angle);
    ASSERT_TRUE(wedge) << wedge.error().message;
    EXPECT_NEAR(volume_of(*wedge), c.whole, 1e-9 * c.whole);
    const ShapeHandle block =
        c.down ? ops.box({0, 0, -10}, {10, 10, 0}).value() : ops.box({0, 0, 0}, {10, 10, 10}).value();
    const double sliver = c.whole - c.common;
    const struct {
      BooleanKind kind;
      double volume;
    } expected[] = {{BooleanKind::Intersect, c.common},
                    {BooleanKind::Union, 1000.0 + sliver},
                    {BooleanKind::Cut, 1000.0 - c.common}};
    for (const bool reference : {false, true}) {
      SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
      solid::set_reference_decision_meshes(reference);
      for (const auto& e : expected) {
        SCOPED_TRACE(std::string(api::boolean_label(e.kind)));
        const KernelResult<ShapeHandle> r = boolean_operation(block, *wedge, e.kind);
        EXPECT_TRUE(r) << r.error().message;
        if (!r) continue;
        const ValidityReport report = validity_check(*solid_from_shape(*r).value(), {});
        EXPECT_TRUE(report.valid) << report.message.value_or("");
        EXPECT_NEAR(volume_of(*r), e.volume, 1e-9 * e.volume);
      }
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
