/*
 * Builds small sketches that hold a single constraint and checks what the build makes of it: the
 * number and residual type of its equations, the exact refusal text, or the tangency form chosen
 * from the starting geometry. The two table tests share base_sketch and go through
 * with_constraint, which reduces a build to an error string and the residuals of one group. The
 * tangency test builds its own sketches, because there the positions decide the outcome.
 */
#include "core/sketch/solver/constraints.hpp"

#include <gtest/gtest.h>

#include "core/sketch/solver/testing/solver_test_support.hpp"

namespace vantorel::core::sketch {
namespace {

using namespace solver_testing;

// Lines, arcs, circles, an ellipse, slots and a spline to constrain.
part::Sketch base_sketch() {
  // Some positions matter to the tables below. The arc a1 starts at (10, 0), exactly where l1
  // ends, so a tangent between them is taken as a joint. The circles c1 and c2 have radii 1 and 2
  // with centres 3 apart, so they touch externally.
  part::Sketch s;
  s.entities = {point("p", {1, 2}),
                point("q", {4, 6}),
                point("r", {-3, 1}),
                line("l1", {0, 0}, {10, 0}),
                line("l2", {0, 5}, {10, 6}),
                arc("a1", {10, 5}, {10, 0}, {15, 5}),
                circle("c1", {0, 0}, 1),
                circle("c2", {3, 0}, 2),
                part::EllipseEntity{"e1", {0, 0}, {4, 0}, 2, false},
                part::SlotEntity{"s1", {0, 0}, {5, 0}, 1, false},
                part::SlotEntity{"s2", {0, 3}, {5, 3}, 1, false},
                control_spline("sp", {{20, 0}, {21, 1}, {22, 0}, {23, 1}})};
  return s;
}

struct Built {
  std::string error;
  std::vector<Residual> residuals;  // of the constraint's group
};

// Builds the base sketch with this one constraint, named k. A failed build gives its message and
// no residuals; a successful one leaves the error empty, so callers can tell the two apart by the
// string alone.
Built with_constraint(ConstraintKind kind, std::vector<std::string> refs) {
  part::Sketch s = base_sketch();
  s.constraints = {constraint("k", kind, std::move(refs))};
  auto sys = build(s);
  if (!sys) return {sys.error(), {}};
  Built out;
  // The constraint's group is taken to be the last one in the system. Filtering on it keeps
  // equations that belong to other groups out of the count.
  const std::size_t group = sys->groups.size() - 1;
  for (const Equation& e : sys->equations)
    if (e.group == group) out.residuals.push_back(e.residual);
  return out;
}

TEST(ConstraintsTest, EachKindAddsItsEquations) {
  struct Case {
    ConstraintKind kind;
    std::vector<std::string> refs;
    std::size_t equations;
    std::size_t first_residual;  // variant index of the first equation's residual
  };
  // Index of the plain difference residual, which several kinds share: coincident points, a
  // concentric pair, and fixing a single point.
  const std::size_t diff = Residual(InputDifferenceResidual{}).index();
  // The counts follow from the references. Three coincident points give two pairs of two
  // equations, 4 in all; fixing an arc holds the x and y of its three points, 6 in all; curvature
  // between a1 and the spline gives a tangent equation first and a curvature equation second, so
  // the tangent residual is the one compared.
  const Case cases[] = {
      {ConstraintKind::kCoincident, {"p", "q", "r"}, 4, diff},
      {ConstraintKind::kCoincident, {"l1", "p"}, 1, Residual(PointOnLineResidual{}).index()},
      {ConstraintKind::kCoincident, {"p", "e1"}, 1, Residual(PointOnEllipseResidual{}).index()},
      {ConstraintKind::kHorizontal, {"l1", "l2"}, 2, Residual(AxisAlignmentResidual{}).index()},
      {ConstraintKind::kVertical, {"e1"}, 1, Residual(AxisAlignmentResidual{}).index()},
      {ConstraintKind::kHorizontal, {"p", "q"}, 1, Residual(AxisAlignmentResidual{}).index()},
      {ConstraintKind::kParallel, {"l1", "l2", "e1"}, 2, Residual(LineDirectionResidual{}).index()},
      {ConstraintKind::kEqual, {"s1", "s2"}, 2, Residual(EqualLengthResidual{}).index()},
      {ConstraintKind::kEqual, {"c1", "a1"}, 1, Residual(EqualSizeResidual{}).index()},
      {ConstraintKind::kMidpoint, {"l1", "p"}, 2, Residual(MidpointResidual{}).index()},
      {ConstraintKind::kConcentric, {"c1", "p"}, 2, diff},
      {ConstraintKind::kFix, {"a1"}, 6, Residual(InputOffsetResidual{}).index()},
      {ConstraintKind::kFix, {"l1.start"}, 2, diff},
      {ConstraintKind::kFix, {"origin"}, 2, diff},
      {ConstraintKind::kSymmetric, {"p", "q", "l1"}, 2, Residual(MidpointLineDistanceResidual{}).index()},
      {ConstraintKind::kPointOnCircle, {"p", "a1"}, 1, Residual(PointOnCircleResidual{}).index()},
      {ConstraintKind::kTangent, {"c1", "c2"}, 1, Residual(CirclesTangentResidual{}).index()},
      {ConstraintKind::kTangent, {"l2", "e1"}, 1, Residual(LineEllipseTangentResidual{}).index()},
      {ConstraintKind::kTangent, {"l1", "a1"}, 1, Residual(JoinedLineArcTangentResidual{}).index()},
      {ConstraintKind::kTangent, {"sp", "l1"}, 1, Residual(SplineLineTangentResidual{}).index()},
      {ConstraintKind::kCurvature, {"a1", "sp"}, 2, Residual(SplineCircleTangentResidual{}).index()},
  };
  for (const Case& c : cases) {
    const Built b = with_constraint(c.kind, c.refs);
    // A refused constraint has no residuals, so this stops the test with the build's message
    // before the first residual is read.
    ASSERT_EQ(b.error, "") << c.refs[0];
    ASSERT_EQ(b.residuals.size(), c.equations) << c.refs[0] << " " << c.refs[1];
    EXPECT_EQ(b.residuals[0].index(), c.first_residual) << c.refs[0] << " " << c.refs[1];
  }
}

TEST(ConstraintsTest, MisfitReferencesAreRefusedWithTheKindsSentence) {
  struct Case {
    ConstraintKind kind;
    std::vector<std::string> refs;
    std::string error;
  };
  // The same sentence is expected for a line paired with a circle and for two points, so it is
  // written once.
  const std::string eq = "equal needs lines (equal length), circles/arcs (equal radius), ellipses or slots";
  // The cases pass through different stages: too few references, an unknown entity, a reference of
  // the wrong type, and refusals raised by the curve end code. A point against the spline gets the
  // sentence about needing a curve, while a point against a circle gets the general tangent
  // sentence, because only the former pair reaches the curve end code.
  const Case cases[] = {
      {ConstraintKind::kHorizontal, {"p"}, "constraint 'k' (horizontal): needs 2 refs, got 1"},
      {ConstraintKind::kTangent, {"l1"}, "constraint 'k' (tangent): needs 2 refs, got 1"},
      {ConstraintKind::kCoincident, {"p"}, "constraint 'k' (coincident): needs at least 2 refs, got 1"},
      {ConstraintKind::kHorizontal, {"c1"}, "constraint 'k' (horizontal): 'c1' is not a line"},
      {ConstraintKind::kHorizontal, {"p", "l1"},
       "constraint 'k' (horizontal): 'l1' is a line; use 'l1.start' or 'l1.end'"},
      {ConstraintKind::kCoincident, {"l1", "c1"},
       "constraint 'k' (coincident): coincident needs points (or a point and a line/circle)"},
      {ConstraintKind::kCoincident, {"p", "sp"},
       "constraint 'k' (coincident): a point on a spline or conic is not supported; make end "
       "points coincident ('<id>.start' / '<id>.end')"},
      {ConstraintKind::kEqual, {"l1", "c1"}, "constraint 'k' (equal): " + eq},
      {ConstraintKind::kEqual, {"p", "q"}, "constraint 'k' (equal): " + eq},
      {ConstraintKind::kMidpoint, {"p", "q"}, "constraint 'k' (midpoint): midpoint needs a point and a line"},
      {ConstraintKind::kConcentric, {"l1", "c1"},
       "constraint 'k' (concentric): 'l1' is not a circle, arc or ellipse; concentric needs "
       "circles/arcs/ellipses"},
      {ConstraintKind::kPointOnCircle, {"p", "l1"}, "constraint 'k' (point_on_circle): 'l1' is not a circle or arc"},
      {ConstraintKind::kTangent, {"p", "c1"},
       "constraint 'k' (tangent): tangent needs a line and a circle/arc/ellipse, two "
       "circles/arcs, or a spline/conic end and a line, arc, ellipse or spline"},
      {ConstraintKind::kTangent, {"p", "sp"}, "constraint 'k' (tangent): tangent needs a curve, not a point"},
      {ConstraintKind::kTangent, {"sp", "sp"}, "constraint 'k' (tangent): a curve cannot be tangent to itself"},
      {ConstraintKind::kCurvature, {"l1", "c1"},
       "constraint 'k' (curvature): curvature needs a spline and a line, arc or spline"},
      {ConstraintKind::kCurvature, {"sp", "e1"},
       "constraint 'k' (curvature): curvature with an ellipse is not supported (use tangent)"},
      {ConstraintKind::kFix, {"zz.start"}, "constraint 'k' (fix): unknown sketch entity 'zz'"},
  };
  // Whole messages are compared, prefix included. A misfit that was accepted would give an empty
  // string and fail here too.
  for (const Case& c : cases) EXPECT_EQ(with_constraint(c.kind, c.refs).error, c.error);
}

TEST(ConstraintsTest, TangencyConfigurationIsFixedFromTheGeometryNow) {
  // Radii 1 and 2: centres 3 apart touch externally, 1 apart internally with
  // the first circle the smaller (sign −1).
  for (const auto& [c2x, external] : {std::pair{3.0, true}, std::pair{1.0, false}}) {
    part::Sketch s;
    s.entities = {circle("c1", {0, 0}, 1), circle("c2", {c2x, 0}, 2)};
    s.constraints = {constraint("k", ConstraintKind::kTangent, {"c1", "c2"})};
    const auto sys = build(s);
    // The tangent is the sketch's only constraint and its equation is the last one added. The get
    // throws if another tangency form was chosen.
    const auto& r = std::get<CirclesTangentResidual>(sys->equations.back().residual);
    EXPECT_EQ(r.external, external);
    if (!external) {
      EXPECT_EQ(r.sign, -1.0);
    }
  }
  // An arc end 1e-8·scale from the line's end is a joint; 1e-6·scale is not.
  for (const auto& [gap, joint] : {std::pair{1e-8, true}, std::pair{1e-6, false}}) {
    part::Sketch s;
    // The factor 15 serves as the sketch's scale, so the arc's start lies 1.5e-7 or 1.5e-5 beyond
    // the line's end at (10, 0). The two gaps bracket the tolerance that separates a joint from a
    // plain tangency.
    s.entities = {line("l1", {0, 0}, {10, 0}), arc("a1", {10, 5}, {10 + gap * 15, 0}, {15, 5})};
    // The arc is named before the line, the reverse of the table above, so this also covers the
    // other reference order.
    s.constraints = {constraint("k", ConstraintKind::kTangent, {"a1", "l1"})};
    const auto sys = build(s);
    const Residual& r = sys->equations.back().residual;
    // Both forms are tested, so a third residual type would fail as well.
    EXPECT_EQ(std::holds_alternative<JoinedLineArcTangentResidual>(r), joint) << gap;
    EXPECT_EQ(std::holds_alternative<LineCircleTangentResidual>(r), !joint) << gap;
  }
}

}  // namespace
}  // namespace vantorel::core::sketch
