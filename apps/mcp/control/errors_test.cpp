/*
 * Checks the control client's errors by comparing complete texts and parsed values. Error JSON is
 * read by RemoteError::from_value, wrapped in a ControlClientError and handed to
 * tool_error_result, whose text the tables compare character for character. Further tests cover
 * where the hint, feature id and operation index are taken from, the sentences of refused
 * readings, and the token search by itself. No test shares state with another, so their order does
 * not matter. Rewording an advice quoted here means changing its row as well.
 */
#include "apps/mcp/control/errors.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"

namespace vantorel::apps::mcp::control {
namespace {

namespace json = base::json;

// Reads an error literal through from_value, so the rows that use it exercise the reading rules
// along with the wording. A refused reading is recorded as a failure with its JSON and sentence,
// and an empty RemoteError goes on in its place, which lets the rest of the table be built and
// compared. The literal itself must be valid JSON, since the parse result is unwrapped without a
// check.
RemoteError remote(std::string_view error_json) {
  auto r = RemoteError::from_value(json::parse(error_json).value());
  EXPECT_TRUE(r) << error_json << ": " << (r ? "" : r.error());
  return r ? r.value() : RemoteError{};
}

// Looks at the first block only; an empty content list makes at(0) throw, which fails the test.
// The number of blocks is held by the to_value comparison in AppNotRunningTakesOnlyTheNote.
std::string text_of(const ToolResult& r) { return r.content.at(0).find("text")->as_string(); }

// Whole answers are compared, so the order of the parts counts too: first line, "Failed at:",
// "Meaning:", "Hint:", each on a line of its own and left out when there is nothing to say. A
// bad_request raised by the client starts with "Invalid arguments" and has no hint, while one from
// the desktop starts with "Vantorel error" and gets advice chosen by its message.
TEST(ToolErrorResult, EachKindGivesItsFirstLineAndAdvice) {
  struct Case {
    // The kind and the word in brackets can differ: kSendFailed is expected to print as
    // connection_lost.
    ControlClientError error;
    // Selects the advice flavour. A not_found with a blank message points to list_models and
    // get_part when true, and to the path or id when false; the rows about a missing face, edge or
    // body expect one and the same hint under both settings.
    bool modeling;
    std::string expected;
  };
  // Starts with the line feed that parts it from the first line, so the row can append it
  // directly.
  const std::string timeout_hint =
      "\nHint: The app took too long (large model or busy UI). Wait a moment and retry once; for render_views try "
      "fewer views or a smaller size. After a time-out of open_step_file do not open the file again: it may still "
      "be opening (see vantorel_status busy / operation_status); opening twice only loads a second copy.";
  // Opindex 2 with feature id fillet1 gives `operations[2], feature "fillet1"`, and the desktop's
  // hint " Try 2 mm. " is trimmed and replaces the general geometry advice, which the f3 row gets
  // because it brings no hint. Removing the strict clause must leave what follows it: the m1 row
  // keeps ". Or not". In the last row both places come from the details object, where the number
  // 12 turns into the text "12"; its code has no advice, so the answer ends without a Hint line.
  const Case cases[] = {
      {ControlClientError::timeout("apply_operations", 180), true,
       "Error [timeout]: Vantorel did not answer `apply_operations` within 180 s" + timeout_hint},
      {ControlClientError::with_detail(ErrorKind::kBadRequest, "width must be between 0.1 and 0.9"),
       true, "Invalid arguments [bad_request]: width must be between 0.1 and 0.9"},
      {ControlClientError::with_detail(ErrorKind::kSendFailed, "Broken pipe"), false,
       "Error [connection_lost]: could not send the request to Vantorel (Broken pipe)\nHint: "
       "Vantorel may have "
       "quit, crashed or restarted. Call vantorel_status to check; if it is not running, ask the "
       "user to reopen it."},
      {ControlClientError::with_detail(ErrorKind::kIo, "x: denied"), false,
       "Error [io]: cannot connect to Vantorel: x: denied\nHint: Make sure Vantorel runs as the "
       "same OS user as the "
       "AI client, then retry."},
      {ControlClientError::remote_error(remote(R"({"code":"not_found","message":"   "})")), true,
       "Vantorel error [not_found]: (no message)\nHint: No such model, feature or body. Call "
       "list_models for model "
       "ids and get_part for feature and body ids; never guess ids."},
      {ControlClientError::remote_error(remote(R"({"code":"not_found","message":"   "})")), false,
       "Vantorel error [not_found]: (no message)\nHint: Check the path or id. For files use an "
       "absolute path that "
       "exists; for models call list_models to get valid model ids."},
      {ControlClientError::remote_error(remote(
           R"({"code":"geometry","message":"no","opIndex":2,"featureId":"fillet1","hint":" Try 2 mm. "})")),
       true,
       "Vantorel error [geometry]: no\nFailed at: operations[2], feature \"fillet1\"\nHint: Try 2 "
       "mm."},
      // The strict switch of the program's hints is nothing a tool offers.
      {ControlClientError::remote_error(remote(
           R"({"code":"geometry","message":"feature 'f1' (Fillet 1) failed: too big","opIndex":0,"featureId":"f1",)"
           R"("hint":"nothing was applied; change the feature's values or references, or use strict: false to keep the error"})")),
       true,
       "Vantorel error [geometry]: feature 'f1' (Fillet 1) failed: too big\nFailed at: "
       "operations[0], feature \"f1\"\n"
       "Hint: nothing was applied; change the feature's values or references"},
      {ControlClientError::remote_error(remote(
           R"({"code":"geometry","message":"mate 'm1' failed: error","featureId":"m1",)"
           R"("hint":"nothing was applied; change the mate's references, type or value, or use strict: false to keep it. Or not"})")),
       true,
       "Vantorel error [geometry]: mate 'm1' failed: error\nFailed at: feature \"m1\"\n"
       "Hint: nothing was applied; change the mate's references, type or value. Or not"},
      // Refusals that are no malformed request get advice that fits them, in either flavour.
      {ControlClientError::remote_error(
           remote(R"({"code":"bad_request","message":"nothing to undo"})")),
       true,
       "Vantorel error [bad_request]: nothing to undo\nHint: The model has no earlier change in "
       "this session to go "
       "back to (its history starts when it is opened or created); retrying cannot help."},
      {ControlClientError::remote_error(
           remote(R"({"code":"bad_request","message":"nothing to redo"})")),
       false,
       "Vantorel error [bad_request]: nothing to redo\nHint: No undone change is waiting to be "
       "redone (a new change "
       "after an undo clears what could be redone); retrying cannot help."},
      {ControlClientError::remote_error(
           remote(R"({"code":"bad_request","message":"the part has no bodies"})")),
       true,
       "Vantorel error [bad_request]: the part has no bodies\nHint: The part has no solid yet: "
       "none of its features "
       "makes one, or those that would are suppressed or failed. Check its features with get_part, "
       "add or fix one "
       "that makes a solid, then measure again."},
      // An id of the model that names nothing is no file path, in either flavour.
      {ControlClientError::remote_error(
           remote(R"({"code":"not_found","message":"no face 40 on body 'b0'"})")),
       false,
       "Vantorel error [not_found]: no face 40 on body 'b0'\nHint: No such body, face or edge in "
       "this model. Call "
       "get_model_info for its body ids and get_selection for the ids of the faces and edges the "
       "user picked; never "
       "guess ids."},
      {ControlClientError::remote_error(
           remote(R"({"code":"not_found","message":"no edge 7 on body 'c1/b2'"})")),
       true,
       "Vantorel error [not_found]: no edge 7 on body 'c1/b2'\nHint: No such body, face or edge in "
       "this model. Call "
       "get_model_info for its body ids and get_selection for the ids of the faces and edges the "
       "user picked; never "
       "guess ids."},
      {ControlClientError::remote_error(
           remote(R"({"code":"not_found","message":"no body 'b9' in model 'm1'"})")),
       false,
       "Vantorel error [not_found]: no body 'b9' in model 'm1'\nHint: No such body, face or edge "
       "in this model. Call "
       "get_model_info for its body ids and get_selection for the ids of the faces and edges the "
       "user picked; never "
       "guess ids."},
      // A boolean's refused result: its sentence ended once, and what it means for the feature.
      {ControlClientError::remote_error(remote(
           R"({"code":"geometry","message":"feature 'f3' (extrude): invalid output shell for `and`: This shell is not oriented and closed..","featureId":"f3"})")),
       true,
       "Vantorel error [geometry]: feature 'f3' (extrude): invalid output shell for `and`: This "
       "shell is not oriented "
       "and closed.\nFailed at: feature \"f3\"\nMeaning: the feature's cut, join or intersection "
       "with the body gave "
       "no closed solid (its result would have an open or inside-out skin), so nothing was "
       "changed. It often comes "
       "from faces that meet the body exactly along a face or an edge: move the cutting profile "
       "slightly (e.g. "
       "0.01 mm) off the body's faces, make the cut reach fully through, or change its "
       "size.\nHint: A feature could "
       "not be built. Common causes: fillet/chamfer larger than the faces next to the edge allow; "
       "an edge selector "
       "that matches no edges; a cut, hole or pattern that misses the body; an open or "
       "self-intersecting sketch "
       "profile; a parameter value that makes a size zero or negative. Change that feature "
       "(smaller radius, "
       "different selector or position), or send it in a smaller batch to isolate it."},
      // A save onto another open model's file: the arguments are right.
      {ControlClientError::remote_error(remote(
           R"({"code":"bad_request","message":"cannot save to /p/b.vtpt: it is the file of the open assembly \"Rig\"; save under another name, or close \"Rig\" first"})")),
       false,
       "Vantorel error [bad_request]: cannot save to /p/b.vtpt: it is the file of the open "
       "assembly \"Rig\"; save "
       "under another name, or close \"Rig\" first\nHint: The arguments are right: that file "
       "belongs to another "
       "model open in Vantorel. Save under another path, or ask the user to close that model "
       "first; retrying the "
       "same path cannot help."},
      // The same words under another code keep that code's advice.
      {ControlClientError::remote_error(
           remote(R"({"code":"not_found","message":"nothing to undo"})")),
       false,
       "Vantorel error [not_found]: nothing to undo\nHint: Check the path or id. For files use an "
       "absolute path that "
       "exists; for models call list_models to get valid model ids."},
      {ControlClientError::remote_error(
           remote(R"({"code":"odd","message":"m","details":{"feature":12,"operationIndex":0}})")),
       false, "Vantorel error [odd]: m\nFailed at: operations[0], feature \"12\""},
  };
  // The EXPECT checks let the loop go on after a mismatch, so one run shows all rows whose wording
  // differs.
  for (const Case& c : cases) {
    const ToolResult r = tool_error_result(c.error, c.modeling);
    // The mark must be set even where the advice says that the arguments are right, because the
    // request was still refused.
    EXPECT_TRUE(r.is_error);
    EXPECT_EQ(text_of(r), c.expected);
  }
}

// This answer has no bracketed code and no Hint line, as its sentence already says what to do. The
// two checks differ in flavour and in the note, and the sentence stays the same, so only the note
// may change the text.
TEST(ToolErrorResult, AppNotRunningTakesOnlyTheNote) {
  EXPECT_EQ(text_of(tool_error_result(ControlClientError::app_not_running(), true, "Nothing was sent.")),
            "Vantorel is not running. Ask the user to open the Vantorel app, then try again.\nNothing was sent.");
  // Comparing the serialised form fixes the member names, their order and the single content
  // block. It also shows that leaving out the note leaves no line feed at the end.
  EXPECT_EQ(json::to_text(tool_error_result(ControlClientError::app_not_running(), false).to_value()),
            R"({"content":[{"text":"Vantorel is not running. Ask the user to open the Vantorel app, then try again.","type":"text"}],"isError":true})");
}

TEST(RemoteErrorFromValue, CandidatesComeFromHintDetailsAndMembersInThatPrecedence) {
  struct Case {
    const char* json;
    // A hint that yields nothing is nullopt, not an empty string.
    std::optional<std::string> hint;
    std::optional<std::string> feature;
    std::optional<std::uint64_t> op;
  };
  // Row by row: a hint that is itself JSON text gives up its fields and leaves no hint; plain text
  // is searched, and "boss.1" keeps its inner stop; "+7" is no index; a member of -1 is passed
  // over for the 3 in the hint text. In the fifth row the hint object's message wins over the hint
  // in details, and the outer 2.5 over "d". A null opIndex hides the op_index of 5 beside it. An
  // array is read as code, message, hint, feature id, index.
  const Case cases[] = {
      {R"({"code":"c","hint":"{\"featureId\":\"f1\",\"opIndex\":\"4\"}"})", std::nullopt, "f1", 4},
      {R"({"code":"c","hint":"see featureId: \"boss.1\". and op_index=7"})", "see featureId: \"boss.1\". and op_index=7",
       "boss.1", 7},
      {R"({"code":"c","hint":"op_index=+7"})", "op_index=+7", std::nullopt, std::nullopt},
      {R"({"code":"c","hint":"opIndex 3","opIndex":-1})", "opIndex 3", std::nullopt, 3},
      {R"({"code":"c","hint":{"message":" m "},"details":{"hint":"no","feature_id":"d"},"feature_id":2.5})", "m", "2.5",
       std::nullopt},
      {R"({"code":"c","details":{"opIndex":null,"op_index":5}})", std::nullopt, std::nullopt, std::nullopt},
      {R"(["c","msg",null,"f",9])", std::nullopt, "f", 9},
  };
  for (const Case& c : cases) {
    const RemoteError r = remote(c.json);
    // The row's JSON is streamed with each check, since values such as nullopt alone would not
    // tell which row failed.
    EXPECT_EQ(r.hint, c.hint) << c.json;
    EXPECT_EQ(r.feature_id, c.feature) << c.json;
    EXPECT_EQ(r.op_index, c.op) << c.json;
  }
}

// Only `code` is required: rows of the test above leave out the message and are still read.
TEST(RemoteErrorFromValue, RefusesWithTheReadersSentence) {
  EXPECT_EQ(RemoteError::from_value(json::parse(R"({"message":"m"})").value()).error(), "missing field `code`");
  EXPECT_EQ(RemoteError::from_value(json::Value("x")).error(), "invalid type: string \"x\", expected struct RawRemoteError");
  // A null code counts as present but of the wrong type, so its sentence differs from the one for
  // a missing code.
  EXPECT_EQ(RemoteError::from_value(json::parse(R"({"code":null})").value()).error(),
            "invalid type: null, expected a string");
  // The two spellings count as one field, so giving both is a duplicate, reported under the name
  // `opIndex`. Column 50 is the closing quote of "op_index", counted from 1 at the start of the
  // whole line and not of the error object.
  EXPECT_EQ(RemoteError::from_reply_text(R"({"id":1,"error":{"code":"a","opIndex":1,"op_index":2}})").error(),
            "duplicate field `opIndex` at line 1 column 50");
}

TEST(FindTokenAfter, SkipsSeparatorsAndDropsFinalStops) {
  EXPECT_EQ(find_token_after("featureId: \"fillet-2\".", "featureId", "feature_id"), "fillet-2");
  // The token comes back as text even when it is a number.
  EXPECT_EQ(find_token_after("opIndex=3", "opIndex", "op_index"), "3");
  // The first key is followed by stops alone, which leaves no token once they are dropped, so the
  // second key gets its turn.
  EXPECT_EQ(find_token_after("featureId ... feature_id=x", "featureId", "feature_id"), "x");
  // The no-break space and the ideographic space take several bytes each in UTF-8, so separators
  // have to be recognised as whole characters and not byte by byte.
  EXPECT_EQ(find_token_after("featureId\u00a0:\u3000q", "featureId", "feature_id"), "q");
  EXPECT_EQ(find_token_after("nothing here", "featureId", "feature_id"), std::nullopt);
}

}  // namespace
}  // namespace vantorel::apps::mcp::control
