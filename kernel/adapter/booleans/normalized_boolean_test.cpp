#include "kernel/adapter/booleans/normalized_boolean.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "base/number_text.hpp"
#include "base/panic.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/booleans/exact_edges.hpp"
#include "kernel/adapter/booleans/normalized_boolean_impl.hpp"
#include "kernel/adapter/booleans/testing/edge_contact_test_support.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/modeling/sphere.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/solid/pipeline/operand_mesh.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::BooleanKind;
using core::Point3;
using topology::BooleanShellError;
using topology::Shell;
using topology::Solid;
using Clock = std::chrono::steady_clock;

Solid box(Point3 lo, Point3 hi) { return Solid::new_unchecked({Shell{solid::testing::box(lo, hi)}}); }

TEST(ToleranceLadder, NineRungsNormalizedFirstFinestLast) {
  const std::vector<LadderRung> expected{{true, 0.002}, {false, 2e-5 * 50}, {true, 0.004},
                                         {true, 0.001}, {false, 1e-4 * 50}, {true, 0.01},
                                         {true, 0.03},  {true, 0.0004},     {false, 2e-6 * 50}};
  EXPECT_EQ(tolerance_ladder(50), expected);
}

TEST(ToleranceLadder, PlausibleVolumesOfEachOperation) {
  const struct {
    BooleanKind kind;
    double vr, va, vb;
    bool plausible;
  } cases[] = {
      {BooleanKind::Union, 15, 8, 8, true},
      {BooleanKind::Union, 7.99, 8, 8, false},   // smaller than the larger operand by > 0.1 %
      {BooleanKind::Union, 16.009, 8, 8, false},
      {BooleanKind::Cut, 7, 8, 8, true},
      {BooleanKind::Cut, 8.01, 8, 8, false},
      {BooleanKind::Intersect, 1, 8, 8, true},
      {BooleanKind::Intersect, 0.005, 8, 8, false},  // (almost) nothing is never plausible
      {BooleanKind::Intersect, 8.01, 8, 8, false},
      // A tool turned inside out: the range is [vA + vB, vA].
      {BooleanKind::Intersect, 7, 8, -2, true},
      {BooleanKind::Intersect, 5.9, 8, -2, false},
      {BooleanKind::Union, std::nan(""), 8, 8, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plausible_volume(c.kind, c.vr, c.va, c.vb), c.plausible)
        << api::boolean_label(c.kind) << " " << c.vr << " of " << c.va << ", " << c.vb;
}

// Below the margin a result still fits when it is thick against the rung's
// tolerance (volume over area above it) and lies in the operation's range;
// a sliver as thin as the tolerance, no volume or no area never does.
TEST(ToleranceLadder, ThinResultsFitWhenThickAgainstTheTolerance) {
  const struct {
    BooleanKind kind;
    double vr, area, va, vb, tolerance;
    bool plausible;
  } cases[] = {
      {BooleanKind::Cut, 1.0, 200.4, 1000, 1582, 4e-4, true},          // a slab 0.01 thick
      {BooleanKind::Cut, 0.01, 200.004, 1000, 1582, 4e-5, true},       // 1e-4 thick, a fine rung
      {BooleanKind::Cut, 0.01, 200.004, 1000, 1582, 4e-4, false},      // 1e-4 thick, a coarse rung
      {BooleanKind::Intersect, 0.1, 200.04, 1000, 145, 4e-5, true},
      {BooleanKind::Intersect, 2e-3, 200, 1000, 1000, 1e-5, false},    // a sliver of the tolerance
      {BooleanKind::Intersect, 0.0, 200, 1000, 1000, 1e-5, false},
      {BooleanKind::Intersect, 0.1, 0.0, 1000, 1000, 1e-5, false},
      {BooleanKind::Union, 0.1, 200, 1000, 1000, 1e-5, false},         // below the larger operand
      {BooleanKind::Intersect, std::nan(""), 200, 1000, 1000, 1e-5, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plausible_thin_volume(c.kind, c.vr, c.area, c.va, c.vb, c.tolerance), c.plausible)
        << api::boolean_label(c.kind) << " " << c.vr << " over " << c.area << " at " << c.tolerance;
}

TEST(TransformSolid, MapsEveryPointAndKeepsSharedEdgesShared) {
  const Solid cube = box({0, 0, 0}, {1, 1, 1});
  const Solid moved = transform_solid(
      cube, core::Matrix4::mul(core::Matrix4::from_scale(2), core::Matrix4::from_translation({1, 0, 0})));
  EXPECT_EQ(UniqueEdges(moved.boundaries()).collect().size(), 12u);
  EXPECT_NEAR(solids_mesh_volume(moved.boundaries(), 1e-3), 8.0, 1e-12);
  for (const auto& e : UniqueEdges(moved.boundaries()).collect()) {
    EXPECT_GE(e.front().point().x, 2.0);
    EXPECT_LE(e.front().point().x, 4.0);
  }
}

// A scripted rung: what the attempt answers, with the counters reported.
struct Step {
  enum Kind { kFail, kPhase, kImplausible, kReal, kCancel, kCrash } kind;
  BooleanWorkCounters counters{};
  std::string label = "or";  // of the failure's "no boundary shells"
  BooleanShellError::PipelinePhaseFailed phase{"and", "divide", {}, {}, 1, ""};  // of kPhase
};

struct Script {
  std::vector<Step> steps;
  std::vector<LadderRung> calls;
  std::optional<CancelToken> token;
  // The finer attempt's steps (kFail, kReal or kCrash) and its calls as
  // {magnification, tolerance in the magnified pair's units}.
  std::vector<Step> finer;
  std::vector<std::pair<double, double>> finer_calls;
};

LadderWorkFactory scripted(Script& script) {
  return [&script](const BooleanOperator& op, const LadderOperands& operands) {
    LadderWork real = pipeline_ladder_work(op, operands);
    LadderWork work = real;
    work.attempt = [&script, real](bool normalized, double tol) -> BooleanAttemptResult {
      const std::size_t i = script.calls.size();
      script.calls.push_back({normalized, tol});
      const Step step = i < script.steps.size() ? script.steps[i] : Step{Step::kFail};
      switch (step.kind) {
        case Step::kFail:
          return {BooleanSolid::err(BooleanShellError::NoBoundaryShells{step.label}), step.counters};
        case Step::kPhase:
          return {BooleanSolid::err(step.phase), step.counters};
        case Step::kImplausible:
          return {BooleanSolid::ok(box({0, 0, 0}, {0.1, 0.1, 0.1})), step.counters};
        case Step::kCancel:
          script.token->cancel();
          [[fallthrough]];
        case Step::kReal:
        case Step::kCrash:
          break;
      }
      BooleanAttemptResult r = real.attempt(normalized, tol);
      r.counters = step.counters;
      return r;
    };
    work.magnified = [&script, real](double magnify, double tol) -> BooleanAttemptResult {
      const std::size_t i = script.finer_calls.size();
      script.finer_calls.emplace_back(magnify, tol);
      const Step step = i < script.finer.size() ? script.finer[i] : Step{Step::kFail};
      if (step.kind == Step::kCrash) throw base::KernelPanic("scripted crash");
      if (step.kind != Step::kReal)
        return {BooleanSolid::err(BooleanShellError::NoBoundaryShells{step.label}), step.counters};
      return real.magnified(magnify, tol);
    };
    return work;
  };
}

const Solid kA = box({0, 0, 0}, {2, 2, 2});
const Solid kB = box({1, 1, 1}, {3, 3, 3});

KernelResult<ShapeHandle> run(Script& script, BooleanKind kind = BooleanKind::Union,
                              const Solid& a = kA, const Solid& b = kB) {
  return normalized_boolean_with(a, b, kind, api::boolean_label(kind), Clock::now(), scripted(script));
}

TEST(NormalizedBoolean, TheFirstRungSucceedsOnOverlappingBoxes) {
  Script script{{{Step::kReal}}, {}, {}, {}, {}};
  const KernelResult<ShapeHandle> r = run(script);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_NEAR(mass_properties_operation(*r)->volume, 15.0, 1e-6);
  EXPECT_EQ(script.calls.size(), 1u);
  EXPECT_EQ(last_ladder_summary(), (LadderSummary{9, 1, 0, false}));
}

// A ball minus a concentric ball is meshed for its decisions far coarser
// than the first rung's tolerance, and the ladder measures both operands
// and the result on those very meshes: nothing is meshed again, and the
// result's volume is the operands' difference to the last bits, as on any
// meshes. Fine meshes are never answered with the coarse ones.
TEST(NormalizedBoolean, APairApartIsMeasuredOnTheCoarseMeshesItsAttemptMade) {
  const Solid outer = build_sphere_solid({0, 0, 0}, 5).value();
  const Solid inner = build_sphere_solid({0, 0, 0}, 2).value();
  constexpr double kQ = 0.1;
  const double operand_chord = 0.002 * kQ;
  ASSERT_GT(solid::decision_chord(operand_chord, outer.boundaries(), inner.boundaries()), 10.0 * operand_chord);
  meshing::clear_face_mesh_cache();
  const LadderWork work = pipeline_ladder_work(kDifferenceOperator, LadderOperands{outer, inner, outer, inner, kQ});
  const BooleanAttemptResult attempt = work.attempt(true, 0.002);
  ASSERT_TRUE(attempt.result);
  const std::uint64_t meshed = meshing::face_mesh_cache_counts().meshed;
  const double va = work.volume(outer.boundaries(), operand_chord, true);
  const double vb = work.volume(inner.boundaries(), operand_chord, true);
  const double vr = work.volume(attempt.result->boundaries(), 0.02 * kQ, true);
  EXPECT_EQ(meshing::face_mesh_cache_counts().meshed, meshed);
  EXPECT_NEAR(vr, va - vb, 1e-12 * va);
  EXPECT_TRUE(plausible_volume(BooleanKind::Cut, vr, va, vb));
  EXPECT_NEAR(vb, 4.0 / 3.0 * std::numbers::pi * 8.0, 0.02 * vb);
  (void)solids_mesh_volume(inner.boundaries(), operand_chord, operand_chord);
  EXPECT_EQ(meshing::face_mesh_cache_counts().meshed, meshed + inner.boundaries().front().faces.size());
}

// A pair apart in a frame scaled to fit (a model ten long, far from the
// origin): its coarse chord is a length of the normalized frame, and a
// real rung's result is measured in model units at the real check chord,
// not at that length (a fiftieth of the model there, which measured the
// ball minus a ball far short and called the real rung's result
// implausible, so that every later rung ran).
TEST(NormalizedBoolean, ARealRungOfAPairApartIsMeasuredAtItsOwnChord) {
  const Solid outer = build_sphere_solid({100, 0, 0}, 5).value();
  const Solid inner = build_sphere_solid({100, 0, 0}, 2).value();
  Script script{{{Step::kFail}, {Step::kReal}}, {}, {}, {}, {}};
  const KernelResult<ShapeHandle> r = run(script, BooleanKind::Cut, outer, inner);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(script.calls.size(), 2u);
  EXPECT_FALSE(script.calls[1].normalized);
  const double exact = 4.0 / 3.0 * std::numbers::pi * (125.0 - 8.0);
  EXPECT_NEAR(mass_properties_operation(*r)->volume, exact, 1e-5 * exact);
}

// Balls about the origin: their vertex box is ten across, so the frame is
// scaled by ten and the real check chord is the normalized rung's own
// tolerance, which no test of the chord can tell apart. The normalized
// rung's operands and result are still measured on the coarse meshes its
// attempt made: nothing is meshed after the attempt, and the result's
// volume is the operands' difference to the last bits.
TEST(NormalizedBoolean, ANormalizedRungOfAPairApartIsCheckedOnItsCoarseMeshes) {
  const Solid outer = build_sphere_solid({0, 0, 0}, 5).value();
  const Solid inner = build_sphere_solid({0, 0, 0}, 2).value();
  std::vector<std::pair<bool, double>> measured;
  std::mutex measured_mutex;
  const LadderWorkFactory recording = [&](const BooleanOperator& op, const LadderOperands& operands) {
    LadderWork work = pipeline_ladder_work(op, operands);
    work.volume = [&, measure = work.volume](std::span<const Shell> shells, double chord, bool normalized) {
      const double v = measure(shells, chord, normalized);
      const std::lock_guard<std::mutex> lock(measured_mutex);
      measured.emplace_back(normalized, v);
      return v;
    };
    return work;
  };
  meshing::clear_face_mesh_cache();
  const std::uint64_t meshed = meshing::face_mesh_cache_counts().meshed;
  const KernelResult<ShapeHandle> r = normalized_boolean_with(
      outer, inner, BooleanKind::Cut, api::boolean_label(BooleanKind::Cut), Clock::now(), recording);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(meshing::face_mesh_cache_counts().meshed,
            meshed + outer.boundaries().front().faces.size() + inner.boundaries().front().faces.size());
  ASSERT_EQ(measured.size(), 3u);
  std::vector<double> v;
  for (const auto& [normalized, volume] : measured) {
    EXPECT_TRUE(normalized);
    v.push_back(volume);
  }
  std::sort(v.begin(), v.end());  // the inner ball, the result, the outer ball
  EXPECT_NEAR(v[2] - v[0], v[1], 1e-12 * v[2]);
}

// Failures, an implausible body, three equal failures in a row (stalled),
// a rung skipped for its predicted cost, then a normalized success mapped
// back to model size.
Script eventful_script() {
  Script s;
  s.steps = {
      {Step::kFail, {20'000'000, 3, 20}},
      {Step::kImplausible},
      {Step::kFail},
      {Step::kFail},
      {Step::kFail, {80'000'000, 0, 0}},
      {Step::kReal, {5, 6, 7}},
  };
  return s;
}

TEST(NormalizedBoolean, FailuresImplausibleVolumesAndAStallLeadToSkipsThenSuccess) {
  Script script = eventful_script();
  const KernelResult<ShapeHandle> r = run(script);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_NEAR(mass_properties_operation(*r)->volume, 15.0, 1e-6);
  const double d0 = 3.0 * std::sqrt(3.0);
  const std::vector<LadderRung> calls{{true, 0.002}, {false, 2e-5 * d0}, {true, 0.004},
                                      {true, 0.001}, {false, 1e-4 * d0}, {true, 0.03}};
  ASSERT_EQ(script.calls.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(script.calls[i].normalized, calls[i].normalized) << i;
    EXPECT_NEAR(script.calls[i].tolerance, calls[i].tolerance, 1e-15) << i;
  }
  EXPECT_EQ(last_ladder_summary(), (LadderSummary{9, 6, 1, true}));
}

TEST(NormalizedBoolean, DifferentFailureTextsNeverStall) {
  Script script;
  for (std::size_t i = 0; i < 9; ++i)
    script.steps.push_back({Step::kFail, {80'000'000, 0, 0}, std::to_string(i)});
  const KernelResult<ShapeHandle> r = run(script);
  ASSERT_TRUE(r) << "the coarse fallback unites the boxes";
  const std::optional<LadderSummary> summary = last_ladder_summary();
  ASSERT_TRUE(summary);
  EXPECT_FALSE(summary->stalled);
  EXPECT_GT(summary->skipped, 0u);
  EXPECT_EQ(summary->tried + summary->skipped, 9u);
}

// Each rung spending about as much as the first: the budget of six first
// rungs ends the ladder, and the report says the finer steps were left out.
TEST(NormalizedBoolean, TheWorkBudgetEndsALadderOfCostlyFailures) {
  Script script;
  for (std::size_t i = 0; i < 9; ++i)
    script.steps.push_back({Step::kFail, {2'000'000, 4, 1'000'000}, std::to_string(i)});
  const KernelResult<ShapeHandle> r = run(script, BooleanKind::Cut, kA, box({-1, -1, -1}, {3, 3, 3}));
  ASSERT_FALSE(r);
  // Rung 4 (predicted 24 million, below every cost limit) is the budget's;
  // rungs 8 and 9 are too expensive on their own.
  EXPECT_EQ(last_ladder_summary(), (LadderSummary{9, 6, 3, false}));
  EXPECT_NE(r.error().message.find(" (tried 6 of 9 tolerance steps; the finer steps would take very long"),
            std::string::npos)
      << r.error().message;
}

TEST(NormalizedBoolean, EveryRungFailingEndsInTheFallbackOrTheReport) {
  Script script;  // every attempt fails
  const KernelResult<ShapeHandle> r = run(script, BooleanKind::Cut, kA, box({-1, -1, -1}, {3, 3, 3}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message.rfind("boolean cut failed: invalid output shell for `or`: no boundary shells.", 0),
            0u)
      << r.error().message;
  EXPECT_EQ(last_ladder_summary(), (LadderSummary{9, 9, 0, false}));
}

TEST(NormalizedBoolean, ACancellationDuringTheLadderUnwindsEvenWithAResult) {
  Script script{{{Step::kFail}, {Step::kCancel}}, {}, CancelToken::make(), {}, {}};
  const CancelScope scope(script.token);
  EXPECT_THROW((void)run(script), Cancelled);
  EXPECT_EQ(script.calls.size(), 2u);
}

// A rectangle lying on the bottom front edge of the block (0,0,0)–(10,10,10),
// turned `degrees` about an axis in its plane 0.027 from the block's corner:
// every rung fails and the finer attempt is asked for.
Solid turned_from_edge(const api::KernelOperations& ops, double degrees) {
  const ShapeHandle tool = testing::turned_rectangle(ops, testing::front_edge_rectangle(degrees)).value();
  return *solid_from_shape(tool).value();
}

// The finer attempt's steps on such contacts, its rungs scripted with the
// counters the real ladder meets at 1° (a coarse rung's few polygons stand
// for a flat face's floor, not for what a fine mesh costs). The first step
// magnifies ten times at 2e-5 of D0 / 100, the second a hundred times at
// 2e-6, only where the first gave no body; each step's cost is predicted
// from the finest attempt before it, and together they stay within the
// work below which no ladder is held back.
TEST(NormalizedBoolean, TheFinerStepsRunInTurnWithinTheirPredictedWork) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const Solid block = box({0, 0, 0}, {10, 10, 10});
  const Solid at1 = turned_from_edge(ops, 1), at2 = turned_from_edge(ops, 2);
  const BooleanWorkCounters rungs[] = {{32, 12, 64}, {32, 12, 64}, {32, 12, 64}, {32, 12, 64},  {28, 12, 58},
                                       {28, 12, 58}, {24, 12, 48}, {534, 12, 1307}, {922, 12, 2277}};
  const struct {
    const char* name;
    const Solid& tool;
    std::vector<Step> finer;
    std::vector<double> magnified;  // the steps made
    double volume;                  // of the union, else -1: refused
  } cases[] = {
      {"1°: the first step's sew fails, the second builds it", at1,
       {{Step::kFail, {7690, 12, 20748}}, {Step::kReal}}, {10, 100}, 1000.1413365145},
      {"2°: the first step builds it", at2, {{Step::kReal}}, {10}, 1000.2826723393},
      {"1°: a crash in the first step leaves the second", at1, {{Step::kCrash}, {Step::kReal}}, {10, 100},
       1000.1413365145},
      {"a first step costing a tenth of the floor predicts the second past it", at1,
       {{Step::kFail, {100'000, 12, 300'000}}, {Step::kReal}}, {10}, -1},
      {"both steps failing: the ladder's failure stands", at1, {{Step::kFail}, {Step::kFail}}, {10, 100}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    for (std::size_t i = 0; i < std::size(rungs); ++i)
      script.steps.push_back({Step::kFail, rungs[i], std::to_string(i)});
    script.finer = c.finer;
    const KernelResult<ShapeHandle> r = run(script, BooleanKind::Union, block, c.tool);
    ASSERT_EQ(script.finer_calls.size(), c.magnified.size());
    // The pair is 20.08 mm across, so its normalized frame is 100 / 20.08
    // times the model's and q = 1.
    for (std::size_t i = 0; i < c.magnified.size(); ++i) {
      EXPECT_EQ(script.finer_calls[i].first, c.magnified[i]);
      EXPECT_NEAR(script.finer_calls[i].second, 2e-4, 1e-15);
    }
    if (c.volume < 0) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message.rfind("boolean union failed: ", 0), 0u) << r.error().message;
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_NEAR(mass_properties_operation(*r)->volume, c.volume, 1e-9 * c.volume);
  }
}

TEST(NormalizedBoolean, OperandsWithoutVerticesRunOnlyRealRungs) {
  const Solid ball = Solid::new_unchecked({Shell{solid::testing::sphere({0, 0, 0}, 1)}});
  const Solid other = Solid::new_unchecked({Shell{solid::testing::sphere({1, 0, 0}, 1)}});
  Script script;
  (void)run(script, BooleanKind::Union, ball, other);
  ASSERT_EQ(script.calls.size(), 3u);
  for (const LadderRung& c : script.calls) EXPECT_FALSE(c.normalized);
  EXPECT_EQ(last_ladder_summary(), (LadderSummary{9, 3, 0, false}));
}

// The ladder's own lines with every "<n>.<ddd>s" written as "#s".
std::vector<std::string> ladder_lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("LADDER ", 0) != 0 && line.rfind("ADAPTER align", 0) != 0) continue;
    std::string masked;
    for (std::size_t i = 0; i < line.size();) {
      std::size_t j = i;
      while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
      if (j > i && j + 5 <= line.size() && line[j] == '.' && std::isdigit(line[j + 1]) &&
          std::isdigit(line[j + 2]) && std::isdigit(line[j + 3]) && line[j + 4] == 's' &&
          (j + 5 == line.size() || line[j + 5] == ' ')) {
        masked += "#s";
        i = j + 5;
      } else {
        masked += line.substr(i, std::max<std::size_t>(j - i, 1));
        i = std::max(j, i + 1);
      }
    }
    out.push_back(masked);
  }
  return out;
}

int traced_ladder() {
  setenv("VANTOREL_LADDER_TRACE", "", 1);
  Script script = eventful_script();
  ::testing::internal::CaptureStderr();
  const bool ok = run(script).has_value();
  const std::vector<std::string> lines = ladder_lines(::testing::internal::GetCapturedStderr());
  const double d0 = 3.0 * std::sqrt(3.0);
  const std::string fail = " -> invalid output shell for `or`: no boundary shells.";
  const std::string zero = " polygons=0 pairs=0 pair_polygons=0";
  const std::vector<std::string> expected{
      "ADAPTER align+decide #s faces 6x6",
      "LADDER volumes+first rung #s",
      "LADDER rung normalized=true tol=2e-3 #s polygons=20000000 pairs=3 pair_polygons=20" + fail,
      "LADDER check volume #s",
      "LADDER rung normalized=false tol=" + base::exponent_number(2e-5 * d0) + " #s" + zero +
          " -> implausible volume",
      "LADDER rung normalized=true tol=4e-3 #s" + zero + fail,
      "LADDER rung normalized=true tol=1e-3 #s" + zero + fail,
      "LADDER rung normalized=false tol=" + base::exponent_number(1e-4 * d0) +
          " #s polygons=80000000 pairs=0 pair_polygons=0" + fail,
      "LADDER skip normalized=true tol=1e-2 predicted polygons=80000000 pair_polygons=2 stalled=true",
      "LADDER check volume #s",
      "LADDER rung normalized=true tol=3e-2 #s polygons=5 pairs=6 pair_polygons=7 -> ok",
  };
  const bool good = ok && lines == expected;
  if (!good)
    for (const std::string& l : lines) std::fprintf(stderr, "%s\n", l.c_str());
  return good ? 0 : 1;
}

TEST(NormalizedBooleanTrace, EveryRungSkipAndCheckWritesItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(traced_ladder()), ::testing::ExitedWithCode(0), "");
}

// Pipeline phase failures through the ladder: each rung's trace line ends in
// the phase's text, the report quotes the last one, and only the very same
// cause on three rungs in a row makes the ladder stalled. The trace switch
// is read once per process, so the table runs in a child.
using Phase = BooleanShellError::PipelinePhaseFailed;

struct PhaseCase {
  const char* name;
  std::vector<Phase> failures;  // rung after rung, the last one repeating
  bool stalled;
};

const PhaseCase kPhaseCases[] = {
    {"one face pair failing again and again", {{"and", "loops_store", 3, 5, {}, ""}}, true},
    {"the failing pair moving on",
     {{"and", "loops_store", 3, 5, {}, ""}, {"and", "loops_store", 3, 6, {}, ""},
      {"and", "loops_store", 4, 6, {}, ""}, {"and", "loops_store", 3, 5, {}, ""},
      {"and", "loops_store", 3, 6, {}, ""}, {"and", "loops_store", 4, 6, {}, ""},
      {"and", "loops_store", 3, 5, {}, ""}, {"and", "loops_store", 3, 6, {}, ""},
      {"and", "loops_store", 4, 6, {}, ""}},
     false},
    {"the tool failing to divide, again and again", {{"and", "divide", {}, {}, 1, ""}}, true},
    {"body and tool failing to classify in turn",
     {{"and", "classify", {}, {}, 0, ""}, {"and", "classify", {}, {}, 1, ""},
      {"and", "classify", {}, {}, 0, ""}, {"and", "classify", {}, {}, 1, ""},
      {"and", "classify", {}, {}, 0, ""}, {"and", "classify", {}, {}, 1, ""},
      {"and", "classify", {}, {}, 0, ""}, {"and", "classify", {}, {}, 1, ""},
      {"and", "classify", {}, {}, 0, ""}},
     false},
    {"the sew of the intersection, again and again", {{"and", "sew", {}, {}, {}, "and"}}, true},
};

int traced_phase_failures() {
  setenv("VANTOREL_LADDER_TRACE", "", 1);
  int bad = 0;
  for (const PhaseCase& c : kPhaseCases) {
    Script script;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 9; ++i) {
      const Phase& f = c.failures[std::min(i, c.failures.size() - 1)];
      Step step{Step::kPhase, {80'000'000, 0, 0}};
      step.phase = f;
      script.steps.push_back(step);
      texts.push_back(topology::to_string(BooleanShellError(f)));
    }
    ::testing::internal::CaptureStderr();
    const KernelResult<ShapeHandle> r = run(script, BooleanKind::Cut, kA, box({-1, -1, -1}, {3, 3, 3}));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const auto complain = [&](const std::string& what) {
      std::fprintf(stderr, "%s: %s\n", c.name, what.c_str());
      ++bad;
    };
    const std::optional<LadderSummary> summary = last_ladder_summary();
    if (r || !summary) {
      complain("the ladder did not fail");
      continue;
    }
    if (summary->stalled != c.stalled) complain("stalled is " + std::string(summary->stalled ? "true" : "false"));
    // Rung k's line quotes rung k's own failure.
    std::size_t rung = 0;
    for (const std::string& line : ladder_lines(err)) {
      if (line.rfind("LADDER rung ", 0) != 0) continue;
      const std::string tail = " -> " + texts[std::min(rung, texts.size() - 1)];
      if (line.size() < tail.size() || line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        complain("rung line " + line);
      ++rung;
    }
    if (rung != summary->tried) complain("rung lines " + std::to_string(rung));
    const std::string report = "boolean cut failed: " + texts[summary->tried - 1] + " (tried " +
                               std::to_string(summary->tried) + " of 9 tolerance steps; " +
                               (c.stalled ? "the same failure repeated and " : "") +
                               "the finer steps would take very long on shapes this size)";
    if (r.error().message != report) complain("report " + r.error().message);
  }
  return bad == 0 ? 0 : 1;
}

TEST(NormalizedBooleanTrace, PhaseFailuresAreTracedReportedAndStallOnlyWhenTheCauseRepeats) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(traced_phase_failures()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantorel::kernel::adapter
