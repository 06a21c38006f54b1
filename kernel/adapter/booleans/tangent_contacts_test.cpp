#include "kernel/adapter/booleans/tangent_contacts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/modeling/primitives.hpp"
#include "kernel/solid/pipeline/testing/test_solids.hpp"

namespace vantorel::kernel::adapter {
namespace {

using core::Point3;
using topology::Face;
using topology::Shell;
using topology::Solid;

std::vector<Face> cylinder_faces(double x, double y, double r, double bottom, double h) {
  return solid::testing::cylinder(x, y, r, bottom, h);
}
Solid solid_of(std::vector<Face> faces) { return Solid::new_unchecked({Shell{std::move(faces)}}); }

// A box lying with its face y = 1 on the cylinder of radius 1 about the z
// axis, along the line x = 0, y = 1.
Solid lying_box() { return solid_of(solid::testing::box({-1, 1, 0}, {1, 3, 2})); }
Solid upright_cylinder() { return solid_of(cylinder_faces(0, 0, 1, 0, 2)); }

TEST(TangentContactLine, NamesTheFacesAndTheConfirmedLine) {
  struct Case {
    std::string name;
    Solid first, second;
    std::optional<std::string> expected;
  } cases[] = {
      {"box lying on a cylinder", lying_box(), upright_cylinder(),
       "face 2 of the first body (planar) is tangent to face 2 of the second body (cylinder, "
       "radius 1.0000) along the line from (0.0000, 1.0000, 0.0000) to (0.0000, 1.0000, "
       "2.0000)"},
      {"the same, operands exchanged", upright_cylinder(), lying_box(),
       "face 2 of the first body (cylinder, radius 1.0000) is tangent to face 2 of the second "
       "body (planar) along the line from (0.0000, 1.0000, 0.0000) to (0.0000, 1.0000, 2.0000)"},
      {"cylinders touching from outside", upright_cylinder(),
       solid_of(cylinder_faces(0, 1.5, 0.5, 0, 2)),
       "face 2 of the first body (cylinder, radius 1.0000) is tangent to face 3 of the second "
       "body (cylinder, radius 0.5000) along the line from (0.0000, 1.0000, 0.0000) to (0.0000, "
       "1.0000, 2.0000)"},
      // The small cylinder inside the large one touches it at y = 1, on its
      // side away from the large axis.
      {"small cylinder touching the inside", solid_of(cylinder_faces(0, 0.5, 0.5, 0, 2)),
       upright_cylinder(),
       "face 2 of the first body (cylinder, radius 0.5000) is tangent to face 2 of the second "
       "body (cylinder, radius 1.0000) along the line from (0.0000, 1.0000, 0.0000) to (0.0000, "
       "1.0000, 2.0000)"},
      {"box off the cylinder", solid_of(solid::testing::box({-1, 1.01, 0}, {1, 3, 2})),
       upright_cylinder(), std::nullopt},
      {"boxes face to face", solid_of(solid::testing::box({0, 0, 0}, {1, 1, 1})),
       solid_of(solid::testing::box({1, 0, 0}, {2, 1, 1})), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<TangentContact> contact = tangent_contact_line(c.first, c.second);
    EXPECT_EQ(contact ? std::optional(contact->message) : std::nullopt, c.expected) << c.name;
  }
}

TEST(TangentContactLine, IgnoresCylindersWhoseAxesAreNotParallel) {
  // The second cylinder, tilted by 1e-6 about the contact line's normal,
  // still touches the first along x = 0, y = 1 to within far less than the
  // distance tolerance.
  std::vector<Face> tilted;
  solid::TransformMaps maps;
  solid::transform_shell_faces(cylinder_faces(0, 0, 0.5, 0, 2),
                               core::Matrix4::from_translation({0, 1.5, 0}) *
                                   core::Matrix4::from_axis_angle({0, 1, 0}, 1e-6),
                               maps, tilted);
  EXPECT_FALSE(tangent_contact_line(upright_cylinder(), solid_of(tilted)).has_value());
}

// The kernel's own cylinder, whose side is a rational sweep that only the
// recognition reads as a cylinder.
Solid swept_cylinder(Point3 base, double r, double h) {
  return *solid_from_shape(cylinder_operation(base, {0, 0, 1}, r, h).value()).value();
}

bool spline_face(const Face& face) {
  return face.surface_handle().read([](const topology::Surface& s) {
    return std::holds_alternative<geometry::NurbsSurface>(s.kind) ||
           std::holds_alternative<geometry::BsplineSurface<Point3>>(s.kind);
  });
}

TEST(ContactCylinderFaces, RecognisesOnlySplineFacesThatCouldLieTangent) {
  // The swept side comes in four quarters, faces 1 to 4 counterclockwise
  // from +x; the caps are planes and never count.
  struct Case {
    std::string name;
    Solid own, other;
    std::vector<std::uint8_t> flags;
  } cases[] = {
      // Crosses the plate's top and bottom, stays well inside its sides.
      {"through a plate", swept_cylinder({5, 5, -1}, 1, 4),
       solid_of(solid::testing::box({0, 0, 0}, {10, 10, 2})), {0, 0, 0, 0, 0, 0}},
      // Only the quarters that reach y = 1 can touch the box lying there.
      {"under a lying box", swept_cylinder({0, 0, 0}, 1, 2), lying_box(), {0, 1, 1, 0, 0, 0}},
      {"beside another cylinder", swept_cylinder({0, 0, 0}, 1, 2), swept_cylinder({0, 2, 0}, 1, 2),
       {0, 1, 1, 0, 0, 0}},
      {"far from another cylinder", swept_cylinder({0, 0, 0}, 1, 2), swept_cylinder({9, 9, 0}, 1, 2),
       {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<Face> own = body_faces(c.own);
    ASSERT_EQ(own.size(), c.flags.size()) << c.name;
    for (std::size_t i = 1; i <= 4; ++i) EXPECT_TRUE(spline_face(own[i])) << c.name << ", face " << i;
    EXPECT_EQ(contact_cylinder_faces(own, body_faces(c.other), 20), c.flags) << c.name;
  }
  // Revolution faces carry their form and are always read.
  const std::vector<Face> revolution = body_faces(upright_cylinder());
  const std::vector<std::uint8_t> flags =
      contact_cylinder_faces(revolution, body_faces(swept_cylinder({9, 9, 0}, 1, 2)), 20);
  EXPECT_EQ(flags, (std::vector<std::uint8_t>{0, 0, 1, 1}));
}

TEST(TangentContactLine, FindsTheContactOfASweptCylinder) {
  for (const bool exchanged : {false, true}) {
    const Solid cylinder = swept_cylinder({0, 0, 0}, 1, 2);
    const std::optional<TangentContact> contact = exchanged
                                                      ? tangent_contact_line(cylinder, lying_box())
                                                      : tangent_contact_line(lying_box(), cylinder);
    ASSERT_TRUE(contact.has_value()) << exchanged;
    EXPECT_NE(contact->message.find("(cylinder, radius 1.0000)"), std::string::npos) << contact->message;
    EXPECT_NEAR(contact->from.y, 1.0, 1e-3);
    EXPECT_NEAR(contact->to.y, 1.0, 1e-3);
    EXPECT_NEAR(std::abs(contact->to.z - contact->from.z), 2.0, 0.1);
  }
  // Through a plate: nothing touches.
  EXPECT_FALSE(tangent_contact_line(solid_of(solid::testing::box({0, 0, 0}, {10, 10, 2})),
                                    swept_cylinder({5, 5, -1}, 1, 4))
                   .has_value());
}

TEST(TangentContactInResult, ReportsOnlyAShellThatTouchesItselfAlongTheLine) {
  const Solid box = lying_box();
  const Solid cylinder = upright_cylinder();
  std::vector<Face> joined = box.boundaries()[0].faces;
  joined.insert(joined.end(), cylinder.boundaries()[0].faces.begin(),
                cylinder.boundaries()[0].faces.end());
  const std::vector<Shell> touching{Shell{joined}};
  const std::optional<std::string> found = tangent_contact_in_result(box, cylinder, touching);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, tangent_contact_line(box, cylinder)->message);

  const std::vector<Shell> separate{box.boundaries()[0], cylinder.boundaries()[0]};
  EXPECT_FALSE(tangent_contact_in_result(box, cylinder, separate).has_value());
  const Solid apart = solid_of(solid::testing::box({-1, 2, 0}, {1, 3, 2}));
  EXPECT_FALSE(tangent_contact_in_result(apart, cylinder, touching).has_value());
}

// In a fresh process with the ladder trace on: one timing line per search,
// found or not, and nothing else.
int traced_searches() {
  setenv("VANTOREL_LADDER_TRACE", "", 1);
  const Solid box = lying_box();
  const Solid cylinder = upright_cylinder();
  const std::vector<Shell> separate{box.boundaries()[0], cylinder.boundaries()[0]};
  ::testing::internal::CaptureStderr();
  (void)tangent_contact_in_result(box, cylinder, separate);
  (void)tangent_contact_in_result(solid_of(solid::testing::box({5, 5, 5}, {6, 6, 6})), cylinder,
                                  separate);
  const std::string text = ::testing::internal::GetCapturedStderr();
  const std::regex two_lines("ADAPTER tangent_contact_line [0-9]+\\.[0-9]{3}s\n"
                             "ADAPTER tangent_contact_line [0-9]+\\.[0-9]{3}s\n");
  const bool good = std::regex_match(text, two_lines);
  if (!good) std::fprintf(stderr, "%s", text.c_str());
  return good ? 0 : 1;
}

TEST(TangentContactInResult, WritesItsSearchTimeUnderTheLadderTrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(traced_searches()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantorel::kernel::adapter
