/*
 * Pins the exact wording and layout of the bug-report answer, and the request the tool sends for
 * given arguments. The first tests call `bug_report_text` directly with parsed JSON replies, so
 * they need no desktop. The later ones go through `ToolHarness`, which answers control calls from
 * a script and records the requests, either by calling the tool itself or by way of a full router
 * when session state matters. Since the expected texts are compared nearly whole, a change of
 * wording in the answer has to be made here too.
 */
#include "apps/mcp/tools/report/bug_report.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/catalogue.hpp"
#include "apps/mcp/tools/modeling/testing/tool_test_harness.hpp"
#include "apps/mcp/tools/report/support_address.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;
using testing::result;
using testing::ToolHarness;

// Held as a `std::string` because the expected texts are built with `+`, which a string literal
// and a `string_view` do not offer in every supported standard.
const std::string kTo(kSupportAddress);

// Ties the constant to the build setting itself, so the test holds for whichever address the build
// chooses, as long as it is not empty.
TEST(BugReport, TheAddressIsTheReservedDefaultUnlessTheBuildSetsOne) {
  EXPECT_EQ(kSupportAddress, VANTOREL_SUPPORT_EMAIL);
  EXPECT_FALSE(kSupportAddress.empty());
}

// The rows cover the three headlines and the lenient reading behind them. The first has the mail
// app opened though the caller passed false, so the reply must win. The second gives `folderShown`
// as the string "yes", which must not count as true. The third gives `mailError` as an object and
// no path, so both pairs of parentheses stay empty.
TEST(BugReport, HeadlinesSayNothingWasSent) {
  const struct {
    std::string_view reply;
    bool open_mail_app;
    std::string headline;
  } rows[] = {
      {R"({"mailAppOpened": true, "folderShown": true})", false,
       "DRAFT ONLY, NOTHING HAS BEEN SENT. Show the user the report below and tell them what it contains. Vantorel "
       "opened their mail app with a draft to " + kTo + " and opened the report folder. The user must attach report.md "
       "and press Send themselves; you cannot send it. Do not say the report was sent."},
      {R"({"mailAppOpened": true, "folderShown": "yes"})", true,
       "DRAFT ONLY, NOTHING HAS BEEN SENT. Show the user the report below and tell them what it contains. Vantorel "
       "opened their mail app with a draft to " + kTo + ". The user must attach report.md and press Send themselves; "
       "you cannot send it. Do not say the report was sent."},
      {R"({"mailError": {"x": 1}})", true,
       "DRAFT ONLY, NOTHING HAS BEEN SENT. The report was saved but the mail app could not be opened (). Show the user "
       "the report below; they can email report.md () to " + kTo + " themselves, or open the mailto link. Do not say "
       "the report was sent."},
      {R"({"mailError": "no xdg-open", "reportPath": "/home/u/r/report.md"})", true,
       "DRAFT ONLY, NOTHING HAS BEEN SENT. The report was saved but the mail app could not be opened (no xdg-open). "
       "Show the user the report below; they can email report.md (/home/u/r/report.md) to " + kTo + " themselves, or "
       "open the mailto link. Do not say the report was sent."},
      {R"({"reportPath": "C:\\r\\report.md"})", false,
       "DRAFT SAVED, NOTHING HAS BEEN SENT and no mail app was opened. Show the user the report below and where it is "
       "saved (C:\\r\\report.md). To report it they email report.md to " + kTo + " themselves (or open the mailto "
       "link). Do not say the report was sent."},
  };
  for (const auto& r : rows) {
    const std::string text = bug_report_text(json::parse(r.reply).value(), r.open_mail_app);
    // The headline ends at the first blank line. None of these replies carries `describedModel`,
    // so no model sentence follows it in that paragraph.
    EXPECT_EQ(text.substr(0, text.find("\n\n")), r.headline) << r.reply;
  }
}

// Compares the whole remainder of the answer, which fixes the indentation, the sorted keys and the
// separator before the report text. It also shows two values passed through unchanged:
// `modelInfoIncluded` as a string and `mailError` as null.
TEST(BugReport, DetailsAndReportText) {
  const std::string text = bug_report_text(
      json::parse(R"({"reportPath": "C:\\r", "modelInfoIncluded": "name only", "mailError": null, "folder": "/r",
                      "mailto": "mailto:x", "reportText": "# Bug\n"})").value(),
      false);
  // The search finds the blank line before the opening brace; adding 2 skips its two newlines, so
  // the comparison starts at the brace.
  EXPECT_EQ(text.substr(text.find("\n\n{") + 2),
            "{\n  \"folder\": \"/r\",\n  \"folderShown\": false,\n  \"mailAppOpened\": false,\n  \"mailError\": null,\n"
            "  \"mailto\": \"mailto:x\",\n  \"modelInfoIncluded\": \"name only\",\n  \"reportPath\": \"C:\\\\r\",\n"
            "  \"supportEmail\": \"" + kTo + "\"\n}\n\n--- report text (report.md) ---\n# Bug\n");
  // A reply that is null rather than an object must still give a complete answer: false and empty
  // defaults, no `mailError` key, and nothing after the report separator.
  const std::string from_null = bug_report_text(json::Value(nullptr), true);
  EXPECT_TRUE(from_null.ends_with("{\n  \"folder\": \"\",\n  \"folderShown\": false,\n  \"mailAppOpened\": false,\n"
                                  "  \"mailto\": \"\",\n  \"modelInfoIncluded\": false,\n  \"reportPath\": \"\",\n"
                                  "  \"supportEmail\": \"" + kTo + "\"\n}\n\n--- report text (report.md) ---\n"))
      << from_null;
}

// Covers the sentence with no session model, the same one and a different one, then two replies
// that must give no sentence: model info not included, and no described model.
TEST(BugReport, NamesTheDescribedModelAndSaysWhenItIsNotTheSessionsOwn) {
  const std::string reply =
      R"({"mailAppOpened": true, "modelInfoIncluded": true, "describedModel": {"chosenAs": "the window's active )"
      R"(model", "kind": "drawing", "modelId": "m5", "name": "Plate drawing"}})";
  const std::string named = "The report describes model m5 \"Plate drawing\" (drawing), the window's active model.";
  const struct {
    std::string reply;
    std::optional<std::string> session;
    std::string line;  // the paragraph after the headline; empty: none
  } rows[] = {
      {reply, std::nullopt, named},
      {reply, "m5", named},
      {reply, "m4", named + " This session last worked on m4, which the report does not describe: if the bug "
                            "concerns m4, ask the user to make it the active model in the Vantorel window, then "
                            "prepare the report again."},
      {R"({"modelInfoIncluded": false, "describedModel": {"modelId": "m5"}})", "m4", ""},
      {R"({"modelInfoIncluded": true})", "m4", ""},
  };
  // Each row passes true for `open_mail_app`, yet the headlines differ: the first three replies
  // report an opened mail app and the last two do not. Their shared final sentence is what the
  // check below relies on.
  for (const auto& r : rows) {
    // The sentence closes the headline's paragraph; the details follow as before.
    const std::string text = bug_report_text(json::parse(r.reply).value(), true, r.session);
    const std::string first = text.substr(0, text.find("\n\n"));
    // An empty `line` means the sentence must be absent, so the paragraph is searched for its
    // opening words instead of compared.
    if (r.line.empty()) {
      EXPECT_EQ(first.find("The report describes"), std::string::npos) << first;
    } else {
      EXPECT_TRUE(first.ends_with("Do not say the report was sent. " + r.line)) << first;
    }
    // Whatever the sentence says, the JSON must begin the second paragraph.
    EXPECT_TRUE(text.substr(first.size()).starts_with("\n\n{")) << text;
  }
  // The described model must also appear in the details as a nested object, not just in the prose.
  const std::string details = bug_report_text(json::parse(reply).value(), true);
  EXPECT_NE(details.find("\n  \"describedModel\": {\n"), std::string::npos) << details;
  EXPECT_NE(details.find("\n    \"modelId\": \"m5\",\n"), std::string::npos) << details;
}

// Runs several tools through one router so that they share a session, and watches the model that
// session remembers through the warning in the report answer. The scripted report describes m5
// throughout, so the warning naming m4 appears exactly while m4 is remembered.
TEST(BugReport, TheSessionsModelIsTheOneItsLastSucceedingCallNamed) {
  ToolHarness h;
  const ToolRouter router = build_tool_router(h.client());
  h.script({{"mass_properties", result(R"({"volume": 1})")},
            {"close_model", result("{}")},
            {"prepare_bug_report",
             result(R"({"modelInfoIncluded": true, "describedModel": {"chosenAs": "the window's active model", )"
                    R"("kind": "drawing", "modelId": "m5", "name": "D"}})")}});
  const std::string report = R"({"title": "t", "what_happened": "w", "expected": "", "include_model_info": true})";
  // Prepares a report each time it is called, so the checks also show that preparing one does not
  // replace the remembered model with the m5 its reply describes.
  const auto mentions_m4 = [&] {
    return h.call_route(router, "prepare_bug_report", report).text.find("This session last worked on m4") !=
           std::string::npos;
  };
  EXPECT_FALSE(mentions_m4());
  // The id is given with spaces around it, while the warning is expected to name plain m4: the
  // session remembers the trimmed form.
  h.call_route(router, "mass_properties", R"({"model_id": " m4 "})");
  EXPECT_TRUE(mentions_m4());
  h.call_route(router, "mass_properties", R"({"model_id": "m7", "body_id": 3})");  // refused: m4 stays
  EXPECT_TRUE(mentions_m4());
  // Closing the remembered model clears it, after which there is nothing to compare with m5 and
  // the warning goes.
  h.call_route(router, "close_model", R"({"model_id": "m4"})");
  EXPECT_FALSE(mentions_m4());
}

// The accepted rows show what is trimmed (title) and what is not (steps, tool calls), that a null
// `openMailApp` means true, and that blank tool calls are dropped. The camelCase spelling is
// accepted as an alias, so giving both spellings is a duplicate. In the row where title and
// description are both blank, the title is reported, as it is checked first. `expected` may be
// empty but must be present.
TEST(BugReport, ChecksAndSendsTheFacts) {
  const struct {
    std::string_view arguments;
    std::string request;  // empty: nothing sent
    std::string outcome;  // refusal or error text; empty when answered
  } rows[] = {
      {R"({"title": " Fillet fails ", "whatHappened": "it failed", "expected": "", "tool_calls": " x ",
          "steps_to_reproduce": [" one ", ""], "openMailApp": null, "include_model_info": true})",
       R"(prepare_bug_report {"expected":"","includeModelInfo":true,"openMailApp":true,"stepsToReproduce":[" one ",""],"title":"Fillet fails","toolCalls":" x ","whatHappened":"it failed"})",
       ""},
      {R"({"title": "t", "what_happened": "w", "expected": "e", "tool_calls": "  ", "open_mail_app": false})",
       R"(prepare_bug_report {"expected":"e","includeModelInfo":false,"openMailApp":false,"stepsToReproduce":[],"title":"t","whatHappened":"w"})",
       ""},
      {R"({"title": "  ", "what_happened": " ", "expected": "e"})", "",
       "Invalid arguments [bad_request]: title is required: a short one-line summary of the bug"},
      {R"({"title": "t", "what_happened": " ", "expected": "e"})", "",
       "Invalid arguments [bad_request]: what_happened is required: describe what went wrong (ask the user if unsure)"},
      {"{}", "", "failed to deserialize parameters: missing field `title`"},
      {R"({"title": "t", "what_happened": "w"})", "", "failed to deserialize parameters: missing field `expected`"},
      {R"({"title": "t", "what_happened": "w", "whatHappened": "w", "expected": ""})", "",
       "failed to deserialize parameters: duplicate field `what_happened`"},
      {R"({"title": "t", "what_happened": "w", "expected": "", "steps_to_reproduce": "one"})", "",
       "failed to deserialize parameters: steps_to_reproduce: invalid type: string \"one\", expected a sequence"},
  };
  for (const auto& r : rows) {
    // A fresh harness for each row keeps the recorded requests of one row out of the next.
    ToolHarness h;
    h.script({{"prepare_bug_report", result(R"({"mailAppOpened": true})")}});
    const auto a = h.call(&prepare_bug_report_tool, r.arguments);
    // Compares the full list, so a refused row fails if any request went out, and an accepted one
    // if there was more than one.
    EXPECT_EQ(a.requests, r.request.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.request});
    if (r.outcome.empty()) {
      EXPECT_TRUE(a.text.starts_with("DRAFT ONLY, NOTHING HAS BEEN SENT.")) << a.text;
    } else {
      // Bad arguments surface in two ways: a failure to read them is a refusal, while a blank
      // title or description comes back as the text of an error result. The row's `outcome`
      // matches whichever occurred.
      EXPECT_EQ(a.refusal ? *a.refusal : a.text, r.outcome) << r.arguments;
    }
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
