/*
 * Exercises mate building and outcome reporting on a small assembly with a fixed `base` and a free
 * `lid`, whose geometry comes from a face table in place of loaded sources. A table of single
 * mates pins down statuses and exact messages, and a mixed list shows what the constraints carry.
 * The last two tests cover the way back: one sends built constraints through the real solver, the
 * other feeds apply_mate_outcomes records written by hand.
 */
#include "core/assembly/refs/mate_constraints.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/assembly/solver/testing/solver_test_support.hpp"

namespace vantorel::core::assembly::refs {
namespace {

namespace st = solver::testing;
using solver::Vec3;

// Faces of the 10 mm test cube, by face id: top, bottom, the x = 0 and
// y = 0 sides, a bore along Z, a ball on top.
const std::vector<ResolvedRef>& cube_faces() {
  // A face id is a position in this list, so 0 to 5 exist and the tests use 9 as a face that does
  // not. Both cubes share the table, each in its own frame.
  static const std::vector<ResolvedRef> faces = {
      {st::plane({0, 0, 10}, {0, 0, 1}), "plane"},  {st::plane({}, {0, 0, -1}), "plane"},
      {st::plane({}, {-1, 0, 0}), "plane"},         {st::plane({}, {0, -1, 0}), "plane"},
      {st::axis({5, 5, 0}, {0, 0, 1}, 2.0), "cylinder"}, {st::point({5, 5, 12}, 2.0), "sphere"},
  };
  return faces;
}

MateRef face(const char* component, std::uint32_t id) {
  MateRef r;
  r.component = component;
  r.face = part::FaceSelector{};
  // Exactly one id is given, because the resolver in Assembly reads the first without checking
  // that there is one.
  r.face->ids = std::vector<std::uint32_t>{id};
  return r;
}

// Leaves `face` unset, so it must be answered by parse_mate_point itself; the body resolver in
// Assembly would read a face that is not there.
MateRef datum(const char* component, part::BasePlane plane) {
  MateRef r;
  r.component = component;
  r.plane = plane;
  return r;
}

MateRef vertex(const char* component) {
  MateRef r;
  r.component = component;
  // The coordinates only mark the reference as a vertex. The resolver in Assembly returns the same
  // point whatever they are.
  r.vertex = part::ExprPoint3{0, 0, 0};
  return r;
}

// Sets just the common fields. Tests that need a flip, a value, a ratio, bounds or a third
// reference assign them afterwards.
Mate mate(const char* id, MateType type, MateRef a, std::optional<MateRef> b) {
  Mate m;
  m.id = id;
  m.type = type;
  m.a = std::move(a);
  m.b = std::move(b);
  return m;
}

// base (fixed, index 0) and lid (free, index 1) are loaded; gone is
// suppressed, broken failed, idle loaded but outside the solve.
struct Assembly {
  std::vector<MateComponentState> states = {{"base", ComponentLoadState::kOk, true},
                                            {"lid", ComponentLoadState::kOk, true},
                                            {"gone", ComponentLoadState::kSuppressed, false},
                                            {"broken", ComponentLoadState::kError, false},
                                            {"idle", ComponentLoadState::kOk, false}};
  // The numbers must match the order of `components` below. `idle` is left out although its state
  // is ok, which is how a component outside the solve is modelled.
  SolverIndex index = {{"base", 0}, {"lid", 1}};
  // `lid` starts shifted and slightly turned, so the solver has real work to do and the poses
  // stored by lock and gear mates differ from the identity.
  std::vector<solver::SolverComponent> components = {
      st::component("base", solver::Pose{}, true, {5, 5, 5}),
      st::component("lid", st::pose_at({3, -2, 17}, solver::rotation_from_vector({0.03, -0.02, 0.05})), false,
                    {5, 5, 5})};
  part::ParameterScope parameters;

  MateBuildResult build(std::vector<Mate> mates) {
    // The input holds a reference to the mates, so they are stored before it is made; another call
    // replaces them.
    mates_ = std::move(mates);
    const MateBuildInput input{
        mates_,
        states,
        index,
        components,
        parameters,
        30.0,
        [this](const MateRef& r) {
          // The real parser runs first and calls the inner function for references to a body. A
          // reference that selects nothing is refused by the parser, before the inner function
          // could read its unset face.
          return parse_mate_point(r, parameters, [](const MateRef& body_ref) -> ResolvedOrError {
            if (body_ref.vertex) return ResolvedRef{st::point({}), "vertex"};
            const std::uint32_t id = body_ref.face->ids->front();
            // Face 9 ends here as "no face 9", to which the builder adds the letter of the
            // reference.
            if (id >= cube_faces().size()) return base::Err("no face " + std::to_string(id));
            return cube_faces()[id];
          });
        },
        [](const MateRef& r) -> base::Result<std::vector<solver::Triangle>, std::string> {
          // Stands in for the cam resolver's refusal, so the test can see that the builder puts "a
          // (cam face)" before it.
          if (!r.face) return base::Err(std::string("a cam mate's 'a' must be a face (face: {near: [[x, y, z]]} or ids)"));
          // One triangle on the plane z = 10 is enough, since the tests only count what arrives in
          // the constraint.
          return std::vector<solver::Triangle>{{{{0, 0, 10}, {10, 0, 10}, {0, 10, 10}}}};
        }};
    return build_mate_constraints(input);
  }

 private:
  std::vector<Mate> mates_;
};

// The mate is a function so that each case can build and adjust its own. An empty `message` means
// that the report must have none, not that the text is ignored.
struct Case {
  const char* name;
  std::function<Mate()> mate;
  MateStatus status;
  std::optional<std::string> message;
};

TEST(MateConstraintsTest, EachMateEndsWithItsFirstProblem) {
  // The cases follow the checks roughly in the order the builder makes them. The first has two
  // problems, being suppressed and naming an unknown component, and shows that suppression wins.
  const std::vector<Case> cases = {
      {"suppressed mate on a missing component",
       [] { Mate m = mate("m", MateType::kCoincident, face("nobody", 0), face("lid", 1)); m.suppressed = true; return m; },
       MateStatus::kSuppressed, std::nullopt},
      {"suppressed component", [] { return mate("m", MateType::kCoincident, face("base", 0), face("gone", 1)); },
       MateStatus::kSuppressed, "component 'gone' is suppressed"},
      {"failed component", [] { return mate("m", MateType::kCoincident, face("broken", 0), face("lid", 1)); },
       MateStatus::kError, "component 'broken' failed to load"},
      {"missing component", [] { return mate("m", MateType::kCoincident, face("base", 0), face("c9", 1)); },
       MateStatus::kError, "no component 'c9'"},
      {"outside the solve", [] { return mate("m", MateType::kCoincident, face("base", 0), face("idle", 1)); },
       MateStatus::kError, "component 'idle' is not loaded"},
      {"no b", [] { return mate("m", MateType::kCoincident, face("base", 0), std::nullopt); }, MateStatus::kError,
       "this mate needs 'b'"},
      {"a fails to resolve", [] { return mate("m", MateType::kCoincident, face("base", 9), face("lid", 1)); },
       MateStatus::kError, "a: no face 9"},
      {"b fails to resolve", [] {
         // Names a loaded component but selects nothing on it, so the component checks pass and
         // resolving `b` is what fails.
         MateRef empty;
         empty.component = "lid";
         return mate("m", MateType::kCoincident, face("base", 0), empty);
       },
       MateStatus::kError, "b: the reference needs one of face, edge, vertex, point, axis, plane"},
      {"geometry refused", [] { return mate("m", MateType::kConcentric, face("base", 0), face("lid", 4)); },
       MateStatus::kError, "concentric mate between a plane and a axis is not supported"},
      {"gear ratio 0", [] { Mate m = mate("m", MateType::kGear, face("base", 4), face("lid", 4)); m.ratio = 0; return m; },
       MateStatus::kError, "ratio must be positive (got 0)"},
      {"gear ratio fails", [] { Mate m = mate("m", MateType::kGear, face("base", 4), face("lid", 4)); m.ratio = "1/0"; return m; },
       MateStatus::kError, "ratio: in expression \"1/0\": division by zero"},
      {"gear on a plane", [] { return mate("m", MateType::kGear, face("base", 0), face("lid", 4)); },
       MateStatus::kError, "a: the gear needs an axis (cylinder face, circular edge or datum axis), got a plane"},
      {"rack without value", [] { return mate("m", MateType::kRackPinion, face("base", 4), face("lid", 4)); },
       MateStatus::kError, "value (rack travel per pinion revolution, mm) must not be 0 (got 0)"},
      {"rack on a vertex", [] { return mate("m", MateType::kRackPinion, face("base", 4), vertex("lid")); },
       MateStatus::kError, "b: needs the rack's direction (a straight edge or datum axis) (got a point)"},
      {"angle 200", [] { Mate m = mate("m", MateType::kAngle, face("base", 0), face("lid", 1)); m.value = 200; return m; },
       MateStatus::kError, "angle must be between 0 and 180 degrees (got 200)"},
      {"angle 180", [] { Mate m = mate("m", MateType::kAngle, face("base", 0), face("lid", 1)); m.value = 180; return m; },
       MateStatus::kOk, std::nullopt},
      {"angle limit 190", [] { Mate m = mate("m", MateType::kAngle, face("base", 0), face("lid", 1)); m.max = 190; return m; },
       MateStatus::kError, "angle limits must be between 0 and 180 degrees"},
      {"min above max", [] {
         // Each bound is acceptable alone; only their order is wrong, as 5 is larger than 2.
         Mate m = mate("m", MateType::kDistance, face("base", 0), face("lid", 1));
         m.min = 5;
         m.max = 2;
         return m;
       },
       MateStatus::kError, "min (5) is larger than max (2)"},
      {"cam on a plane", [] { return mate("m", MateType::kCam, face("base", 0), face("lid", 0)); },
       MateStatus::kError, "the cam follower 'b' must be a point, vertex, sphere or circular edge (got a plane)"},
      {"cam face not a face", [] { return mate("m", MateType::kCam, vertex("base"), face("lid", 5)); },
       MateStatus::kError, "a (cam face): a cam mate's 'a' must be a face (face: {near: [[x, y, z]]} or ids)"},
      {"symmetric without c", [] { return mate("m", MateType::kSymmetric, face("base", 5), face("lid", 5)); },
       MateStatus::kError, "this mate needs 'c'"},
  };
  for (const Case& c : cases) {
    // A new assembly for each case, because building can change the component list and the cases
    // must not affect one another.
    Assembly assembly;
    const MateBuildResult r = assembly.build({c.mate()});
    ASSERT_EQ(r.reports.size(), 1u) << c.name;
    EXPECT_EQ(r.reports[0].id, "m") << c.name;
    EXPECT_EQ(r.reports[0].status, c.status) << c.name;
    EXPECT_EQ(r.reports[0].message, c.message) << c.name;
    // Holds for this table only: a fixed mate also reports ok but makes no constraint, as the next
    // test shows.
    const bool made = c.status == MateStatus::kOk;
    EXPECT_EQ(r.constraints.size(), made ? 1u : 0u) << c.name;
    EXPECT_EQ(r.constraint_index[0].has_value(), made) << c.name;
    if (!made) {
      // A mate that stopped early must not leave words for the references it had already resolved.
      EXPECT_TRUE(r.reports[0].geometry.empty()) << c.name;
    }
  }
}

TEST(MateConstraintsTest, ConstraintsCarryTheirNumbersGeometryAndWords) {
  Assembly assembly;
  Mate coincident = mate("flat", MateType::kCoincident, face("base", 0), face("lid", 1));
  coincident.value = 4;  // not read for coincident mates
  // No ratio is set, which lets the check below see the default.
  Mate gear = mate("gear", MateType::kGear, face("base", 4), face("lid", 4));
  Mate cam = mate("cam", MateType::kCam, face("base", 0), face("lid", 5));
  Mate lock = mate("lock", MateType::kLock, face("base", 0), face("lid", 0));
  // Needs no `b`. It is placed before the last mate so that the constraint indices after it shift.
  Mate fixed = mate("pin", MateType::kFixed, datum("lid", part::BasePlane::kXY), std::nullopt);
  Mate mirror = mate("mirror", MateType::kSymmetric, face("base", 5), face("lid", 5));
  mirror.c = datum("base", part::BasePlane::kYZ);
  const MateBuildResult r = assembly.build({coincident, gear, cam, lock, fixed, mirror});

  // Six mates give five constraints. This has to be an ASSERT, since the lines below index into
  // the list.
  ASSERT_EQ(r.constraints.size(), 5u);
  // The fixed mate in fifth place has no index, so the mirror mate, sixth in the list, holds
  // constraint 4.
  EXPECT_EQ(r.constraint_index, (std::vector<std::optional<std::size_t>>{0, 1, 2, 3, std::nullopt, 4}));
  const auto& plain = std::get<solver::PlainMate>(r.constraints[0].kind);
  // The 4 set on the coincident mate did not reach the constraint.
  EXPECT_EQ(plain.value, 0);
  // Equal to the table entry although `lid` is shifted and turned, which shows that constraints
  // keep geometry in the component's own frame.
  EXPECT_EQ(plain.geometry_b, cube_faces()[1].geometry);
  EXPECT_EQ(r.reports[0].geometry, (std::vector<std::string>{"plane", "plane"}));

  const auto& g = std::get<solver::GearConstraint>(r.constraints[1].kind);
  EXPECT_EQ(g.ratio, 1.0);
  // Building changes no pose, so the component still has the one the gear recorded.
  EXPECT_EQ(g.reference_b, assembly.components[1].pose);
  EXPECT_EQ(r.reports[1].geometry, (std::vector<std::string>{"cylinder", "cylinder"}));

  EXPECT_EQ(r.reports[2].geometry, (std::vector<std::string>{"cam face", "sphere"}));
  EXPECT_EQ(std::get<solver::CamConstraint>(r.constraints[2].kind).triangles->size(), 1u);

  const auto& l = std::get<solver::LockConstraint>(r.constraints[3].kind);
  // The order counts: the pose is that of `b` relative to `a`, and swapping the two would give a
  // different one.
  EXPECT_EQ(l.relative, solver::relative_pose(assembly.components[0].pose, assembly.components[1].pose));
  EXPECT_TRUE(r.reports[3].geometry.empty());

  // The fixed mate fixes lid in the solve and makes no constraint.
  EXPECT_EQ(r.reports[4].status, MateStatus::kOk);
  EXPECT_TRUE(r.reports[4].geometry.empty());
  // `lid` starts out free, so only the fixed mate can have set this.
  EXPECT_TRUE(assembly.components[1].fixed);

  EXPECT_EQ(r.reports[5].geometry, (std::vector<std::string>{"sphere", "sphere", "datum plane"}));
  // The mirror plane belongs to `base`, index 0, although `b` is on `lid`; `c` has a component of
  // its own.
  EXPECT_EQ(std::get<solver::SymmetricConstraint>(r.constraints[4].kind).c, 0u);
  // Each label is the id of the mate behind the constraint.
  for (std::size_t i = 0; i < r.constraints.size(); ++i) EXPECT_FALSE(r.constraints[i].label.empty());
  EXPECT_EQ(r.constraints[1].label, "gear");
}

TEST(MateConstraintsTest, SolvedOutcomesBecomeResidualsAndStatuses) {
  Assembly assembly;
  Mate left = mate("left", MateType::kCoincident, face("base", 2), face("lid", 2));
  // Face 2 points along -x on both cubes, so upright cubes meet there with normals the same way,
  // which calls for the flip. Face 3 does the same along -y. The top mate needs none, since face 0
  // points up and face 1 down.
  left.flip = true;
  Mate front = mate("front", MateType::kCoincident, face("base", 3), face("lid", 3));
  front.flip = true;
  // The same faces as the first mate, so it removes no freedom and has to come out as redundant.
  Mate again = mate("again", MateType::kCoincident, face("base", 0), face("lid", 1));
  MateBuildResult r = assembly.build(
      {mate("top", MateType::kCoincident, face("base", 0), face("lid", 1)), left, front, again});
  // Uses the component list from the build and the same scale, 30.0, that Assembly passes to the
  // builder.
  solver::MateProblem problem{assembly.components, r.constraints, 30.0};
  const solver::MateSolution s = solver::solve_mates(problem, std::nullopt);
  ASSERT_TRUE(s.solved);
  // The top of `base` lies at z = 10 and the bottom of `lid` passes through its own origin, so
  // that origin drops from 17 to 10. The side planes at x = 0 likewise bring x from 3 to 0.
  EXPECT_NEAR(s.poses[1].translation.z, 10, 1e-9);
  EXPECT_NEAR(s.poses[1].translation.x, 0, 1e-9);
  apply_mate_outcomes(r.reports, r.constraint_index, s);
  // Of the two identical mates the earlier one stays ok, and the repeat at position 3 is the one
  // flagged.
  EXPECT_EQ(r.reports[0].status, MateStatus::kOk);
  EXPECT_FALSE(r.reports[0].message.has_value());
  ASSERT_TRUE(r.reports[0].residual.has_value());
  EXPECT_LE(*r.reports[0].residual, 1e-9);
  EXPECT_EQ(r.reports[3].status, MateStatus::kRedundant);
  EXPECT_EQ(r.reports[3].message, "already implied by other mates (over-defines the assembly)");
}

TEST(MateConstraintsTest, UnsolvedAndConflictingOutcomesNameEveryConstrainedMate) {
  // The third report stands for a mate that failed while being built; the solver knows nothing of
  // it.
  std::vector<MateReport> reports = {{"a", MateStatus::kOk, {}, {"plane", "plane"}, {}},
                                     {"b", MateStatus::kOk, {}, {}, {}},
                                     {"c", MateStatus::kError, "b: no face 9", {}, {}}};
  solver::MateSolution s;
  s.solved = false;
  // The first record has no flag set and the second has `conflicting` set, so one unsolved result
  // covers both the general message and the exact one.
  s.mate_errors = {{2.5, false, false}, {0.5, false, true}};
  apply_mate_outcomes(reports, {0, 1, std::nullopt}, s);
  // With no flag of its own, the mate takes the error of the failed solve and still gets its
  // residual.
  EXPECT_EQ(reports[0].status, MateStatus::kError);
  EXPECT_EQ(reports[0].message, "the mates could not be solved");
  EXPECT_EQ(reports[0].residual, 2.5);
  // The solve failed for this mate too, but the conflict takes precedence over the general
  // message.
  EXPECT_EQ(reports[1].status, MateStatus::kConflicting);
  EXPECT_EQ(reports[1].message, "cannot be satisfied together with the other mates");
  // Without a constraint index the report keeps its message from the build and gains no residual.
  EXPECT_EQ(reports[2].message, "b: no face 9");
  EXPECT_FALSE(reports[2].residual.has_value());
  // Checks the name of the last status, which would be wrong if the names and the enum fell out of
  // step before it.
  EXPECT_STREQ(mate_status_name(MateStatus::kSuppressed), "suppressed");
  EXPECT_STREQ(mate_status_name(MateStatus::kConflicting), "conflicting");
}

}  // namespace
}  // namespace vantorel::core::assembly::refs
