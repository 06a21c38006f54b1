#include "kernel/adapter/booleans/boolean_operation.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "kernel/adapter/bodies/body_text.hpp"
#include "kernel/adapter/booleans/boolean_operation_impl.hpp"
#include "kernel/adapter/booleans/disjoint_operands.hpp"
#include "kernel/adapter/booleans/normalized_boolean.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/adapter/modeling/sphere.hpp"
#include "kernel/geometry/identity_hash.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/adapter/solid_validity.hpp"
#include "kernel/solid/pipeline/test_solids.hpp"
#include "kernel/topology/boolean_trace.hpp"
#include "kernel/topology/shell_condition.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using core::Point3;
using topology::Shell;
using topology::Solid;

constexpr double kPi = std::numbers::pi;

ShapeHandle body(std::vector<topology::Face> faces) {
  return make_solid_handle(Solid::new_unchecked({Shell{std::move(faces)}}));
}
ShapeHandle box(Point3 lo, Point3 hi) { return body(solid::testing::box(lo, hi)); }

struct RealCase {
  const char* name;
  ShapeHandle a, b;
  BooleanKind kind;
  double volume;
};

// Every result: closed shells, a valid outward solid, the exact volume
// within the meshing's reach.
TEST(BooleanOperation, RealBooleansGiveClosedValidOutwardBodiesOfTheExpectedVolume) {
  const RealCase cases[] = {
      {"block minus through cylinder", box({0, 0, 0}, {10, 10, 10}),
       body(solid::testing::cylinder(5, 5, 2, -1, 12)), BooleanKind::Cut, 1000.0 - 40.0 * kPi},
      {"overlapping boxes united", box({0, 0, 0}, {2, 2, 2}), box({1, 1, 1}, {3, 3, 3}),
       BooleanKind::Union, 15.0},
      {"ball in the first octant", body(solid::testing::sphere({0, 0, 0}, 5)),
       box({0, 0, 0}, {10, 10, 10}), BooleanKind::Intersect, 125.0 * kPi / 6.0},
      {"boxes face to face", box({0, 0, 0}, {2, 2, 2}), box({2, 0, 0}, {4, 2, 2}),
       BooleanKind::Union, 16.0},
      {"pocket flush with the top", box({0, 0, 0}, {10, 10, 10}), box({2, 2, 5}, {4, 4, 10}),
       BooleanKind::Cut, 980.0},
  };
  for (const RealCase& c : cases) {
    const KernelResult<ShapeHandle> r = boolean_operation(c.a, c.b, c.kind);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    const Solid& s = *solid_from_shape(*r).value();
    ASSERT_FALSE(s.boundaries().empty()) << c.name;
    for (const Shell& shell : s.boundaries()) EXPECT_FALSE(topology::check_solid_shell(shell.faces)) << c.name;
    const ValidityReport report = validity_check(s, {});
    EXPECT_TRUE(report.valid) << c.name << ": " << report.message.value_or("");
    EXPECT_GT(solid_signed_volume(s.boundaries(), 1e-2), 0.0) << c.name;
    const KernelResult<MassProperties> mass = mass_properties_operation(*r);
    ASSERT_TRUE(mass) << c.name;
    EXPECT_NEAR(mass->volume, c.volume, 2e-4 * c.volume) << c.name;
  }
}

// Operands whose boxes lie apart are answered without the ladder: a union
// keeps every piece as its own shell, a cut leaves the body; touching or
// overlapping operands and intersections still take the full boolean. Each
// piece's box is measured once in the whole run, however many unions follow:
// a union does not measure the body built so far again.
TEST(BooleanOperation, OperandsApartSkipTheFullBooleanAndKeepEveryPiece) {
  const struct {
    const char* name;
    std::vector<ShapeHandle> pieces;  // united (or cut) one after another
    BooleanKind kind;
    std::uint64_t skipped;
    std::size_t shells;
    double volume;
  } cases[] = {
      {"six boxes 2 apart united",
       {box({0, 0, 0}, {1, 1, 1}), box({3, 0, 0}, {4, 1, 1}), box({6, 0, 0}, {7, 1, 1}), box({9, 0, 0}, {10, 1, 1}),
        box({0, 3, 0}, {1, 4, 1}), box({3, 3, 3}, {4, 4, 4})},
       BooleanKind::Union, 5, 6, 6.0},
      {"a tool beside the body", {box({0, 0, 0}, {2, 2, 2}), box({3, 0, 0}, {4, 1, 1})}, BooleanKind::Cut, 1, 1, 8.0},
      {"boxes face to face", {box({0, 0, 0}, {2, 2, 2}), box({2, 0, 0}, {4, 2, 2})}, BooleanKind::Union, 0, 1, 16.0},
      {"a box overlapping two apart",
       {box({0, 0, 0}, {1, 1, 1}), box({3, 0, 0}, {4, 1, 1}), box({0.5, 0, 0}, {3.5, 1, 1})},
       BooleanKind::Union, 1, 1, 4.0},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = disjoint_boolean_count();
    const std::uint64_t measured = disjoint_boxes_measured();
    ShapeHandle so_far = c.pieces[0];
    for (std::size_t k = 1; k < c.pieces.size(); ++k) {
      const KernelResult<ShapeHandle> r = boolean_operation(so_far, c.pieces[k], c.kind);
      ASSERT_TRUE(r) << c.name << " " << k << ": " << r.error().message;
      so_far = *r;
    }
    EXPECT_EQ(disjoint_boolean_count() - before, c.skipped) << c.name;
    EXPECT_EQ(disjoint_boxes_measured() - measured, c.pieces.size()) << c.name;
    const Solid& s = *solid_from_shape(so_far).value();
    EXPECT_EQ(s.boundaries().size(), c.shells) << c.name;
    const ValidityReport report = validity_check(s, {});
    EXPECT_TRUE(report.valid) << c.name << ": " << report.message.value_or("");
    EXPECT_NEAR(mass_properties_operation(so_far)->volume, c.volume, 1e-6 * c.volume) << c.name;
  }
  const std::uint64_t before = disjoint_boolean_count();
  EXPECT_FALSE(boolean_operation(box({0, 0, 0}, {1, 1, 1}), box({2, 0, 0}, {3, 1, 1}), BooleanKind::Intersect));
  EXPECT_EQ(disjoint_boolean_count(), before);
}

// ---- results recorded from earlier builds

ShapeHandle made(KernelResult<ShapeHandle> r) {
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? *r : box({0, 0, 0}, {1, 1, 1});
}
ShapeHandle primitive_box(Point3 lo, Point3 hi) { return made(box_operation(lo, hi)); }
ShapeHandle primitive_cylinder(Point3 base, core::Vector3 axis, double r, double h) {
  return made(cylinder_operation(base, axis, r, h));
}

// One line per result: the XXH3 of its body text, its volume in hexadecimal
// float form, and the rung that produced it (rungs tried + skipped).
std::string result_record(const KernelResult<ShapeHandle>& r) {
  if (!r) return "refused: " + r.error().message;
  const KernelResult<std::string> text = serialize_body_operation(*r);
  if (!text) return "unserializable: " + text.error().message;
  geometry::IdentityBytes bytes;
  bytes.write_bytes(std::as_bytes(std::span(text->data(), text->size())));
  const KernelResult<MassProperties> mass = mass_properties_operation(*r);
  const LadderSummary summary = last_ladder_summary().value_or(LadderSummary{});
  char line[128];
  std::snprintf(line, sizeof line, "%016llx %a %llu",
                static_cast<unsigned long long>(bytes.digest()), mass ? mass->volume : -1.0,
                static_cast<unsigned long long>(summary.tried + summary.skipped));
  return line;
}

std::map<std::string, std::string> recorded_results() {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) +
                   "/kernel/adapter/booleans/testdata/boolean_results.txt");
  std::map<std::string, std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t bar = line.find('|');
    if (line.empty() || line[0] == '#' || bar == std::string::npos) continue;
    out[line.substr(0, bar)] = line.substr(bar + 1);
  }
  return out;
}

// Work saved on the way to a result must not move it: each body's text,
// volume and rung equal what the kernel gave when they were recorded.
TEST(BooleanOperation, ResultsEqualTheRecordedBodiesVolumesAndRungs) {
  const std::map<std::string, std::string> recorded = recorded_results();
  const ShapeHandle z_cylinder = primitive_cylinder({0, 0, -5}, {0, 0, 1}, 2.0, 10.0);
  const ShapeHandle x_cylinder = primitive_cylinder({-5, 0, 0}, {1, 0, 0}, 1.5, 10.0);
  struct Case {
    const char* name;
    ShapeHandle a, b;
    BooleanKind kind;
  };
  const Case cases[] = {
      {"overlapping boxes united", primitive_box({0, 0, 0}, {2, 2, 2}),
       primitive_box({1, 1, 1}, {3, 3, 3}), BooleanKind::Union},
      {"pocket flush with the top", primitive_box({0, 0, 0}, {10, 10, 10}),
       primitive_box({2, 2, 5}, {4, 4, 10}), BooleanKind::Cut},
      {"box minus through cylinder", primitive_box({0, 0, 0}, {10, 10, 10}),
       primitive_cylinder({5, 5, -1}, {0, 0, 1}, 2.0, 12.0), BooleanKind::Cut},
      {"crossing cylinders united", z_cylinder, x_cylinder, BooleanKind::Union},
      {"crossing cylinders intersected", z_cylinder, x_cylinder, BooleanKind::Intersect},
      {"ball minus concentric ball", made(sphere_operation({0, 0, 0}, 5.0)),
       made(sphere_operation({0, 0, 0}, 2.0)), BooleanKind::Cut},
      {"ball in the first octant", body(solid::testing::sphere({0, 0, 0}, 5)),
       box({0, 0, 0}, {10, 10, 10}), BooleanKind::Intersect},
  };
  for (const Case& c : cases) {
    const std::string got = result_record(boolean_operation(c.a, c.b, c.kind));
    const auto it = recorded.find(c.name);
    EXPECT_TRUE(it != recorded.end() && it->second == got) << c.name << "|" << got;
  }
}

// A 100 × 100 × 5 plate drilled by 20 holes of radius 2, cut after cut.
TEST(BooleanOperation, ADrilledPlateEqualsTheRecordedBody) {
  const std::map<std::string, std::string> recorded = recorded_results();
  ShapeHandle plate = primitive_box({0, 0, 0}, {100, 100, 5});
  for (int k = 0; k < 20; ++k) {
    const KernelResult<ShapeHandle> r = boolean_operation(
        plate, primitive_cylinder({10.0 + 20.0 * (k % 5), 12.5 + 25.0 * (k / 5), -1.0}, {0, 0, 1}, 2.0, 7.0),
        BooleanKind::Cut);
    ASSERT_TRUE(r) << "hole " << k << ": " << r.error().message;
    plate = *r;
  }
  const std::string got = result_record(plate);
  const auto it = recorded.find("plate minus 20 holes");
  EXPECT_TRUE(it != recorded.end() && it->second == got) << "plate minus 20 holes|" << got;
}

TEST(BooleanOperation, RefusalsNameTheCauseWithAdvice) {
  const struct {
    const char* name;
    ShapeHandle a, b;
    BooleanKind kind;
    const char* message_start;
    std::string_view hint;
  } cases[] = {
      {"a box face tangent to a cylinder", box({-3, -1, 2}, {2, 1, 5}),
       body(solid::testing::cylinder(0, 0, 2, 0, 3)), BooleanKind::Cut,
       "boolean cut failed: face 5 of the first body (planar) is tangent to face 2 of the second body "
       "(cylinder, radius 2.0000) along the line from (2.0000, 0.0000, ",
       "move the bodies apart or let them overlap (e.g. by 0.01 mm) so the faces cross instead of "
       "touching"},
      {"identical cylinders cut", body(solid::testing::cylinder(0, 0, 1, 0, 2)),
       body(solid::testing::cylinder(0, 0, 1, 0, 2)), BooleanKind::Cut,
       "boolean cut: the result is empty (the tool covers the whole body)", ""},
      {"boxes apart intersected", box({0, 0, 0}, {1, 1, 1}), box({2, 0, 0}, {3, 1, 1}),
       BooleanKind::Intersect, "boolean intersect: the result is empty (the bodies do not overlap)", ""},
      {"boxes face to face intersected", box({0, 0, 0}, {1, 1, 1}), box({1, 0, 0}, {2, 1, 1}),
       BooleanKind::Intersect, "boolean intersect: the result is empty (the bodies do not overlap)", ""},
  };
  for (const auto& c : cases) {
    const KernelResult<ShapeHandle> r = boolean_operation(c.a, c.b, c.kind);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message.rfind(c.message_start, 0), 0u) << c.name << ": " << r.error().message;
    EXPECT_EQ(r.error().hint.value_or(""), c.hint) << c.name << ": " << r.error().message;
    EXPECT_EQ(r.error().kind, KernelErrorKind::Invalid) << c.name;
  }
}

TEST(BooleanOperation, OperandsThatAreNoSolidComeBackRefusedBeforeAnything) {
  const ShapeHandle face = make_face_handle(solid::testing::box({0, 0, 0}, {1, 1, 1})[0]);
  const ShapeHandle cube = box({0, 0, 0}, {1, 1, 1});
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  for (const auto& [a, b] : {std::pair{face, cube}, std::pair{cube, face}}) {
    const KernelResult<ShapeHandle> r = boolean_operation(a, b, BooleanKind::Cut);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kFaceNotSolidMessage);
  }
}

// A ladder whose work stops or raises the token inside, through the whole
// operation frame.
LadderWorkFactory scripted(std::function<void()> inside) {
  return [inside](const BooleanOperator& op, const LadderOperands& operands) {
    LadderWork work = pipeline_ladder_work(op, operands);
    work.attempt = [inside, real = work.attempt](bool normalized, double tol) {
      inside();
      return real(normalized, tol);
    };
    return work;
  };
}

TEST(BooleanOperation, CancellationAndStopsInsideTheLadder) {
  const ShapeHandle a = box({0, 0, 0}, {2, 2, 2}), b = box({1, 1, 1}, {3, 3, 3});
  {
    // Raised while a rung runs, after it has produced a valid body.
    const CancelToken token = CancelToken::make();
    const CancelScope scope(token);
    const KernelResult<ShapeHandle> r =
        boolean_operation_with(a, b, BooleanKind::Union, scripted([token] { token.cancel(); }));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), cancelled_error());
  }
  {
    // A stop in every attempt: the coarse fallback still answers.
    const KernelResult<ShapeHandle> r = boolean_operation_with(
        a, b, BooleanKind::Intersect, scripted([] { throw base::KernelPanic("inside"); }));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_NEAR(mass_properties_operation(*r)->volume, 1.0, 1e-6);
  }
}

TEST(BooleanOperation, AUnionWhoseShellsRunInsideEachOtherIsRefused) {
  const ShapeHandle a = box({0, 0, 0}, {2, 2, 2}), b = box({1, 1, 1}, {3, 3, 3});
  // The ladder answers with both operands as two shells, unmerged.
  const LadderWorkFactory unmerged = [](const BooleanOperator& op, const LadderOperands& operands) {
    LadderWork work = pipeline_ladder_work(op, operands);
    work.attempt = [&operands](bool normalized, double) -> BooleanAttemptResult {
      const Solid& x = normalized ? operands.norm_a : operands.a;
      const Solid& y = normalized ? operands.norm_b : operands.b;
      return {BooleanSolid::ok(Solid::new_unchecked({x.boundaries()[0], y.boundaries()[0]})), {}};
    };
    return work;
  };
  const KernelResult<ShapeHandle> r = boolean_operation_with(a, b, BooleanKind::Union, unmerged);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message.rfind("boolean union failed: ", 0), 0u) << r.error().message;
  EXPECT_EQ(r.error().hint, std::string(kUnionOverlapHint));
  EXPECT_EQ(r.error().kind, KernelErrorKind::Invalid);
  // A cut answered the same way is handed out unchecked.
  EXPECT_TRUE(boolean_operation_with(a, b, BooleanKind::Cut, [&](const BooleanOperator& op,
                                                                  const LadderOperands& operands) {
    LadderWork work = unmerged(op, operands);
    work.volume = [](std::span<const Shell>, double) { return 8.0; };
    return work;
  }));
}

int traced_boolean() {
  setenv("VANTOREL_LADDER_TRACE", "", 1);
  const ShapeHandle a = box({0, 0, 0}, {2, 2, 2}), b = box({1, 1, 1}, {3, 3, 3});
  const ShapeHandle shaft = body(solid::testing::cylinder(0, 0, 1, 0, 2));
  ::testing::internal::CaptureStderr();
  const bool ok = boolean_operation(a, b, BooleanKind::Union).has_value();
  const bool refused = !boolean_operation(shaft, shaft, BooleanKind::Cut).has_value();
  const std::string text = ::testing::internal::GetCapturedStderr();
  std::size_t totals = 0;
  for (std::size_t at = text.find("ADAPTER boolean "); at != std::string::npos;
       at = text.find("ADAPTER boolean ", at + 1))
    ++totals;
  const std::size_t at = text.find("ADAPTER boolean union total ");
  const std::size_t end = text.find('\n', at);
  const bool good = ok && refused && totals == 1 && at != std::string::npos &&
                    end != std::string::npos && text.compare(end - 1, 1, "s") == 0 &&
                    text[end - 5] == '.';
  if (!good) std::fprintf(stderr, "%s", text.c_str());
  return good ? 0 : 1;
}

TEST(BooleanOperationTrace, OneTotalLineForASuccessAndNoneForARefusal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(traced_boolean()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantorel::kernel::adapter
