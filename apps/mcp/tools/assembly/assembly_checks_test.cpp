/*
 * Pins the exact sentences that an AI reader gets for faulty assembly batches and failed calls,
 * along with the batch limit and the agreement of the name tables with the published schema. The
 * batch cases are rows of JSON text that are parsed and checked in one loop, and the note cases
 * are rows of ready-made errors. No request is sent, so these tests need no control client.
 */
#include "apps/mcp/tools/assembly/assembly_checks.hpp"

#include <gtest/gtest.h>

#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/router/schemas.hpp"
#include "base/json/json.hpp"

namespace vantorel::apps::mcp::tools {
namespace {

namespace json = base::json;

// Written out by hand instead of joined from the table, so a changed or reordered name in the
// table makes the refusal rows fail.
constexpr std::string_view kOps =
    "add_component, update_component, remove_component, add_mate, update_mate, remove_mate, set_parameter, "
    "delete_parameter, rename_assembly, set_exploded_view, rebuild";

// Each row goes through both stages, normalizing and checking. `{"op": 3}` counts as one bare
// operation because it has an `op` key, so it is refused as `operations[0]`; `{"opp": "rebuild"}`
// lacks the key and is refused as not being a list.
TEST(AssemblyChecks, RefuseTheFirstFaultyOperationWithItsSentence) {
  struct Row {
    std::string_view operations;
    std::string refusal;  // empty: accepted
  };
  // The first row is a JSON string that itself holds JSON text, so parsing it yields a string and
  // tests the text form of the array. The second is the bare object form.
  const Row rows[] = {
      {R"("[{\"op\": \"rebuild\"}]")", ""},
      {R"({"op": "rebuild"})", ""},
      {R"({"op": 3})", "operations[0]: missing string field `op` (one of " + std::string(kOps) + ")"},
      {R"({"opp": "rebuild"})",
       R"(`operations` must be an array of operation objects, e.g. [{"op": "add_component", "component": {"source": {"model": "m1"}}}])"},
      {"5",
       R"(`operations` must be an array of operation objects, e.g. [{"op": "add_component", "component": {"source": {"model": "m1"}}}])"},
      {"null",
       R"(`operations` must be an array of operation objects, e.g. [{"op": "add_component", "component": {"source": {"model": "m1"}}}])"},
      {"[]", "`operations` is empty; send at least one operation"},
      {R"([{"op": "rebuild"}, 3])", "operations[1]: must be an object with an `op` field"},
      {R"([{"op": "add_feature"}])",
       "operations[0]: unknown op \"add_feature\" (feature operations belong to parts: use apply_operations on a "
       "part); use one of " + std::string(kOps)},
      {R"([{"op": "Rebuild"}])", "operations[0]: unknown op \"Rebuild\"; use one of " + std::string(kOps)},
      {R"([{"op": "suppress_feature"}])", "operations[0]: unknown op \"suppress_feature\"; use one of " + std::string(kOps)},
      {R"([{"op": "update_mate", "id": "m1"}])", "operations[0] (update_mate): needs `id` and a `patch` object"},
      {R"([{"op": "update_component", "id": 1, "patch": {}}])",
       "operations[0] (update_component): needs `id` and a `patch` object"},
      {R"([{"op": "remove_component"}])", "operations[0] (remove_component): needs the `id` to remove"},
      {R"([{"op": "add_component"}])",
       R"(operations[0] (add_component): needs a `component` object, e.g. {"source": {"model": "m1"}})"},
      {R"([{"op": "add_component", "component": {"source": "m1"}}])",
       R"(operations[0] (add_component): component needs `source`: {"path": ...}, {"part": {...}}, {"step": ...} or {"model": "<modelId>"})"},
      {R"([{"op": "add_component", "component": {"source": {"path": "/a", "part": {}}}}])",
       "operations[0] (add_component): `source` needs exactly one of path, part, step, model"},
      {R"([{"op": "add_component", "component": {"source": {"anything": 1}}}])", ""},
      {R"([{"op": "add_mate"}])", "operations[0] (add_mate): needs a `mate` object with type, a, b"},
      {R"([{"op": "add_mate", "mate": {"type": "Coincident", "a": {}}}])",
       "operations[0] (add_mate): mate `type` must be one of coincident, concentric, distance, angle, parallel, "
       "perpendicular, tangent, fixed, lock, gear, rack_pinion, cam, symmetric, width"},
      {R"([{"op": "add_mate", "mate": {"type": "cam", "a": 1}}])",
       R"(operations[0] (add_mate): mate needs `a`: {"component": "<id>", "face": {...}})"},
      {R"([{"op": "add_mate", "mate": {"type": "cam", "a": {}}}])", ""},
      {R"([{"op": "rebuild"}, {"op": "rebuild"}, {"op": "add_mate", "mate": {"type": "width", "a": {}, "c": {}, "d": null}}])",
       "operations[2] (add_mate): a width mate needs `d` (second tab face)"},
      {R"([{"op": "add_mate", "mate": {"type": "width", "a": {}}}])",
       "operations[0] (add_mate): a width mate needs `c` (first tab face)"},
      {R"([{"op": "add_mate", "mate": {"type": "gear", "a": {}}}])",
       "operations[0] (add_mate): a gear mate needs `ratio` (B turns ratio × A, e.g. teeth of A / teeth of B)"},
      {R"([{"op": "add_mate", "mate": {"type": "rack_pinion", "a": {}}}])",
       "operations[0] (add_mate): a rack_pinion mate needs `value` (mm of rack travel per pinion revolution)"},
      {R"([{"op": "add_mate", "mate": {"type": "symmetric", "a": {}, "c": 0}}])", ""},
  };
  for (const Row& r : rows) {
    // The `value()` here unwraps the parse of the row itself, so a row must be valid JSON; text
    // that is not valid is tested apart, below the loop.
    auto checked = check_assembly_operations(json::parse(r.operations).value());
    if (r.refusal.empty()) {
      // The error is read only when there is one, since an accepted batch holds a list in its
      // place.
      EXPECT_TRUE(checked) << r.operations << ": " << (checked ? "" : checked.error());
    } else {
      // A fatal check, because the next line reads the error, which a wrongly accepted batch does
      // not have.
      ASSERT_FALSE(checked) << r.operations;
      EXPECT_EQ(checked.error(), r.refusal) << r.operations;
    }
  }
  // The value is built straight from the text and not parsed, so the broken JSON reaches the
  // normalizing step as a string. Only the start of the sentence is compared, as the parser's own
  // message follows it.
  const auto bad_text = check_assembly_operations(json::Value("[{"));
  ASSERT_FALSE(bad_text);
  EXPECT_TRUE(bad_text.error().starts_with(
      "`operations` must be a JSON array of operation objects (got a string that is not valid JSON: "));
}

// Covers both sides of the limit: 200 operations pass, and one more gives a refusal with the count
// 201 and the assembly wording `split the work`, not the longer advice given for parts.
TEST(AssemblyChecks, TwoHundredOperationsAtMost) {
  json::Value::Array ops(200, json::Value(json::Map{{"op", "rebuild"}}));
  // Passes a copy, because `ops` is grown by one and used again.
  EXPECT_TRUE(check_assembly_operations(json::Value(ops)));
  ops.push_back(ops.front());
  EXPECT_EQ(check_assembly_operations(json::Value(ops)).error(), "at most 200 operations per call (got 201); split the work");
}

// Guards against drift between the tables used for checking and the enums shown to callers. If a
// name were added on one side only, a batch that the schema allows could be refused, or the other
// way round.
TEST(AssemblyChecks, TheTablesAreThePublishedOnes) {
  const json::Value& schema = *tool_input_schema("ApplyAssemblyArgs").value();
  const json::Value* items = schema.find("properties")->find("operations")->find("items")->find("properties");
  json::Value::Array ops(kAssemblyOperationNames.begin(), kAssemblyOperationNames.end());
  json::Value::Array mates(kMateTypeNames.begin(), kMateTypeNames.end());
  // Whole arrays are compared, so the order has to agree as well as the names.
  EXPECT_EQ(*items->find("op")->find("enum"), json::Value(ops));
  EXPECT_EQ(*items->find("mate")->find("properties")->find("type")->find("enum"), json::Value(mates));
}

// The `busy` row sets the dry-run flag and still expects the sentence about another change, which
// proves that the still-running message is asked for before the dry-run wording. The `invalid`
// error appears with the flag on and off, since that flag alone decides between its two sentences.
TEST(AssemblyRollbackNote, SaysWhetherTheAssemblyChanged) {
  control::RemoteError busy{std::nullopt, "busy", "m", std::nullopt, std::nullopt};
  control::RemoteError running{std::nullopt, "still_running", "m", std::nullopt, std::nullopt};
  control::RemoteError invalid{2, "bad_request", "m", std::nullopt, std::nullopt};
  struct Row {
    control::ControlClientError error;
    bool dry_run;
    std::string_view starts;  // empty: no note
  };
  // Send failures and an app that is not running expect an empty note, which is what the default
  // branch returns.
  const Row rows[] = {
      {control::ControlClientError::remote_error(busy), true, "Nothing was applied: another change"},
      {control::ControlClientError::remote_error(running), false, "NOT finished and NOT rolled back"},
      {control::ControlClientError::timeout("apply_assembly_operations", 180), false, "Vantorel did not answer in time"},
      {control::ControlClientError::with_detail(control::ErrorKind::kConnectionLost, "eof"), false,
       "The change may or may not have been applied. Call get_assembly and check the revision before retrying."},
      {control::ControlClientError::remote_error(invalid), true, "Dry run failed; dry runs never change the assembly."},
      {control::ControlClientError::remote_error(invalid), false,
       "Nothing was changed: the whole batch was rolled back (assembly a1). Fix the operation named by opIndex / the "
       "mate or component named by featureId and resend the batch (get_assembly shows the current state)."},
      {bad_request("x"), false, "Nothing was sent to Vantorel; the assembly is unchanged. Fix the arguments and retry."},
      {control::ControlClientError::with_detail(control::ErrorKind::kSendFailed, "epipe"), false, ""},
      {control::ControlClientError::app_not_running(), false, ""},
  };
  for (const Row& r : rows) {
    const std::string note = assembly_rollback_note(r.error, "a1", r.dry_run);
    // An empty expectation needs its own comparison, because any note starts with the empty string
    // and `starts_with` would pass whatever came back.
    if (r.starts.empty()) {
      EXPECT_EQ(note, "") << r.error.code_word();
    } else {
      EXPECT_TRUE(note.starts_with(r.starts)) << note;
    }
  }
}

}  // namespace
}  // namespace vantorel::apps::mcp::tools
