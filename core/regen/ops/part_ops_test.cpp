/*
 * Checks the feature, marker and name operations by applying JSON texts to small documents. A
 * table covers most cases: each row starts from a fresh document and expects either an answer with
 * the resulting feature order, or a refusal with the document unchanged. The later tests look at
 * what the order does not show: default names, merged fields, a changed kind, and fields that must
 * stay as they were.
 */
#include "core/regen/ops/part_ops.hpp"

#include <gtest/gtest.h>

#include "core/regen/ops/testing/ops_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using testing::apply_text;
using testing::document_from;
using testing::feature_order;
using testing::kThreeBoxes;

constexpr const char* kEmptyPart = R"({"schema":"vantorel.part/1","name":"Empty"})";
// Without a marker the whole list is active, so an added feature goes to the end.
constexpr const char* kNoMarker = R"({"schema":"vantorel.part/1","name":"P",
  "features":[{"id":"A","type":"box","size":[1,1,1]},{"id":"B","type":"box","size":[1,1,1]}]})";
// The marker stands on the sole feature, so deleting it leaves no earlier one to step back to, and
// the marker becomes "@start" on an empty list.
constexpr const char* kMarkerOnFirst = R"({"schema":"vantorel.part/1","name":"P",
  "features":[{"id":"A","type":"box","size":[1,1,1]}],"rollback":"A"})";
// Nothing is active here, so an added feature lands at index 0 and takes the marker.
constexpr const char* kAtStart = R"({"schema":"vantorel.part/1","name":"P",
  "features":[{"id":"A","type":"box","size":[1,1,1]},{"id":"B","type":"box","size":[1,1,1]}],"rollback":"@start"})";

// A fragment, not a whole JSON text: the rows put it into an add_feature operation and close the
// outer brace themselves, with or without an 'after' member.
constexpr const char* kNewBox = R"("feature":{"id":"N","type":"box","size":[2,2,2]})";

// Each row: the fixture, one operation, then the touched id and the feature
// order with its marker, or the refusal.
TEST(PartOpsTest, FeatureListMarkerAndNameOperations) {
  struct Row {
    const char* fixture;
    std::string op;
    // The touched id, "-" for a success without one, or a text beginning with "error: " for a
    // refusal.
    std::string answer;
    std::string order;  // unchecked after a refusal: the fixture must be unchanged
  };
  const std::string add = std::string(R"({"op":"add_feature",)") + kNewBox;
  // An order is the ids, then "|" and the marker if there is one; kThreeBoxes is A B C with the
  // marker on B. Some rows pin down finer rules: moving the unknown Q after itself reports the
  // unknown id, as that check comes first. Setting the marker to C, the last feature, answers "C"
  // but leaves no marker. A move leaves the marker on its id, so A moved behind C ends as "B C A |
  // B".
  const Row rows[] = {
      {kThreeBoxes.data(), add + "}", "N", "A B N C | N"},
      {kThreeBoxes.data(), add + R"(,"after":"C"})", "N", "A B C N | B"},
      {kThreeBoxes.data(), add + R"(,"after":"B"})", "N", "A B N C | N"},
      {kThreeBoxes.data(), add + R"(,"after":"A"})", "N", "A N B C | B"},
      {kAtStart, add + "}", "N", "N A B | N"},
      {kNoMarker, add + "}", "N", "A B N"},
      {kThreeBoxes.data(), R"({"op":"add_feature","feature":{"type":"box","size":[1,1,1]}})", "f1",
       "A B f1 C | f1"},
      {kThreeBoxes.data(),
       R"({"op":"add_feature","feature":{"id":null,"type":"box","size":[1,1,1]}})", "f1",
       "A B f1 C | f1"},
      {kThreeBoxes.data(),
       R"({"op":"add_feature","feature":{"id":"A","type":"box","size":[1,1,1]}})",
       "error: a feature with id 'A' already exists", ""},
      {kThreeBoxes.data(),
       R"({"op":"add_feature","feature":{"id":"a b","type":"box","size":[1,1,1]}})",
       "error: invalid feature id 'a b' (use 1-64 letters, digits, '_' or '-')", ""},
      {kThreeBoxes.data(), add + R"(,"after":"Z"})", "error: 'after': no feature with id 'Z'", ""},
      {kThreeBoxes.data(), R"({"op":"add_feature","feature":null})", "error: ", ""},
      {kThreeBoxes.data(), R"({"op":"delete_feature","id":"B"})", "B", "A C | A"},
      {kThreeBoxes.data(), R"({"op":"delete_feature","id":"C"})", "C", "A B | B"},
      {kMarkerOnFirst, R"({"op":"delete_feature","id":"A"})", "A", " | @start"},
      {kThreeBoxes.data(), R"({"op":"delete_feature","id":"b"})", "error: no feature with id 'b'",
       ""},
      {kThreeBoxes.data(), R"({"op":"move_feature","id":"C"})", "C", "C A B | B"},
      {kThreeBoxes.data(), R"({"op":"move_feature","id":"A","after":"C"})", "A", "B C A | B"},
      {kThreeBoxes.data(), R"({"op":"move_feature","id":"A","after":"A"})",
       "error: a feature cannot be moved after itself", ""},
      {kThreeBoxes.data(), R"({"op":"move_feature","id":"A","after":"Q"})",
       "error: 'after': no feature with id 'Q'", ""},
      {kThreeBoxes.data(), R"({"op":"move_feature","id":"Q","after":"Q"})",
       "error: no feature with id 'Q'", ""},
      {kThreeBoxes.data(), R"({"op":"suppress_feature","id":"Q","suppressed":true})",
       "error: no feature with id 'Q'", ""},
      {kThreeBoxes.data(), R"({"op":"set_rollback"})", "-", "A B C"},
      {kThreeBoxes.data(), R"({"op":"set_rollback","to":"@start"})", "-", "A B C | @start"},
      {kEmptyPart, R"({"op":"set_rollback","to":"@start"})", "-", ""},
      {kThreeBoxes.data(), R"({"op":"set_rollback","to":"A"})", "A", "A B C | A"},
      {kThreeBoxes.data(), R"({"op":"set_rollback","to":"C"})", "C", "A B C"},
      {kThreeBoxes.data(), R"({"op":"set_rollback","to":"X"})",
       "error: 'to': no feature with id 'X'", ""},
      {kThreeBoxes.data(), R"({"op":"rename_part","name":" \t "})",
       "error: part name cannot be empty", ""},
      {kThreeBoxes.data(),
       R"({"op":"rename_part","name":")" + std::string(10'000'000, 'n') + R"("})",
       "error: the part name is 10000000 bytes long; names are limited to 1024 bytes", ""},
      {kThreeBoxes.data(), R"({"op":"update_feature","id":"Q","patch":{}})",
       "error: no feature with id 'Q'", ""},
      {kThreeBoxes.data(), R"({"op":"update_feature","id":"A","patch":[]})",
       "error: 'patch' must be an object", ""},
      {kThreeBoxes.data(), R"({"op":"update_feature","id":"A","patch":{"id":null}})",
       "error: a feature id cannot be changed", ""},
      {kThreeBoxes.data(), R"({"op":"update_feature","id":"A","patch":{"id":"Z"}})",
       "error: a feature id cannot be changed", ""},
      {kThreeBoxes.data(), R"({"op":"update_feature","id":"A","patch":{"id":"A"}})", "A",
       "A B C | B"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op);
    part::PartDocument document = document_from(row.fixture);
    const part::PartDocument before = document;
    const std::string answer = apply_text(document, row.op);
    if (row.answer.rfind("error: ", 0) == 0) {
      // A bare "error: " accepts any sentence, for a refusal whose wording the row does not fix.
      if (row.answer == "error: ") {
        EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
      } else {
        EXPECT_EQ(answer, row.answer);
      }
      EXPECT_EQ(document, before);
      continue;
    }
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(feature_order(document), row.order);
  }
}

TEST(PartOpsTest, AddedFeaturesGetDefaultNamesAndKeepGivenOnes) {
  part::PartDocument document = document_from(kThreeBoxes);
  EXPECT_EQ(apply_text(document, R"({"op":"add_feature","feature":{"id":"N","name":"  ","type":"box","size":[1,1,1]}})"),
            "N");
  // With the marker on B, N goes to index 2 and takes the marker.
  EXPECT_EQ(document.features[2].name, "Box 4");
  EXPECT_EQ(apply_text(document, R"({"op":"add_feature","feature":{"id":"M","name":" x ","type":"box","size":[1,1,1]}})"),
            "M");
  // M follows N at index 3, because the marker moved to N with the first addition.
  EXPECT_EQ(document.features[3].name, " x ");
}

TEST(PartOpsTest, UpdateMergesThePatchAndMayChangeTheKind) {
  part::PartDocument document = document_from(kThreeBoxes);
  ASSERT_EQ(apply_text(document, R"({"op":"update_feature","id":"B","patch":{"name":null,"size":[5,6,7]}})"), "B");
  // Null removes the name, and unlike an addition an update puts no default in its place.
  EXPECT_EQ(document.features[1].name, std::nullopt);
  const auto* box = part::feature_body<part::BoxFeature>(document.features[1].kind);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size[2], part::Expr(7));

  // The kind changes within one patch: the box's size goes and the radius comes before the merged
  // object is read. Id and place stay the same, so the marker on B still holds.
  ASSERT_EQ(apply_text(document, R"({"op":"update_feature","id":"B","patch":{"type":"sphere","size":null,"radius":3}})"),
            "B");
  EXPECT_NE(part::feature_body<part::Sphere>(document.features[1].kind), nullptr);
  EXPECT_EQ(feature_order(document), "A B C | B");

  // The merged object is read by the feature reader, whose sentence is the answer.
  const part::PartDocument before = document;
  const std::string answer = apply_text(document, R"({"op":"update_feature","id":"A","patch":{"type":"warp"}})");
  EXPECT_EQ(answer.rfind("error: feature 'A': unknown variant `warp`", 0), 0u) << answer;
  EXPECT_EQ(document, before);
}

TEST(PartOpsTest, SuppressAndRenameChangeOnlyTheirField) {
  part::PartDocument document = document_from(kThreeBoxes);
  // The expected document is changed by hand, one field per operation, and compared whole, so a
  // change to another field would fail the test. C lies behind the marker and can still be
  // suppressed, and the spaces around the new name are kept.
  part::PartDocument expected = document;
  ASSERT_EQ(apply_text(document, R"({"op":"suppress_feature","id":"C","suppressed":true})"), "C");
  expected.features[2].suppressed = true;
  ASSERT_EQ(apply_text(document, R"({"op":"rename_part","name":" Bracket "})"), "-");
  expected.name = " Bracket ";
  EXPECT_EQ(document, expected);
}

}  // namespace
}  // namespace vantorel::core::regen
