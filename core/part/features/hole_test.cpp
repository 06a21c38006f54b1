// Hole bodies and their option sub-records: what reads, what is written
// back, what is refused.
#include "core/part/features/hole.hpp"

#include <gtest/gtest.h>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

// Sets all twenty keys, in record order and canonical number form, so that it must be written back
// unchanged. It is meant for reading, not for drilling: it holds a counterbore, a countersink and
// a counterdrill together. The equality test below searches it for exact fragments, so a change to
// a value here may need the matching change there.
constexpr std::string_view kEveryKey =
    R"({"type":"hole","plane":{"base":"XY","offset":5},"points":[[0,0],[10,"w/2"]],"diameter":6.6,"depth":10,)"
    R"("through":false,"counterbore":{"diameter":11,"depth":6.5},"target":"b0","standard":"iso","kind":"counterbore",)"
    R"("size":"M6","fit":"close","endCondition":"up_to_face","upTo":{"normal":"-Z"},"threadDepth":8,)"
    R"("drillPoint":118,"thread":"modeled","threadClass":"6H","leftHand":true,"countersink":{"diameter":12,)"
    R"("angle":90},"counterdrill":{"diameter":8,"depth":2,"angle":118}})";

TEST(HoleBody, ReadsAndWritesItsCanonicalText) {
  // The first row shows that an empty list of points reads without complaint. In the third, `size`
  // moves behind `counterbore` to follow the record order. In the last, 0.50 and 1.0 shrink to 0.5
  // and 1, and `through` and `endCondition` are both kept although they say the same thing.
  test_support::expect_round_trips<Hole>(
      "hole",
      {
          {R"({"type":"hole","plane":{"base":"XY"},"points":[]})"},
          {std::string(kEveryKey)},
          // A present sub-record without values stays present.
          {R"({"type":"hole","plane":{"base":"XZ"},"points":[[1,2]],"size":"M6","counterbore":{},"countersink":{},)"
           R"("counterdrill":{}})",
           R"({"type":"hole","plane":{"base":"XZ"},"points":[[1,2]],"counterbore":{},"size":"M6","countersink":{},)"
           R"("counterdrill":{}})"},
          // Null optionals read as absent, sub-records in array form (short, or
          // with nulls), enumerations as single-key objects.
          {R"({"type":"hole","plane":{"base":"XY"},"points":[[0,0]],"diameter":null,"through":null,"counterbore":null,)"
           R"("kind":null,"standard":{"iso":{}},"countersink":[12],"counterdrill":[null,2],"thread":{"none":null}})",
           R"({"type":"hole","plane":{"base":"XY"},"points":[[0,0]],"standard":"iso","thread":"none",)"
           R"("countersink":{"diameter":12},"counterdrill":{"depth":2}})"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[[0.50,1.0]],"through":true,"endCondition":"through_all",)"
           R"("fit":"loose"})",
           R"({"type":"hole","plane":{"base":"XY"},"points":[[0.5,1]],"through":true,"fit":"loose",)"
           R"("endCondition":"through_all"})"},
      });
}

TEST(HoleBody, RefusesWithTheFirstFailureInKeyOrder) {
  // Null is refused for `plane`, which is required, while for an optional key it reads as absent.
  // Sub-record arrays may be short but not too long, so [1,2,3] fails for the two-field
  // counterbore; a point needs exactly two coordinates, and [1] and [1,2,3] fail with different
  // messages. An unknown key inside a sub-record is answered with that sub-record's own fields,
  // joined by "or" when there are two and introduced by "one of" when there are more.
  test_support::expect_refusals<Hole>(
      "hole",
      {
          {R"({"type":"hole"})", "missing field `plane`"},
          {R"({"type":"hole","plane":{"base":"XY"}})", "missing field `points`"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"fits":"close"})",
           "unknown field `fits`, expected one of `plane`, `points`, `diameter`, `depth`, "
           "`through`, "
           "`counterbore`, "
           "`target`, `standard`, `kind`, `size`, `fit`, `endCondition`, `upTo`, `threadDepth`, "
           "`drillPoint`, `thread`, "
           "`threadClass`, `leftHand`, `countersink`, `counterdrill`"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"standard":"ISO"})",
           "unknown variant `ISO`, expected `iso` or `ansi`"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"kind":"blind"})",
           "unknown variant `blind`, expected one of `simple`, `clearance`, `tapped`, "
           "`counterbore`, "
           "`countersink`, "
           "`counterdrill`"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"fit":"tight"})",
           "unknown variant `tight`, expected one of `close`, `normal`, `loose`"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"endCondition":"through"})",
           "unknown variant `through`, expected one of `blind`, `through_all`, `up_to_face`"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"thread":"Modeled"})",
           "unknown variant `Modeled`, expected one of `cosmetic`, `modeled`, `none`"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"counterbore":{"diameter":5,"width":1}})",
           "unknown field `width`, expected `diameter` or `depth`"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"countersink":{"depth":1}})",
           "unknown field `depth`, expected `diameter` or `angle`"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"counterdrill":{"width":1}})",
           "unknown field `width`, expected one of `diameter`, `depth`, `angle`"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"counterbore":[1,2,3]})",
           "invalid length 3, expected 2 elements in sequence"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"counterbore":5})",
           "invalid type: integer `5`, expected struct Counterbore"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"countersink":"yes"})",
           "invalid type: string \"yes\", expected struct Countersink"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"counterdrill":true})",
           "invalid type: boolean `true`, expected struct Counterdrill"},
          {R"({"type":"hole","plane":null,"points":[]})",
           "invalid type: null, expected struct Plane"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":{}})",
           "invalid type: map, expected a sequence"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[[1]]})",
           "invalid length 1, expected an array of length 2"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[[1,2,3]]})",
           "invalid length 3, expected 2 elements in sequence"},
          {R"({"type":"hole","plane":{"base":"XY"},"points":[],"leftHand":"yes"})",
           "invalid type: string \"yes\", expected a boolean"},
          // Upper case sorts first: the unknown key wins over the bad plane.
          {R"({"type":"hole","plane":5,"points":[],"Depth":1})",
           "unknown field `Depth`, expected one of `plane`, `points`, `diameter`, `depth`, "
           "`through`, "
           "`counterbore`, "
           "`target`, `standard`, `kind`, `size`, `fit`, `endCondition`, `upTo`, `threadDepth`, "
           "`drillPoint`, `thread`, "
           "`threadClass`, `leftHand`, `countersink`, `counterdrill`"},
      });
}

TEST(HoleBody, EqualityTellsPresentFromAbsentAndEveryFieldApart) {
  // An optional key has to keep absent apart from its plainest value: a missing `through` differs
  // from false, and a missing `counterbore` differs from {}, which in turn differs from one with a
  // depth.
  test_support::expect_one_field_changes_unequal<Hole>(
      "hole",
      R"({"type":"hole","plane":{"base":"XY"},"points":[[0,0]],"through":false,"counterbore":{}})",
      {
          R"({"type":"hole","plane":{"base":"XZ"},"points":[[0,0]],"through":false,"counterbore":{}})",
          R"({"type":"hole","plane":{"base":"XY"},"points":[],"through":false,"counterbore":{}})",
          R"({"type":"hole","plane":{"base":"XY"},"points":[[0,0]],"counterbore":{}})",
          R"({"type":"hole","plane":{"base":"XY"},"points":[[0,0]],"through":true,"counterbore":{}})",
          R"({"type":"hole","plane":{"base":"XY"},"points":[[0,0]],"through":false})",
          R"({"type":"hole","plane":{"base":"XY"},"points":[[0,0]],"through":false,"counterbore":{"depth":1}})",
      });
  // Each of the twenty keys changed once against the hole holding all.
  const std::pair<std::string_view, std::string_view> changes[] = {
      {R"("base":"XY")", R"("base":"YZ")"},
      {R"([10,"w/2"])", R"([10,"w"])"},
      {R"("diameter":6.6)", R"("diameter":6.5)"},
      {R"("depth":10,)", R"("depth":11,)"},
      {R"("through":false)", R"("through":true)"},
      {R"("depth":6.5)", R"("depth":6)"},
      {R"("target":"b0")", R"("target":"b1")"},
      {R"("standard":"iso")", R"("standard":"ansi")"},
      {R"("kind":"counterbore")", R"("kind":"tapped")"},
      {R"("size":"M6")", R"("size":"M8")"},
      {R"("fit":"close")", R"("fit":"normal")"},
      {R"("endCondition":"up_to_face")", R"("endCondition":"blind")"},
      {R"("normal":"-Z")", R"("normal":"+Z")"},
      {R"("threadDepth":8)", R"("threadDepth":"8")"},
      {R"("drillPoint":118)", R"("drillPoint":0)"},
      {R"("thread":"modeled")", R"("thread":"cosmetic")"},
      {R"("threadClass":"6H")", R"("threadClass":"6g")"},
      {R"("leftHand":true)", R"("leftHand":false)"},
      {R"("angle":90)", R"("angle":82)"},
      {R"("depth":2,)", R"("depth":3,)"},
  };
  // Each pair holds a fragment of the full text and its replacement. Fragments carry enough of the
  // value to pick one of several equal keys: "depth":10, is the hole's own depth, "depth":6.5 the
  // counterbore's and "depth":2, the counterdrill's.
  std::vector<std::string> texts;
  for (const auto& [from, to] : changes) {
    // Every change starts from a fresh copy, so the edits do not add up and each text differs from
    // the full one in a single place.
    std::string text(kEveryKey);
    // The search stops at the first match, so a fragment that occurs twice would change the
    // earlier place.
    const auto at = text.find(from);
    // Catches a fragment that no longer matches the full text and prints it; replace() would
    // otherwise throw on npos.
    ASSERT_NE(at, std::string::npos) << from;
    // The length removed is that of the old fragment, so the replacement may be longer or shorter:
    // "leftHand":true has 15 characters and gives way to 16.
    texts.push_back(text.replace(at, from.size(), to));
  }
  const auto all = test_support::read_body<Hole>("hole", kEveryKey);
  // Alternative 0 is the hole that was read, alternative 1 what is printed on failure. The
  // streamed std::get<1> is evaluated only when the assertion fails, so it does not throw after a
  // successful read.
  ASSERT_EQ(all.index(), 0u) << std::get<1>(all);
  for (const std::string& text : texts) {
    // Adds the edited text to any failure message in this round of the loop, which tells the
    // twenty cases apart.
    SCOPED_TRACE(text);
    const auto changed = test_support::read_body<Hole>("hole", text);
    // A text that cannot be read ends the test here, because std::get<0> below would throw without
    // a hole to return.
    ASSERT_EQ(changed.index(), 0u) << std::get<1>(changed);
    // Uses the equality operator itself. Unequal holes show that the changed key was both read
    // into a member and compared; a failure here still lets the remaining texts run.
    EXPECT_FALSE(std::get<0>(changed) == std::get<0>(all));
  }
}

}  // namespace
}  // namespace vantorel::core::part
