/*
 * Checks that check_part_document reports the first problem, with its exact message and the id of
 * the item at fault. Each row is a fragment of JSON that document_with() completes and reads, so
 * the faults tested are ones the reader lets through.
 */
#include "core/part/checks/part_document_check.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json/json.hpp"

namespace vantorel::core::part {
namespace {

// `members` follows the name directly, so it has to begin with its own comma or be empty.
PartDocument document_with(const std::string& members) {
  auto value = base::json::parse(R"({"schema":"vantorel.part/1","name":"P")" + members + "}");
  EXPECT_TRUE(value) << members;
  auto read = read_part_document(value.value());
  EXPECT_TRUE(read) << (read ? std::string() : read.error());
  return read ? std::move(read).value() : PartDocument();
}

// The members of a reference that passes its check: the data is just the start of a PNG file, and
// that is enough. Rows add the braces, the id and the name around it.
const std::string kImage = R"("image":{"dataUrl":"data:image/png;base64,iVBORw0K"},"plane":{"base":"XY"},)"
                           R"("placement":{"origin":[0,0],"width":1,"rotation":0})";

std::string features(const std::string& list) { return R"(,"features":[)" + list + "]"; }

TEST(PartDocumentCheckTest, FirstProblemInDocumentOrder) {
  struct Row {
    std::string members;
    std::optional<std::string> feature_id;
    std::string message;  // empty: no problem
  };
  // The third row has three faults, a blank material, an opacity of 2 and a loft with one section,
  // and the material wins because it is checked first. An unknown material id passes, since no
  // library is asked. The suppressed loft shows that suppression excuses nothing, and the last row
  // that "through": false goes with a draft angle.
  const Row rows[] = {
      {R"(,"material":" \t")", std::nullopt, "empty material id"},
      {R"(,"material":"no such material")", std::nullopt, ""},
      {R"(,"material":" ","appearance":{"opacity":2},"features":[{"id":"L","type":"loft","sections":["s"]}])",
       std::nullopt, "empty material id"},
      {R"(,"appearance":{"opacity":0})", std::nullopt,
       "appearance opacity 0 makes the body invisible; use 0.05 or more (or hide the body)"},
      {R"(,"bodyStyles":{"b2":{"appearance":{"opacity":0}}})", std::nullopt,
       "bodyStyles.b2: appearance opacity 0 makes the body invisible; use 0.05 or more (or hide the body)"},
      {R"(,"bodyStyles":{"b3":{"material":""}})", std::nullopt, "bodyStyles.b3: empty material id"},
      {R"(,"references":[{"id":"r1","name":"a",)" + kImage + R"(},{"id":"r1","name":"b",)" + kImage + "}]",
       "r1", "duplicate reference id 'r1'"},
      {features(R"({"id":"L","type":"loft","sections":["s1"],"suppressed":true})"), "L",
       "feature 'L': a loft needs at least 2 section sketches (got 1)"},
      {features(R"({"id":"L","type":"loft","sections":["s1","s2","s1"]})"), "L",
       "feature 'L': section sketch 's1' is listed twice"},
      {features(R"({"id":"Y","type":"boundary","sections":["s1","s2"],"guides":["g1","s2"]})"), "Y",
       "feature 'Y': sketch 's2' is listed twice"},
      {features(R"({"id":"Y","type":"boundary","sections":[]})"), "Y",
       "feature 'Y': a boundary needs at least 2 section sketches (got 0)"},
      {features(R"({"id":"E","type":"extrude","sketch":"s1","distance":5,"through":true,"draftAngle":2})"), "E",
       "feature 'E': draftAngle cannot be combined with \"through\""},
      {features(R"({"id":"W","type":"sweep","sketch":"p","path":{}})"), "W",
       "feature 'W': path needs exactly one of segments or helix"},
      {features(R"({"id":"E","type":"extrude","sketch":"s1","distance":5,"through":false,"draftAngle":2})"),
       std::nullopt, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.members);
    const auto problem = check_part_document(document_with(row.members));
    if (row.message.empty()) {
      EXPECT_EQ(problem, std::nullopt);
      continue;
    }
    // ASSERT ends the test here, because the lines below would otherwise read an empty optional.
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->message, row.message);
    EXPECT_EQ(problem->feature_id, row.feature_id);
  }
}

TEST(PartDocumentCheckTest, ReferenceValidationComesBeforeTheDuplicateTest) {
  // The second image has two faults, a repeated id and an opacity of 7 where the limit is 1.
  const auto problem = check_part_document(document_with(
      R"(,"references":[{"id":"r1","name":"a",)" + kImage + R"(},{"id":"r1","name":"b","opacity":7,)" +
      kImage.substr(0, kImage.size()) + "}]"));
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->feature_id, "r1");
  // Both faults carry the id r1, so only the message can tell which came first. The test rules out
  // the duplicate message and leaves the wording of the other open.
  EXPECT_NE(problem->message, "duplicate reference id 'r1'");
}

}  // namespace
}  // namespace vantorel::core::part
