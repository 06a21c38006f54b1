/*
 * Regenerates small parts written as JSON features and checks what the thread feature reports,
 * records and does to the body. The helpers build text fragments that are joined into one feature
 * list, with the thread last so that its report is the one read. Successful cases compare the
 * note, the stored record and the volume; refused ones compare the message and expect no thread
 * record in the table-driven cases.
 */
#include "core/regen/features/thread_feature.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "base/number_text.hpp"
#include "core/regen/driver/testing/edit_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using namespace edit_testing;

// A 20 x 20 x 10 plate.
const std::string kPlate = R"({"id":"plate","type":"box","size":[20,20,10],"corner":[0,0,0]})";

// Cuts a hole from height bottom up to the plate's top at z = 10. With bottom 4 the cylinder has
// height 6 and leaves a floor, making a blind hole; the default 0 goes right through. The leading
// comma joins it to the feature before.
std::string hole(double diameter, double bottom = 0) {
  return R"(,{"id":"h","type":"cylinder","radius":)" + base::plain_number(diameter / 2) + R"(,"height":)" +
         base::plain_number(10 - bottom) + R"(,"base":[10,10,)" + base::plain_number(bottom) + R"(],"operation":"cut"})";
}

// Selects by surface type rather than by id, so it takes in the walls of every hole in the body.
// Text in extra must start with its own comma.
std::string thread(const std::string& extra) {
  return R"(,{"id":"t","type":"thread","faces":{"surface":"cylinder"})" + extra + "}";
}

TEST(ThreadFeature, CosmeticThreadInAHole) {
  struct Case {
    std::string features;
    std::string note;
    Coords3 origin, axis;
    double length;
  };
  // The reversed case combines several rules: the hole spans z = 4 to 10, the start moves to the
  // floor, offset 1 puts the origin at z = 5, and the default length is 6 - 1 = 5.
  const Case cases[] = {
      // Through: both ends open, started at the top whichever way the axis points.
      {kPlate + hole(5) + thread(R"(,"size":"M6")"), "M6x1.0 - 6H internal, 10 long (cosmetic)", {10, 10, 10}, {0, 0, -1}, 10},
      // Blind from the top: starts at the entry and runs down; reversed it starts at the bottom.
      {kPlate + hole(5, 4) + thread(R"(,"size":"M6","length":4)"), "M6x1.0 - 6H internal, 4 long (cosmetic)", {10, 10, 10}, {0, 0, -1}, 4},
      {kPlate + hole(5, 4) + thread(R"(,"size":"M6","reverse":true,"offset":1,"threadClass":"5H")"),
       "M6x1.0 - 5H internal, 5 long (cosmetic)", {10, 10, 5}, {0, 0, 1}, 5},
      // Size from the diameter.
      {kPlate + hole(5) + thread(""), "M6x1.0 - 6H internal, 10 long (cosmetic)", {10, 10, 10}, {0, 0, -1}, 10},
  };
  for (const Case& c : cases) {
    const RegenResult r = regenerate(c.features);
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << c.features << ": " << last_message(r);
    EXPECT_EQ(last_message(r), c.note);
    // An assertion rather than an expectation, because the next line indexes the first record.
    ASSERT_EQ(r.threads.size(), 1u);
    const CachedThread& t = r.threads[0];
    EXPECT_EQ(t.feature, "t");
    EXPECT_EQ(t.body, "b0");
    EXPECT_TRUE(t.internal);
    EXPECT_EQ(t.standard, "iso");
    // Each case is an M6 internal thread, so these numbers are shared instead of repeated in the
    // table.
    EXPECT_DOUBLE_EQ(t.major, 6.0);
    EXPECT_DOUBLE_EQ(t.minor, 6.0 - 1.082532);
    EXPECT_DOUBLE_EQ(t.pitch, 1.0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(t.origin[i], c.origin[i], 1e-6) << c.features;
      EXPECT_NEAR(t.axis[i], c.axis[i], 1e-9) << c.features;
    }
    EXPECT_NEAR(t.length, c.length, 1e-6);
    EXPECT_FALSE(t.through);
    EXPECT_EQ(t.wall, 0.0);
  }
}

// Volumes are compared exactly, without a tolerance, since a cosmetic thread must not trigger any
// cut.
TEST(ThreadFeature, CosmeticThreadLeavesTheBodyAlone) {
  const PartFiles files;
  const part::PartDocument plain = part_document(kPlate + hole(5));
  const RegenResult before = regenerate_part(real_operations(), plain, {}, files);
  const RegenResult after = regenerate(kPlate + hole(5) + thread(R"(,"size":"M6")"));
  ASSERT_EQ(after.bodies.size(), 1u);
  EXPECT_EQ(after.bodies[0].volume, before.bodies[0].volume);
  EXPECT_EQ(after.bodies[0].face_count, before.bodies[0].face_count);
}

// Measures the groove as the volume difference from the cosmetic version of the same part. The
// upper bound uses the squared radii 3² = 9 and 2.5² = 6.25, about 86.4 in all.
TEST(ThreadFeature, ModeledThreadCutsItsGroove) {
  const RegenResult cosmetic = regenerate(kPlate + hole(5) + thread(R"(,"size":"M6")"));
  const RegenResult modeled = regenerate(kPlate + hole(5) + thread(R"(,"size":"M6","modeled":true)"));
  ASSERT_EQ(last_report(modeled).status, FeatureStatus::kOk) << last_message(modeled);
  EXPECT_EQ(last_message(modeled), "M6x1.0 - 6H internal, 10 long (modeled)");
  ASSERT_EQ(modeled.threads.size(), 1u);
  EXPECT_TRUE(modeled.threads[0].modeled);
  // The groove takes material from the wall: less than the ring between the
  // drill and the major diameter over the length.
  const double removed = body_volume(cosmetic, 0) - body_volume(modeled, 0);
  EXPECT_GT(removed, 1.0);
  EXPECT_LT(removed, std::numbers::pi * (9.0 - 6.25) * 10);
}

TEST(ThreadFeature, ExternalFit) {
  // The radius is passed as an expression such as "6.29/2", so each case can state the diameter
  // that appears in the message.
  const auto shaft = [](const std::string& diameter) {
    return R"({"id":"s","type":"cylinder","radius":")" + diameter + R"(/2","height":8})" +
           thread(R"(,"size":"M6")");
  };
  // Measured radii come from a fit of the face, so the tests keep clear of
  // the exact limits (6.3 and 4.773131).
  const RegenResult ok = regenerate(shaft("6.29"));
  // 6.29 is larger than the major diameter but within the 5% allowance, so it is accepted.
  EXPECT_EQ(last_message(ok), "M6x1.0 - 6g external, 8 long (cosmetic)");
  ASSERT_EQ(ok.threads.size(), 1u);
  EXPECT_FALSE(ok.threads[0].internal);
  EXPECT_DOUBLE_EQ(ok.threads[0].minor, 6.0 - 1.226869);
  EXPECT_EQ(last_message(regenerate(shaft("6.31"))), "the shaft Ø6.31 does not fit M6x1.0 (major Ø6, minor Ø4.77)");
  // The shaft and the minor diameter both print as 4.77, yet the real limit is 4.773131, so this
  // shaft lies just below it.
  EXPECT_EQ(last_message(regenerate(shaft("4.77"))), "the shaft Ø4.77 does not fit M6x1.0 (major Ø6, minor Ø4.77)");
}

TEST(ThreadFeature, Refusals) {
  // The second hole has radius 1 and sits clear of the first, so selecting all cylindrical faces
  // picks two different cylinders.
  const std::string two_holes = kPlate + hole(5) +
                                R"(,{"id":"h2","type":"cylinder","radius":1,"height":10,"base":[3,3,0],"operation":"cut"})";
  struct Case {
    std::string features;
    std::string message;
  };
  // The messages also pin the order of checks. Offset 10 on a 10 long face leaves length 0, whose
  // sum of 10 passes the "exceeds" test and fails the "no length" one, while offset 2 with length
  // 9 gives 11 and fails the first. The last case drops the leading comma because the thread is
  // then the only feature, with no body to act on.
  const Case cases[] = {
      {kPlate + hole(6) + thread(R"(,"size":"M6")"),
       "the hole Ø6 is not smaller than the major diameter of M6x1.0 (Ø6); an internal thread needs the tap drill Ø5"},
      {kPlate + hole(3.7) + thread(""),
       "Ø3.7 does not match a standard ISO metric internal thread; give size (e.g. \"M6\" or \"1/4-20 UNC\")"},
      {kPlate + hole(5) + thread(R"(,"size":"M6","offset":10)"), "the thread has no length (offset ≥ face length)"},
      {kPlate + hole(5) + thread(R"(,"size":"M6","offset":-1)"), "offset must be ≥ 0 (got -1)"},
      {kPlate + hole(5) + thread(R"(,"size":"M6","length":0)"), "length must be > 0 (got 0)"},
      {kPlate + hole(5) + thread(R"(,"size":"M6","offset":2,"length":9)"),
       "offset + length (11) exceeds the cylindrical face (10 long)"},
      {kPlate + hole(3) + thread(R"(,"size":"M6","modeled":true)"),
       "the hole (Ø3) is too small for M6x1.0: drill it to the tap drill Ø5 (minor Ø4.92)"},
      {thread("").substr(1), "thread needs an existing body; create one first (operation \"new\")"},
  };
  for (const Case& c : cases) {
    const RegenResult r = regenerate(c.features);
    EXPECT_EQ(last_report(r).status, FeatureStatus::kError) << c.features;
    EXPECT_EQ(last_message(r), c.message) << c.features;
    // A refused thread must leave nothing behind in the records.
    EXPECT_TRUE(r.threads.empty());
  }
  {
    const RegenResult r = regenerate(two_holes + thread(R"(,"size":"M6")"));
    EXPECT_NE(last_message(r).find(" belong to different cylinders; select one hole wall or one shaft"), std::string::npos)
        << last_message(r);
    // Finding the text at position 0 is a prefix test; the face ids in the list are left open.
    EXPECT_EQ(last_message(r).rfind("faces [", 0), 0u) << last_message(r);
  }
  {
    // Selects the plate's flat top, and the expected id is looked up from the box geometry instead
    // of being hard-coded.
    const RegenResult r = regenerate(kPlate + R"(,{"id":"t","type":"thread","faces":{"plane":"max_z"},"size":"M6"})");
    const std::string top = std::to_string(box_face({0, 0, 0}, {20, 20, 10}, {0, 0, 1}));
    EXPECT_EQ(last_message(r),
              "face " + top + " is a plane, not a cylinder; threads go on cylindrical faces (hole walls or shafts)");
  }
  {
    // Only the "size: " prefix is fixed here, as the rest of the text comes from the designation
    // parser.
    const RegenResult r = regenerate(kPlate + hole(5) + thread(R"(,"size":"Q7")"));
    EXPECT_EQ(last_message(r).rfind("size: ", 0), 0u) << last_message(r);
  }
}

}  // namespace
}  // namespace vantorel::core::regen
