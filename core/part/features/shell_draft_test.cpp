// Shells and drafts read from a feature's members (below "type",
// buffered) and written back in their canonical text.
#include "core/part/features/shell_draft.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

using test_support::expect_one_field_changes_unequal;
using test_support::expect_refusals;
using test_support::expect_round_trips;
using test_support::read_body;

// Reading does not judge the values: a thickness of 0 and a selector without keys are accepted and
// written back.
TEST(ShellAndDraftBodies, CanonicalTextsAreFixedPointsAndOthersBecomeCanonical) {
  // An empty `openFaces` object is a set selector and is written as {}, whereas null leaves the
  // optional empty and the key disappears.
  expect_round_trips<Shell>(
      "shell",
      {
          {R"({"type":"shell","thickness":2})"},
          {R"({"type":"shell","thickness":"wall","openFaces":{"normal":"+Z"},"target":"b0"})"},
          {R"({"type":"shell","thickness":0,"openFaces":{}})"},
          {R"({"openFaces":null,"thickness":1.50,"type":"shell","target":null})",
           R"({"type":"shell","thickness":1.5})"},
      });
  // In the third row the selector is an array filled by position: null skips `near`, "max_z" lands
  // on `plane`, and the remaining keys may be left off. The pull {"-Z":null} is another form of
  // the name "-Z".
  expect_round_trips<Draft>(
      "draft",
      {
          {R"({"type":"draft","faces":{"normal":"+X"},"angle":3})"},
          {R"({"type":"draft","faces":{"plane":"max_x","ids":[4,7]},"angle":-88.9,"pull":"-Z","neutral":10,"target":"b0"})"},
          {R"({"type":"draft","faces":[null,"max_z"],"angle":"a","pull":{"-Z":null},"neutral":null})",
           R"({"type":"draft","faces":{"plane":"max_z"},"angle":"a","pull":"-Z"})"},
      });
}

// The messages include the list of allowed keys, so adding, renaming or reordering a field in a
// record changes the rows here.
TEST(ShellAndDraftBodies, RefusalsNameTheFirstFailingMemberOrTheFirstMissingKey) {
  // Keys match by exact case, so `openfaces` is unknown. `faces` belongs to the draft and is
  // refused on a shell.
  expect_refusals<Shell>(
      "shell",
      {
          {R"({"type":"shell"})", "missing field `thickness`"},
          {R"({"type":"shell","thickness":2,"faces":{"normal":"+Z"}})",
           "unknown field `faces`, expected one of `thickness`, `openFaces`, `target`"},
          {R"({"type":"shell","thickness":2,"openfaces":{}})",
           "unknown field `openfaces`, expected one of `thickness`, `openFaces`, `target`"},
          {R"({"type":"shell","thickness":null})",
           "data did not match any variant of untagged enum Expr"},
          {R"({"type":"shell","thickness":1,"openFaces":"top"})",
           "invalid type: string \"top\", expected struct FaceSelector"},
      });
  // An empty `faces` object counts as present, which leaves `angle` as the missing field. The
  // selector has nine keys of its own, hence an array of ten nulls is too long. Its ids must be
  // written as integers: 3.0 is refused and not turned into 3.
  expect_refusals<Draft>(
      "draft",
      {
          {R"({"type":"draft"})", "missing field `faces`"},
          {R"({"type":"draft","angle":3})", "missing field `faces`"},
          {R"({"type":"draft","faces":{}})", "missing field `angle`"},
          {R"({"type":"draft","faces":{},"angle":3,"pull":"z"})",
           "unknown variant `z`, expected one of `+X`, `-X`, `+Y`, `-Y`, `+Z`, `-Z`"},
          {R"({"type":"draft","faces":{},"angle":3,"draftAngle":3})",
           "unknown field `draftAngle`, expected one of `faces`, `angle`, `pull`, `neutral`, "
           "`target`"},
          {R"({"type":"draft","faces":null,"angle":3})",
           "invalid type: null, expected struct FaceSelector"},
          {R"({"type":"draft","faces":{"type":"cylinder"},"angle":3})",
           "unknown field `type`, expected one of `near`, `plane`, `normal`, `ids`, `surface`, "
           "`radius`, `diameter`, `concave`, `axis`"},
          {R"({"type":"draft","faces":{"ids":[3.0]},"angle":3})",
           "invalid type: floating point `3.0`, expected u32"},
          {R"({"type":"draft","faces":[null,null,null,null,null,null,null,null,null,null],"angle":3})",
           "invalid length 10, expected 9 elements in sequence"},
          // Upper case sorts first: "Zz" is refused before "angle" is read.
          {R"({"type":"draft","faces":{},"angle":null,"Zz":1})",
           "unknown field `Zz`, expected one of `faces`, `angle`, `pull`, `neutral`, `target`"},
      });
}

// Equality compares what is stored, not what it would build, so a key that spells out a default
// still makes a difference.
TEST(ShellAndDraftBodies, EqualityIsByValue) {
  // Thickness 2 is a number and "2" an expression text, so they are unequal.
  expect_one_field_changes_unequal<Shell>("shell", R"({"type":"shell","thickness":2})",
                                          {
                                              R"({"type":"shell","thickness":"2"})",
                                              R"({"type":"shell","thickness":2,"openFaces":{}})",
                                              R"({"type":"shell","thickness":2,"target":"b0"})",
                                          });
  // "+Z" is the pull that an absent key stands for, yet the bodies differ. A neutral of 0 differs
  // from none, which means the body's lowest extreme and not zero.
  expect_one_field_changes_unequal<Draft>(
      "draft", R"({"type":"draft","faces":{},"angle":3})",
      {
          R"({"type":"draft","faces":{},"angle":3,"pull":"+Z"})",
          R"({"type":"draft","faces":{"normal":"+Z"},"angle":3})",
          R"({"type":"draft","faces":{},"angle":3,"neutral":0})",
      });
}

}  // namespace
}  // namespace vantorel::core::part
