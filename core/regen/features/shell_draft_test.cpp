#include "core/regen/features/shell_draft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/regen/features/edit_test_support.hpp"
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
