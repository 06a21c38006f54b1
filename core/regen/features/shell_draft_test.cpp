#include "core/regen/features/shell_draft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/number_text.hpp"
#include "core/regen/driver/testing/edit_test_support.hpp"
#include "core/regen/features/face_edits.hpp"

namespace vantorel::core::regen {
namespace {

using namespace edit_testing;

const std::string kBox = R"({"id":"box","type":"box","size":[20,10,5],"corner":[0,0,0]})";

std::string feature(const std::string& body) { return std::string(",") + R"({"id":"edit",)" + body + "}"; }

TEST(Shell, OpenAndClosed) {
  const std::string top = std::to_string(box_face({0, 0, 0}, {20, 10, 5}, {0, 0, 1}));
  {  // Open at the top: walls of 1 around an 18 x 8 x 4 pocket.
    const RegenResult r = regenerate(kBox + feature(R"("type":"shell","thickness":1,"openFaces":{"plane":"max_z"})"));
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
    EXPECT_EQ(last_message(r), "hollowed (wall 1), open face(s) [" + top + "]");
    EXPECT_NEAR(body_volume(r, 0), 1000.0 - 18 * 8 * 4, 1e-3);
  }
  {  // Closed: an 18 x 8 x 3 void inside.
    const RegenResult r = regenerate(kBox + feature(R"("type":"shell","thickness":1)"));
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
    EXPECT_EQ(last_message(r), "hollowed (wall 1), closed with an internal void");
    EXPECT_NEAR(body_volume(r, 0), 1000.0 - 18 * 8 * 3, 1e-3);
  }
}

// A shell moves planes, turned faces and rounds exactly and says nothing
// more; a loft's side can only be moved as a fitted B-spline, and the note
// says how closely it follows.
TEST(Shell, TheNoteNamesTheFitOfFacesMovedAsBsplines) {
  const std::string square = R"({"id":"s0","type":"sketch","plane":{"base":"XY"},"entities":[)"
                             R"({"type":"line","id":"a","start":[-5,-5],"end":[5,-5]},)"
                             R"({"type":"line","id":"b","start":[5,-5],"end":[5,5]},)"
                             R"({"type":"line","id":"c","start":[5,5],"end":[-5,5]},)"
                             R"({"type":"line","id":"d","start":[-5,5],"end":[-5,-5]}]})";
  const auto circle_at = [](const char* id, double z, double r, double x = 0) {
    return std::string(R"(,{"id":")") + id + R"(","type":"sketch","plane":{"base":"XY","offset":)" +
           std::to_string(z) + R"(},"entities":[{"type":"circle","id":"k","center":[)" + std::to_string(x) +
           R"(,0],"radius":)" + std::to_string(r) + "}]}";
  };
  struct Row {
    const char* what;
    std::string features;
    bool fitted;
  };
  const Row rows[] = {
      {"a box", kBox + feature(R"("type":"shell","thickness":1,"openFaces":{"plane":"max_z"})"),
       false},
      {"an enclosure of rounds",
       R"({"id":"box","type":"box","size":[80,50,30],"corner":[0,0,0]})"
       R"(,{"id":"r","type":"fillet","edges":{"parallel":"Z"},"radius":6})" +
           feature(R"("type":"shell","thickness":2,"openFaces":{"plane":"max_z"})"),
       false},
      {"a cylinder",
       R"({"id":"c","type":"cylinder","radius":6,"height":10})" +
           feature(R"("type":"shell","thickness":1,"openFaces":{"plane":"max_z"})"),
       false},
      {"a cup with its bottom rim rounded, a ring face",
       R"({"id":"c","type":"cylinder","radius":20,"height":30})"
       R"(,{"id":"r","type":"fillet","edges":{"near":[[20,0,0]]},"radius":5})" +
           feature(R"("type":"shell","thickness":2,"openFaces":{"plane":"max_z"})"),
       false},
      {"a loft, square to circle",
       square + circle_at("s1", 12, 6) + R"(,{"id":"L","type":"loft","sections":["s0","s1"]})" +
           feature(R"("type":"shell","thickness":1,"openFaces":{"plane":"max_z"})"),
       true},
      {"a loft between coaxial circles, a cone",
       circle_at("s0", 0, 5).substr(1) + circle_at("s1", 10, 7) +
           R"(,{"id":"L","type":"loft","sections":["s0","s1"]})" +
           feature(R"("type":"shell","thickness":0.5)"),
       false},
      {"a loft between circles aside, closed",
       circle_at("s0", 0, 5).substr(1) + circle_at("s1", 10, 4, 2) +
           R"(,{"id":"L","type":"loft","sections":["s0","s1"]})" +
           feature(R"("type":"shell","thickness":0.5)"),
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const RegenResult r = regenerate(row.features);
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
    const std::string message = last_message(r);
    // Asked again, the shell comes from the kernel's memo, with its fit.
    EXPECT_EQ(last_message(regenerate(row.features)), message);
    const std::size_t at = message.find("; curved faces fitted as B-splines within ");
    EXPECT_EQ(at != std::string::npos, row.fitted) << message;
    if (at == std::string::npos) continue;
    EXPECT_TRUE(message.ends_with(" mm")) << message;
    const double bound = std::stod(message.substr(at + 42));
    // Well inside the fit's aim of 1e-7 of the part's size, and no mere rounding.
    EXPECT_GT(bound, 1e-12);
    EXPECT_LT(bound, 1e-5) << message;
  }
}

// A turned profile's flat end is four quarter faces that only seams divide;
// one point on it opens the whole end, as it opens a cylinder's one face.
// The cup of radius a at z 0 to b at z h, wall t: the frustum less the inner
// one between z t and h, its side moved in by t / cos of its slope.
TEST(Shell, APointOnATurnedProfilesFlatEndOpensTheWholeEnd) {
  const auto line = [](const char* id, double x0, double y0, double x1, double y1) {
    return std::string(R"({"type":"line","id":")") + id + R"(","start":[)" + base::plain_number(x0) + "," +
           base::plain_number(y0) + "],\"end\":[" + base::plain_number(x1) + "," + base::plain_number(y1) + "]}";
  };
  const auto frustum = [](double a, double b, double h) { return std::numbers::pi * h * (a * a + a * b + b * b) / 3; };
  struct Row {
    double a, b, h, t;
    double x, y;  // the picked point on the top, at z h
  };
  const Row rows[] = {
      {10, 10, 30, 1, 0, 0},  {10, 10, 30, 2, 3, -4}, {20, 10, 30, 2, 0, 0},   {20, 10, 30, 1, -5, 2},
      {6, 9, 12, 0.5, 1, 1},  {15, 15, 8, 3, -7, -7}, {12.5, 4, 20, 1.5, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("a " + base::plain_number(r.a) + ", b " + base::plain_number(r.b) + ", h " + base::plain_number(r.h) +
                 ", wall " + base::plain_number(r.t) + ", at (" + base::plain_number(r.x) + ", " +
                 base::plain_number(r.y) + ")");
    const std::string sketch = R"({"id":"s","type":"sketch","plane":{"base":"XZ"},"entities":[)" +
                               line("p", 0, 0, r.a, 0) + "," + line("q", r.a, 0, r.b, r.h) + "," +
                               line("r", r.b, r.h, 0, r.h) + "," + line("s", 0, r.h, 0, 0) + "]}";
    const std::string shell = R"("type":"shell","thickness":)" + base::plain_number(r.t) +
                              R"(,"openFaces":{"near":[[)" + base::plain_number(r.x) + "," + base::plain_number(r.y) +
                              "," + base::plain_number(r.h) + "]]}";
    const RegenResult turned = regenerate(
        sketch + R"(,{"id":"R","type":"revolve","sketch":"s","axis":{"origin":[0,0],"direction":[0,1]}})" +
        feature(shell));
    ASSERT_EQ(last_report(turned).status, FeatureStatus::kOk) << last_message(turned);
    const double k = (r.b - r.a) / r.h, inset = r.t * std::sqrt(1 + k * k);
    const double inner_a = r.a - inset + k * r.t;  // the inner side at z t
    const double cup = frustum(r.a, r.b, r.h) - frustum(inner_a, r.b - inset, r.h - r.t);
    EXPECT_NEAR(body_volume(turned, 0), cup, 1e-6 * cup);
    if (r.a != r.b) continue;
    // The cylinder primitive's cup, its top one face, is the same.
    const RegenResult primitive = regenerate(R"({"id":"c","type":"cylinder","radius":)" + base::plain_number(r.a) +
                                             R"(,"height":)" + base::plain_number(r.h) + "}" + feature(shell));
    ASSERT_EQ(last_report(primitive).status, FeatureStatus::kOk) << last_message(primitive);
    EXPECT_NEAR(body_volume(primitive, 0), cup, 1e-6 * cup);
  }
}

TEST(Shell, TheFitIsStatedInTwoDigitsRoundedUp) {
  const std::pair<double, const char*> rows[] = {
      {2.14e-6, "2.2e-6"}, {2.1e-6, "2.1e-6"}, {9.99e-7, "1.0e-6"}, {1e-7, "1.0e-7"}, {3.0001e-9, "3.1e-9"}};
  for (const auto& [distance, text] : rows)
    EXPECT_EQ(fitted_faces_note(distance), std::string("curved faces fitted as B-splines within ") + text + " mm");
}

TEST(Draft, TiltsAPlanarFaceAboutTheNeutralPlane) {
  const std::string right = std::to_string(box_face({0, 0, 0}, {20, 10, 5}, {1, 0, 0}));
  // The +X face turns by 10° about its bottom edge (neutral plane z = 0 for
  // a +Z pull): a wedge of ½ · 5 · 5·tan 10° · 10 comes off or on.
  const double wedge = 0.5 * 5.0 * 5.0 * std::tan(10.0 * std::numbers::pi / 180.0) * 10.0;
  const RegenResult r = regenerate(kBox + feature(R"("type":"draft","faces":{"plane":"max_x"},"angle":10)"));
  ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
  EXPECT_EQ(last_message(r), "drafted 1 face(s) [" + right + "] by 10°");
  EXPECT_NEAR(std::abs(body_volume(r, 0) - 1000.0), wedge, 1e-3);
  EXPECT_NEAR(r.bodies[0].bbox_min[2], 0.0, 1e-9);

  // Pulled along -Z the neutral plane is the top: the same wedge, mirrored.
  const RegenResult down = regenerate(kBox + feature(R"("type":"draft","faces":{"plane":"max_x"},"angle":10,"pull":"-Z")"));
  ASSERT_EQ(last_report(down).status, FeatureStatus::kOk) << last_message(down);
  EXPECT_NEAR(body_volume(down, 0), body_volume(r, 0), 1e-3);
  EXPECT_NEAR(down.bodies[0].bbox_max[0], 20.0 + 20.0 - r.bodies[0].bbox_max[0], 1e-6);
}

TEST(ShellDraft, Refusals) {
  const std::string cylinder = R"({"id":"c","type":"cylinder","radius":3,"height":4})";
  const std::string wall = [] {  // the wall's faces, as the kernel splits them
    auto c = real_operations().cylinder({0, 0, 0}, {0, 0, 1}, 3, 4);
    auto faces = real_operations().face_listing(c.value());
    std::vector<std::uint32_t> ids;
    for (const auto& f : faces.value())
      if (!f.planar) ids.push_back(f.index);
    return face_id_list(ids);
  }();
  struct Case {
    std::string features;
    std::string message;
  };
  const Case cases[] = {
      {kBox + feature(R"("type":"shell","thickness":0,"target":"zz")"), "thickness must be > 0 (got 0)"},
      {kBox + feature(R"("type":"shell","thickness":-1)"), "thickness must be > 0 (got -1)"},
      {kBox + feature(R"("type":"shell","thickness":1,"openFaces":{"plane":"max_z","normal":"-Z"})"),
       "openFaces: "},
      {feature(R"("type":"shell","thickness":1)").substr(1),
       "shell needs an existing body; create one first (operation \"new\")"},
      {kBox + feature(R"("type":"draft","faces":{"plane":"max_x"},"angle":89)"),
       "angle must be non-zero and between -89 and 89 degrees (got 89)"},
      {kBox + feature(R"("type":"draft","faces":{"plane":"max_x"},"angle":-89)"),
       "angle must be non-zero and between -89 and 89 degrees (got -89)"},
      {kBox + feature(R"("type":"draft","faces":{"plane":"max_x"},"angle":0)"),
       "angle must be non-zero and between -89 and 89 degrees (got 0)"},
      {cylinder + feature(R"("type":"draft","faces":{"surface":"cylinder"},"angle":5)"),
       "face(s) " + wall + " are not planar; only planar faces can be drafted"},
      {kBox + feature(R"("type":"draft","faces":{"plane":"max_x"},"angle":5,"neutral":"n")"),
       "neutral: in expression \"n\": unknown name 'n'"},
  };
  for (const Case& c : cases) {
    const RegenResult r = regenerate(c.features);
    EXPECT_EQ(last_report(r).status, FeatureStatus::kError) << c.features;
    if (c.message.back() == ' ')
      EXPECT_EQ(last_message(r).rfind(c.message, 0), 0u) << last_message(r);
    else
      EXPECT_EQ(last_message(r), c.message) << c.features;
  }
  // Just inside the limits the kernel is asked (88.9° collapses this box's
  // top edge, which the kernel itself refuses).
  for (const char* angle : {"88.9", "-0.5"}) {
    const RegenResult r =
        regenerate(kBox + feature(std::string(R"("type":"draft","faces":{"plane":"max_x"},"angle":)") + angle));
    EXPECT_EQ(last_message(r).rfind("angle must", 0), std::string::npos) << angle << ": " << last_message(r);
  }
  EXPECT_EQ(last_report(regenerate(kBox + feature(R"("type":"draft","faces":{"plane":"max_x"},"angle":-0.5)"))).status,
            FeatureStatus::kOk);
}

TEST(ShellDraft, PullVectors) {
  EXPECT_EQ(pull_vector(part::AxisDirection::kNegY), Vector3(0, -1, 0));
  EXPECT_EQ(pull_vector(part::AxisDirection::kPosX), Vector3(1, 0, 0));
}

}  // namespace
}  // namespace vantorel::core::regen
