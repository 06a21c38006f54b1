/*
 * The reference operations are run here from JSON text, as a caller would send them, against small
 * documents and a temporary folder with one image file and one directory. The tests cover
 * refusals, the defaults for id and name, the probing of image paths and the calibration
 * arithmetic. Where an operation is refused, the whole document is compared with a copy taken
 * beforehand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/regen/ops/part_ops.hpp"
#include "core/regen/ops/testing/ops_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::apply_text;
using testing::document_from;

// The picture is embedded as a data URL, so patches that leave the image alone need no file on
// disk.
constexpr const char* kOneReference = R"({"schema":"vantorel.part/1","name":"P",
  "references":[{"id":"ref1","name":"Trace","image":{"dataUrl":"data:image/png;base64,iVBORw0K"},
                 "plane":{"base":"XY"},"placement":{"origin":[0,0],"width":100,"rotation":0}}]})";

// The members text is pasted in right after the placement, so it must start with a comma, as in
// ,"id":"ref1".
std::string image_reference(const std::string& members) {
  return R"({"op":"add_reference","reference":{"image":{"dataUrl":"data:image/png;base64,iVBORw0K"},"plane":{"base":"XY"},)"
         R"("placement":{"origin":[-10,0],"width":200,"rotation":0})" +
         members + "}}";
}

class ReferenceOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder name, so tests of this fixture that run at the same
    // time do not delete each other's files.
    folder_ = std::filesystem::temp_directory_path() /
              ("vantorel_reference_ops_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    image_ = (folder_ / "trace.png").string();
    // A directory with a picture's extension, for the case where a path exists but is not a file.
    std::filesystem::create_directories(folder_ / "folder.png");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // test starts. Its content is no real picture, which is enough because only its existence is
    // probed.
    std::ofstream(image_) << "png";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::string image_;
};

TEST_F(ReferenceOpsTest, RefusalsLeaveTheDocumentUnchanged) {
  struct Row {
    std::string op;
    std::string error;
  };
  // The directory row expects the name 'ref2' although no id was sent, since the id is chosen
  // before the file is probed. The last row shows that ids are matched with regard to case.
  const Row rows[] = {
      {R"({"op":"add_reference","reference":[1]})", "a reference must be a JSON object"},
      {image_reference(R"(,"id":"ref1")"), "a reference with id 'ref1' already exists"},
      {image_reference(R"(,"opacity":"x")"), "reference: invalid type: string \"x\", expected f64"},
      {R"({"op":"add_reference","reference":{"image":{"path":")" + folder_.string() + "/folder.png" +
           R"("},"plane":{"base":"XY"},"placement":{"origin":[0,0],"width":1,"rotation":0}}})",
       "reference 'ref2': no image file at " + folder_.string() + "/folder.png"},
      {R"({"op":"update_reference","id":"ref9","patch":{}})", "no reference with id 'ref9'"},
      {R"({"op":"update_reference","id":"ref1","patch":5})", "'patch' must be an object"},
      {R"({"op":"update_reference","id":"ref1","patch":{"id":"ref2"}})", "a reference id cannot be changed"},
      {R"({"op":"update_reference","id":"ref1","patch":{"image":{"path":"/nonexistent/x.png"}}})",
       "reference 'ref1': no image file at /nonexistent/x.png"},
      {R"({"op":"remove_reference","id":"REF1"})", "no reference with id 'REF1'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op);
    // A new document for each row, so one row cannot influence the next.
    part::PartDocument document = document_from(kOneReference);
    const part::PartDocument before = document;
    EXPECT_EQ(apply_text(document, row.op), "error: " + row.error);
    EXPECT_EQ(document, before);
  }
}

TEST_F(ReferenceOpsTest, AddGivesIdAndNameAndChecksThePathWithoutItsBlanks) {
  part::PartDocument document = document_from(kOneReference);
  // The blanks must be ignored when the file is looked up, yet still be there in the stored path.
  const std::string padded = "  " + image_ + " ";
  ASSERT_EQ(apply_text(document, R"({"op":"add_reference","reference":{"id":null,"name":"","image":{"path":")" + padded +
                                     R"("},"plane":{"base":"XY"},"placement":{"origin":[0,0],"width":1,"rotation":0}}})"),
            "ref2");
  const part::Reference& added = document.references[1];
  EXPECT_EQ(added.image.path, padded);
  // The empty name is replaced by one taken from the file name, without folder, extension or
  // blanks.
  EXPECT_EQ(added.name, "trace");

  // Only a patch that sets the image probes the file again.
  std::filesystem::remove(image_);
  EXPECT_EQ(apply_text(document, R"({"op":"update_reference","id":"ref2","patch":{"opacity":0.5,"name":""}})"), "ref2");
  EXPECT_EQ(document.references[1].opacity, 0.5);
  // The blank name in the patch left the earlier one in place.
  EXPECT_EQ(document.references[1].name, "trace");
  ASSERT_EQ(apply_text(document, R"({"op":"remove_reference","id":"ref1"})"), "ref1");
  ASSERT_EQ(document.references.size(), 1u);
  EXPECT_EQ(document.references[0].id, "ref2");
}

TEST_F(ReferenceOpsTest, CalibrationScalesAboutTheFirstPointOnce) {
  part::PartDocument document = document_from(R"({"schema":"vantorel.part/1","name":"P"})");
  // The points lie 50 apart and should be 100 apart, so the scale is 2 about (0,0): width 200
  // becomes 400, the origin's -10 becomes -20 and p2 moves from 50 to 100.
  ASSERT_EQ(apply_text(document, image_reference(R"(,"calibration":{"p1":[0,0],"p2":[50,0],"distance":100})")), "ref1");
  const part::Reference r = document.references[0];
  EXPECT_EQ(r.name, "Reference 1");
  EXPECT_EQ(r.placement.width, 400.0);
  EXPECT_EQ(r.placement.origin, (std::array<double, 2>{-20.0, 0.0}));
  EXPECT_EQ(r.calibration->p2, (std::array<double, 2>{100.0, 0.0}));
  const part::PartDocument calibrated = document;
  // An empty patch still goes through calibration. The points are now 100 apart, so the scale is 1
  // and the document must stay exactly equal.
  ASSERT_EQ(apply_text(document, R"({"op":"update_reference","id":"ref1","patch":{}})"), "ref1");
  EXPECT_EQ(document, calibrated);

  part::Reference same_points = r;
  // With both points equal no scale can be worked out, and the placement must be left alone.
  same_points.calibration->p2 = same_points.calibration->p1;
  const part::Placement placement = same_points.placement;
  apply_reference_calibration(same_points);
  EXPECT_EQ(same_points.placement, placement);
}

TEST_F(ReferenceOpsTest, ACalibrationThatOverflowsIsRefusedNamingTheField) {
  part::PartDocument document = document_from(kOneReference);
  const part::PartDocument before = document;
  // 1e308 divided by 1e-3 is too large for a double, so the scale is infinite, and the origin's 0
  // times infinity gives NaN. The inputs are finite by themselves, so this shows up only after
  // calibration.
  EXPECT_EQ(apply_text(document, R"({"op":"update_reference","id":"ref1","patch":{"calibration":{"p1":[0,0],)"
                                 R"("p2":[1e-3,0],"distance":1e308}}})"),
            "error: references[0].placement.origin[0] must be a finite number");
  EXPECT_EQ(document, before);
}

}  // namespace
}  // namespace vantorel::core::regen
