/*
 * Checks the wording of change_error_note for each kind of failure, and the lower-casing used for
 * dry-run labels. The errors are built by hand and no request is made, so apply_and_report itself
 * is not run here. Most checks compare only the start of a note, which leaves the closing advice
 * free to change.
 */
#include "apps/mcp/tools/modeling/change_report.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/args/lower_case.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

using control::ControlClientError;
using control::ErrorKind;

// Sets only the code. The message stays empty and no operation index is given, so neither can
// bring extra sentences into the note.
ControlClientError remote(std::string code) {
  control::RemoteError r;
  r.code = std::move(code);
  return ControlClientError::remote_error(std::move(r));
}

TEST(ChangeErrorNote, PicksTheFirstMatchingRow) {
  struct Row {
    ControlClientError error;
    std::optional<std::uint64_t> revision;
    bool dry_run;
    std::string_view starts;  // empty: no note
  };
  // Timeout, busy and still_running stand for the answers that are picked before the error's kind
  // is looked at. The two "geometry" rows differ in dry run and in revision: without a revision
  // the clause in brackets disappears and "rolled back" is followed directly by the full stop.
  const Row rows[] = {
      {ControlClientError::timeout("apply_operations", 180), 7, false, "Vantorel did not answer in time"},
      {remote("busy"), 7, true, "Nothing was applied: another change"},
      {remote("still_running"), 7, false, "NOT finished and NOT rolled back"},
      {remote("geometry"), 7, true, "Dry run failed; dry runs never change the part (part m1 is still at revision 7)."},
      {remote("geometry"), std::nullopt, false, "Nothing was changed: the whole batch was rolled back. Fix"},
      {ControlClientError::with_detail(ErrorKind::kConnectionLost, "eof"), 7, false,
       "The change may or may not have been applied."},
      {bad_request("x"), std::nullopt, false, "Nothing was sent to Vantorel; the part is unchanged."},
      {ControlClientError::with_detail(ErrorKind::kSendFailed, "epipe"), 7, false, ""},
      {ControlClientError::app_not_running(), 7, false, ""},
      {ControlClientError::with_detail(ErrorKind::kProtocol, "p"), 7, false, ""},
  };
  for (const Row& r : rows) {
    const std::string note = change_error_note(r.error, "m1", r.revision, r.dry_run);
    // Needs its own branch, because starts_with is true for each text when the prefix is empty.
    if (r.starts.empty()) {
      EXPECT_EQ(note, "") << r.error.code_word();
    } else {
      EXPECT_TRUE(note.starts_with(r.starts)) << note;
    }
  }
}

// The reader's refusal of `radius: true` names neither the field nor what
// fits there: the note says what a number field takes, before the rest.
TEST(ChangeErrorNote, SaysWhatANumberFieldTakesWhereTheReaderRefusedAValue) {
  // No batch is passed, so the general sentence is expected although the index is set. It has to
  // come first in both modes, with the usual verdict still behind it.
  for (const bool dry_run : {false, true}) {
    control::RemoteError r;
    r.code = "bad_request";
    r.message = "data did not match any variant of untagged enum Expr";
    r.op_index = 0;
    const std::string note = change_error_note(ControlClientError::remote_error(r), "m1", 4, dry_run);
    EXPECT_TRUE(note.starts_with("A number field of the failing operation (a size, radius, distance, angle, count or "
                                 "offset) holds true, false, null, a list or an object: give it as a number (e.g. 5) "
                                 "or an expression text (e.g. \"width/2\"). "))
        << note;
    EXPECT_NE(note.find(dry_run ? "Dry run failed" : "Nothing was changed"), std::string::npos) << note;
    // Another complaint of the reader must not bring up the sentence about number fields.
    r.message = "unknown field `radius`, expected one of `edges`, `size`";
    EXPECT_EQ(change_error_note(ControlClientError::remote_error(r), "m1", 4, dry_run).find("A number field"),
              std::string::npos);
  }
}

// Where the batch is known, the refused value is named by its place.
TEST(ChangeErrorNote, NamesTheValueThatIsNoNumberByItsPlace) {
  // Operation 1 also holds `through: true`, a boolean in its right place, which must not be named
  // in place of the null in `size`.
  const base::json::Value::Array ops = base::json::parse(R"([
      {"op": "set_parameter", "name": "w", "value": 4},
      {"op": "add_feature", "feature": {"type": "box", "size": [10, null, 10], "through": true}},
      {"op": "add_feature", "feature": {"type": "hole", "points": [[1, 2], [3, false]]}},
      {"op": "add_feature", "feature": {"type": "box", "size": [[10], 5, 5]}}])")
                                           .value()
                                           .as_array();
  struct Row {
    std::uint64_t op;
    std::string_view starts;
  };
  // Operation 0 has no list at all, so no place is found and the general sentence returns. In
  // operation 3 the inner [10] is the misfit, because numbers stand beside it.
  const Row rows[] = {
      {1, "operations[1].feature.size[1] holds null, where a number or an expression text goes"},
      {2,
       "operations[2].feature.points[1][1] holds false, where a number or an expression text goes"},
      {3, "operations[3].feature.size[0] holds a list, where a number or an expression text goes"},
      {0, "A number field of the failing operation"},
  };
  for (const Row& r : rows) {
    control::RemoteError e;
    e.code = "bad_request";
    e.message = "data did not match any variant of untagged enum Expr";
    e.op_index = r.op;
    const std::string note =
        change_error_note(ControlClientError::remote_error(e), "m1", 4, false, &ops);
    EXPECT_TRUE(note.starts_with(r.starts)) << note;
  }
}

TEST(LowerCase, UsesTheFullUnicodeMapping) {
  EXPECT_EQ(lower_case_text("Applied 2 operation(s)"), "applied 2 operation(s)");
  // A capital sigma at the end of a word becomes the final form ς, so mapping letter by letter
  // would fail here.
  EXPECT_EQ(lower_case_text("Set ÄBC = \"ΟΔΟΣ\""), "set äbc = \"οδος\"");
  EXPECT_EQ(lower_case_text("\xC4\xB0"), "i\xCC\x87");  // U+0130 grows to two scalars
  // A byte that is not valid UTF-8 comes out as the replacement character U+FFFD.
  EXPECT_EQ(lower_case_text("A\xFF"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
