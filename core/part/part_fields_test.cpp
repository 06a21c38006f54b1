// The field walk answers what the written text answers: its expression
// texts, its selectors' ids and its nulls, under the same paths and in the
// same order, judged by readers of the written text that know nothing of
// the walk.
#include "core/part/part_fields.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/json.hpp"
#include "core/part/non_finite.hpp"
#include "core/part/part_document.hpp"
#include "core/part/testing/part_test_support.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::core::part {
namespace {

using Step = std::variant<std::string, std::size_t>;

// The steps are kept beside the path because the path cannot be split again safely: a body style
// key may itself hold dots or brackets.
struct Leaf {
  std::string path;
  std::vector<Step> steps;
  std::string text;
};

// Every string, every null and every list of integers under a key "ids" of
// a written text, in written order with its path.
struct WrittenLeaves {
  // Values alone; the keys of objects go into the paths and are not listed as strings.
  std::vector<Leaf> strings;
  std::vector<std::string> nulls;
  // Lists are found by their key alone, with no knowledge of selectors. Comparing them with the
  // walk's answers therefore needs test documents in which just the selectors have an ids member.
  std::vector<FieldIds> ids;
};

// Visits the whole text with one object: each nested value is handed back to the same visitor
// through any(), and the path and steps serve as its stack. Whatever a level adds it takes off
// again before the next sibling.
class LeafVisitor final : public json::Visitor {
 public:
  explicit LeafVisitor(WrittenLeaves& out) : out_(out) {}
  std::string expecting() const override { return "any value"; }
  void visit_bool(bool) override {}
  void visit_u64(std::uint64_t v) override {
    // Adds to the newest list, which is the open one, since the flag is set just around the
    // elements of an ids list.
    if (in_ids_) out_.ids.back().ids.push_back(static_cast<std::uint32_t>(v));
  }
  void visit_i64(std::int64_t) override {}
  void visit_f64(double) override {}
  void visit_str(std::string_view v) override {
    out_.strings.push_back(Leaf{path_, steps_, std::string(v)});
  }
  void visit_unit() override { out_.nulls.push_back(path_); }
  void visit_none() override { out_.nulls.push_back(path_); }
  void visit_some(json::Deserializer& d) override { d.any(*this); }
  void visit_seq(json::SeqAccess& s) override {
    // Looks at the innermost step, which is still the key that led to this list, because no
    // element has been entered yet.
    const bool ids = !steps_.empty() && steps_.back() == Step(std::string("ids"));
    // The entry is made before the first element is read, so an empty list is recorded too. The
    // walk reports empty lists as well, and the two must match.
    if (ids) out_.ids.push_back(FieldIds{path_, {}});
    std::size_t index = 0;
    while (s.next_element([&](json::Deserializer& d) {
      const std::size_t mark = path_.size();
      path_ += "[" + std::to_string(index) + "]";
      steps_.push_back(index);
      // Set for each element and cleared after it, so integers in other lists, such as the bodies
      // of an import, are not taken for ids.
      in_ids_ = ids;
      d.any(*this);
      in_ids_ = false;
      steps_.pop_back();
      path_.resize(mark);
    })) {
      ++index;
    }
  }
  void visit_map(json::MapAccess& m) override {
    // The mark lives outside the key callback because the key and its value are read by separate
    // calls: the first saves the path's length and adds the key, and the path can be cut back only
    // after the value is done.
    std::size_t mark = path_.size();
    while (m.next_key([&](std::string_view key) {
      mark = path_.size();
      if (!path_.empty()) path_ += '.';
      path_ += key;
      steps_.push_back(std::string(key));
    })) {
      m.next_value([&](json::Deserializer& d) { d.any(*this); });
      steps_.pop_back();
      path_.resize(mark);
    }
  }

 private:
  WrittenLeaves& out_;
  std::string path_;
  std::vector<Step> steps_;
  bool in_ids_ = false;
};

// A type for from_text to read into. It has no members of its own in the JSON sense; its mapping
// hands the whole text to the visitor.
struct LeafProbe {
  WrittenLeaves leaves;
};

}  // namespace
}  // namespace vantorel::core::part

namespace vantorel::base::json {

// The specialization has to stand in the namespace of the primary template, so the test's
// namespaces are closed before it and opened again after it.
template <>
struct Mapping<core::part::LeafProbe> {
  static void read(Deserializer& d, core::part::LeafProbe& out) {
    core::part::LeafVisitor v(out.leaves);
    d.any(v);
  }
};

}  // namespace vantorel::base::json

namespace vantorel::core::part {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Writes the document and reads the text back, so the leaves show what was really written. A
// failed read is recorded as a test failure and gives empty leaves, which lets the caller go on.
WrittenLeaves written_leaves(const PartDocument& document) {
  auto probe = json::from_text<LeafProbe>(to_compact_text(document));
  EXPECT_TRUE(probe.has_value());
  return probe ? probe.value().leaves : WrittenLeaves{};
}

// Follows keys and indices down from the root: the steps "parameters", 1, "value" lead to the
// second parameter's value. The result points into root, so the caller can replace the value in
// place; a key that is not found gives null.
json::Value* at_steps(json::Value& root, const std::vector<Step>& steps) {
  json::Value* at = &root;
  for (const Step& step : steps) {
    if (const auto* key = std::get_if<std::string>(&step)) {
      at = at->as_object().find(*key);
    } else {
      at = &at->as_array()[std::get<std::size_t>(step)];
    }
    if (at == nullptr) return nullptr;
  }
  return at;
}

// The expression texts as the readers know them: a string of the written
// text is an expression exactly when a number may stand in its place.
std::vector<FieldText> read_expression_texts(const PartDocument& document) {
  // The tree is made once, and each string below is tried on its own copy, so one replacement
  // cannot affect the next.
  const json::Value value = to_json_value(document);
  std::vector<FieldText> texts;
  for (const Leaf& leaf : written_leaves(document).strings) {
    json::Value changed = value;
    json::Value* at = at_steps(changed, leaf.steps);
    if (at == nullptr) {
      ADD_FAILURE() << "no value at " << leaf.path;
      continue;
    }
    *at = json::Value(json::Number::unsigned_integer(7));
    // The reader decides. With 7 in place of "w/2" the document still reads, so that text is an
    // expression; with 7 in place of the document's name it is refused, so the name is not. No
    // list of expression fields is needed here.
    if (json::from_value<PartDocument>(changed)) texts.push_back(FieldText{leaf.path, leaf.text});
  }
  return texts;
}

// Wraps feature bodies, given without braces or id, into a document and numbers them f0, f1 and so
// on. The bodies may name features such as s1 that are not there, since reading does not check
// references. The parameter h puts one expression ahead of those of the features, and its
// description holds the letters of an ids member as a trap.
PartDocument document_of(const std::vector<std::string>& features) {
  std::string text =
      R"({"schema":"vantorel.part/1","name":"Fields","parameters":[{"name":"w","value":40},)"
      R"({"name":"h","value":"w/2","description":"\"ids\":[1] w"}],"features":[)";
  for (std::size_t i = 0; i < features.size(); ++i) {
    if (i > 0) text += ',';
    text += R"({"id":"f)" + std::to_string(i) + R"(",)" + features[i] + "}";
  }
  text += "]}";
  return test_support::read_ok<PartDocument>(text);
}

// One feature of each kind, with expressions, selectors and ids where the
// kind has them.
const char* const kFeatures[] = {
    R"("type":"sketch","plane":{"base":"XY","offset":"h"},)"
    R"("profiles":[{"kind":"rect","center":[0,"w/4"],"width":"w","height":10}],)"
    R"("entities":[{"type":"line","id":"l1","start":[0,0],"end":[10,5.5]},)"
    R"({"type":"text","id":"t1","at":[0,0],"text":"\"ids\":[3] w","height":5}],)"
    R"("dimensions":[{"id":"d1","type":"distance","refs":["l1"],"value":12.5,"label":[1.5,2]}])",
    R"("type":"extrude","sketch":"s1","distance":"w*2","direction":"symmetric","draftAngle":2.5,"operation":"add","target":"b0")",
    R"("type":"revolve","sketch":"s1","axis":{"origin":[0,"h"],"direction":[0,1]},"angle":"360-w")",
    R"("type":"box","size":[10,"w","h"],"center":[1,2,"h/2"],"operation":"new")",
    R"("type":"cylinder","radius":5,"height":"h","base":["w",0,0],"axis":"Z")",
    R"("type":"sphere","radius":"w/8","center":[0,0,10],"operation":"cut","target":"b0")",
    R"("type":"hole","plane":{"face":{"normal":"+Z","ids":[4,2]}},"points":[[0,"w"],[10,5]],"diameter":"h/3","depth":12,)"
    R"("counterbore":{"diameter":11,"depth":"h/4"})",
    R"("type":"fillet","edges":{"parallel":"Z","near":[[1,"w",3]],"ids":[7,0,9]},"radius":"h/10")",
    R"("type":"chamfer","edges":{"all":true,"ids":[]},"distance":0.5)",
    R"("type":"linear_pattern","features":["e1","h1"],"direction":[1,0,0],"count":4,"spacing":"w/3")",
    R"("type":"circular_pattern","features":["e1"],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":6,"angle":"w*9")",
    R"("type":"mirror","features":["e1"],"plane":{"base":"YZ","offset":"w"})",
    R"("type":"loft","sections":["s1","s2"],"ruled":false,"startCondition":{"type":"normal","weight":"h/20"})",
    R"("type":"sweep","sketch":"s1","path":{"helix":{"radius":"w/8","pitch":1,"turns":3}})",
    R"("type":"shell","thickness":"h/10","openFaces":{"plane":"max_z","ids":[5]})",
    R"("type":"draft","faces":{"surface":"plane","ids":[1,2]},"angle":3,"pull":"+Z","neutral":"h")",
    R"("type":"plane","base":"XZ","offset":"w+1")",
    R"("type":"import","source":{"embedded":"a.step","name":"w"},"bodies":[0,2],"transform":{"translate":[0,0,"h"]})",
    R"("type":"delete_face","faces":{"ids":[3,4]})",
    R"("type":"offset_face","faces":{"surface":"cylinder","radius":"h"},"distance":-0.5)",
    R"("type":"move_face","faces":{"ids":[8]},"direction":[0,0,1],"distance":"h/2")",
    R"("type":"resize_hole","faces":{"surface":"cylinder","concave":true},"diameter":"w+1")",
    R"("type":"thread","faces":{"surface":"cylinder","ids":[6]},"standard":"iso","size":"M6","length":"h")",
    R"("type":"boundary","sections":["s1","s2"],"guides":["g1"])",
};

// Checks each kind in a document of its own first, so that a failure names the kind, and then all
// kinds together, where the order across features counts too.
TEST(PartFields, EachKindGivesTheExpressionsAndIdsItsWrittenTextHolds) {
  std::vector<std::string> all;
  for (const char* feature : kFeatures) {
    SCOPED_TRACE(feature);
    all.push_back(feature);
    const PartDocument document = document_of({feature});
    // The finite test values must give no null, so the last question is asked here to show that it
    // stays empty.
    const PartFields fields =
        part_fields(document, kExpressionTexts | kSelectorIds | kNonFiniteNumbers | kFieldPaths);
    const std::vector<FieldText> texts = read_expression_texts(document);
    // The parameter's text comes first in every row.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), (FieldText{"parameters[1].value", "w/2"}));
    EXPECT_EQ(fields.expression_texts, texts);
    EXPECT_EQ(fields.selector_ids, written_leaves(document).ids);
    EXPECT_TRUE(fields.non_finite_numbers.empty());
  }
  const PartDocument document = document_of(all);
  const PartFields fields = part_fields(document, kExpressionTexts | kSelectorIds | kFieldPaths);
  EXPECT_EQ(fields.expression_texts, read_expression_texts(document));
  EXPECT_EQ(fields.selector_ids, written_leaves(document).ids);
  // The eight are the hole, fillet, chamfer, shell, draft, delete_face, move_face and thread. The
  // chamfer's list is empty but counts. The totals guard against both sides of the comparison
  // missing the same field.
  EXPECT_EQ(fields.selector_ids.size(), 8u);
  // One comes from the parameter h and thirty from the features, for instance three each from the
  // sketch, the box and the hole. A row added to or changed in kFeatures may change this number.
  EXPECT_EQ(fields.expression_texts.size(), 31u);
}

// Compares three ways to the same texts: the walk with paths, the walk without them, and the walk
// that keeps just the texts.
TEST(PartFields, WithoutPathsTheAnswersAreTheSame) {
  std::vector<std::string> all(std::begin(kFeatures), std::end(kFeatures));
  const PartDocument document = document_of(all);
  const PartFields with = part_fields(document, kExpressionTexts | kSelectorIds | kFieldPaths);
  const PartFields without = part_fields(document, kExpressionTexts | kSelectorIds);
  const std::vector<std::string> texts_alone = expression_texts_of(document);
  // The sizes are asserted first, because the loop uses one index for all three lists.
  ASSERT_EQ(with.expression_texts.size(), without.expression_texts.size());
  ASSERT_EQ(with.expression_texts.size(), texts_alone.size());
  for (std::size_t i = 0; i < with.expression_texts.size(); ++i) {
    EXPECT_EQ(without.expression_texts[i].path, "");
    EXPECT_EQ(without.expression_texts[i].text, with.expression_texts[i].text);
    EXPECT_EQ(texts_alone[i], with.expression_texts[i].text);
  }
  ASSERT_EQ(with.selector_ids.size(), without.selector_ids.size());
  for (std::size_t i = 0; i < with.selector_ids.size(); ++i)
    EXPECT_EQ(without.selector_ids[i].ids, with.selector_ids[i].ids);
}

TEST(PartFields, TheNonFiniteNumbersAreTheWrittenTextsNullsInOrder) {
  PartDocument document =
      document_of(std::vector<std::string>(std::begin(kFeatures), std::end(kFeatures)));
  // The values are set in memory because JSON has no spelling for them. They are set out of
  // written order, the box before the sketch, so the matching order below has to come from the
  // walk.
  document.parameters[0].min = kNaN;
  std::get<BoxFeature>(document.features[3].kind).size[0] = Expr(kInf);
  // The finite middle element must not be reported: the center gives two answers, with the indices
  // 0 and 2.
  std::get<BoxFeature>(document.features[3].kind).center = {Expr(kNaN), Expr(1), Expr(-kInf)};
  feature_body<Sketch>(document.features[0].kind)->plane.offset = Expr(kNaN);
  std::get<LineEntity>(feature_body<Sketch>(document.features[0].kind)->entities[0]).end[1] = kNaN;
  (*std::get<Fillet>(document.features[7].kind).edges.near)[0][0] = Expr(kInf);
  const PartFields fields = part_fields(document, kNonFiniteNumbers | kFieldPaths);
  const std::vector<std::string> nulls = written_leaves(document).nulls;
  EXPECT_EQ(fields.non_finite_numbers, nulls);
  // One bound, one box size, two center values, the sketch plane's offset, one line end and one
  // point of the fillet add up to seven.
  EXPECT_EQ(nulls.size(), 7u);
  ASSERT_FALSE(nulls.empty());
  // The single-answer searches must stop at the first null in written order, here the first
  // parameter's lower bound, whether they look at the record or at its text.
  EXPECT_EQ(find_non_finite_number(document), nulls.front());
  EXPECT_EQ(find_non_finite_number(document), find_null_path(to_compact_text(document)));
}

// A text holding the letters of an ids member, in a name, a parameter's
// description, a sketch text and a body style's key, is no selector's ids;
// an empty ids list names nothing.
TEST(PartFields, TextsThatSpellIdsAreNoSelectors) {
  PartDocument document = test_support::read_ok<PartDocument>(
      R"({"schema":"vantorel.part/1","name":"\"ids\":[1]","parameters":[{"name":"w","value":1,)"
      R"("description":"{\"ids\":[2]}"}],"features":[)"
      R"({"id":"s1","name":"\"ids\":[3]","type":"sketch","plane":{"base":"XY"},)"
      R"("entities":[{"type":"text","id":"t1","at":[0,0],"text":"\"ids\":[4]","height":5}]},)"
      R"({"id":"r1","type":"revolve","sketch":"s1","axis":{"origin":[0,0],"direction":[0,1]}},)"
      R"({"id":"f1","type":"fillet","edges":{"ids":[]},"radius":1}],)"
      R"("bodyStyles":{"\"ids\":[5]":{"faces":[{"faces":{"ids":[]},"appearance":{"opacity":0.5}}]}}})");
  const PartFields fields = part_fields(document, kExpressionTexts | kSelectorIds | kFieldPaths);
  // The number values and the quoted names and descriptions give no expression; the sketch text is
  // a string that merely looks like data.
  EXPECT_TRUE(fields.expression_texts.empty());
  // Both empty lists are reported, one from the fillet and one from the body style, as an empty
  // list that is set is still written.
  ASSERT_EQ(fields.selector_ids.size(), 2u);
  EXPECT_EQ(fields.selector_ids[0], (FieldIds{"features[2].edges.ids", {}}));
  // The body style's key enters the path as it is, with its quotes and brackets, and its spelling
  // of ids opens no list.
  EXPECT_EQ(fields.selector_ids[1], (FieldIds{"bodyStyles.\"ids\":[5].faces[0].faces.ids", {}}));
  // An empty list names nothing, so the document does not count as naming faces or edges by id.
  EXPECT_FALSE(names_faces_or_edges_by_id(document));
  EXPECT_TRUE(whole_flat_sides(document));

  // One real id is enough to change both answers: the document now names an edge, and without a
  // face numbering it no longer counts as having whole flat sides.
  std::get<Fillet>(document.features[2].kind).edges.ids = std::vector<std::uint32_t>{4};
  EXPECT_TRUE(names_faces_or_edges_by_id(document));
  EXPECT_FALSE(whole_flat_sides(document));
  // With the numbering stated, the answer is true again although the id is still there.
  document.face_numbering = kFaceNumberingWholeFlatSides;
  EXPECT_TRUE(whole_flat_sides(document));
}

}  // namespace
}  // namespace vantorel::core::part
