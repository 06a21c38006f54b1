/*
 * Checks a whole regeneration from JSON text to written-back transforms, then the two helpers that
 * round a solved pose and box a set of bodies. Most regeneration cases fill a TableLoader with
 * sources made in memory, keyed by the path the document names, parse a small assembly whose first
 * component is often fixed, and regenerate it against the test kernel. The results are read by
 * index, since components and mates come back in document order. Written transforms are compared
 * exactly, because they are rounded or left untouched, while placements and world boxes mostly get
 * a tolerance. Failing calls, drags and cancellation call regenerate_assembly directly, as the
 * shared helper expects success.
 */
#include "core/assembly/regen/assembly_regen.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/assembly/regen/testing/regen_test_support.hpp"
#include "core/operation/registry.hpp"
#include "core/operation/scope.hpp"

namespace vantorel::core::assembly::regen {
namespace {

using refs::ComponentLoadState;
using refs::MateStatus;
using solver::MateSolveStatus;
using testing::box_source;
using testing::parse;
using testing::TableLoader;
using testing::test_kernel;

// The state gets its own new cancel token and is not yet current on any thread: a test has to
// enter it through an OperationScope before a regeneration can see it.
std::shared_ptr<operation::OperationState> make_operation() {
  operation::OperationRecord record;
  record.operation_id = "op1";
  return std::make_shared<operation::OperationState>(std::move(record),
                                                     kernel::CancelToken::make());
}

// For calls that must succeed, with no earlier regeneration passed. The table is taken by
// reference so that the caller can read its load counts afterwards.
AssemblyRegenResult regen(const AssemblyDocument& document, TableLoader& table,
                          const std::optional<AssemblyDrag>& drag = std::nullopt) {
  auto result = regenerate_assembly(test_kernel(), document, table.loader(), drag);
  EXPECT_TRUE(result) << result.error();
  return std::move(result).value();
}

// A 10 mm box part "block" fixed at the origin and a second instance free.
std::string two_blocks(const std::string& free_transform, const std::string& mates) {
  // Both arguments are pasted in as raw JSON: free_transform is a whole transform object, mates a
  // comma-separated list of mate objects without the brackets, and it may be empty. In the result,
  // base is component 0 and top component 1.
  return R"({"schema":"vantorel.assembly/1","name":"pair","units":"mm","components":[
    {"id":"base","source":{"path":"block.vtpt"},"fixed":true},
    {"id":"top","source":{"path":"block.vtpt"},"transform":)" +
         free_transform + R"(}],"mates":[)" + mates + "]}";
}

// The near points are in each component's own coordinates, so [5,5,0] names the underside of top
// wherever its transform puts it. Without flip the two face normals end up opposed, as when one
// box stands on another; with flip they point the same way, which lines up two like sides. The
// flip key is written just when it is true.
std::string face_mate(const std::string& id, const std::string& near_a, const std::string& near_b,
                      bool flip) {
  return R"({"id":")" + id + R"(","type":"coincident","a":{"component":"base","face":{"near":[)" +
         near_a + R"(]}},"b":{"component":"top","face":{"near":[)" + near_b + "]}}" +
         (flip ? R"(,"flip":true)" : "") + "}";
}

TEST(RegenerateAssembly, ThreeFaceCoincidencesStackTheFreeBoxWithoutRotation) {
  TableLoader table;
  table.sources["block.vtpt"] = box_source("block");
  // The free box starts off in every direction the mates control: shifted by (3, -2, 25) and
  // turned 5° about Z. m1 puts its underside (z = 0) on the base's top (z = 10), while m2 and m3
  // align the x = 0 and y = 0 sides, so the one solution is position (0, 0, 10) with no turn.
  const AssemblyDocument document =
      parse(two_blocks(R"({"position":[3,-2,25],"rotation":[0,0,5]})",
                       face_mate("m1", "[5,5,10]", "[5,5,0]", false) + "," +
                           face_mate("m2", "[0,5,5]", "[0,5,5]", true) + "," +
                           face_mate("m3", "[5,0,5]", "[5,0,5]", true)));
  const AssemblyRegenResult r = regen(document, table);

  // Both components name the same path, so the loader runs once and the two states share one
  // handle.
  EXPECT_EQ(table.count("block.vtpt"), 1);
  ASSERT_EQ(r.components.size(), 2u);
  EXPECT_EQ(r.components[0].source, r.components[1].source);
  const Transform& solved = r.components[1].transform;
  // Exact comparison works because the written transform is rounded to ten decimals, which removes
  // the small residue a numeric solve leaves.
  EXPECT_EQ(solved.position, (std::array<double, 3>{0, 0, 10}));
  // The 5° turn the document held must be gone altogether: angles that all round to 0 are left
  // out, not written as [0, 0, 0].
  EXPECT_FALSE(solved.rotation);
  EXPECT_FALSE(solved.quaternion);
  EXPECT_TRUE(r.solution.solved);
  EXPECT_EQ(r.solution.status, MateSolveStatus::kFullyConstrained);
  for (const refs::MateReport& m : r.mates) {
    EXPECT_EQ(m.status, MateStatus::kOk) << m.id;
    EXPECT_EQ(m.geometry, (std::vector<std::string>{"plane", "plane"}));
  }
  // The fixed box keeps its (identity) document transform; the box of the
  // moved one is where the solve put it.
  EXPECT_EQ(r.components[0].transform, Transform{});
  // The world box follows the solver's unrounded placement, hence the tolerance here.
  EXPECT_NEAR(r.components[1].bounds.min.z, 10.0, 1e-6);
  EXPECT_NEAR(r.components[1].bounds.max.z, 20.0, 1e-6);
  // The scale is the model size at the starting placements (z from 0 to 35).
  EXPECT_GT(r.scale, 35.0);
  // At the start the two boxes together span about 12.96 x 12 x 35, a diagonal of about 39.2,
  // which lies between the two limits. The solved stack is just 20 high, so a scale taken after
  // the solve would fall below the lower one.
  EXPECT_LT(r.scale, 40.0);
}

// The concentric mate leaves top a turn about Z and a slide along it; the angle mate then takes
// the turn. What remains is one degree of freedom, the slide. std::to_string writes 90 as
// 90.000000, which is still a valid JSON number.
std::string turn_mates(double angle) {
  return R"({"id":"axis","type":"concentric","a":{"component":"base","axis":"Z"},"b":{"component":"top","axis":"Z"}},
            {"id":"turn","type":"angle","value":)" +
         std::to_string(angle) +
         R"(,"a":{"component":"base","plane":"XZ"},"b":{"component":"top","plane":"XZ"}})";
}

// Both starting transforms describe the same 30° turn: the quaternion is (0, 0, -sin 15°, -cos
// 15°), and negating all four numbers of a quaternion leaves its rotation unchanged. The solve has
// to bring either one to 90° and write the result in the form the document used.
TEST(RegenerateAssembly, ConcentricAndAngleTurnAboutZ) {
  struct Case {
    const char* transform;
    bool quaternion;
  };
  // 30° about Z as Euler angles, and as a quaternion with negative w.
  const Case cases[] = {
      {R"({"position":[0,0,4],"rotation":[0,0,30]})", false},
      {R"({"position":[0,0,4],"quaternion":[0,0,-0.25881904510252074,-0.9659258262890683]})",
       true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transform);
    TableLoader table;
    table.sources["block.vtpt"] = box_source("block");
    const AssemblyRegenResult r = regen(parse(two_blocks(c.transform, turn_mates(90))), table);
    const ComponentState& top = r.components[1];
    // Where the placement sends the component's own X axis. After a quarter turn about Z it must
    // point along world Y, a check that does not depend on how the transform is written.
    const solver::Vec3 x = solver::rotate(top.placement.rotation, {1, 0, 0});
    EXPECT_NEAR(x.x, 0.0, 1e-9);
    EXPECT_NEAR(x.y, 1.0, 1e-9);
    EXPECT_NEAR(x.z, 0.0, 1e-9);
    // No mate holds the height, so z must stay at the 4 the document gave: the solve does not
    // drift along a free direction.
    EXPECT_EQ(top.transform.position, (std::array<double, 3>{0, 0, 4}));
    EXPECT_EQ(top.dof, 1u);  // the slide along the axis
    EXPECT_EQ(r.solution.status, MateSolveStatus::kUnderConstrained);
    if (c.quaternion) {
      ASSERT_TRUE(top.transform.quaternion);
      EXPECT_FALSE(top.transform.rotation);
      const auto& q = *top.transform.quaternion;
      // A 90° turn is (0, 0, sin 45°, cos 45°) in x, y, z, w order, or the same with all signs
      // reversed. The written form takes the one with w ≥ 0, although the document's own
      // quaternion had a negative w.
      EXPECT_GE(q[3], 0.0);
      EXPECT_NEAR(q[2], std::sqrt(0.5), 1e-9);
      EXPECT_NEAR(q[3], std::sqrt(0.5), 1e-9);
    } else {
      ASSERT_TRUE(top.transform.rotation);
      EXPECT_FALSE(top.transform.quaternion);
      EXPECT_NEAR((*top.transform.rotation)[2], 90.0, 1e-9);
      EXPECT_EQ((*top.transform.rotation)[0], 0.0);
    }
  }
}

// A housing 60 x 30 x 10 with two through bores r 5 at x = 15 and 45 +
// shift, and a bearing: a cylinder r 5, height 10, about the Z axis.
SourceHandle solid_source(const std::string& name, const kernel::api::ShapeHandle& shape) {
  // Builds a source from a kernel solid, so that mates can pick its real cylinder and plane faces.
  // The name also serves as key and, with a prefix, as id.
  LoadedSourceParts parts;
  parts.id = "d-" + name;
  parts.key = name;
  parts.name = name;
  SourceBody body;
  body.id = "b0";
  body.name = name;
  body.solid = shape;
  auto mesh = testing::ops().tessellation(shape, 0.05).value();
  // The buffer has to be encoded before the mesh is moved into body.mesh two steps below; after
  // that the local mesh no longer holds the data.
  body.kdm = std::make_shared<const std::vector<std::uint8_t>>(
      kernel::api::encode_kdm_buffer(mesh).value());
  body.mesh = std::make_shared<const kernel::meshing::DisplayMesh>(std::move(mesh));
  body.bounds = testing::ops().bounding_box(shape).value();
  parts.bodies.push_back(std::move(body));
  parts.kind = ComponentSourceKind::kPart;
  return build_loaded_source(std::move(parts)).value();
}

SourceHandle housing(double shift) {
  const auto& k = testing::ops();
  kernel::api::ShapeHandle shape = k.box({0, 0, 0}, {60, 30, 10}).value();
  // Shift moves the second bore alone. The cutting cylinder runs from z = -1 to 11 through a box
  // from 0 to 10, so it passes 1 mm beyond both faces and its ends do not coincide with them.
  for (const double x : {15.0, 45.0 + shift}) {
    shape = k.boolean(shape, k.cylinder({x, 15, -1}, {0, 0, 1}, 5, 12).value(),
                      kernel::api::BooleanKind::Cut)
                .value();
  }
  return solid_source("housing", shape);
}

// A concentric mate picked on the bore's wall keeps its point when the bore
// moves: the sentence says the point now lands on another face, which and
// where, not that the mate type does not take a plane.
TEST(RegenerateAssembly, AMateWhosePickedBoreMovedSaysWhereItsPointLands) {
  struct Case {
    double shift;
    double z;  // the picked point (40, 15, z) on bore 2's wall as it was
    bool housing_first;
    const char* normal;  // of the face the point lands on; none: the bearing sits in bore 2
  };
  // With shift 0, (40, 15) lies on bore 2's wall, as 45 - 5 = 40. With shift 5 that wall begins at
  // x = 45, 5 mm from the point, and bore 1's wall ends at 20, 20 mm away. The nearest face is
  // then the bottom for z = 3 and the top for z = 7, each 3 mm off, hence the normals (0, 0, -1)
  // and (0, 0, 1). Each setup is run with the housing as a and as b, since the message names the
  // side.
  const Case cases[] = {
      {0, 3, true, nullptr},       {0, 7, false, nullptr},    {5, 3, true, "(0, 0, -1)"},
      {5, 3, false, "(0, 0, -1)"}, {5, 7, true, "(0, 0, 1)"}, {5, 7, false, "(0, 0, 1)"},
  };
  for (const Case& c : cases) {
    // The cast gives "3" and not "3.000000", the way the message prints the number.
    const std::string point = "(40, 15, " + std::to_string(static_cast<int>(c.z)) + ")";
    SCOPED_TRACE(std::to_string(c.shift) + " " + point +
                 (c.housing_first ? " housing first" : " bearing first"));
    TableLoader table;
    table.sources["housing.vtpt"] = housing(c.shift);
    table.sources["bearing.vtpt"] =
        solid_source("bearing", testing::ops().cylinder({0, 0, 0}, {0, 0, 1}, 5, 10).value());
    const std::string on_housing = R"({"component":"housing","face":{"near":[[40,15,)" +
                                   std::to_string(static_cast<int>(c.z)) + "]]}}";
    const std::string on_bearing = R"({"component":"bearing","face":{"near":[[5,0,5]]}})";
    const std::string& first = c.housing_first ? on_housing : on_bearing;
    const std::string& second = c.housing_first ? on_bearing : on_housing;
    const AssemblyRegenResult r =
        regen(parse(R"({"schema":"vantorel.assembly/1","name":"rig","units":"mm","components":[
          {"id":"housing","source":{"path":"housing.vtpt"},"fixed":true},
          {"id":"bearing","source":{"path":"bearing.vtpt"},"transform":{"position":[40,20,0]}}],
          "mates":[{"id":"m1","type":"concentric","a":)" +
                    first + R"(,"b":)" + second + "}]}"),
              table);
    ASSERT_EQ(r.mates.size(), 1u);
    const refs::MateReport& m = r.mates[0];
    const std::string message = m.message.value_or("");
    if (c.normal == nullptr) {
      EXPECT_EQ(m.status, MateStatus::kOk) << message;
      // The low side of the bearing's world box plus its radius 5 gives its axis, which must stand
      // at bore 2's centre (45, 15).
      EXPECT_NEAR(r.components[1].bounds.min.x + 5, 45, 1e-6);
      EXPECT_NEAR(r.components[1].bounds.min.y + 5, 15, 1e-6);
      continue;
    }
    EXPECT_EQ(m.status, MateStatus::kError);
    const std::string opening = "concentric mate: the point " + point + " picked on " +
                                (c.housing_first ? "a" : "b") +
                                " (component 'housing') now lands 3 mm off it, on face ";
    // rfind with position 0 matches at the very start or not at all, so this is a test for a
    // prefix.
    EXPECT_EQ(message.rfind(opening, 0), 0u) << message;
    // The face id and the point the plane goes through are left unchecked; the fixed words around
    // them are looked for instead.
    EXPECT_NE(message.find(std::string(", a plane through (")), std::string::npos) << message;
    EXPECT_NE(
        message.find(
            std::string(" with normal ") + c.normal +
            ", which a concentric mate cannot use: the face it was picked on has moved or changed; "
            "pick it again"),
        std::string::npos)
        << message;
  }
}

// A housing 120 x 100 x `height` with through bores (x, radius) at y = 50.
SourceHandle bored_housing(double height, const std::vector<std::pair<double, double>>& bores) {
  const auto& k = testing::ops();
  kernel::api::ShapeHandle shape = k.box({0, 0, 0}, {120, 100, height}).value();
  for (const auto& [x, r] : bores) {
    // Starting at z = -1 with a length of height + 2, the cutter passes 1 mm beyond both faces for
    // whatever height is given.
    shape = k.boolean(shape, k.cylinder({x, 50, -1}, {0, 0, 1}, r, height + 2).value(),
                      kernel::api::BooleanKind::Cut)
                .value();
  }
  return solid_source("housing", shape);
}

// A pick that recorded its face's kind and size (as the window records it)
// keeps that face: it follows a bore moved within the pick's reach or so
// that the point stands inside it (a point on the axis names the bore), and when
// bore 2 moves farther, changes size or goes, the point it was picked by does
// not carry the mate onto bore 1 (another cylinder of radius 5 the mate could
// use): the mate breaks saying where the point now lands, the nearest face.
TEST(RegenerateAssembly, APickThatRecordedItsFaceNeverMovesToAnotherFace) {
  // The fields axis_x and landing belong to opposite outcomes: axis_x is read when the mate holds,
  // landing when it breaks. In landing, * stands for the face id.
  struct Case {
    const char* what;
    double height;
    std::vector<std::pair<double, double>> bores;
    const char* type;
    const char* on_housing;  // the pick on the housing, as it was picked
    double axis_x;           // where the bearing's axis stands when the mate holds
    const char* landing;     // none: the mate holds
  };
  // On bore 2's wall where that bore stands at x = 70, since 70 - 5 = 65, and halfway up the 80 mm
  // housing. Top and bottom are thus 40 mm away, farther than bore 1's wall at x = 35, which is 30
  // mm away and becomes the nearest face once bore 2 is gone.
  const char* wall = R"("face":{"near":[[65,50,40]],"surface":"cylinder","radius":5})";
  const char* top = R"("face":{"near":[[50,20,80]],"surface":"plane"})";
  // This point is 5 mm from the wall, as far as in the case that breaks with the bore at 75, yet
  // it holds because it stands inside the bore.
  const char* axis_point = R"("face":{"near":[[70,50,40]],"surface":"cylinder","radius":5})";
  // Distances from the wall pick at x = 65 decide these cases. A bore at 71 has its wall at 66, 1
  // mm off, and is followed; at 68 the point is 3 mm from the axis and so inside. At 75 the wall
  // is at 70, 5 mm off and with the point outside, so the mate breaks. At 110 the bore's wall is
  // 40 mm away and bore 1 is nearer at 30. With radius 4 the wall is just 1 mm off, but the
  // recorded radius 5 no longer fits; the expected sentence then gives no distance.
  const Case cases[] = {
      {"in place", 80, {{30, 5}, {70, 5}}, "concentric", wall, 70, nullptr},
      {"bore 2 moved to 71", 80, {{30, 5}, {71, 5}}, "concentric", wall, 71, nullptr},
      {"bore 2 moved to 68, the point now inside it",
       80,
       {{30, 5}, {68, 5}},
       "concentric",
       wall,
       68,
       nullptr},
      {"a point given on bore 2's axis",
       80,
       {{30, 5}, {70, 5}},
       "concentric",
       axis_point,
       70,
       nullptr},
      {"bore 2 moved to 110",
       80,
       {{30, 5}, {110, 5}},
       "concentric",
       wall,
       0,
       "30 mm off it, on face *, a cylinder of radius 5 about the axis through (30, 50, "},
      {"bore 2 moved to 75",
       80,
       {{30, 5}, {75, 5}},
       "concentric",
       wall,
       0,
       "5 mm off it, on face *, a cylinder of radius 5 about the axis through (75, 50, "},
      {"bore 2 now radius 4",
       80,
       {{30, 5}, {70, 4}},
       "concentric",
       wall,
       0,
       "on face *, a cylinder of radius 4 about the axis through (70, 50, "},
      {"bore 2 gone",
       80,
       {{30, 5}},
       "concentric",
       wall,
       0,
       "30 mm off it, on face *, a cylinder of radius 5 about the axis through (30, 50, "},
      {"top face raised",
       90,
       {{30, 5}, {70, 5}},
       "coincident",
       top,
       0,
       "10 mm off it, on face *, a plane through ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableLoader table;
    table.sources["housing.vtpt"] = bored_housing(c.height, c.bores);
    table.sources["bearing.vtpt"] =
        solid_source("bearing", testing::ops().cylinder({0, 0, 0}, {0, 0, 1}, 5, 10).value());
    const bool concentric = std::string(c.type) == "concentric";
    // The bearing's pick has to suit the mate type: its wall for concentric, its bottom plane at z
    // = 0 for coincident.
    const std::string on_bearing =
        concentric ? R"("face":{"near":[[5,0,5]],"surface":"cylinder","radius":5})"
                   : R"("face":{"near":[[0,0,0]],"surface":"plane"})";
    const AssemblyRegenResult r =
        regen(parse(R"({"schema":"vantorel.assembly/1","name":"rig","units":"mm","components":[
          {"id":"housing","source":{"path":"housing.vtpt"},"fixed":true},
          {"id":"bearing","source":{"path":"bearing.vtpt"},"transform":{"position":[60,140,0]}}],
          "mates":[{"id":"m1","type":")" +
                    std::string(c.type) + R"(","a":{"component":"housing",)" + c.on_housing +
                    R"(},"b":{"component":"bearing",)" + on_bearing + "}}]}"),
              table);
    ASSERT_EQ(r.mates.size(), 1u);
    const refs::MateReport& m = r.mates[0];
    const std::string message = m.message.value_or("");
    if (c.landing == nullptr) {
      EXPECT_EQ(m.status, MateStatus::kOk) << message;
      // The bearing starts at (60, 140), beyond the housing's 100 mm side, so reaching the bore's
      // axis at y = 50 shows that the mate moved it.
      EXPECT_NEAR(r.components[1].bounds.min.x + 5, c.axis_x, 1e-6);
      EXPECT_NEAR(r.components[1].bounds.min.y + 5, 50, 1e-6);
      continue;
    }
    EXPECT_EQ(m.status, MateStatus::kError) << message;
    // The sentence repeats the kind recorded with the pick, and for a cylinder its radius too, so
    // the expected text differs between the two mate types.
    const std::string picked = concentric ? "(65, 50, 40) picked on a cylinder of radius 5"
                                          : "(50, 20, 80) picked on a plane";
    const std::string opening = std::string(c.type) + " mate: the point " + picked +
                                " for a (component 'housing') now lands ";
    // This has to stop the test on failure: the substr below skips opening.size() characters and
    // would throw on a shorter message.
    ASSERT_EQ(message.rfind(opening, 0), 0u) << message;
    // The face id between "on face " and ", " is the kernel's; the rest is fixed.
    const std::string landing = c.landing;
    // The position of the star is also the length of the fixed text before the face id, so the
    // same number cuts landing here and tells where the id starts in the message.
    const std::size_t star = landing.find('*');
    const std::string rest = message.substr(opening.size());
    EXPECT_EQ(rest.rfind(landing.substr(0, star), 0), 0u) << message;
    // Skips the face id by looking for the first ", " from where it starts. What follows is
    // compared with the part of landing after the star, which is landing.size() - star - 1
    // characters long.
    const std::size_t after = rest.find(", ", star);
    ASSERT_NE(after, std::string::npos) << message;
    EXPECT_EQ(rest.substr(after, landing.size() - star - 1), landing.substr(star + 1)) << message;
    EXPECT_TRUE(
        message.ends_with(": the face it was picked on has moved or changed; pick it again"))
        << message;
  }
}

TEST(RegenerateAssembly, AnUnsatisfiableSetKeepsEveryTransformByteForByte) {
  // Ten broken mates between two fixed blocks outlast the conflict search;
  // the free pin's own mate would move it.
  std::string mates = R"({"id":"pin","type":"coincident","a":{"component":"a","point":"origin"},
                          "b":{"component":"pin","point":"origin"}})";
  // These mates ask for the origins of a and b to coincide, but both blocks are fixed 5 mm apart.
  // With pin at index 0, k1 to k10 take indices 1 to 10 in the mate reports.
  for (int i = 1; i <= 10; ++i) {
    mates +=
        R"(,{"id":"k)" + std::to_string(i) +
        R"(","type":"coincident","a":{"component":"a","point":"origin"},"b":{"component":"b","point":"origin"}})";
  }
  // These numbers have more than ten decimals on purpose: rounding would turn 0.1234567890123 into
  // 0.123456789 and 10.000000000001 into 10. An unchanged transform therefore shows that nothing
  // was written back for pin, even though it is free and has a mate of its own.
  const std::string pin_transform =
      R"({"position":[0.1234567890123,1,2],"rotation":[10.000000000001,20,30]})";
  const AssemblyDocument document = parse(
      R"({"schema":"vantorel.assembly/1","name":"stuck","units":"mm","components":[
        {"id":"a","source":{"path":"block.vtpt"},"fixed":true},
        {"id":"b","source":{"path":"block.vtpt"},"fixed":true,"transform":{"position":[5,0,0]}},
        {"id":"pin","source":{"path":"block.vtpt"},"transform":)" +
      pin_transform + R"(}],"mates":[)" + mates + "]}");
  TableLoader table;
  table.sources["block.vtpt"] = box_source("block");
  const AssemblyRegenResult r = regen(document, table);

  EXPECT_FALSE(r.solution.solved);
  EXPECT_EQ(r.solution.status, MateSolveStatus::kFailed);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(r.components[i].transform, document.components[i].transform);
  EXPECT_EQ(r.mates[10].status, MateStatus::kConflicting);
}

TEST(RegenerateAssembly, AFixedMateHoldsItsComponentWhereItsTransformPutsIt) {
  const std::string transform = R"({"position":[1.5,2,3],"rotation":[0,0,7.25]})";
  TableLoader table;
  table.sources["block.vtpt"] = box_source("block");
  // A fixed mate names one component, a, and has no b. Here m1 pulls against it: m1 wants the
  // underside of top at z = 10, while the transform holds it at z = 3.
  const AssemblyDocument document = parse(two_blocks(
      transform, R"({"id":"hold","type":"fixed","a":{"component":"top","point":"origin"}},)" +
                     face_mate("m1", "[5,5,10]", "[5,5,0]", false)));
  const AssemblyRegenResult r = regen(document, table);
  const ComponentState& top = r.components[1];
  // The document does not mark top as fixed; the flag and the zero degrees of freedom come from
  // the mate.
  EXPECT_TRUE(top.fixed);
  EXPECT_EQ(top.dof, 0u);
  EXPECT_EQ(top.transform, document.components[1].transform);
  EXPECT_EQ(r.mates[0].status, MateStatus::kOk);
}

TEST(RegenerateAssembly, StatesOfComponentsThatCannotTakePart) {
  // Each of the first four components drops out for a different reason: two rotation forms at
  // once, a zero quaternion, suppression, and a path the loader lacks. Both mates tie scaled to
  // one that dropped out, so neither can act on it.
  const AssemblyDocument document = parse(
      R"({"schema":"vantorel.assembly/1","name":"states","units":"mm","components":[
        {"id":"both","source":{"path":"block.vtpt"},"transform":{"rotation":[0,0,1],"quaternion":[0,0,0,1]}},
        {"id":"zero","source":{"path":"block.vtpt"},"transform":{"quaternion":[0,0,0,0]}},
        {"id":"off","source":{"path":"block.vtpt"},"suppressed":true},
        {"id":"lost","source":{"path":"missing.vtpt"}},
        {"id":"scaled","source":{"path":"block.vtpt"},"transform":{"quaternion":[0,0,0,2]}}],
      "mates":[{"id":"m1","type":"coincident","a":{"component":"both","plane":"XY"},"b":{"component":"scaled","plane":"XY"}},
               {"id":"m2","type":"coincident","a":{"component":"off","plane":"XY"},"b":{"component":"scaled","plane":"XY"}}]})");
  TableLoader table;
  table.sources["block.vtpt"] = box_source("block");
  const AssemblyRegenResult r = regen(document, table);

  struct Row {
    ComponentLoadState state;
    std::optional<std::string> message;
    std::string name;
  };
  // A component that is not loaded shows its id as its name, and a loaded one its source's name.
  // Four components use block.vtpt, but one of them loads, so the name is plain "block" without an
  // instance number.
  const Row rows[] = {
      {ComponentLoadState::kError, "give transform.rotation or transform.quaternion, not both",
       "both"},
      {ComponentLoadState::kError, "transform.quaternion must be a non-zero [x, y, z, w]", "zero"},
      {ComponentLoadState::kSuppressed, std::nullopt, "off"},
      {ComponentLoadState::kError, "file not found: missing.vtpt", "lost"},
      {ComponentLoadState::kOk, std::nullopt, "block"},
  };
  ASSERT_EQ(r.components.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.components[i].state, rows[i].state);
    EXPECT_EQ(r.components[i].message, rows[i].message);
    EXPECT_EQ(r.components[i].name, rows[i].name);
    // The handle stays null for both and zero as well, although their source itself can be loaded.
    EXPECT_EQ(r.components[i].source != nullptr, i == 4);
  }
  // [0, 0, 0, 2] is the identity; the source is loaded once for all.
  EXPECT_EQ(r.components[4].placement, solver::Pose{});
  EXPECT_EQ(table.count("block.vtpt"), 1);
  EXPECT_EQ(r.mates[0].message, "component 'both' failed to load");
  // A mate to a suppressed component counts as suppressed and names that component in its message.
  EXPECT_EQ(r.mates[1].status, MateStatus::kSuppressed);
  EXPECT_EQ(r.mates[1].message, "component 'off' is suppressed");
}

TEST(RegenerateAssembly, DisplayNamesNumberUnnamedInstancesOfOneSource) {
  const AssemblyDocument document = parse(
      R"({"schema":"vantorel.assembly/1","name":"names","units":"mm","components":[
        {"id":"c1","source":{"path":"bracket.vtpt"}},
        {"id":"c2","source":{"path":"bracket.vtpt"},"name":"Left"},
        {"id":"c3","source":{"path":"bracket.vtpt"}},
        {"id":"c4","source":{"path":"plate.vtpt"}},
        {"id":"c5","source":{"path":"missing.vtpt"}},
        {"id":"c6","source":{"path":"bracket.vtpt"}}]})");
  TableLoader table;
  table.sources["bracket.vtpt"] = box_source("bracket");
  table.sources["plate.vtpt"] =
      box_source("plate", {0, 0, 0}, {10, 10, 10}, true, {"feature f2: too thin"});
  const AssemblyRegenResult r = regen(document, table);
  // Numbers go to the unnamed instances in document order: c1, c3 and c6 become 1, 2 and 3, and
  // c2, which has its own name, uses up none. The plate has a single instance and gets no number,
  // and c5, whose source is missing, falls back to its id.
  const std::vector<std::string> names{"bracket <1>", "Left", "bracket <2>",
                                       "plate",       "c5",   "bracket <3>"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(r.components[i].name, names[i]);
  // A source's messages become the component's message; it still loads.
  EXPECT_EQ(r.components[3].state, ComponentLoadState::kOk);
  EXPECT_EQ(r.components[3].message, "feature f2: too thin");
}

TEST(RegenerateAssembly, AnEmptyAssemblyIsFullyConstrainedAtScale100) {
  TableLoader table;
  // The document leaves out both the components and the mates keys. Without geometry to measure,
  // the scale is exactly 100, and with nothing free the status is fully constrained.
  const AssemblyRegenResult r =
      regen(parse(R"({"schema":"vantorel.assembly/1","name":"e","units":"mm"})"), table);
  EXPECT_TRUE(r.components.empty());
  EXPECT_TRUE(r.mates.empty());
  EXPECT_EQ(r.scale, 100.0);
  EXPECT_EQ(r.solution.status, MateSolveStatus::kFullyConstrained);
}

TEST(RegenerateAssembly, DragsAndCancellationFailTheWholeCall) {
  const AssemblyDocument document = parse(two_blocks(R"({"position":[0,0,20]})", turn_mates(90)));
  TableLoader table;
  table.sources["block.vtpt"] = box_source("block");
  const ComponentLoader loader = table.loader();

  // A drag pulls the free block along the axis it may slide on.
  auto dragged = regenerate_assembly(test_kernel(), document, loader,
                                     AssemblyDrag{"top", {0, 0, 20}, {0, 0, 30}});
  ASSERT_TRUE(dragged) << dragged.error();
  // The block starts at z = 20 and is pulled toward 30. The check asks for a clear move along the
  // axis, not for the full 10 mm.
  EXPECT_GT(dragged->components[1].placement.translation.z, 20.5);

  for (const char* id : {"nobody", "base"}) {
    // base is in the solve (fixed), so only an unknown id fails.
    auto r = regenerate_assembly(test_kernel(), document, loader, AssemblyDrag{id, {}, {1, 0, 0}});
    EXPECT_EQ(r.has_value(), std::string(id) == "base") << id;
  }
  // Here the id is in the document, but its source does not load, so the component is outside the
  // solve and the drag fails with the same kind of message as for an unknown id.
  auto lost = regenerate_assembly(test_kernel(),
                                  parse(R"({"schema":"vantorel.assembly/1","name":"x","units":"mm",
      "components":[{"id":"c1","source":{"path":"missing.vtpt"}}]})"),
                                  loader, AssemblyDrag{"c1", {}, {}});
  EXPECT_EQ(lost.error(), "no loaded component 'c1' to drag");

  const auto operation = make_operation();
  // The token is cancelled before the call, and the scope must stay alive during it: entering it
  // makes this operation the thread's current one, which is how the regeneration finds the token.
  operation->cancel_token().cancel();
  const operation::OperationScope scope = operation::OperationScope::enter(operation);
  EXPECT_EQ(regenerate_assembly(test_kernel(), document, loader, std::nullopt).error(),
            "cancelled");
  // The stage text was set before the cancellation was noticed. It counts distinct sources, so two
  // components with the same path give 1 source.
  EXPECT_EQ(operation->snapshot().stage, "loading 1 component source(s) for 2 component(s)");
}

// Two pairs of blocks, each free block above its fixed base and held on
// the base's top face. A drag from the latest regeneration starts at its
// placements and moves only the dragged pair; the other pair keeps the
// latest placement bit for bit.
TEST(RegenerateAssembly, ADragFromTheLatestRegenerationMovesOnlyItsOwnGroup) {
  const auto block = [](const std::string& id, const std::string& position, bool fixed) {
    return R"({"id":")" + id + R"(","source":{"path":"block.vtpt"},"transform":{"position":[)" + position + "]}" +
           (fixed ? R"(,"fixed":true)" : "") + "}";
  };
  const auto on_top = [](const std::string& id, const std::string& base, const std::string& top) {
    return R"({"id":")" + id + R"(","type":"coincident","a":{"component":")" + base +
           R"(","face":{"near":[[5,5,10]]}},"b":{"component":")" + top + R"(","face":{"near":[[5,5,0]]}}})";
  };
  // The order fixes the indices used below: b1 is 0, t1 is 1, b2 is 2 and t2 is 3. No mate joins
  // the two pairs, which makes them separate groups, and each free block can still slide in x and
  // y and turn about Z on its base.
  const AssemblyDocument document = parse(
      R"({"schema":"vantorel.assembly/1","name":"pairs","units":"mm","components":[)" + block("b1", "0,0,0", true) +
      "," + block("t1", "1,2,25", false) + "," + block("b2", "40,0,0", true) + "," + block("t2", "41,-1,17", false) +
      R"(],"mates":[)" + on_top("m1", "b1", "t1") + "," + on_top("m2", "b2", "t2") + "]}");
  TableLoader table;
  table.sources["block.vtpt"] = box_source("block");
  const AssemblyRegenResult latest = regen(document, table);
  ASSERT_TRUE(latest.solution.solved);
  const solver::Pose& t1 = latest.components[1].placement;
  ASSERT_NEAR(t1.translation.z, 10.0, 1e-6);
  // The grabbed point comes from the solved placement, where the underside lies at z = 10, not
  // from the document's transform, which still has z = 25. The target is (3, -1, 0) away, within
  // the plane the mate allows, so the drag can reach it without breaking the mate.
  const solver::Vec3 grab = t1.apply({5, 5, 0});
  const solver::Vec3 target = grab + solver::Vec3{3, -1, 0};

  auto dragged = regenerate_assembly(test_kernel(), document, table.loader(), AssemblyDrag{"t1", grab, target}, &latest);
  ASSERT_TRUE(dragged) << dragged.error();
  // Exact equality on purpose: solving the second pair again could shift its last bits.
  EXPECT_EQ(dragged->components[3].placement, latest.components[3].placement);
  EXPECT_EQ(dragged->components[3].transform, latest.components[3].transform);
  const solver::Vec3 held = dragged->components[1].placement.apply({5, 5, 0});
  // The tolerance grows with the model's scale. Both the pull in x and y and the mate's height of
  // 10 have to be met.
  EXPECT_NEAR(held.x, target.x, 1e-6 * latest.scale);
  EXPECT_NEAR(held.y, target.y, 1e-6 * latest.scale);
  EXPECT_NEAR(held.z, 10.0, 1e-6 * latest.scale);
  // The drag must not count as a constraint: the totals match those of the regeneration without
  // it.
  EXPECT_EQ(dragged->solution.dof, latest.solution.dof);
  EXPECT_EQ(dragged->solution.status, latest.solution.status);
}

TEST(SolvedTransform, RoundsToTenDecimalsWithoutNegativeZero) {
  solver::Pose pose;
  // At ten decimals, 1.00000000004 drops to 1, and 2.123456789049 to 2.123456789, as the 49 past
  // the tenth decimal is less than half a step. The middle value rounds to zero from below, where
  // plain rounding would give -0.
  pose.translation = {1.00000000004, -0.00000000004, 2.123456789049};
  const Transform t = solved_transform(pose, Transform{});
  EXPECT_EQ(t.position, (std::array<double, 3>{1.0, 0.0, 2.123456789}));
  // Needed beside the comparison above, because -0.0 == 0.0 is true and would hide a negative
  // zero.
  EXPECT_FALSE(std::signbit(t.position[1]));
  EXPECT_FALSE(t.rotation);
  // A half turn about X in quaternion form: the largest diagonal entry path.
  pose.rotation = {1, 0, 0, 0, -1, 0, 0, 0, -1};
  Transform with_quaternion;
  // The presence of a quaternion selects the written form; its old value does not enter the
  // result.
  with_quaternion.quaternion = std::array<double, 4>{0, 0, 0, 1};
  EXPECT_EQ(solved_transform(pose, with_quaternion).quaternion,
            (std::array<double, 4>{1, 0, 0, 0}));
  // Gimbal lock: ry = 90°, rx taken as 0.
  pose.rotation = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  EXPECT_EQ(solved_transform(pose, Transform{}).rotation, (std::array<double, 3>{0, 90, 0}));
}

TEST(WorldBounds, MeshVerticesOrBoxCornersUnderThePlacement) {
  SourceBody meshless;
  // A mesh that exists but has no vertices, so the body's own box has to stand in: shifted by 10
  // in x, it spans (10, 0, 0) to (11, 2, 3).
  meshless.mesh = std::make_shared<const kernel::meshing::DisplayMesh>();
  meshless.bounds.min = {0, 0, 0};
  meshless.bounds.max = {1, 2, 3};
  SourceBody partial;
  auto mesh = std::make_shared<kernel::meshing::DisplayMesh>();
  mesh->positions = {5, 5, 5, std::nanf(""), 0, 0, 7, 7};  // a NaN point and a trailing pair
  partial.mesh = mesh;
  solver::Pose shift;
  shift.translation = {10, 0, 0};
  // The second body adds one usable point, (5, 5, 5), moved to (15, 5, 5), which sets the maximum.
  // Had the trailing pair counted as a point, its x of 7 would have pushed the maximum to 17.
  const auto box = world_bounds({meshless, partial}, shift);
  EXPECT_EQ(box.min, (kernel::core::Point3{10, 0, 0}));
  EXPECT_EQ(box.max, (kernel::core::Point3{15, 5, 5}));
  // Without bodies the result is an empty box, not a box of zero size at the placement's position.
  EXPECT_TRUE(world_bounds({}, shift).empty());
}

}  // namespace
}  // namespace vantorel::core::assembly::regen
