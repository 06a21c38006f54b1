/*
 * Checks an export request, settles its format and path, sends one command and words the reply.
 * Arguments pass through a fixed order of checks: shape, path, format against extension, then
 * format against sketch, and the first failure ends the call with nothing sent. A table of formats
 * ties together the enum value, the name used in arguments, extensions and requests, and the name
 * shown to the user. DXF goes to a command of its own that takes a sketch id, while the other
 * formats share one that takes a format name.
 */
#include "apps/mcp/tools/modeling/export_model.hpp"

#include <optional>
#include <utility>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/args/arguments.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "apps/mcp/tools/modeling/path_arg.hpp"
#include "base/number_text.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

constexpr std::uint64_t kKibibyte = 1024;
constexpr std::uint64_t kMebibyte = 1024 * 1024;

struct FormatRow {
  ExportFormat format;
  std::string_view name;  // the argument's name, the added extension and the value sent
  std::string_view display;
};

// Names must be lower case, because format_of_extension lowers the extension before comparing. A
// new format needs a row here and also a place in quoted_names and in the refusal texts of
// settle_format.
constexpr FormatRow kFormats[] = {
    {ExportFormat::kStep, "step", "STEP"}, {ExportFormat::kStl, "stl", "STL"}, {ExportFormat::k3mf, "3mf", "3MF"},
    {ExportFormat::kObj, "obj", "OBJ"},    {ExportFormat::kDxf, "dxf", "DXF"},
};

// The reference points into the constant table, so views of its name and display stay valid across
// awaits. A value without a row would fall back to the STEP row.
const FormatRow& row_of(ExportFormat f) {
  for (const FormatRow& r : kFormats) {
    if (r.format == f) return r;
  }
  return kFormats[0];
}

// Only ASCII letters are folded, so "OBJ" finds obj. "stp" is the one alias and is handled apart,
// as the table holds a single name per format; an empty extension matches nothing.
std::optional<ExportFormat> format_of_extension(std::string_view ext) {
  std::string lower(ext);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "stp") return ExportFormat::kStep;
  for (const FormatRow& r : kFormats) {
    if (r.name == lower) return r.format;
  }
  return std::nullopt;
}

// What follows the last dot of the last component, unless that dot is the
// component's first character; none for "..", "/" or a dotless name.
struct PathParts {
  bool has_component = false;
  // None and empty differ: "/out/.step" has no extension and may get one added, while "/out/part."
  // has an empty one, which settle_format refuses as unsupported.
  std::optional<std::string_view> extension;
};

// The extension is a view into the caller's path, so it must not be read after that string is
// moved or changed.
PathParts path_parts(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  PathParts parts;
  parts.has_component = !last.empty() && last != "." && last != "..";
  if (!parts.has_component) return parts;
  const std::size_t dot = last.rfind('.');
  if (dot != std::string_view::npos && dot != 0) parts.extension = last.substr(dot + 1);
  return parts;
}

std::string quoted_names() { return "(\"step\", \"stl\", \"3mf\", \"obj\" or \"dxf\")"; }

struct ExportPlan {
  ExportFormat format;
  std::string path;
};

// Decides the format from three sources: the extension, the argument and the presence of a sketch.
// An extension has to be a known one and has to agree with the argument if both are given; the
// path is then kept as written, including its case.
base::Result<ExportPlan, std::string> settle_format(std::string path, std::optional<ExportFormat> format, bool sketch) {
  if (names_folder(path)) return base::Err(folder_path_refusal(path, "/home/me/part.step"));
  const PathParts parts = path_parts(path);
  // A sketch implies DXF only when neither argument nor extension says otherwise: sketch "s1" with
  // "/out/plate" becomes "/out/plate.dxf". With "/out/plate.step" the format stays STEP and the
  // caller refuses the combination.
  if (!format && sketch && !parts.extension) format = ExportFormat::kDxf;
  if (parts.extension) {
    const std::string ext(*parts.extension);
    const std::optional<ExportFormat> selected = format_of_extension(ext);
    if (!selected) {
      return base::Err("unsupported export extension ." + ext +
                       "; use .step/.stp (STEP), .stl, .3mf, .obj or .dxf (a sketch)");
    }
    if (format && *format != *selected) {
      return base::Err("the path ends in ." + ext + " (" + std::string(row_of(*selected).display) +
                       ") but format is \"" + std::string(row_of(*format).name) + "\"; make them match");
    }
    return ExportPlan{*selected, std::move(path)};
  }
  if (!format) {
    return base::Err("give `format` " + quoted_names() + " or a path ending in .step, .stp, .stl, .3mf, .obj or .dxf");
  }
  // The extension is appended and never replaces anything, so "/out/.step" with 3mf becomes
  // "/out/.step.3mf".
  if (parts.has_component) path += "." + std::string(row_of(*format).name);
  return ExportPlan{*format, std::move(path)};
}

control::ToolResult refused(std::string message) { return control::tool_error_result(bad_request(std::move(message)), true); }

}  // namespace

// The unit is chosen before rounding, so 1048575 bytes is still below the MB limit and reads
// "1024.0 KB", while 1048576 reads "1.0 MB".
std::string file_size_text(std::uint64_t bytes) {
  if (bytes < kKibibyte) return std::to_string(bytes) + " bytes";
  if (bytes < kMebibyte) return base::fixed_number(static_cast<double>(bytes) / static_cast<double>(kKibibyte), 1) + " KB";
  return base::fixed_number(static_cast<double>(bytes) / static_cast<double>(kMebibyte), 1) + " MB";
}

asio::awaitable<CallOutcome> export_model_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<ExportModelArgs>(arguments);
  // Arguments that don't fit the schema end as an ArgumentRefusal; the later checks answer with a
  // tool error result instead.
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  std::optional<std::string> sketch;
  if (args->sketch) {
    const std::string_view trimmed = control::trim_unicode(*args->sketch);
    // A blank sketch counts as not given, so "  " with format dxf is refused below for lacking a
    // sketch.
    if (!trimmed.empty()) sketch = std::string(trimmed);
  }
  auto path = normalize_path_arg(args->path);
  if (!path) co_return CallOutcome(control::tool_error_result(path.error(), true));
  auto plan = settle_format(std::move(path).value(), args->format, sketch.has_value());
  if (!plan) co_return CallOutcome(refused(std::move(plan).error()));
  const bool dxf = plan->format == ExportFormat::kDxf;
  if (dxf && !sketch) {
    co_return CallOutcome(refused(
        "DXF export writes one sketch: give `sketch` (a sketch feature id from get_part). For a 2D drawing with views "
        "use export_drawing."));
  }
  const std::string_view display = row_of(plan->format).display;
  if (!dxf && sketch) {
    co_return CallOutcome(refused("`sketch` exports a 2D DXF, but the format is " + std::string(display) +
                                  "; drop `sketch` or use a .dxf path"));
  }
  json::Map params{{"modelId", args->model_id}, {"path", plan->path}};
  if (dxf) {
    params.insert_or_assign("sketchId", *sketch);
  } else {
    params.insert_or_assign("format", row_of(plan->format).name);
  }
  json::Value sent(std::move(params));
  control::ReplyOutcome reply = co_await context.control->call(dxf ? "export_sketch_dxf" : "export_model", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), true));
  // result, written and the warning views below all refer into reply, which therefore has to live
  // until the text is built.
  const json::Value& result = reply.value();
  const json::Value* written = reply_member(result, "path");
  // The reported path wins over the requested one; a missing or non-string path, such as 7, falls
  // back to the path that was sent.
  const std::string shown_path = written != nullptr && written->is_string() ? written->as_string() : plan->path;
  // A size that is no valid count, such as -1 or 2.5, leaves the size out of the text and does not
  // fail the export.
  const std::optional<std::uint64_t> bytes = reply_count(reply_member(result, "bytes"));
  const std::string size = bytes ? " (" + file_size_text(*bytes) + ")" : std::string();
  // The sketch answer returns before the warnings are read, so warnings in a DXF reply are not
  // shown.
  if (dxf) {
    co_return CallOutcome(control::ToolResult::text("Exported sketch " + *sketch + " of model " + args->model_id +
                                                    " as DXF to " + shown_path + size + " (sketch coordinates, mm)."));
  }
  std::string text = "Exported model " + args->model_id + " as " + std::string(display) + " to " + shown_path + size + ".";
  std::vector<std::string_view> warnings;
  if (const json::Value* w = reply_member(result, "warnings"); w != nullptr && w->is_array()) {
    for (const json::Value& item : w->as_array()) {
      // Items that are not strings are skipped and not counted: ["a", 4, "b"] is reported as 2
      // issues.
      if (item.is_string()) warnings.push_back(item.as_string());
    }
  }
  if (!warnings.empty()) {
    text += "\nWARNING: the file is incomplete or approximate (" + std::to_string(warnings.size()) + " issue" +
            (warnings.size() == 1 ? "" : "s") + "):";
    for (std::string_view w : warnings) {
      text += "\n- ";
      text += w;
    }
  }
  co_return CallOutcome(control::ToolResult::text(std::move(text)));
}

}  // namespace vantorel::apps::mcp::tools
