/*
 * Runs import features through whole regenerations on a STEP text exported from two known boxes,
 * so volumes and bounds can be checked against numbers worked by hand. Each test builds its own
 * files and cache, and the runs within a test share them, so the cache size shows whether a model
 * was reused or imported again.
 */
#include "core/regen/features/import_feature.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "core/regen/driver/testing/edit_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using namespace edit_testing;

// Our own STEP export of two boxes: 2 x 3 x 4 at the origin and a 1 mm cube
// at (10, 0, 0).
PartFiles two_box_files() {
  const api::KernelOperations& k = real_operations();
  // Each box is given by two opposite corners, so the volumes are 24 and 1, different enough to
  // tell the solids apart.
  const api::ShapeHandle bodies[] = {k.box({0, 0, 0}, {2, 3, 4}).value(), k.box({10, 0, 0}, {11, 1, 1}).value()};
  auto text = k.step_export(bodies, "boxes");
  EXPECT_TRUE(text.has_value());
  const std::string& step = text.value();
  PartFiles files;
  // The bytes are copied, so the embedded file does not depend on text after the return.
  files.embedded["m1"] = EmbeddedFile{"boxes.step", std::make_shared<const std::vector<std::uint8_t>>(step.begin(), step.end())};
  files.imports = std::make_shared<ImportCache>();
  return files;
}

// extra lands just before the closing brace, so it must start with its own comma or be empty.
std::string import_feature(const std::string& id, const std::string& extra) {
  return R"({"id":")" + id + R"(","type":"import","source":{"embedded":"m1"})" + extra + "}";
}

TEST(ImportFeature, OurOwnStepExportComesBackAsNewBodies) {
  const PartFiles files = two_box_files();
  const RegenResult r = regenerate(import_feature("i1", ""), files);
  ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
  // rfind at position 0 tests for a prefix, because import issues may follow the count and name
  // after a semicolon.
  EXPECT_EQ(last_message(r).rfind("2 solid(s) from boxes.step", 0), 0u) << last_message(r);
  ASSERT_EQ(r.bodies.size(), 2u);
  EXPECT_EQ(r.bodies[0].id, "b0");
  EXPECT_EQ(r.bodies[1].id, "b1");
  EXPECT_NEAR(body_volume(r, 0) + body_volume(r, 1), 24.0 + 1.0, 1e-6);
  EXPECT_EQ(files.imports->size(), 1u);
}

TEST(ImportFeature, ChosenSolidsPlacedAndCombined) {
  const PartFiles files = two_box_files();
  {  // Repeated indices are taken once; rotated 90° about z through the origin, then moved up.
    // The axis has length 2 and has to be normalised. A quarter turn sends (x, y) to (-y, x), so y
    // from 0 to 3 becomes x from -3 to 0; the offset lifts z from 0..4 to 5..9.
    const RegenResult r = regenerate(
        import_feature("i1", R"(,"bodies":[0,0,1],"transform":{"rotate":{"axis":{"origin":[0,0,0],"direction":[0,0,2]},"angle":90},"translate":[0,0,5]})"),
        files);
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
    EXPECT_EQ(last_message(r).rfind("2 solid(s) from boxes.step", 0), 0u) << last_message(r);
    ASSERT_EQ(r.bodies.size(), 2u);
    // The 2 x 3 x 4 box, turned: x from -3 to 0, y from 0 to 2, z from 5 to 9.
    const auto& b = r.bodies[0].volume && *r.bodies[0].volume > 20 ? r.bodies[0] : r.bodies[1];
    EXPECT_NEAR(b.bbox_min[0], -3.0, 1e-9);
    EXPECT_NEAR(b.bbox_max[1], 2.0, 1e-9);
    EXPECT_NEAR(b.bbox_min[2], 5.0, 1e-9);
    EXPECT_NEAR(b.bbox_max[2], 9.0, 1e-9);
  }
  {  // Cut from a block: 6 x 6 x 6 less the 2 x 3 x 4 box in its corner.
    const std::string block = R"({"id":"blk","type":"box","size":[6,6,6],"corner":[0,0,0]})";
    // Solid 0 is the one inside the block; cutting with the cube at x = 10 would leave 216 instead
    // of 192.
    const RegenResult r = regenerate(block + "," + import_feature("i1", R"(,"bodies":[0],"operation":"cut")"), files);
    ASSERT_EQ(last_report(r).status, FeatureStatus::kOk) << last_message(r);
    ASSERT_EQ(r.bodies.size(), 1u);
    EXPECT_NEAR(body_volume(r, 0), 216.0 - 24.0, 1e-6);
  }
}

TEST(ImportFeature, CacheEntriesByOptions) {
  const PartFiles files = two_box_files();
  // Neither feature sets skipHidden or placed, so both use one key and the second finds the first
  // one's entry. The chosen indices are not part of the key.
  const RegenResult twice =
      regenerate(import_feature("i1", R"(,"bodies":[1])") + "," + import_feature("i2", R"(,"bodies":[1])"), files);
  EXPECT_EQ(last_report(twice).status, FeatureStatus::kOk) << last_message(twice);
  EXPECT_EQ(files.imports->size(), 1u);
  const ImportedModel model = files.imports->get("m1:all:unplaced");
  ASSERT_TRUE(model != nullptr);
  // Imported once: both features placed the cached solid itself (no
  // transform, no kernel call).
  ASSERT_EQ(twice.bodies.size(), 2u);
  EXPECT_TRUE(twice.bodies[0].solid.same_shape(model->bodies[1].shape));
  EXPECT_TRUE(twice.bodies[1].solid.same_shape(model->bodies[1].shape));
  // skipHidden takes ":all" out of the key, and with placed off no other entry can be borrowed, so
  // a second import is stored.
  const RegenResult other = regenerate(import_feature("i3", R"(,"skipHidden":true)"), files);
  EXPECT_EQ(last_report(other).status, FeatureStatus::kOk) << last_message(other);
  EXPECT_EQ(files.imports->size(), 2u);
  EXPECT_TRUE(files.imports->get("m1:unplaced") != nullptr);

  EXPECT_EQ(import_cache_key("k", false, false), "k:all:unplaced");
  EXPECT_EQ(import_cache_key("k", true, false), "k:unplaced");
  EXPECT_EQ(import_cache_key("k", false, true), "k:all");
  EXPECT_EQ(import_cache_key("k", true, true), "k");
}

TEST(ImportFeature, Refusals) {
  PartFiles files = two_box_files();
  files.embedded["bad"] = EmbeddedFile{"junk.step", std::make_shared<const std::vector<std::uint8_t>>(3, 'x')};
  struct Case {
    std::string extra;
    std::string message;
  };
  // Messages are compared whole. The third case has two mistakes, a zero direction and an unknown
  // name in the angle; the direction is checked first, so it alone is reported. In the last case
  // the import is the only feature, so there is no body to add to.
  const Case cases[] = {
      {R"(,"bodies":[5])", "bodies: 5 is out of range (boxes.step has 2 solid(s), numbered from 0)"},
      {R"(,"bodies":[])", "bodies is empty"},
      {R"(,"transform":{"rotate":{"axis":{"origin":[0,0,0],"direction":[0,0,0]},"angle":"nope"}})",
       "transform.rotate.axis.direction must be non-zero"},
      {R"(,"transform":{"rotate":{"axis":{"origin":[0,"w",0],"direction":[0,0,1]},"angle":1}})",
       "transform.rotate.axis.origin: in expression \"w\": unknown name 'w'"},
      {R"(,"transform":{"translate":[0,0,"t"]})", "transform.translate: in expression \"t\": unknown name 't'"},
      {R"(,"operation":"add")", "operation \"add\" needs an existing body; create one first (operation \"new\")"},
  };
  for (const Case& c : cases) {
    const RegenResult r = regenerate(import_feature("i1", c.extra), files);
    EXPECT_EQ(last_report(r).status, FeatureStatus::kError) << c.extra;
    EXPECT_EQ(last_message(r), c.message) << c.extra;
  }
  // The first case imported the boxes before its index was refused, so the cache already holds
  // that model here.
  const std::size_t cached = files.imports->size();
  const RegenResult missing = regenerate(R"({"id":"i1","type":"import","source":{"embedded":"gone"}})", files);
  EXPECT_EQ(last_message(missing), "the embedded file 'gone' is missing from this part (re-import the STEP file)");
  const RegenResult junk = regenerate(R"({"id":"i1","type":"import","source":{"embedded":"bad"}})", files);
  EXPECT_EQ(last_report(junk).status, FeatureStatus::kError);
  // Only the file name in front is checked; the rest is the kernel's own error text.
  EXPECT_EQ(last_message(junk).rfind("junk.step: ", 0), 0u) << last_message(junk);
  EXPECT_EQ(files.imports->size(), cached);  // a failed import stores nothing
}

}  // namespace
}  // namespace vantorel::core::regen
