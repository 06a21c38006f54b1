/*
 * Turns a client's path into one whose extension suits the open model, then asks the desktop to
 * save there. The model's kind is probed first because it picks the extension rule; the path is
 * then cleaned, fitted and made valid UTF-8 before the save request goes out. Both extension rules
 * share one template and differ in the extensions they keep, the one they append and the words of
 * their refusal. A path refused on the way ends the call before any save is requested.
 */
#include "apps/mcp/tools/modeling/save_part.hpp"

#include <optional>
#include <string_view>

#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/modeling/path_arg.hpp"
#include "base/utf8.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Where the path's last name ends (after trailing "/" and "." components
// are skipped) and where it starts; none for a bare root or "..".
struct LastName {
  // Byte offsets into the path, with `end` one past the last byte of the name.
  std::size_t begin = 0;
  std::size_t end = 0;
};

// "/p/a/./" shrinks from 7 bytes to 4 as "/", "." and "/" are dropped in turn, leaving "a" at 3 to
// 4.
std::optional<LastName> last_name(std::string_view path) {
  std::size_t end = path.size();
  for (;;) {
    while (end > 0 && path[end - 1] == '/') --end;
    // The dot must be a whole component: in "bracket." it belongs to the name, and in ".." the
    // byte before it is no slash.
    if (end > 0 && path[end - 1] == '.' && (end == 1 || path[end - 2] == '/')) {
      --end;
      continue;
    }
    break;
  }
  // The search starts inside the trimmed part, so skipped slashes are not found again. For "/" the
  // end is 0 and the slash sits at 0; without the `slash >= end` test, begin would be 1 and `end -
  // begin` would wrap around.
  const std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  const std::size_t begin = slash == std::string_view::npos || slash >= end ? 0 : slash + 1;
  const std::string_view name = path.substr(begin, end - begin);
  if (name.empty() || name == "..") return std::nullopt;
  return LastName{begin, end};
}

// Only `a` is folded, so `b` must already be lower case. Bytes outside A to Z are compared as they
// are.
bool equals_ascii_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// Gives back the path unchanged, the path with `appended` added, or an error worded by `refusal`,
// which is called with the extension as the client typed it.
template <class Refusal>
base::Result<std::string, control::ControlClientError> fit_extension(const std::string& path,
                                                                     std::initializer_list<std::string_view> kept,
                                                                     std::string_view appended, Refusal refusal) {
  // A path ending in a separator, "." or ".." names a folder, as "/" does:
  // an extension added there would make a file of the folder's name.
  if (names_folder(path)) return base::Err(bad_request(folder_path_refusal(path, "/home/me/part." + std::string(appended))));
  const auto name = last_name(path);
  if (!name) return path;
  const std::string_view last = std::string_view(path).substr(name->begin, name->end - name->begin);
  const std::size_t dot = last.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".vtpt" becomes ".vtpt.vtpt". Bytes
  // after the dot that are not valid UTF-8 count as part of the name too. "bracket." does have an
  // extension, an empty one, and is refused below.
  const bool has_extension = dot != std::string_view::npos && dot != 0 && base::is_valid_utf8(last.substr(dot + 1));
  if (!has_extension) return path.substr(0, name->end) + "." + std::string(appended);
  const std::string_view extension = last.substr(dot + 1);
  for (std::string_view k : kept) {
    // The client's own upper and lower case is kept: "Bracket.VTPT" is not rewritten.
    if (equals_ascii_folded(extension, k)) return path;
  }
  return base::Err(bad_request(refusal(std::string(extension))));
}

// Gives for example " (revision 4, 2048 bytes)", with the leading space so that it can follow the
// path directly. A member that is missing or of the wrong type is left out, and with none left the
// text is empty.
std::string details_of(const json::Value& result) {
  std::string details;
  auto add = [&](std::string part) { details += (details.empty() ? "" : ", ") + part; };
  if (auto revision = reply_count(reply_member(result, "revision"))) add("revision " + std::to_string(*revision));
  if (auto bytes = reply_count(reply_member(result, "bytes"))) add(std::to_string(*bytes) + " bytes");
  if (const json::Value* sha = reply_member(result, "sha256"); sha != nullptr && sha->is_string()) {
    add("sha256 " + sha->as_string());
  }
  return details.empty() ? details : " (" + details + ")";
}

}  // namespace

// The kept extensions are written in lower case because the comparison folds only the client's
// side.
base::Result<std::string, control::ControlClientError> part_save_path(const std::string& path) {
  return fit_extension(path, {"vtpt", "vtasm"}, "vtpt", [](const std::string& extension) {
    return "save_part writes Vantorel part files (.vtpt) and assemblies (.vtasm), so the path must end in one of "
           "them (got ." + extension + "). Use export_model for STEP or STL.";
  });
}

base::Result<std::string, control::ControlClientError> drawing_save_path(const std::string& path) {
  return fit_extension(path, {"vtdrw"}, "vtdrw", [](const std::string& extension) {
    return "this model is a drawing: save_part writes Vantorel drawing files, so the path must end in .vtdrw (got ." +
           extension + "). Use export_drawing for PDF, DXF or SVG.";
  });
}

// The parameters are taken by value because they are still used after the coroutine has been
// suspended; references could dangle by then.
asio::awaitable<control::ToolResult> save_part(ToolContext context, SavePartArgs args) {
  // Only a clear "drawing" answer changes the rule; a failed probe is not
  // reported, the save request will tell.
  json::Value probe_params(json::Map{{"modelId", args.model_id}});
  control::ReplyOutcome probe = co_await context.control->call("get_model", std::move(probe_params));
  bool drawing = false;
  bool assembly = false;
  // If the probe fails or gives no string kind, both flags stay false and the part rule and
  // wording apply.
  if (probe) {
    const json::Value* kind = reply_member(probe.value(), "kind");
    drawing = kind != nullptr && kind->is_string() && kind->as_string() == "drawing";
    assembly = kind != nullptr && kind->is_string() && kind->as_string() == "assembly";
  }
  // Cleaning comes before fitting: a closing quote left on the path would be read as part of the
  // extension.
  auto cleaned = normalize_path_arg(args.path);
  if (!cleaned) co_return control::tool_error_result(cleaned.error(), true);
  auto fitted = drawing ? drawing_save_path(*cleaned) : part_save_path(*cleaned);
  if (!fitted) co_return control::tool_error_result(fitted.error(), true);
  // The path travels as JSON text, which must be valid UTF-8, so what is sent can differ from the
  // fitted bytes.
  const std::string sent_path = base::lossy_utf8(*fitted);
  json::Value params(json::Map{{"modelId", args.model_id}, {"path", sent_path}});
  control::ReplyOutcome saved = co_await context.control->call("save_part", std::move(params));
  // A refused save is about the file, not about an edit: the modeling
  // advice ("an operation is malformed") would send the client astray.
  if (!saved) co_return control::tool_error_result(saved.error(), false);
  // The desktop's own form of the path is shown when the reply has one, since the file may be
  // saved under a canonical form of what was sent.
  const json::Value* shown = reply_member(saved.value(), "path");
  const std::string path = shown != nullptr && shown->is_string() ? shown->as_string() : sent_path;
  const std::string details = details_of(saved.value());
  if (drawing) {
    co_return control::ToolResult::text("Saved drawing " + args.model_id + " to " + path + details +
                                        " (it refers to its part file); reopen it with open_step_file, which opens .vtdrw drawings too.");
  }
  if (assembly) {
    co_return control::ToolResult::text("Saved assembly " + args.model_id + " to " + path + details +
                                        ". It keeps its components, mates and parameters; reopen it with "
                                        "open_step_file, which opens .vtasm assemblies too.");
  }
  co_return control::ToolResult::text("Saved part " + args.model_id + " to " + path + details +
                                      ". It keeps all parameters and features; reopen it with open_step_file, which opens .vtpt parts "
                                      "too.");
}

}  // namespace vantorel::apps::mcp::tools
