/*
 * Checks the volume ranges of the three operations, then hands ready-made ladder outcomes to
 * accept_boolean_outcome, so its branches are reached without having to make a ladder fail. The
 * coarse attempt is not replaced: it runs on the operands whenever the given outcome is refused,
 * so their geometry decides which answer follows. The finer attempt is a stub that counts its
 * calls. Accepted bodies are judged by volume alone, refusals by the start of their message.
 */
#include "kernel/adapter/booleans/boolean_acceptance.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/boolean_operation.hpp"
#include "kernel/adapter/booleans/testing/edge_contact_test_support.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using core::Point3;
using topology::BooleanShellError;
using topology::Shell;
using topology::Solid;

Solid box(Point3 lo, Point3 hi) { return Solid::new_unchecked({Shell{solid::testing::box(lo, hi)}}); }

const BooleanShellError kNoShells{BooleanShellError::NoBoundaryShells{"and"}};
// Written out instead of taken from topology::to_string, so a changed wording fails the cases that
// expect it.
const std::string kNoShellsText = "invalid output shell for `and`: no boundary shells.";

// Goes through the public mass properties operation. It takes value() unchecked, so call it only
// once the handle is known to exist.
double volume_of(const ShapeHandle& h) { return mass_properties_operation(h).value().volume; }

// The results are columns with a 1 by 1 base, so the height is the volume; their shape and place
// do not matter, as only volumes are compared. The tolerance is 0.001 * 8 = 0.008, which gives
// 7.992 to 16.008 for a union and -0.008 to 8.008 for a cut or an intersection. 7.99, 8.02 and
// 16.02 therefore lie just outside.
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
  // Becomes curved_overlap. The flag alone turns on the curved_result_fits check and, when no body
  // is accepted, puts the curved-face error ahead of the general one.
  bool curved;
  // In order: total, tried, skipped, stalled. merged_gap stays false, so a shell error is reported
  // in its own words.
  LadderSummary summary;
  LadderOutcome outcome;
  double volume;            // of an accepted body, else -1
  // May be just the beginning of the expected text, which lets a case leave out the tail of the
  // coplanar report.
  std::string message;      // of a refusal
  std::string_view hint;
};

TEST(BooleanAcceptance, OutcomesBecomeBodiesOrTheReportsThatExplainThem) {
  // The operands share a unit cube, so the real union is 8 + 8 - 1 = 15 and the real cut 8 - 1 =
  // 7. An overlap of 1 on extents of 2 is far above the thin limit of 0.02, so the tighter overlap
  // bound does not apply to this pair.
  const Solid a = box({0, 0, 0}, {2, 2, 2}), b = box({1, 1, 1}, {3, 3, 3});
  const Solid far = box({5, 5, 5}, {6, 6, 6});
  // A tool standing on the body's bottom plane and covering it.
  const Solid cover = box({0, 0, 0}, {2, 2, 4});
  // Not const, because the loop moves each outcome out. In the curved case that the fallback wins,
  // the given volume of 30 exceeds 16.008, so that body is dropped and the coarse union supplies
  // the 15. Cutting with the cover leaves nothing, and an empty body is let past the fallback only
  // for an intersection.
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
    // Holds references to the case's solids, so the case must outlive the call. The empty
    // finer_attempt means that none is offered.
    const BooleanAcceptance in{c.a, c.b, c.kind, api::boolean_label(c.kind), c.curved, c.summary, {}};
    const KernelResult<ShapeHandle> r = accept_boolean_outcome(in, std::move(c.outcome));
    if (c.volume >= 0) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message;
      EXPECT_NEAR(volume_of(*r), c.volume, 1e-6) << c.name;
      continue;
    }
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message.substr(0, c.message.size()), c.message) << c.name;
    // A refusal without a hint compares equal to an empty expected hint.
    EXPECT_EQ(r.error().hint.value_or(""), c.hint) << c.name;
    EXPECT_EQ(r.error().kind, KernelErrorKind::Invalid) << c.name;
  }
}

TEST(BooleanAcceptance, WithoutSkipsThereIsNoTriedPart) {
  const Solid a = box({0, 0, 0}, {2, 2, 2}), cover = box({0, 0, 0}, {2, 2, 4});
  // stalled is set while skipped is 0: the stall is mentioned only inside the text about skipped
  // steps, so it must not show up on its own.
  const BooleanAcceptance in{a, cover, BooleanKind::Cut, "cut", false, {9, 9, 0, true}, {}};
  const KernelResult<ShapeHandle> r = accept_boolean_outcome(in, kNoShells);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message.find("tried"), std::string::npos) << r.error().message;
}

// A rectangle on a block's bottom edge turned 2° out of its front face: the
// operands' boxes meet in a slab 4.4e-4 thin and every rung fails. The
// finer attempt is asked for only there, and its body is held to the exact
// bound as a rung's is: one that lost the tool's sliver outside the block
// is refused. Between planes alone it is never asked for.
TEST(BooleanAcceptance, TheFinerAttemptIsHeldToTheThinOverlapsBound) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const ShapeHandle block = ops.box({0, 0, 0}, {10, 10, 10}).value();
  const ShapeHandle turned = testing::turned_rectangle(ops, testing::front_edge_rectangle(2)).value();
  // The whole boolean operation makes this body, so the first case hands back a real union: the
  // block's 1000 plus about 0.2827 of the tool outside it.
  const ShapeHandle united = boolean_operation(block, turned, BooleanKind::Union).value();
  const Solid& body = *solid_from_shape(block).value();
  const Solid& tool = *solid_from_shape(turned).value();
  // A block overlapping the body by 1e-5 with all four sides flush.
  const Solid slab = box({10 - 1e-5, 0, 0}, {20 - 1e-5, 10, 10});
  // The body without the sliver is the bare block. Its loss of 0.28 in 1000 is under the 0.1 %
  // margin of exact_volume_fits, so it takes the tighter overlap bound to refuse it.
  const struct {
    const char* name;
    const Solid& b;
    std::optional<Solid> finer;
    bool asked;
    double volume;  // of the accepted body, else -1
  } cases[] = {
      {"the exact body is handed out", tool, *solid_from_shape(united).value(), true, 1000.2826723393},
      {"a body without the sliver is refused", tool, body, true, -1},
      {"none: the ladder's failure stands", tool, std::nullopt, true, -1},
      {"planes alone never ask", slab, box({0, 0, 0}, {20 - 1e-5, 10, 10}), false, -1},
  };
  for (const auto& c : cases) {
    int asked = 0;
    BooleanAcceptance in{body, c.b, BooleanKind::Union, "union", false, {9, 9, 0, false}, {}};
    // Ignores the predicate it is given and returns its body regardless, so a refusal shows that
    // finer_result checks the returned body again itself.
    in.finer_attempt = [&](const FinerAcceptable&) {
      ++asked;
      return c.finer;
    };
    const KernelResult<ShapeHandle> r = accept_boolean_outcome(in, kNoShells);
    // The finer attempt comes last, so a count of 1 also shows that the coarse attempt's body was
    // not accepted before it.
    EXPECT_EQ(asked, c.asked ? 1 : 0) << c.name;
    if (c.volume >= 0) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message;
      EXPECT_NEAR(volume_of(*r), c.volume, 1e-9 * c.volume) << c.name;
      continue;
    }
    ASSERT_FALSE(r) << c.name;
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(r.error().message.rfind("boolean union failed: ", 0), 0u)
        << c.name << ": " << r.error().message;
  }
}

}  // namespace
}  // namespace vantorel::kernel::adapter
