/*
 * Runs single edit operations on small drawings written as JSON and compares the drawing they
 * leave. `doc` builds a drawing from a few members, `op` reads an operation, and `run` applies one
 * to the other for each table row, checking either the answer and the new drawing or the refusal
 * and an unchanged one. Since all inputs pass through the real readers, the tables also cover
 * which records those accept. Cases that JSON cannot express, and the operation reader itself, are
 * tested directly.
 */
#include <gtest/gtest.h>

#include <limits>

#include "base/json/json.hpp"
#include "core/drawing/edit/drawing_op.hpp"

namespace vantorel::core::drawing {
namespace {

namespace json = base::json;

// A drawing from the members given after its source.
DrawingDocument doc(std::string_view members) {
  // The literal leaves the outer object open, and the closing brace is added last. The comma
  // appears only when there are members, so an empty string gives a drawing with nothing but its
  // source.
  const std::string text = std::string(R"({"source":{"model":"p.vtpart"})") +
                           (members.empty() ? "" : ",") + std::string(members) + "}";
  auto r = read_drawing_file("x.vtdrw", text);
  EXPECT_TRUE(r) << r.error().message << "\n" << text;
  // After a failed read the test is already marked as failed; the empty drawing only lets it run
  // on.
  return r ? std::move(r).value() : DrawingDocument{};
}

DrawingOp op(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  auto r = read_drawing_op(v.value());
  EXPECT_TRUE(r) << r.error() << "\n" << text;
  return r ? std::move(r).value() : DrawingOp{};
}

// One operation on a drawing: the drawing it leaves and its answer, or
// its refusal (and then the drawing unchanged).
struct Row {
  std::string_view name;
  std::string_view before;
  std::string_view operation;
  std::string_view after;  // ignored for refusals
  // Left empty for operations that succeed without naming a record, such as a rename or a change
  // of the title block.
  std::optional<std::string_view> answer;
  std::string_view message = {};
};

// A row with a message expects a refusal, and any other row expects success. An ASSERT that fails
// returns from this function, so the rows after it are not run; a failed EXPECT lets them go on.
void run(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // Adds the row's name to each failure message, as all rows share the same checks.
    SCOPED_TRACE(row.name);
    DrawingDocument d = doc(row.before);
    const DrawingDocument original = d;
    const OpAnswer a = DrawingDocument::apply_op(d, op(row.operation));
    if (!row.message.empty()) {
      ASSERT_FALSE(a) << "answered " << a.value().value_or("(nothing)");
      EXPECT_EQ(a.error(), row.message);
      // Refusals must leave no trace, which is the promise `apply_op` makes by working on a copy.
      EXPECT_EQ(DrawingDocument::write_json(d), DrawingDocument::write_json(original));
      continue;
    }
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a.value(), row.answer ? std::optional<std::string>(*row.answer) : std::nullopt);
    // The expected members go through the same reader and writer as the result, so spacing and
    // member order in the tables do not matter. The order of records in a list does.
    EXPECT_EQ(DrawingDocument::write_json(d), DrawingDocument::write_json(doc(row.after)));
  }
}

// The smallest drawing with something to edit: one front view and no sheet records, so its sheet
// is the implicit "s1".
constexpr std::string_view kFront = R"("views":[{"id":"v1","orientation":"front"}])";

TEST(ApplyOp, AddingGivesTheSmallestFreeIdOrChecksTheGivenOne) {
  // With "d1" and "d3" taken the new dimension becomes "d2", yet it is appended after "d3": ids
  // fill gaps, while the list keeps the order of adding. An empty id is treated like a missing
  // one. The view naming "s9" shows that adding does not check the sheet, whereas moving a view
  // does. The last row shows that the reader's refusal is passed on word for word.
  run({
      {"free dimension number", R"("views":[{"id":"v1","orientation":"front"}],
        "dimensions":[{"id":"d1","view":"v1","kind":"linear","refs":["a"]},{"id":"d3","view":"v1","kind":"linear","refs":["a"]}])",
       R"({"op":"add_dimension","dimension":{"view":"v1","kind":"radius","refs":["b"]}})",
       R"("views":[{"id":"v1","orientation":"front"}],
        "dimensions":[{"id":"d1","view":"v1","kind":"linear","refs":["a"]},{"id":"d3","view":"v1","kind":"linear","refs":["a"]},
                      {"id":"d2","view":"v1","kind":"radius","refs":["b"]}])",
       "d2"},
      {"empty id is generated", kFront, R"({"op":"add_view","view":{"id":"","orientation":"top"}})",
       R"("views":[{"id":"v1","orientation":"front"},{"id":"v2","orientation":"top"}])", "v2"},
      {"annotation prefix", "", R"({"op":"add_annotation","annotation":{"type":"note","text":"x"}})",
       R"("annotations":[{"id":"n1","type":"note","text":"x"}])", "n1"},
      {"a view naming a missing sheet is added", "", R"({"op":"add_view","view":{"id":"a","sheet":"s9"}})",
       R"("views":[{"id":"a","sheet":"s9"}])", "a"},
      {"duplicate view", kFront, R"({"op":"add_view","view":{"id":"v1"}})", "", {},
       "a view with id 'v1' already exists"},
      {"duplicate annotation", R"("annotations":[{"id":"n1","type":"note","text":"x"}])",
       R"({"op":"add_annotation","annotation":{"id":"n1","type":"note"}})", "", {},
       "an annotation with id 'n1' already exists"},
      {"blank in id", "", R"({"op":"add_view","view":{"id":"a b"}})", "", {},
       "invalid id 'a b': use 1-64 letters, digits, '_' or '-'"},
      {"long id", "", R"({"op":"add_dimension","dimension":{"id":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx","view":"v","kind":"linear","refs":[]}})",
       "", {}, "invalid id 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx': use 1-64 letters, digits, '_' or '-'"},
      {"reader refusal", "", R"({"op":"add_dimension","dimension":{"view":"v1","refs":[]}})", "", {},
       "invalid dimension: missing field `kind`"},
  });
}

TEST(ApplyOp, UpdatesMergeThePatchAndReadTheRecordBack) {
  // Null removes a member, and an array such as `center` is replaced whole, not merged by element.
  // The patch may repeat the record's own id, but any other value, null included, is refused.
  // Removing `kind` passes the merge and fails only when the dimension is read back, and an
  // unknown key is caught at the same step.
  run({
      {"scale only", kFront, R"({"op":"update_view","id":"v1","patch":{"scale":2,"id":"v1"}})",
       R"("views":[{"id":"v1","orientation":"front","scale":2}])", "v1"},
      {"null removes", R"("views":[{"id":"v1","orientation":"front","position":[1,2]}])",
       R"({"op":"update_view","id":"v1","patch":{"position":null}})", kFront, "v1"},
      {"whole value replaced", R"("views":[{"id":"v1","type":"detail","parent":"v0","center":[5,6],"radius":3}])",
       R"({"op":"update_view","id":"v1","patch":{"center":[1,2]}})",
       R"("views":[{"id":"v1","type":"detail","parent":"v0","center":[1,2],"radius":3}])", "v1"},
      {"missing view", kFront, R"({"op":"update_view","id":"v9","patch":{}})", "", {}, "no view with id 'v9'"},
      {"array patch", kFront, R"({"op":"update_view","id":"v1","patch":[1]})", "", {}, "'patch' must be an object"},
      {"other id", kFront, R"({"op":"update_view","id":"v1","patch":{"id":"v2"}})", "", {}, "an id cannot be changed"},
      {"null id", kFront, R"({"op":"update_view","id":"v1","patch":{"id":null}})", "", {}, "an id cannot be changed"},
      {"unknown key", kFront, R"({"op":"update_view","id":"v1","patch":{"zoom":2}})", "", {},
       "invalid view: unknown field `zoom`, expected one of `id`, `type`, `orientation`, `position`, `scale`, "
       "`showHidden`, `showTangent`, `showCenterlines`, `label`, `parent`, `center`, `radius`, `plane`, `name`, "
       "`sheet`, `explode`"},
      {"required kind removed", R"("dimensions":[{"id":"d1","view":"v1","kind":"linear","refs":["a"]}])",
       R"({"op":"update_dimension","id":"d1","patch":{"kind":null}})", "", {},
       "invalid dimension: missing field `kind`"},
      {"missing annotation", "", R"({"op":"update_annotation","id":"n1","patch":{}})", "", {},
       "no annotation with id 'n1'"},
  });
}

TEST(ApplyOp, MoveViewChangesSheetAndPositionOrNothing) {
  // "v1" names no sheet, so it is on the first one, "s1". Naming that sheet in a move must leave
  // both the position and the missing sheet member as they are.
  constexpr std::string_view kTwo = R"("sheets":[{"id":"s1"},{"id":"s2"}],
      "views":[{"id":"v1","orientation":"front","position":[10,20]}])";
  // Moving to "s2" drops the position [10, 20], which made sense only on the old sheet, unless the
  // same operation gives a new one. The last row checks that the implicit sheet is listed in the
  // message although the drawing has no sheet records.
  run({
      {"same sheet keeps none", kTwo, R"({"op":"move_view","id":"v1","sheet":"s1"})", kTwo, "v1"},
      {"other sheet clears position", kTwo, R"({"op":"move_view","id":"v1","sheet":"s2"})",
       R"("sheets":[{"id":"s1"},{"id":"s2"}],"views":[{"id":"v1","orientation":"front","sheet":"s2"}])", "v1"},
      {"sheet and position", kTwo, R"({"op":"move_view","id":"v1","sheet":"s2","position":[1,2]})",
       R"("sheets":[{"id":"s1"},{"id":"s2"}],"views":[{"id":"v1","orientation":"front","position":[1,2],"sheet":"s2"}])",
       "v1"},
      {"no view", kTwo, R"({"op":"move_view","id":"v9","position":[1,2]})", "", {}, "no view with id 'v9'"},
      {"nothing to do", kTwo, R"({"op":"move_view","id":"v1"})", "", {},
       "move_view needs 'position' [x, y] and/or 'sheet'"},
      {"unknown sheet", kTwo, R"({"op":"move_view","id":"v1","sheet":"s9"})", "", {},
       "no sheet 's9' (sheets: s1, s2)"},
      {"unknown sheet, implicit s1", kFront, R"({"op":"move_view","id":"v1","sheet":"s9"})", "", {},
       "no sheet 's9' (sheets: s1)"},
  });
  // JSON holds no infinity, but a batch built in code may; the sheet change
  // before the refused position is not kept.
  DrawingDocument d = doc(kTwo);
  const DrawingDocument original = d;
  // "s2" is a valid target, so the working copy has already changed its sheet when the infinite
  // position is refused.
  const OpAnswer a = DrawingDocument::apply_op(
      d, DrawingOp{op::MoveView{"v1", Pair{std::numeric_limits<double>::infinity(), 0.0}, "s2"}});
  // The error is read next, so the test has to stop here if the operation succeeded.
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "position must be finite numbers");
  EXPECT_EQ(d, original);
}

TEST(ApplyOp, RemovalsCascadeThroughDerivedViewsDimensionsAndAttachedAnnotations) {
  // In the first row "v2" derives from "v1" and "v3" from "v2". Removing "v1" takes all three,
  // then "d1" on "v3", then "n1" attached to "d1", and "n2" on "v2"; only "v4", "d2" and the free
  // note "n3" stay. Removing an annotation takes nothing else with it. The three batch operations
  // are read without complaint and refused only when applied.
  run({
      {"view chain", R"("views":[{"id":"v1","orientation":"front"},{"id":"v2","type":"detail","parent":"v1"},
          {"id":"v3","type":"detail","parent":"v2"},{"id":"v4","orientation":"top"}],
        "dimensions":[{"id":"d1","view":"v3","kind":"linear","refs":["a"]},{"id":"d2","view":"v4","kind":"linear","refs":["a"]}],
        "annotations":[{"id":"n1","type":"note","text":"x","dimension":"d1"},{"id":"n2","type":"balloon","view":"v2"},
          {"id":"n3","type":"note","text":"y"}])",
       R"({"op":"remove_view","id":"v1"})",
       R"("views":[{"id":"v4","orientation":"top"}],"dimensions":[{"id":"d2","view":"v4","kind":"linear","refs":["a"]}],
        "annotations":[{"id":"n3","type":"note","text":"y"}])",
       "v1"},
      {"dimension and its annotations", R"("dimensions":[{"id":"d1","view":"v1","kind":"linear","refs":["a"]}],
        "annotations":[{"id":"n1","type":"feature_control_frame","dimension":"d1"},{"id":"n2","type":"note","text":"x"}])",
       R"({"op":"remove_dimension","id":"d1"})", R"("annotations":[{"id":"n2","type":"note","text":"x"}])", "d1"},
      {"annotation", R"("annotations":[{"id":"n1","type":"note","text":"x"}])", R"({"op":"remove_annotation","id":"n1"})",
       "", "n1"},
      {"no view", "", R"({"op":"remove_view","id":"v1"})", "", {}, "no view with id 'v1'"},
      {"no dimension", "", R"({"op":"remove_dimension","id":"d1"})", "", {}, "no dimension with id 'd1'"},
      {"no annotation", "", R"({"op":"remove_annotation","id":"n1"})", "", {}, "no annotation with id 'n1'"},
      {"batch ops", "", R"({"op":"auto_dimension"})", "", {}, "internal: this op is applied by the document"},
      {"batch balloons", "", R"({"op":"auto_balloon","side":"left"})", "", {},
       "internal: this op is applied by the document"},
      {"batch sets", "", R"({"op":"add_dimension_set","view":"v1","type":"ordinate","axis":"x","origin":"b0:e1","refs":[]})", "", {},
       "internal: this op is applied by the document"},
  });
}

TEST(ApplyOp, SheetOperationsTurnTheImplicitSheetIntoARecordWhereOneIsNeeded) {
  // Adding to a drawing without sheet records writes "s1" as a record beside the new "s2", and
  // updating "s1" also creates its record. Where such an operation is refused, the drawing must
  // still have no records. The drawing-wide settings and the title block ignore unknown keys
  // (`paper`, `id`), while a sheet record refuses them, so the same typing mistake has different
  // outcomes.
  run({
      {"add without payload", "", R"({"op":"add_sheet"})", R"("sheets":[{"id":"s1"},{"id":"s2"}])", "s2"},
      {"add at the front", R"("sheets":[{"id":"s1"}])", R"({"op":"add_sheet","sheet":{"id":"a","size":"A4"},"index":0})",
       R"("sheets":[{"id":"a","size":"A4"},{"id":"s1"}])", "a"},
      {"add past the end", R"("sheets":[{"id":"s1"}])", R"({"op":"add_sheet","index":7})",
       R"("sheets":[{"id":"s1"},{"id":"s2"}])", "s2"},
      {"implicit id taken", "", R"({"op":"add_sheet","sheet":{"id":"s1"}})", "", {},
       "a sheet with id 's1' already exists"},
      {"bad sheet id", "", R"({"op":"add_sheet","sheet":{"id":"ß"}})", "", {},
       "invalid id 'ß': use 1-64 letters, digits, '_' or '-'"},
      {"bad sheet", "", R"({"op":"add_sheet","sheet":{"id":"a","paper":1}})", "", {},
       "invalid sheet: unknown field `paper`, expected one of `id`, `name`, `size`, `orientation`, `scale`"},
      {"update implicit sheet", "", R"({"op":"update_sheet","sheet":"s1","patch":{"size":"A4"}})",
       R"("sheets":[{"id":"s1","size":"A4"}])", "s1"},
      {"update sheet id", "", R"({"op":"update_sheet","sheet":"s1","patch":{"id":"s2"}})", "", {},
       "an id cannot be changed"},
      {"update unknown sheet", R"("sheets":[{"id":"s1"},{"id":"s2"}])", R"({"op":"update_sheet","sheet":"x","patch":{}})",
       "", {}, "no sheet 'x' (sheets: s1, s2)"},
      {"drawing settings", "", R"({"op":"update_sheet","patch":{"projection":"third-angle","paper":3}})",
       R"("sheet":{"projection":"third-angle"})", {}},
      {"drawing settings refused", "", R"({"op":"update_sheet","patch":{"scale":-1}})", "", {},
       "invalid sheet: scale must be positive (got -1)"},
      {"title block", R"("titleBlock":{"title":"T","company":"C"})",
       R"({"op":"update_title_block","patch":{"company":null,"author":"A","id":"x"}})",
       R"("titleBlock":{"title":"T","author":"A"})", {}},
      {"title block array", "", R"({"op":"update_title_block","patch":[]})", "", {}, "'patch' must be an object"},
  });
}

TEST(ApplyOp, RemovingAndMovingSheetsKeepsEveryItemOnTheSheetItWasOn) {
  // Both spellings of being on the first sheet occur: "v1" and "n1" name none, and "v2" names
  // "s1". "v4" lies on "s2" but derives from "v1" on "s1", which links the two sheets.
  constexpr std::string_view kTwo = R"("sheets":[{"id":"s1"},{"id":"s2"}],
      "views":[{"id":"v1","orientation":"front"},{"id":"v2","orientation":"top","sheet":"s1"},
               {"id":"v3","orientation":"left","sheet":"s2"},{"id":"v4","type":"detail","parent":"v1","sheet":"s2"}],
      "annotations":[{"id":"n1","type":"note","text":"a"},{"id":"n2","type":"note","text":"b","sheet":"s2"}])";
  // Removing "s1" takes "v1", "v2" and "n1", and "v4" too, since its parent is gone. "v3" and "n2"
  // stay and lose their sheet member because "s2" is now the default. Moving "s2" to the front
  // instead writes "s1" into "v1" and "n1", which would otherwise slide to "s2". Removing an
  // unknown sheet from a one-sheet drawing reports the unknown id, as that check comes first.
  run({
      {"remove the first sheet", kTwo, R"({"op":"remove_sheet","id":"s1"})",
       R"("sheets":[{"id":"s2"}],"views":[{"id":"v3","orientation":"left"}],
          "annotations":[{"id":"n2","type":"note","text":"b"}])",
       "s1"},
      {"move s2 to the front", kTwo, R"({"op":"move_sheet","id":"s2","index":0})",
       R"("sheets":[{"id":"s2"},{"id":"s1"}],
          "views":[{"id":"v1","orientation":"front","sheet":"s1"},{"id":"v2","orientation":"top","sheet":"s1"},
                   {"id":"v3","orientation":"left","sheet":"s2"},{"id":"v4","type":"detail","parent":"v1","sheet":"s2"}],
          "annotations":[{"id":"n1","type":"note","text":"a","sheet":"s1"},{"id":"n2","type":"note","text":"b","sheet":"s2"}])",
       "s2"},
      {"move past the end", R"("sheets":[{"id":"a"},{"id":"b"},{"id":"c"}])", R"({"op":"move_sheet","id":"a","index":99})",
       R"("sheets":[{"id":"b"},{"id":"c"},{"id":"a"}])", "a"},
      {"the only sheet", "", R"({"op":"remove_sheet","id":"s1"})", "", {}, "a drawing keeps at least one sheet"},
      {"unknown sheet", "", R"({"op":"remove_sheet","id":"s2"})", "", {}, "no sheet 's2'"},
      {"move unknown", "", R"({"op":"move_sheet","id":"s2","index":0})", "", {}, "no sheet 's2'"},
  });
}

TEST(ApplyOp, RenameTrimsUnicodeWhiteSpace) {
  // The rows hold only views of these strings, so they are named variables that live until `run`
  // returns.
  const std::string long_rename =
      R"({"op":"rename_drawing","name":")" + std::string(1025, 'n') + R"("})";
  // The blanks on both sides make the text 1026 bytes long, over the limit, but trimming comes
  // first and leaves exactly 1024, which is accepted.
  const std::string longest_rename =
      R"({"op":"rename_drawing","name":" )" + std::string(1024, 'n') + R"( "})";
  const std::string longest_after = R"("name":")" + std::string(1024, 'n') + "\"";
  // The blanks include U+3000 and U+2003, written as JSON escapes, so trimming has to know more
  // than the ASCII ones. A name made only of blanks is refused as empty.
  run({
      {"trimmed",
       "",
       "{\"op\":\"rename_drawing\",\"name\":\"\\u3000 Bracket \\n\"}",
       R"("name":"Bracket")",
       {}},
      {"blank",
       "",
       "{\"op\":\"rename_drawing\",\"name\":\" \\u2003\\t\"}",
       "",
       {},
       "the drawing name cannot be empty"},
      {"too long",
       "",
       long_rename,
       "",
       {},
       "the drawing name is 1025 bytes long; names are limited to 1024 bytes"},
      {"as long as names may be", "", longest_rename, longest_after, {}},
  });
}

TEST(DrawingOpReader, RefusesUnknownOperationsAndMembers) {
  // Returns a plain word when the operation is accepted, so that a missing refusal shows in the
  // failure output instead of reading an error that is not there.
  const auto refusal = [](std::string_view text) {
    auto r = read_drawing_op(json::parse(text).value());
    return r ? std::string("accepted") : r.error();
  };
  EXPECT_EQ(refusal(R"({"id":"v1"})"), "missing field `op`");
  // Only the part that names the culprit is compared here, which leaves the rest of the reader's
  // wording free to change.
  EXPECT_NE(refusal(R"({"op":"zoom"})").find("unknown variant `zoom`"), std::string::npos);
  EXPECT_NE(refusal(R"({"op":"remove_view","id":"v1","x":1})").find("unknown field `x`"), std::string::npos);
  // A negative index is stopped at reading, so the sheet routines only have to deal with one that
  // is too large.
  EXPECT_NE(refusal(R"({"op":"move_sheet","id":"s1","index":-1})").find("invalid"), std::string::npos);
  // An operation writes and reads back equal.
  const DrawingOp o = op(R"({"op":"auto_balloon","view":"v1","replace":true,"spacing":3.5,"side":"top"})");
  // Mixes text, a flag and a fraction, so a member lost or altered on the way through text would
  // break the equality.
  EXPECT_EQ(read_drawing_op(json::parse(drawing_op_to_text(o)).value()).value(), o);
}

}  // namespace
}  // namespace vantorel::core::drawing
