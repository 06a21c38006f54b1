/*
 * Runs small JSON part descriptions through regeneration and checks the last feature's status and
 * note and, where an edit succeeds, the body's volume against a value worked out by hand. Volume
 * shows both the size and the direction of an edit, so a flipped sign fails the test. Refusal
 * cases check the exact message, which also pins down the order in which the evaluators test their
 * inputs. The last test calls the selection and text helpers directly, without a kernel.
 */
#include "core/regen/features/face_edits.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "core/regen/driver/testing/edit_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using namespace edit_testing;

// 20 x 10 x 5 from the origin: 1000 mm³.
const std::string kBox = R"({"id":"box","type":"box","size":[20,10,5],"corner":[0,0,0]})";
// A Ø4 hole through it at (10, 5).
const std::string kHole = R"({"id":"hole","type":"cylinder","radius":2,"height":5,"base":[10,5,0],"operation":"cut"})";

// Starts with a comma so that it can be appended to kBox or to a longer feature list. A case that
// needs the edit as the first feature must strip that comma.
std::string feature(const std::string& body) { return std::string(",") + R"({"id":"edit",)" + body + "}"; }

// Found from the plain box's geometry rather than written as a number, so the expected notes don't
// depend on how the kernel numbers faces.
std::uint32_t top_face() { return box_face({0, 0, 0}, {20, 10, 5}, {0, 0, 1}); }

TEST(FaceEdits, OffsetAndMoveChangeTheBoxByHand) {
  const std::string top = std::to_string(top_face());
  const std::string right = std::to_string(box_face({0, 0, 0}, {20, 10, 5}, {1, 0, 0}));
  const std::string bottom = std::to_string(box_face({0, 0, 0}, {20, 10, 5}, {0, 0, -1}));
  struct Case {
    std::string edit;
    double volume;
    std::string note;
  };
  // The top and bottom measure 20 x 10, so each unit of travel is worth 200: 2 out gives 1400, 2.5
  // in gives 500. The min_z face moves down its own outward normal, so a positive distance still
  // adds volume. Direction [2,0,0] is normalised, so the 10 x 5 side travels 2, not 4, and adds
  // 100.
  const Case cases[] = {
      {R"("type":"offset_face","faces":{"plane":"max_z"},"distance":2)", 1400, "offset 1 face(s) [" + top + "] by 2"},
      {R"("type":"offset_face","faces":{"plane":"max_z"},"distance":-2.5)", 500, "offset 1 face(s) [" + top + "] by -2.5"},
      {R"("type":"move_face","faces":{"plane":"max_z"},"distance":3)", 1600,
       "moved 1 face(s) [" + top + "] by 3 along [0.0000, 0.0000, 1.0000]"},
      {R"("type":"move_face","faces":{"plane":"min_z"},"distance":1)", 1200,
       "moved 1 face(s) [" + bottom + "] by 1 along [0.0000, 0.0000, -1.0000]"},
      {R"("type":"move_face","faces":{"plane":"max_x"},"direction":[2,0,0],"distance":2)", 1100,
       "moved 1 face(s) [" + right + "] by 2 along [1.0000, 0.0000, 0.0000]"},
  };
  for (const Case& c : cases) {
    const RegenResult r = regenerate(kBox + feature(c.edit));
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << c.edit << ": " << last_message(r);
    EXPECT_EQ(last_message(r), c.note);
    ASSERT_EQ(r.bodies.size(), 1u);
    EXPECT_EQ(r.bodies[0].id, "b0");  // the entry keeps its id and name
    EXPECT_NEAR(body_volume(r, 0), c.volume, c.volume * 1e-6) << c.edit;
  }
}

TEST(FaceEdits, OffsetMovesPlanesAndOffsetsCurvedFaces) {
  // The top goes up by 1 and the Ø4 hole wall 1 towards its axis (out of
  // the material): 20 x 10 x 6 less a Ø2 hole.
  const RegenResult r = regenerate(kBox + "," + kHole +
                                   feature(R"("type":"offset_face","faces":{"near":[[2,2,5],[12,5,2.5]]},"distance":1)"));
  ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
  // About 1181.2. A wall left at Ø4 would give about 1124.6, and one offset the wrong way to Ø6
  // about 1030.4; both lie far outside the tolerance of roughly 2.4.
  const double expected = 1200.0 - std::numbers::pi * 1.0 * 6.0;
  EXPECT_NEAR(body_volume(r, 0), expected, expected * 2e-3);
}

TEST(FaceEdits, TangentNeighboursFollow) {
  // The box with its vertical edge at (20, 10) rounded by r = 2.
  const std::string rounded =
      kBox + R"(,{"id":"r","type":"fillet","edges":{"parallel":"Z","near":[[20,10,2.5]]},"radius":2})";
  // Rounding a square corner of side r removes r²(1 - π/4) of its area: 4 x 0.2146 over a height
  // of 5 is about 4.29, which leaves about 995.7.
  const double base = 1000.0 - (1.0 - std::numbers::pi / 4.0) * 4.0 * 5.0;
  const RegenResult plain = regenerate(rounded);
  ASSERT_EQ(last_report(plain).status, FeatureStatus::kOk) << last_message(plain);
  EXPECT_NEAR(body_volume(plain, 0), base, base * 1e-3);
  // The +X face and the round that continues it go 1 further out: the +Y
  // face grows by 1 x 5.
  for (const std::string edit : {R"("type":"offset_face","faces":{"plane":"max_x"},"distance":1,"tangent":true)",
                                 R"("type":"move_face","faces":{"plane":"max_x"},"distance":1,"tangent":true)"}) {
    const RegenResult r = regenerate(rounded + feature(edit));
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << edit << ": " << last_message(r);
    // Only fragments of the note are checked, as the ids on the filleted body are not worked out
    // here.
    EXPECT_NE(last_message(r).find(" by 1"), std::string::npos) << last_message(r);
    EXPECT_NE(last_message(r).find("; tangent face(s) ["), std::string::npos) << last_message(r);
    // The flat part of the +X face is 8 wide and sweeps 8 x 5 x 1 = 40; the round, 2 wide across
    // Y, sweeps another 10. Measuring against the plain body's own volume cancels any error shared
    // by both, which allows the tight absolute tolerance.
    EXPECT_NEAR(body_volume(r, 0), body_volume(plain, 0) + 50.0, 1e-3) << edit;
  }
}

TEST(FaceEdits, DeletingABlindHoleFillsIt) {
  const std::string blind = R"({"id":"hole","type":"cylinder","radius":2,"height":3,"base":[10,5,2],"operation":"cut"})";
  // One point lies on the wall and one on the floor at z = 2. Both faces have to be selected for
  // the pocket to vanish; the volume then rises from about 962.3 back to 1000.
  const RegenResult r = regenerate(kBox + "," + blind +
                                   feature(R"("type":"delete_face","faces":{"near":[[12,5,3.5],[10,5,2]]})"));
  ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
  EXPECT_NE(last_message(r).find("removed "), std::string::npos) << last_message(r);
  EXPECT_NE(last_message(r).find("; openings closed"), std::string::npos) << last_message(r);
  EXPECT_NEAR(body_volume(r, 0), 1000.0, 1e-3);
}

TEST(FaceEdits, ResizeHole) {
  const double pi = std::numbers::pi;
  {
    const RegenResult r = regenerate(kBox + "," + kHole +
                                     feature(R"("type":"resize_hole","faces":{"surface":"cylinder"},"diameter":6)"));
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
    const std::string note = last_message(r);
    // Compares from the colon on, because the count and ids before it depend on how many faces the
    // kernel makes of the hole wall.
    EXPECT_EQ(note.substr(note.find(':')), ": Ø4 → Ø6") << note;
    // About 858.6, against 937.2 for the Ø4 hole, so an edit that did nothing would fail here.
    const double expected = 1000.0 - pi * 9.0 * 5.0;
    EXPECT_NEAR(body_volume(r, 0), expected, expected * 2e-3);
  }
  {  // Already that size: no edit.
    const RegenResult r = regenerate(kBox + "," + kHole +
                                     feature(R"("type":"resize_hole","faces":{"surface":"cylinder"},"diameter":4)"));
    EXPECT_EQ(last_report(r).status, FeatureStatus::kOk);
    EXPECT_EQ(last_message(r), "already Ø4");
  }
}

TEST(FaceEdits, Refusals) {
  const std::string top = std::to_string(top_face());
  struct Case {
    std::string features;
    std::string message;
  };
  // Several cases hold two errors to fix which is reported first: a zero distance wins over an
  // unknown target, and a zero diameter over a face that isn't a cylinder. The two points at x =
  // 20 and x = 0 pick opposite faces, whose normals share no direction. The delete case drops the
  // leading comma and so runs with no body at all.
  const Case cases[] = {
      {kBox + feature(R"("type":"offset_face","faces":{"plane":"max_z"},"distance":0,"target":"nothing")"),
       "distance must be non-zero"},
      {kBox + feature(R"("type":"move_face","faces":{"plane":"max_z"},"distance":"q")"),
       "distance: in expression \"q\": unknown name 'q'"},
      {kBox + feature(R"("type":"move_face","faces":{"plane":"max_z"},"direction":[0,0,0],"distance":1)"),
       "direction must be non-zero"},
      {kBox + feature(R"("type":"move_face","faces":{"near":[[20,5,2.5],[0,5,2.5]]},"distance":1)"),
       "give a direction (the selected faces are not planar faces with one common normal)"},
      {kBox + feature(R"("type":"resize_hole","faces":{"plane":"max_z"},"diameter":0)"), "diameter must be > 0 (got 0)"},
      {kBox + feature(R"("type":"resize_hole","faces":{"plane":"max_z"},"diameter":3)"),
       "face " + top + " is a plane, not a cylinder; resize_hole works on cylindrical faces (narrow the selector, e.g. "
       "surface: \"cylinder\")"},
      {feature(R"("type":"delete_face","faces":{"plane":"max_z"})").substr(1),
       "delete face needs an existing body; create one first (operation \"new\")"},
      {kBox + feature(R"("type":"offset_face","faces":{"plane":"max_z"},"distance":1,"target":"b7")"),
       "unknown target body 'b7' (bodies: b0)"},
  };
  for (const Case& c : cases) {
    const RegenResult r = regenerate(c.features);
    EXPECT_EQ(last_report(r).status, FeatureStatus::kError) << c.features;
    EXPECT_EQ(last_message(r), c.message) << c.features;
  }
}

TEST(FaceEdits, KernelWithoutDirectEditsRefusesBeforeReadingFields) {
  const NoDirectEditKernel kernel;
  // The face edits also carry bad fields, such as a zero distance or an unknown name, so any
  // evaluator that read them before asking for kernel support would give a different message.
  for (const std::string edit : {R"("type":"delete_face","faces":{})",
                                 R"("type":"offset_face","faces":{},"distance":0)",
                                 R"("type":"move_face","faces":{},"distance":"nope")",
                                 R"("type":"resize_hole","faces":{},"diameter":-1)",
                                 R"("type":"import","source":{})"}) {
    const RegenResult r = regenerate(kBox + feature(edit), PartFiles{}, kernel);
    EXPECT_EQ(last_message(r), "this geometry kernel cannot edit faces directly") << edit;
  }
}

TEST(FaceEditHelpers, TangentNeighboursDedupAndDiameters) {
  api::FaceClassification classes;
  // Faces 0 and 2 both meet face 1 smoothly, so it must appear once with both listed. Face 3
  // touches face 0 only along an edge that isn't smooth and is left out; face 4 names the selected
  // face second, which shows that the order within an edge doesn't matter.
  classes.edge_classes = {{{0, 1}, 0, true, 2}, {{2, 1}, 1, true, 2}, {{0, 3}, 2, false, 1}, {{4, 0}, 3, true, 2}};
  const std::uint32_t selected[] = {0, 2};
  const auto neighbours = tangent_neighbours(classes, selected);
  ASSERT_EQ(neighbours.size(), 2u);
  EXPECT_EQ(neighbours[0].face, 1u);
  EXPECT_EQ(neighbours[0].related, (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(neighbours[1].face, 4u);
  EXPECT_EQ(neighbours[1].related, (std::vector<std::uint32_t>{0}));

  // The second value is within 1e-6 of the kept 6 and goes; the last 6 stays because the value
  // kept just before it is 8.
  const double diameters[] = {6.0, 6.0000004, 8.0, 6.0};
  EXPECT_EQ(dedup_close_values(diameters), (std::vector<double>{6.0, 8.0, 6.0}));
  const double shown[] = {6.0, 6.35, 0.12345, 10.5};
  EXPECT_EQ(format_diameters(shown), (std::vector<std::string>{"6", "6.35", "0.1235", "10.5"}));
  const std::uint32_t ids[] = {3, 7, 12};
  EXPECT_EQ(face_id_list(ids), "[3, 7, 12]");
}

}  // namespace
}  // namespace vantorel::core::regen
