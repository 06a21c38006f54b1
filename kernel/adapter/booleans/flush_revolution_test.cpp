// A few degrees of a rectangle turned about an axis in its own plane, the
// rectangle lying in a face of the block and one of its sides along the
// block's edge: the turned side leaves the block's side face tangentially,
// so a sliver of the body lies outside the block, bounded by a crossing
// that skims the turned side's corner arc. The decision meshes and the
// reference ones must give the same bodies, right to 1e-9, and where the
// sliver lies within the finest tolerance step of the boolean, the same
// refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;

double volume_of(const ShapeHandle& shape) {
  const KernelResult<MassProperties> mass = mass_properties_operation(shape);
  return mass ? mass->volume : std::nan("");
}

// The rectangle [0, w] × [0, h] at z = 0 turned by `angle` degrees about
// the line through (-5.625, 1) along ±(-9.875, -9.5): up into the block
// above z = 0, or down into the block below it. On a side face, the wedge
// and the block are carried by (x, y, z) → (z, x, y): the rectangle then
// lies in the block's face x = 0 and the sliver leaves its face y = 0.
struct Wedge {
  double w, h, angle;
  bool down;
  bool side = false;
};

core::Point3 placed(const Wedge& c, double x, double y, double z) {
  return c.side ? core::Point3(z, x, y) : core::Point3(x, y, z);
}

ShapeHandle wedge_of(const api::KernelOperations& ops, const Wedge& c) {
  api::skin::PathLoop loop;
  loop.start = {0, 0};
  for (const api::skin::Point2 p : {api::skin::Point2{c.w, 0}, {c.w, c.h}, {0, c.h}, {0, 0}})
    loop.segments.push_back(api::skin::LineTo{p});
  api::PlanarProfile profile;
  profile.outer = loop;
  const ShapeHandle face = ops.sketch_profile(profile).value();
  const double sign = c.down ? -1.0 : 1.0;
  const ShapeHandle wedge = ops.revolve(face, {-5.625, 1, 0}, {-9.875 * sign, -9.5 * sign, 0}, c.angle).value();
  if (!c.side) return wedge;
  return ops.transform(wedge, core::Matrix4::from_column_major({0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}))
      .value();
}

ShapeHandle block_of(const api::KernelOperations& ops, const Wedge& c) {
  return c.down ? ops.box(placed(c, 0, 0, -10), placed(c, 10, 10, 0)).value()
                : ops.box(placed(c, 0, 0, 0), placed(c, 10, 10, 10)).value();
}

struct Restore {
  ~Restore() { solid::set_reference_decision_meshes(false); }
};

struct WedgeCase {
  const char* name;
  Wedge wedge;
  double common, whole;  // the part inside the block, the whole wedge
};

struct ExpectedVolume {
  BooleanKind kind;
  double volume;
};

std::array<ExpectedVolume, 3> expected_volumes(const WedgeCase& c) {
  const double sliver = c.whole - c.common;
  return {{{BooleanKind::Intersect, c.common},
           {BooleanKind::Union, 1000.0 + sliver},
           {BooleanKind::Cut, 1000.0 - c.common}}};
}

TEST(FlushRevolution, AWedgeLeavingTheBlocksSideTangentiallyIsCutAlikeOnBothMeshes) {
  const Restore restore;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  // `common` is the part of the wedge inside the block by a quadrature of
  // the turned rectangle (Gauss–Legendre, the square-root end at x = 0
  // substituted away, or tanh-sinh over the sliver alone); the whole wedge
  // is its Pappus volume. The sliver is 4.9e-4 deep at 1 degree, 2.7e-4 at
  // 0.75, 1.2e-4 at 0.5 and 2e-3 at 2.
  const WedgeCase cases[] = {
      {"unit square, 1 degree", {1, 1, 1, false}, 0.08039153909303609, 0.08040271520016641},
      {"wide rectangle", {2, 1, 1, false}, 0.1728944648975839, 0.1729056410047143},
      {"flush with the top face", {1, 1, 1, true}, 0.08039153909303609, 0.08040271520016641},
      {"narrow strip, flush with the top face", {3, 0.5, 1.5, true}, 0.2151861715859604, 0.2152066239646038},
      {"unit square, 2 degrees", {1, 1, 2, false}, 0.16071600795360967, 0.16080543040033283},
      {"unit square, 2 degrees, flush with the top face", {1, 1, 2, true}, 0.16071600795360967,
       0.16080543040033283},
      {"wide rectangle, 0.75 degrees, flush with the top face", {2, 1, 0.75, true}, 0.12967451593783422,
       0.12967923075353573},
      {"wide rectangle, 3 degrees", {2, 1, 3, false}, 0.51841504578654032, 0.51871692301414293},
      {"unit square, 1 degree, flush with a side face", {1, 1, 1, false, true}, 0.08039153909303609,
       0.08040271520016641},
      {"unit square, 2 degrees, flush with a side face", {1, 1, 2, false, true}, 0.16071600795360967,
       0.16080543040033283},
      {"unit square, half a degree", {1, 1, 0.5, false}, 0.040199960639767519, 0.040201357600083207},
      {"unit square, half a degree, flush with the top face", {1, 1, 0.5, true}, 0.040199960639767519,
       0.040201357600083207},
      {"unit square, half a degree, flush with a side face", {1, 1, 0.5, false, true},
       0.040199960639767519, 0.040201357600083207},
      {"wide rectangle, half a degree", {2, 1, 0.5, false}, 0.086451423542041467, 0.086452820502357154},
      {"wide rectangle, half a degree, flush with the top face", {2, 1, 0.5, true}, 0.086451423542041467,
       0.086452820502357154},
      {"wide rectangle, half a degree, flush with a side face", {2, 1, 0.5, false, true},
       0.086451423542041467, 0.086452820502357154},
      {"narrow strip, half a degree, flush with the top face", {3, 0.5, 0.5, true}, 0.071734783902772595,
       0.071735541321534614},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle wedge = wedge_of(ops, c.wedge);
    EXPECT_NEAR(volume_of(wedge), c.whole, 1e-9 * c.whole);
    const ShapeHandle block = block_of(ops, c.wedge);
    for (const bool reference : {false, true}) {
      SCOPED_TRACE(reference ? "reference meshes" : "decision meshes");
      solid::set_reference_decision_meshes(reference);
      for (const ExpectedVolume& e : expected_volumes(c)) {
        SCOPED_TRACE(std::string(api::boolean_label(e.kind)));
        const KernelResult<ShapeHandle> r = boolean_operation(block, wedge, e.kind);
        EXPECT_TRUE(r) << r.error().message;
        if (!r) continue;
        const ValidityReport report = validity_check(*solid_from_shape(*r).value(), {});
        EXPECT_TRUE(report.valid) << report.message.value_or("");
        EXPECT_NEAR(volume_of(*r), e.volume, 1e-9 * e.volume);
      }
    }
  }
}

// Turned a quarter degree, the sliver is 3e-5 deep, within the finest
// tolerance step of the boolean (2e-6 of the operands' box diagonal, 3.5e-5
// here), so no step can hold it apart from the face it leaves. A body that
// comes back must still be the right one, and a refusal the same on both
// meshes.
TEST(FlushRevolution, AWedgeShallowerThanTheFinestToleranceIsAnsweredRightOrRefusedAlike) {
  const Restore restore;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const WedgeCase cases[] = {
      {"unit square", {1, 1, 0.25, false}, 0.020100504181660684, 0.020100678800041604},
      {"wide rectangle, flush with the top face", {2, 1, 0.25, true}, 0.043226235632797657,
       0.043226410251178577},
      {"unit square, flush with a side face", {1, 1, 0.25, false, true}, 0.020100504181660684,
       0.020100678800041604},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle wedge = wedge_of(ops, c.wedge);
    const ShapeHandle block = block_of(ops, c.wedge);
    const double sliver = c.whole - c.common;
    for (const ExpectedVolume& e : expected_volumes(c)) {
      SCOPED_TRACE(std::string(api::boolean_label(e.kind)));
      // Within 1e-9 and within a thousandth of the sliver: the answers that
      // take the wedge as inside the block, or the block as the union,
      // cannot pass.
      const double allowed = std::min(1e-9 * e.volume, 1e-3 * sliver);
      std::optional<std::string> refusals[2];
      for (const bool reference : {false, true}) {
        solid::set_reference_decision_meshes(reference);
        const KernelResult<ShapeHandle> r = boolean_operation(block, wedge, e.kind);
        if (!r) {
          refusals[reference] = r.error().message;
          continue;
        }
        EXPECT_TRUE(validity_check(*solid_from_shape(*r).value(), {}).valid);
        EXPECT_NEAR(volume_of(*r), e.volume, allowed) << (reference ? "reference meshes" : "decision meshes");
      }
      EXPECT_EQ(refusals[0], refusals[1]);
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
