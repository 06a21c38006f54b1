#include "kernel/adapter/booleans/boolean_acceptance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/solid/pipeline/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using core::Point3;
using topology::BooleanShellError;
using topology::Shell;
using topology::Solid;

Solid box(Point3 lo, Point3 hi) { return Solid::new_unchecked({Shell{solid::testing::box(lo, hi)}}); }

const BooleanShellError kNoShells{BooleanShellError::NoBoundaryShells{"and"}};
const std::string kNoShellsText = "invalid output shell for `and`: no boundary shells.";

double volume_of(const ShapeHandle& h) { return mass_properties_operation(h).value().volume; }

TEST(BooleanAcceptance, ExactVolumeRangesOfEachOperation) {
  const Solid a = box({0, 0, 0}, {2, 2, 2}), b = box({1, 1, 1}, {3, 3, 3});  // 8 and 8
  const struct {
    BooleanKind kind;
    Solid x;
    bool fits;
  } cases[] = {
      {BooleanKind::Union, box({0, 0, 0}, {1, 1, 15}), true},
      {BooleanKind::Union, box({0, 0, 0}, {1, 1, 7.99}), false},  // below the larger operand
      {BooleanKind::Union, box({0, 0, 0}, {1, 1, 16.02}), false},
      {BooleanKind::Cut, box({0, 0, 0}, {1, 1, 7}), true},
      {BooleanKind::Cut, box({0, 0, 0}, {1, 1, 8.02}), false},
      {BooleanKind::Intersect, box({0, 0, 0}, {1, 1, 1}), true},
      {BooleanKind::Intersect, box({0, 0, 0}, {1, 1, 8.02}), false},
      // Nothing to measure: only an intersection may be empty.
      {BooleanKind::Intersect, Solid::new_unchecked({}), true},
      {BooleanKind::Cut, Solid::new_unchecked({}), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exact_volume_fits(a, b, c.x, c.kind), c.fits)
        << api::boolean_label(c.kind) << " " << solid_volume(c.x).value_or(-1);
}

struct OutcomeCase {
  const char* name;
  Solid a, b;
  BooleanKind kind;
  bool curved;
  LadderSummary summary;
  LadderOutcome outcome;
  double volume;            // of an accepted body, else -1
  std::string message;      // of a refusal
  std::string_view hint;
};

TEST(BooleanAcceptance, OutcomesBecomeBodiesOrTheReportsThatExplainThem) {
  const Solid a = box({0, 0, 0}, {2, 2, 2}), b = box({1, 1, 1}, {3, 3, 3});
  const Solid far = box({5, 5, 5}, {6, 6, 6});
  // A tool standing on the body's bottom plane and covering it.
  const Solid cover = box({0, 0, 0}, {2, 2, 4});
  OutcomeCase cases[] = {
      {"a result is accepted", a, b, BooleanKind::Union, false, {9, 1, 0, false},
       LadderOutcome(box({0, 0, 0}, {3, 5, 1})), 15.0, "", ""},
      {"a failed ladder is saved by the fallback", a, b, BooleanKind::Cut, false, {9, 9, 0, false},
       LadderOutcome(kNoShells), 7.0, "", ""},
      {"an empty intersection from the fallback is refused as empty", a, far, BooleanKind::Intersect,
       false, {9, 9, 0, false}, LadderOutcome(LadderCrashed{}), -1,
       "boolean intersect: the result is empty (the bodies do not overlap)", ""},
      {"shared curved faces reject an impossible result, the fallback wins", a, b, BooleanKind::Union,
       true, {9, 1, 0, false}, LadderOutcome(box({0, 0, 0}, {1, 1, 30})), 15.0, "", ""},
      {"an empty cut is the general failure with the coplanar pair", a, cover, BooleanKind::Cut, false,
       {9, 9, 0, false}, LadderOutcome(kNoShells), -1,
       "boolean cut failed: " + kNoShellsText +
           "; face 0 of the body and face 0 of the tool lie in the same plane (flush, facing the same "
           "way; normal (0, 0, -1), offset 0 mm), which leaves no clean intersection",
       kCoplanarHint},
      {"skips while stalled are told", a, cover, BooleanKind::Cut, false, {9, 4, 5, true},
       LadderOutcome(kNoShells), -1,
       "boolean cut failed: " + kNoShellsText +
           " (tried 4 of 9 tolerance steps; the same failure repeated and the finer steps would take "
           "very long on shapes this size); face 0 of the body",
       kCoplanarHint},
      {"skips without a stall", a, cover, BooleanKind::Cut, false, {9, 7, 2, false},
       LadderOutcome(kNoShells), -1,
       "boolean cut failed: " + kNoShellsText +
           " (tried 7 of 9 tolerance steps; the finer steps would take very long on shapes this size)",
       kCoplanarHint},
      {"a crash is named", a, cover, BooleanKind::Cut, false, {}, LadderOutcome(LadderCrashed{}), -1,
       "boolean cut failed: kernel crashed; face 0", kCoplanarHint},
      {"shared curved faces without any acceptable result", a, cover, BooleanKind::Cut, true,
       {9, 9, 0, false}, LadderOutcome(kNoShells), -1,
       "boolean cut failed: the bodies share part of a curved face (the same sphere, cylinder, cone or "
       "torus) and only partly overlap there; the kernel cannot split coincident curved faces yet",
       kCurvedOverlapHint},
  };
  for (OutcomeCase& c : cases) {
    const BooleanAcceptance in{c.a, c.b, c.kind, api::boolean_label(c.kind), c.curved, c.summary};
    const KernelResult<ShapeHandle> r = accept_boolean_outcome(in, std::move(c.outcome));
    if (c.volume >= 0) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message;
      EXPECT_NEAR(volume_of(*r), c.volume, 1e-6) << c.name;
      continue;
    }
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message.substr(0, c.message.size()), c.message) << c.name;
    EXPECT_EQ(r.error().hint.value_or(""), c.hint) << c.name;
    EXPECT_EQ(r.error().kind, KernelErrorKind::Invalid) << c.name;
  }
}

TEST(BooleanAcceptance, WithoutSkipsThereIsNoTriedPart) {
  const Solid a = box({0, 0, 0}, {2, 2, 2}), cover = box({0, 0, 0}, {2, 2, 4});
  const BooleanAcceptance in{a, cover, BooleanKind::Cut, "cut", false, {9, 9, 0, true}};
  const KernelResult<ShapeHandle> r = accept_boolean_outcome(in, kNoShells);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message.find("tried"), std::string::npos) << r.error().message;
}

}  // namespace
}  // namespace vantorel::kernel::adapter
