/*
 * Turns two tool calls about DXF files into requests to the desktop and shapes the replies into
 * text. Each call reads its arguments, normalizes the path, builds the parameters, awaits the
 * reply and answers; a failure at one step ends the call, so a refused option sends no request.
 * Unreadable arguments come back as an `ArgumentRefusal`, while a bad path, a bad option or a
 * failed request comes back as a tool error result.
 */
#include "apps/mcp/tools/sketch/dxf_tools.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/modeling/path_arg.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Used when the reply carries no `sketchId` string, so that the status lookup and the extrude hint
// still have an id to work with.
constexpr std::string_view kDefaultSketchId = "dxf1";

template <class T>
base::Result<T, ArgumentRefusal> read_call(const json::Value& arguments) {
  auto read = read_arguments<T>(arguments);
  if (!read) return base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + read.error()});
  return std::move(read).value();
}

// The import request, or the refusal; checked in the order plane, scale,
// origin (the path was cleaned before).
base::Result<json::Map, std::string> import_params(const ImportDxfArgs& args, std::string path) {
  json::Map params{{"path", std::move(path)}};
  if (args.model_id) params.insert_or_assign("modelId", *args.model_id);
  if (args.feature_id) params.insert_or_assign("featureId", *args.feature_id);
  // An explicit null counts as no plane, and nothing is sent for it. Any other non-object, such as
  // the string "XY", is refused.
  if (args.plane && !args.plane->is_null()) {
    if (!args.plane->is_object()) return base::Err(std::string("`plane` must be an object such as {\"base\": \"XY\"}"));
    params.insert_or_assign("plane", *args.plane);
  }
  // An empty list is still sent, as `[]`, which keeps it distinct from an absent `layers`.
  if (args.layers) {
    json::Value::Array layers(args.layers->begin(), args.layers->end());
    params.insert_or_assign("layers", std::move(layers));
  }
  // Passed on unchecked, like `tolerance` below: "furlong" reaches the desktop as it stands.
  if (args.units) params.insert_or_assign("units", *args.units);
  if (args.scale) {
    // Both tests are needed: infinity is greater than 0, and NaN makes `<= 0.0` false, so
    // `isfinite` has to catch those two. 0 and -1 are refused, 2 passes.
    if (!std::isfinite(*args.scale) || *args.scale <= 0.0) return base::Err(std::string("`scale` must be a positive number"));
    params.insert_or_assign("scale", *args.scale);
  }
  if (args.origin) {
    // The comparison is exact, so "Center" with a capital is refused.
    if (*args.origin != "file" && *args.origin != "center" && *args.origin != "min") {
      return base::Err(std::string("`origin` must be \"file\", \"center\" or \"min\""));
    }
    params.insert_or_assign("origin", *args.origin);
  }
  if (args.tolerance) params.insert_or_assign("tolerance", *args.tolerance);
  if (args.text) params.insert_or_assign("text", *args.text);
  return params;
}

// The texts the import kept, by its counts of sketch entities.
std::uint64_t imported_texts(const json::Value& reply) {
  // Goes down one level at a time; a missing level gives 0, and so does a count that is not an
  // unsigned integer. With 0 the answer gets no `textNote`.
  const json::Value* summary = reply_member(reply, "import");
  const json::Value* counts = summary != nullptr ? reply_member(*summary, "counts") : nullptr;
  const json::Value* texts = counts != nullptr ? reply_member(*counts, "text") : nullptr;
  return texts != nullptr && texts->is_number() && texts->as_number().is_u64()
             ? texts->as_number().u64()
             : 0;
}

// Picks members by name instead of copying the reply, so a large member such as `document` stays
// out of the answer.
json::Value import_answer(const json::Value& reply) {
  json::Map answer;
  for (std::string_view key : {"modelId", "sketchId", "newPart", "import"}) {
    if (const json::Value* v = reply_member(reply, key)) answer.insert_or_assign(std::string(key), rounded_json_copy(*v));
  }
  const json::Value* id = reply_member(reply, "sketchId");
  const std::string sketch_id = id != nullptr && id->is_string() ? id->as_string() : std::string(kDefaultSketchId);
  const json::Value* report = reply_member(reply, "report");
  const json::Value* features = report != nullptr ? reply_member(*report, "features") : nullptr;
  if (features != nullptr && features->is_array()) {
    for (const json::Value& f : features->as_array()) {
      const json::Value* fid = reply_member(f, "id");
      // Entries without a string id are passed over; the first one with the sketch's id is taken
      // and the search stops there.
      if (fid == nullptr || !fid->is_string() || fid->as_string() != sketch_id) continue;
      const json::Value* status = reply_member(f, "status");
      const json::Value* message = reply_member(f, "message");
      // A missing status or message becomes null, so `sketch` has both keys whenever the feature
      // was found.
      answer.insert_or_assign("sketch", json::Map{{"status", status ? *status : json::Value()},
                                                  {"message", message ? *message : json::Value()}});
      break;
    }
  }
  if (std::uint64_t texts = imported_texts(reply); texts > 0) {
    answer.insert_or_assign(
        "textNote",
        std::to_string(texts) +
            " text(s) of the file became text entities of the sketch, and their letters are "
            "profiles: an extrude of the sketch cuts the letters through the plate, and the "
            "enclosed parts of letters (as in A, B, D, O, P, R) come out as loose pieces. Import "
            "with text: false to leave the text out, or put it in a sketch of its own to "
            "engrave or emboss it.");
  }
  // Added whatever the reply holds, so the answer has at least this member. For sketch "dxf3" the
  // example extrudes "dxf3".
  answer.insert_or_assign("next", "Check the region count in sketch.message, then extrude: apply_operations [{\"op\": "
                                  "\"add_feature\", \"feature\": {\"id\": \"e1\", \"type\": \"extrude\", \"sketch\": \"" +
                                      sketch_id + "\", \"distance\": 3}}]; render_views to verify.");
  return answer;
}

}  // namespace

asio::awaitable<CallOutcome> inspect_dxf_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<InspectDxfArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  auto path = normalize_path_arg(args->path);
  if (!path) co_return CallOutcome(control::tool_error_result(path.error(), true));
  json::Map params{{"path", std::move(path).value()}};
  if (args->units) params.insert_or_assign("units", *args->units);
  json::Value sent(std::move(params));
  control::ReplyOutcome reply = co_await context.control->call("inspect_dxf", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  json::Value answer = rounded_json_copy(reply.value());
  // A reply that is not an object has no members to replace and is just rounded: `[1.23456]` goes
  // out as `[1.2346]`.
  if (answer.is_object()) {
    json::Map& m = answer.as_object();
    const json::Value* preview = m.find("preview");
    // Counted before the erase below, after which `preview` must not be used. A preview that is
    // missing or not an array counts as 0.
    const std::uint64_t count = preview != nullptr && preview->is_array() ? preview->as_array().size() : 0;
    m.erase("preview");
    // Replaces a `previewPolylines` the reply may carry itself: two preview entries beside a sent
    // value of 99 give 2.
    m.insert_or_assign("previewPolylines", count);
  }
  co_return CallOutcome(control::ToolResult::text(result_json_text(answer)));
}

asio::awaitable<CallOutcome> import_dxf_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<ImportDxfArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  auto path = normalize_path_arg(args->path);
  if (!path) co_return CallOutcome(control::tool_error_result(path.error(), true));
  auto params = import_params(*args, std::move(path).value());
  // `import_params` fails with a bare sentence; `bad_request` makes it the kind of error that
  // `tool_error_result` takes.
  if (!params) co_return CallOutcome(control::tool_error_result(bad_request(std::move(params).error()), true));
  json::Value sent(std::move(params).value());
  control::ReplyOutcome reply = co_await context.control->call("import_dxf", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  co_return CallOutcome(control::ToolResult::text(result_json_text(import_answer(reply.value()))));
}

}  // namespace vantorel::apps::mcp::tools
