/*
 * These tests resolve reference texts against one sample sketch and check what comes back. The
 * fixture turns the entity list into a held system. The tests then compare the alternative of the
 * resolved variant, the exact error texts, the narrower point and line resolvers, and the inputs
 * pushed for a radius. Some expectations reach into the system's variables by entity index, so
 * they depend on the order of the sample's entities.
 */
#include "core/sketch/solver/references.hpp"

#include <gtest/gtest.h>

#include "core/sketch/solver/testing/solver_test_support.hpp"

namespace vantorel::core::sketch {
namespace {

using namespace solver_testing;

// One entity of each kind the tests name. New entities belong at the end: later tests read
// `entity_vars[4]`, `[5]` and `[6]` as the ellipse, the slot and the arc slot, and `std::get`
// throws when the kind at that index differs.
HeldSystem sample() {
  part::Sketch s;
  s.entities = {line("l1", {0, 0}, {10, 0}),
                control_spline("s", {{0, 0}, {1, 1}, {2, 0}, {3, 1}}),
                point("pt", {5, 5}),
                circle("c1", {0, 0}, 2),
                part::EllipseEntity{"e1", {0, 0}, {4, 0}, 2, false},
                part::SlotEntity{"sl", {0, 0}, {5, 0}, 1, false},
                part::ArcSlotEntity{"as", {0, 0}, {3, 0}, {0, 3}, 1, false},
                part::ConicEntity{"k1", {0, 0}, {4, 0}, {2, 2}, 0.5, false}};
  return held_system(std::move(s));
}

TEST(ReferencesTest, TextsResolveToTheirGeometry) {
  const HeldSystem held = sample();
  const SketchSystem& sys = held.system;
  struct Case {
    const char* text;
    std::size_t kind;  // index in ResolvedRef
  };
  // A bare slot counts as a line and a bare arc slot as a circle, while a spline and a conic stay
  // whole curves. A plus sign before a spline point's number is accepted, so `s.p+3` names the
  // same kind of thing as `s.p3`.
  const Case cases[] = {
      {"origin", 0}, {"x_axis", 1}, {"l1", 1},   {"l1.end", 0}, {"s", 4},     {"s.p3", 0},
      {"s.p+3", 0},  {"pt", 0},     {"c1", 2},   {"e1", 3},     {"sl", 1},    {"as", 2},
      {"as.center", 0}, {"k1", 4},  {"k1.control", 0},
  };
  for (const Case& c : cases) {
    auto r = resolve_ref(sys, c.text);
    // This has to be an ASSERT: the next line dereferences the result, which is valid only when it
    // holds a value.
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
    EXPECT_EQ(r->index(), c.kind) << c.text;
  }
  // s.p3 is s.end; the axis is the constant segment (0, 0)–(1, 0).
  const auto p3 = std::get<PointRef>(*resolve_ref(sys, "s.p3")).point;
  const auto end = std::get<PointRef>(*resolve_ref(sys, "s.end")).point;
  EXPECT_EQ(p3.x, end.x);
  EXPECT_EQ(p3.y, end.y);
  const auto axis = std::get<LineRef>(*resolve_ref(sys, "x_axis"));
  EXPECT_EQ(axis.second.x, EquationInput::fixed(1.0));
  EXPECT_EQ(axis.second.y, EquationInput::fixed(0.0));
}

TEST(ReferencesTest, UnknownNamesListTheValidOnes) {
  const HeldSystem held = sample();
  const SketchSystem& sys = held.system;
  const char* spline_list = "start, end, p0, p1, ... (the spline points)";
  struct Case {
    const char* text;
    std::string error;
  };
  // The axes resolve only when named bare, so `x_axis.start` is reported as an unknown entity.
  // `l1.a.b` is split at its first dot, which is why the message lists the points of `l1`. A
  // spline point number that is past the end, negative, missing or too big for an integer gives
  // the same error as a wrong name.
  const Case cases[] = {
      {"x_axis.start", "unknown sketch entity 'x_axis'"},
      {"nope", "unknown sketch entity 'nope'"},
      {"l1.mid", "'l1.mid': no such point (valid for 'l1': start, end)"},
      {"l1.", "'l1.': no such point (valid for 'l1': start, end)"},
      {"s.p4", std::string("'s.p4': no such point (valid for 's': ") + spline_list + ")"},
      {"s.p-1", std::string("'s.p-1': no such point (valid for 's': ") + spline_list + ")"},
      {"s.p", std::string("'s.p': no such point (valid for 's': ") + spline_list + ")"},
      {"s.P0", std::string("'s.P0': no such point (valid for 's': ") + spline_list + ")"},
      {"s.p99999999999999999999999", std::string("'s.p99999999999999999999999': no such point (valid for 's': ") + spline_list + ")"},
      {"pt.at", "'pt.at': no such point (valid for 'pt': none (use the point id itself))"},
      {"l1.a.b", "'l1.a.b': no such point (valid for 'l1': start, end)"},
  };
  for (const Case& c : cases) {
    auto r = resolve_ref(sys, c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(ReferencesTest, PointAndLineResolversSayWhatToWriteInstead) {
  const HeldSystem held = sample();
  const SketchSystem& sys = held.system;
  EXPECT_EQ(resolve_point_ref(sys, "l1").error(), "'l1' is a line; use 'l1.start' or 'l1.end'");
  EXPECT_EQ(resolve_point_ref(sys, "c1").error(), "'c1' is a curve; use 'c1.center'");
  EXPECT_EQ(resolve_point_ref(sys, "k1").error(), "'k1' is a curve; use 'k1.start' or 'k1.end'");
  EXPECT_EQ(resolve_line_ref(sys, "c1").error(), "'c1' is not a line");
  EXPECT_EQ(resolve_line_ref(sys, "nope").error(), "unknown sketch entity 'nope'");
  // For an ellipse the line runs from the centre to the major point, so `second` is the major
  // point and its x is a variable of entity 4.
  const LineRef axis = *resolve_line_ref(sys, "e1");
  EXPECT_EQ(axis.second.x, EquationInput::variable(std::get<EllipseVars>(sys.entity_vars[4]).major.x));
}

TEST(ReferencesTest, RadiusInputsAndSlotWidths) {
  const HeldSystem held = sample();
  const SketchSystem& sys = held.system;
  EquationInputs in;
  const auto c1 = std::get<CircleRef>(*resolve_ref(sys, "c1"));
  EXPECT_EQ(push_radius_inputs(in, c1.radius).form, RadiusPositions::Form::kValue);
  EXPECT_EQ(in.size(), 1u);
  const auto arc_slot = std::get<CircleRef>(*resolve_ref(sys, "as"));
  // The circle's radius already sits at position 0 of the same list, so the arc slot's centre
  // takes positions 1 and 2 and its rim 3 and 4. That makes five inputs in all.
  const RadiusPositions r = push_radius_inputs(in, arc_slot.radius);
  EXPECT_EQ(r.form, RadiusPositions::Form::kBetween);
  EXPECT_EQ(r.centre, 1);
  EXPECT_EQ(r.rim, 3);
  EXPECT_EQ(in.size(), 5u);
  EXPECT_EQ(slot_width_variable(sys, "sl"), std::get<SlotVars>(sys.entity_vars[5]).width);
  EXPECT_EQ(slot_width_variable(sys, "as"), std::get<ArcSlotVars>(sys.entity_vars[6]).width);
  // Only the bare name of a slot has a width: a point of that slot, like any line, gives an empty
  // optional and not an error.
  EXPECT_FALSE(slot_width_variable(sys, "sl.start").has_value());
  EXPECT_FALSE(slot_width_variable(sys, "l1").has_value());
}

}  // namespace
}  // namespace vantorel::core::sketch
