/*
 * Checks how a hole description becomes a resolved spec: which kind it gets, which dimensions the
 * size tables fill in, and which message refuses a bad description. The cases build a hole through
 * hole(), which runs a setter on a default Hole, and pass it to resolve(), which evaluates
 * expressions in a scope where t is 10. Success cases go on through resolved(), while the refusal
 * table calls resolve() directly to read the error. The last two tests call
 * missing_dimension_error and format_length on their own, since both shape the text of refusals.
 */
#include "core/regen/holes/hole_spec.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/regen/holes/length_text.hpp"

namespace vantorel::core::regen {
namespace {

using part::Hole;
using part::HoleEndCondition;
using part::HoleFit;
using part::HoleKind;
using part::HoleThreadMode;

// Runs the setter on a default Hole, so a case states just the fields that matter to it and the
// rest keep their defaults.
Hole hole(const std::function<void(Hole&)>& set) {
  Hole h;
  set(h);
  return h;
}

// The scope knows one name, t = 10. A depth of Expr("t") therefore resolves to 10, while Expr("q")
// in the refusal table fails as an unknown name.
base::Result<HoleSpec, std::string> resolve(const Hole& h) {
  part::ParameterScope scope;
  scope.values["t"] = 10.0;
  return resolve_hole_spec(h, scope);
}

HoleSpec resolved(const Hole& h) {
  auto spec = resolve(h);
  // A fatal ASSERT needs a void function, so this check is the non-fatal kind. The streamed
  // message is evaluated when the check fails, so error() is read from a failed result alone.
  EXPECT_TRUE(spec.has_value()) << spec.error();
  // After a failure the caller gets a default HoleSpec and its own comparisons still run, instead
  // of reading a value that is not there.
  return spec.value_or(HoleSpec{});
}

TEST(ResolveHoleSpec, ClearanceAndCountersinkHolesFromTheMetricTable) {
  // Neither kind nor fit is set: the size alone makes this a clearance hole, and the normal fit
  // picks the middle of M6's clearances 6.4, 6.6 and 7.0.
  const HoleSpec m6 = resolved(hole([](Hole& h) { h.size = "M6"; h.depth = part::Expr("t"); }));
  EXPECT_EQ(m6.kind, HoleKind::kClearance);
  EXPECT_EQ(m6.fit, HoleFit::kNormal);
  EXPECT_EQ(m6.diameter, 6.6);
  EXPECT_EQ(m6.end_condition, HoleEndCondition::kBlind);
  // Depth came in as the expression t, which the scope in resolve() sets to 10.
  EXPECT_EQ(m6.depth, 10.0);
  EXPECT_EQ(m6.drill_point, 118.0);
  EXPECT_TRUE(m6.uses_hole_options);
  // Fatal on purpose, because the next line dereferences the optional.
  ASSERT_TRUE(m6.size.has_value());
  EXPECT_EQ(m6.size->designation, "M6x1.0");

  // An empty Countersink together with a size is enough to choose the countersink kind. The 13.44
  // diameter and 90° cone come from the M6 row of the metric countersinks.
  const HoleSpec sink = resolved(hole([](Hole& h) {
    h.size = "M6";
    h.countersink = part::Countersink{};
    h.through = true;
  }));
  EXPECT_EQ(sink.kind, HoleKind::kCountersink);
  EXPECT_EQ(sink.diameter, 6.6);
  ASSERT_TRUE(sink.countersink.has_value());
  EXPECT_EQ(*sink.countersink, (HoleCountersink{13.44, 90}));
  EXPECT_EQ(sink.end_condition, HoleEndCondition::kThroughAll);
  // The optionals convert to bool by presence and not by value, so a stored depth of 0 would fail
  // here too.
  EXPECT_FALSE(sink.depth || sink.drill_point || sink.thread);
  EXPECT_FALSE(sink.uses_hole_options == false);

  // The fit affects the through diameter alone: close takes 8.4 from M8's first clearance column,
  // while the recess keeps the table's 14.0 by 8.6.
  const HoleSpec bore = resolved(hole([](Hole& h) {
    h.kind = HoleKind::kCounterbore;
    h.size = "M8";
    h.fit = HoleFit::kClose;
    h.depth = 20;
  }));
  EXPECT_EQ(bore.diameter, 8.4);
  EXPECT_EQ(*bore.counterbore, (HoleCounterbore{14.0, 8.6}));

  // With no counterdrill fields given, the size supplies all three values. The 118 is a full cone
  // angle, so depth sums use its half, 59°.
  const HoleSpec drill = resolved(hole([](Hole& h) {
    h.kind = HoleKind::kCounterdrill;
    h.size = "M6";
    h.through = true;
  }));
  EXPECT_EQ(*drill.counterdrill, (HoleCounterdrill{9.0, 3.0, 118.0}));
}

TEST(ResolveHoleSpec, TappedHolesTakeDepthThreadAndDrillPointFromTheSize) {
  // Unlike a clearance hole, a tapped one needs no depth here. M6 has a 1 mm pitch, so a 12 mm
  // thread plus three pitches gives 12 + 3 × 1 = 15, already a whole number.
  const HoleSpec m6 = resolved(hole([](Hole& h) { h.kind = HoleKind::kTapped; h.size = "M6"; }));
  EXPECT_EQ(m6.diameter, 5.0);
  EXPECT_EQ(m6.depth, 15.0);
  // Fit belongs to holes a screw passes through, so a tapped hole leaves it empty. Setting one is
  // refused in the table below.
  EXPECT_FALSE(m6.fit.has_value());
  EXPECT_EQ(m6.drill_point, 118.0);
  ASSERT_TRUE(m6.thread.has_value());
  EXPECT_EQ(m6.thread->mode, HoleThreadMode::kCosmetic);
  EXPECT_EQ(m6.thread->thread_class, "6H");
  EXPECT_FALSE(m6.thread->left_hand);
  EXPECT_EQ(m6.thread->length, 12.0);

  const HoleSpec m8 = resolved(hole([](Hole& h) { h.kind = HoleKind::kTapped; h.size = "M8"; }));
  EXPECT_EQ(m8.depth, 20.0);  // 16 + 3 × 1.25 = 19.75, up to 20
  // The thread gains what rounding added to the hole: 20 − 3 × 1.25 = 16.25, not the 16 the depth
  // started from.
  EXPECT_EQ(m8.thread->length, 16.25);

  const HoleSpec short_thread = resolved(hole([](Hole& h) {
    h.kind = HoleKind::kTapped;
    h.size = "M8";
    h.thread_depth = part::Expr("t");
    h.thread = HoleThreadMode::kModeled;
    h.left_hand = true;
    h.thread_class = "5H";
  }));
  EXPECT_EQ(short_thread.depth, 14.0);  // 10 + 3.75 = 13.75, up to 14
  // A thread depth given by the user is kept exactly. The rounded hole would leave 14 − 3.75 =
  // 10.25, yet the length stays 10.
  EXPECT_EQ(short_thread.thread->length, 10.0);
  EXPECT_EQ(short_thread.thread->mode, HoleThreadMode::kModeled);
  EXPECT_TRUE(short_thread.thread->left_hand);
  EXPECT_EQ(short_thread.thread->thread_class, "5H");

  // The same tapped rules for an inch size: the default class turns from 6H to 2B, and a through
  // hole has no depth, so the thread length stays empty too.
  const HoleSpec inch = resolved(hole([](Hole& h) {
    h.kind = HoleKind::kTapped;
    h.size = "1/4-20 UNC";
    h.through = true;
  }));
  // The 1/4 UNC tap drill is 0.201 in, and 0.201 × 25.4 = 5.1054. The tolerance absorbs the
  // rounding of that conversion.
  EXPECT_NEAR(inch.diameter, 5.1054, 1e-12);
  EXPECT_FALSE(inch.depth || inch.drill_point);
  EXPECT_EQ(inch.thread->thread_class, "2B");
  EXPECT_FALSE(inch.thread->length.has_value());

  // kNone drops the thread from the result but the hole remains tapped: it still needs no depth,
  // and its countersink differs from the 13.44 of an untapped M6.
  const HoleSpec none = resolved(hole([](Hole& h) {
    h.kind = HoleKind::kTapped;
    h.size = "M6";
    h.thread = HoleThreadMode::kNone;
    h.countersink = part::Countersink{};
  }));
  EXPECT_FALSE(none.thread.has_value());
  // 1.1 × 6 = 6.6 for a tapped hole, at the metric angle.
  EXPECT_EQ(*none.countersink, (HoleCountersink{6.6, 90}));
}

TEST(ResolveHoleSpec, DrillPointsAndTheLegacyForm) {
  // Starts from a blind hole of diameter 5 and depth 10, then applies the case's own changes last
  // so that they win. Capturing more by reference is fine because hole() runs the setter before it
  // returns.
  const auto simple = [](std::function<void(Hole&)> more) {
    return resolved(hole([&](Hole& h) {
      h.diameter = 5;
      h.depth = 10;
      more(h);
    }));
  };
  // Naming the kind brings in the 118° default. The next line shows that the same hole without
  // kind or size gets no drill point.
  EXPECT_EQ(simple([](Hole& h) { h.kind = HoleKind::kSimple; }).drill_point, 118.0);
  EXPECT_FALSE(simple([](Hole&) {}).drill_point.has_value());
  EXPECT_FALSE(simple([](Hole&) {}).uses_hole_options);
  // Zero asks for a flat bottom and resolves to an empty drill point, not to a stored 0.
  EXPECT_FALSE(simple([](Hole& h) { h.drill_point = 0; }).drill_point.has_value());
  // 30 and 179 are both accepted, so the range includes its ends. The refusals below use 29.9 and
  // 179.5, just outside.
  EXPECT_EQ(simple([](Hole& h) { h.drill_point = 30; }).drill_point, 30.0);
  EXPECT_EQ(simple([](Hole& h) { h.drill_point = 179; }).drill_point, 179.0);
  // A drill point by itself is enough to set uses_hole_options, even with no kind or size.
  EXPECT_TRUE(simple([](Hole& h) { h.drill_point = 90; }).uses_hole_options);
  // A through hole ignores its drill point, and without kind or size its depth.
  const HoleSpec through = resolved(hole([](Hole& h) {
    h.diameter = 5;
    h.depth = 10;
    h.through = true;
    // An angle of 3 would be refused on a blind hole, being neither 0 nor within 30 to 179.
    // Resolving without error shows that a through hole skips this check.
    h.drill_point = 3;
  }));
  EXPECT_FALSE(through.depth || through.drill_point);
  // A counterbore alone picks the counterbore kind.
  const HoleSpec legacy = resolved(hole([](Hole& h) {
    h.diameter = 5;
    h.depth = 10;
    // With no size, both recess dimensions must be given. They also pass the limits: 8 is wider
    // than the hole's 5, and 3 is shallower than its 10.
    h.counterbore = part::Counterbore{8, 3};
  }));
  EXPECT_EQ(legacy.kind, HoleKind::kCounterbore);
  EXPECT_EQ(*legacy.counterbore, (HoleCounterbore{8, 3}));
  // The countersink cone is measured from the rim to the hole diameter:
  // (13.44 − 6.6) / 2 / tan 45° = 3.42.
  const HoleSpec deep_enough = resolved(hole([](Hole& h) {
    h.size = "M6";
    h.countersink = part::Countersink{};
    // Just past the 3.42 cone, so the hole resolves. The refusal table uses a depth of exactly
    // 3.42, which fails because the cone must end above the bottom.
    h.depth = 3.5;
  }));
  EXPECT_EQ(deep_enough.kind, HoleKind::kCountersink);
  const HoleSpec angles = resolved(hole([](Hole& h) {
    h.size = "M6";
    // 150 is the widest countersink angle accepted, and 150.01 is refused below. The hole goes
    // through, so no depth limit applies to the cone.
    h.countersink = part::Countersink{std::nullopt, 150};
    h.through = true;
  }));
  EXPECT_EQ(angles.countersink->angle, 150.0);
}

// Several cases break more than one rule, and the expected text shows which check speaks first.
// The zero diameter hole, for example, also lacks a depth, but the diameter is reported. Moving a
// check in the resolver can therefore change these results without a rule having changed.
TEST(ResolveHoleSpec, RefusalsInTheOrderOfTheChecks) {
  // Shared by two cases: a tapped hole with nothing given, and one with a diameter but no size. A
  // diameter alone does not say which thread to cut.
  const std::string tapped_size =
      "tapped holes need a size (e.g. size: \"M6\" or \"1/4-20 UNC\") or explicit diameters";
  // Limits are tested at equality where they are strict: a 6.6 countersink on a 6.6 hole and a 6.5
  // counterbore in a 6.5 deep hole are both refused.
  const struct {
    const char* name;
    std::function<void(Hole&)> set;
    // A std::string and not a char pointer, because one case builds its text at run time with
    // format_length.
    std::string error;
  } cases[] = {
      {"blind and through", [](Hole& h) { h.through = true; h.end_condition = HoleEndCondition::kBlind; },
       "endCondition \"blind\" contradicts through: true"},
      {"up to face without face", [](Hole& h) { h.end_condition = HoleEndCondition::kUpToFace; },
       "endCondition \"up_to_face\" needs upTo (a face selector)"},
      {"upTo without up_to_face", [](Hole& h) { h.through = true; h.up_to = part::FaceSelector{}; },
       "upTo is only used with endCondition \"up_to_face\""},
      {"countersink without kind or size", [](Hole& h) { h.diameter = 5; h.countersink = part::Countersink{}; },
       "countersink / counterdrill need a hole kind (e.g. kind: \"countersink\") or a size"},
      {"metric size as ansi", [](Hole& h) { h.size = "M6"; h.standard = part::HoleStandard::kAnsi; },
       "size: no Unified inch size 'M6'; sizes: #0, #1, #2, #3, #4, #5, #6, #8, #10, #12, 1/4, 5/16, 3/8, 7/16, "
       "1/2, 9/16, 5/8, 3/4, 7/8, 1"},
      {"bad pitch", [](Hole& h) { h.size = "M8x1.1"; },
       "size: M8 has no 1.1 mm pitch in ISO 261; pitches: 1.25, 1.0, 0.75"},
      {"fit on a simple hole", [](Hole& h) { h.diameter = 5; h.fit = HoleFit::kLoose; },
       "fit applies to clearance, counterbore, countersink and counterdrill holes, not simple"},
      {"fit on a tapped hole", [](Hole& h) { h.kind = HoleKind::kTapped; h.size = "M6"; h.fit = HoleFit::kClose; },
       "fit applies to clearance, counterbore, countersink and counterdrill holes, not tapped"},
      {"zero diameter", [](Hole& h) { h.diameter = 0; }, "diameter must be > 0 (got 0)"},
      {"negative diameter", [](Hole& h) { h.diameter = -2.5; }, "diameter must be > 0 (got -2.5)"},
      {"diameter fails", [](Hole& h) { h.diameter = part::Expr("1/0"); },
       "diameter: in expression \"1/0\": division by zero"},
      {"simple without diameter", [](Hole& h) { h.depth = 5; }, "hole needs a diameter (or a size)"},
      {"tapped without size", [](Hole& h) { h.kind = HoleKind::kTapped; }, tapped_size},
      {"clearance without size", [](Hole& h) { h.kind = HoleKind::kClearance; },
       "clearance holes need a size (e.g. size: \"M6\") or a diameter"},
      {"counterbore row missing", [](Hole& h) { h.kind = HoleKind::kCounterbore; h.size = "M1"; h.through = true; },
       "no standard counterbore for M1; give counterbore.diameter"},
      {"counterbore depth row missing",
       [](Hole& h) { h.kind = HoleKind::kCounterbore; h.size = "M1"; h.through = true; h.counterbore = part::Counterbore{3, std::nullopt}; },
       "no standard counterbore for M1; give counterbore.depth"},
      {"counterbore without size", [](Hole& h) { h.kind = HoleKind::kCounterbore; h.diameter = 5; },
       "give counterbore.diameter or a size"},
      {"counterbore too narrow", [](Hole& h) { h.size = "M6"; h.counterbore = part::Counterbore{6, 3}; },
       "counterbore diameter (6) must exceed the hole diameter (6.6)"},
      {"counterbore with countersink",
       [](Hole& h) { h.size = "M6"; h.counterbore = part::Counterbore{}; h.countersink = part::Countersink{}; },
       "countersink does not apply to counterbore holes (use kind: \"countersink\")"},
      {"counterbore on a countersink hole",
       [](Hole& h) { h.kind = HoleKind::kCountersink; h.size = "M6"; h.counterbore = part::Counterbore{}; },
       "counterbore does not apply to countersink holes (use kind: \"counterbore\")"},
      {"inch countersink row missing", [](Hole& h) { h.kind = HoleKind::kCountersink; h.size = "7/8"; h.through = true; },
       "no standard countersink for 7/8; give countersink.diameter"},
      {"countersink angle too wide",
       [](Hole& h) { h.size = "M6"; h.through = true; h.countersink = part::Countersink{std::nullopt, 150.01}; },
       "countersink angle must be 30\u2013150\u00b0 (got 150.01)"},
      {"countersink too narrow",
       [](Hole& h) { h.size = "M6"; h.through = true; h.countersink = part::Countersink{6.6, std::nullopt}; },
       "countersink diameter (6.6) must exceed the hole diameter (6.6)"},
      {"countersink on a clearance hole",
       [](Hole& h) { h.kind = HoleKind::kClearance; h.size = "M6"; h.countersink = part::Countersink{}; },
       "countersink does not apply to clearance holes (use kind: \"countersink\")"},
      {"counterdrill without size", [](Hole& h) { h.kind = HoleKind::kCounterdrill; h.diameter = 5; },
       "give counterdrill.diameter or a size"},
      {"counterdrill depth without size",
       [](Hole& h) { h.kind = HoleKind::kCounterdrill; h.diameter = 5; h.counterdrill = part::Counterdrill{8, std::nullopt, std::nullopt}; },
       "give counterdrill.depth or a size"},
      {"counterdrill angle",
       [](Hole& h) { h.kind = HoleKind::kCounterdrill; h.size = "M6"; h.counterdrill = part::Counterdrill{std::nullopt, std::nullopt, 180}; },
       "counterdrill angle must be 30\u2013179\u00b0 (got 180)"},
      {"counterdrill on a tapped hole",
       [](Hole& h) { h.kind = HoleKind::kTapped; h.size = "M6"; h.counterdrill = part::Counterdrill{}; },
       "counterdrill does not apply to tapped holes (use kind: \"counterdrill\")"},
      {"threadDepth untapped", [](Hole& h) { h.size = "M6"; h.depth = 10; h.thread_depth = 5; },
       "threadDepth applies to tapped holes"},
      {"depth with through_all and a kind", [](Hole& h) { h.kind = HoleKind::kSimple; h.diameter = 5; h.depth = 10; h.through = true; },
       "depth is not used with endCondition \"through_all\""},
      {"depth with up_to_face and a size",
       [](Hole& h) { h.size = "M6"; h.depth = 10; h.end_condition = HoleEndCondition::kUpToFace; h.up_to = part::FaceSelector{}; },
       "depth is not used with endCondition \"up_to_face\""},
      {"blind without depth", [](Hole& h) { h.size = "M6"; }, "hole needs a depth or through: true"},
      {"thread options untapped", [](Hole& h) { h.diameter = 5; h.depth = 10; h.left_hand = false; },
       "thread, threadClass and leftHand apply to tapped holes"},
      {"tapped with a diameter but no size", [](Hole& h) { h.kind = HoleKind::kTapped; h.diameter = 5; h.through = true; },
       tapped_size},
      {"thread deeper than the hole", [](Hole& h) { h.kind = HoleKind::kTapped; h.size = "M6"; h.depth = 15; h.thread_depth = 20; },
       "threadDepth (20) exceeds the hole depth (15)"},
      {"thread depth too large for the drill's run below it",
       [](Hole& h) { h.kind = HoleKind::kTapped; h.size = "M6"; h.thread_depth = 1.7e308; },
       "threadDepth (" + format_length(1.7e308) + ") gives a hole depth that is not a finite number"},
      {"tap drill too wide", [](Hole& h) { h.kind = HoleKind::kTapped; h.size = "M6"; h.diameter = 6; h.through = true; },
       "the tap drill \u00d86 is not smaller than the thread's major diameter \u00d86"},
      {"drill point too flat", [](Hole& h) { h.diameter = 5; h.depth = 10; h.drill_point = 29.9; },
       "drillPoint must be 0 (flat) or 30\u2013179\u00b0 (got 29.9)"},
      {"drill point too sharp", [](Hole& h) { h.diameter = 5; h.depth = 10; h.drill_point = 179.5; },
       "drillPoint must be 0 (flat) or 30\u2013179\u00b0 (got 179.5)"},
      {"drill point fails", [](Hole& h) { h.diameter = 5; h.depth = 10; h.drill_point = part::Expr("q"); },
       "drillPoint: in expression \"q\": unknown name 'q'"},
      {"counterbore to the bottom", [](Hole& h) { h.size = "M6"; h.counterbore = part::Counterbore{}; h.depth = 6.5; },
       "the counterbore depth (6.5) must be less than the hole depth (6.5)"},
      {"countersink cone to the bottom", [](Hole& h) { h.size = "M6"; h.countersink = part::Countersink{}; h.depth = 3.42; },
       "the countersink depth (3.42) must be less than the hole depth (3.42)"},
      // 3 + (9 − 6.6) / 2 / tan 59° = 3.72.
      {"counterdrill to the bottom", [](Hole& h) { h.kind = HoleKind::kCounterdrill; h.size = "M6"; h.depth = 3.7; },
       "the counterdrill depth (3.72) must be less than the hole depth (3.7)"},
  };
  for (const auto& c : cases) {
    // All cases share the assertions below, so the trace is what tells in a failure message which
    // one went wrong.
    SCOPED_TRACE(c.name);
    auto spec = resolve(hole(c.set));
    // Ends the whole test if a case resolves after all, since error() has nothing to return then.
    // Later cases do not run.
    ASSERT_FALSE(spec.has_value());
    // Compares the full text, so a change to wording, punctuation or number format in a message
    // has to be made here as well.
    EXPECT_EQ(spec.error(), c.error);
  }
}

// The dotted name is used twice: the part before the dot names the missing standard item, and the
// whole name says what to give. With no size, the message offers a size as the other way out.
TEST(MissingDimensionError, NamesTheObjectAndTheSize) {
  EXPECT_EQ(missing_dimension_error("countersink.diameter", std::nullopt), "give countersink.diameter or a size");
  ThreadSpec m3;
  // The size name is the one field the message needs. M3.5 is a real metric size that has no
  // counterbore row.
  m3.size = "M3.5";
  EXPECT_EQ(missing_dimension_error("counterbore.depth", m3), "no standard counterbore for M3.5; give counterbore.depth");
}

TEST(FormatLength, TwoDecimalsTrimmed) {
  const struct {
    double v;
    const char* text;
  } cases[] = {{6.646835, "6.65"}, {8.0, "8"}, {12.7, "12.7"}, {-0.001, "0"}, {6.6, "6.6"},
               {10.0, "10"},       {0.125, "0.13"}, {-2.375, "-2.38"}, {0.005, "0.01"}, {1.005, "1"},
               {-3.5, "-3.5"},     {123456.789, "123456.79"}};
  for (const auto& c : cases) EXPECT_EQ(format_length(c.v), c.text) << c.v;
}

}  // namespace
}  // namespace vantorel::core::regen
