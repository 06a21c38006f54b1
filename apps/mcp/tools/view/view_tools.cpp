/*
 * Carries out four tools on the user's window: reading the selection, zooming to fit, setting the
 * display mode and setting the view. The three that take arguments read them through read_call,
 * and the two with rules on values pass them on to display_mode_params or set_view_params; then
 * one call on context.control is awaited. Unreadable arguments become an ArgumentRefusal, while a
 * broken rule or a failed call becomes a tool error. No state is kept here between calls.
 */
#include "apps/mcp/tools/view/view_tools.hpp"

#include <cmath>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/args/geometry_json.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"
#include "base/number_text.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// A direction shorter than this (squared) names no camera position.
constexpr double kMinDirectionSquared = 1e-18;

using Params = base::Result<json::Value, control::ControlClientError>;

// Added to the answer when the count is 0, so an empty selection is a normal result with advice
// and not an error.
constexpr std::string_view kNothingSelectedNote =
    "Nothing is selected. Ask the user to click the face, edge or body in the Vantorel CAD window (Ctrl/Cmd-click for "
    "several), then call get_selection again.";

// Reads the arguments into T and wraps a failure as an ArgumentRefusal, with the shared prefix
// before the reader's sentence. Callers return that refusal as the whole outcome.
template <class T>
base::Result<T, ArgumentRefusal> read_call(const json::Value& arguments) {
  auto read = read_arguments<T>(arguments);
  if (!read) return base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + read.error()});
  return std::move(read).value();
}

// These words go into the request and also into the answer, so a change here alters both. The
// return after the switch serves only a value outside the listed cases.
std::string_view view_text(ViewName v) {
  switch (v) {
    case ViewName::kFront: return "front";
    case ViewName::kBack: return "back";
    case ViewName::kLeft: return "left";
    case ViewName::kRight: return "right";
    case ViewName::kTop: return "top";
    case ViewName::kBottom: return "bottom";
    case ViewName::kIso: return "iso";
  }
  return "iso";
}

std::string_view mode_text(DisplayMode m) {
  switch (m) {
    case DisplayMode::kShadedEdges: return "shaded-edges";
    case DisplayMode::kShaded: return "shaded";
    case DisplayMode::kWireframe: return "wireframe";
    case DisplayMode::kHiddenLines: return "hidden-lines";
    case DisplayMode::kZebra: return "zebra";
    case DisplayMode::kCurvature: return "curvature";
  }
  return "shaded-edges";
}

// The request spells kMaxAbs as "maxAbs", not in the snake case used for argument names.
std::string_view curvature_text(CurvatureKind k) {
  switch (k) {
    case CurvatureKind::kGaussian: return "gaussian";
    case CurvatureKind::kMean: return "mean";
    case CurvatureKind::kMax: return "max";
    case CurvatureKind::kMin: return "min";
    case CurvatureKind::kMaxAbs: return "maxAbs";
  }
  return "mean";
}

std::string direction_text(const std::array<double, 3>& d) {
  return "[" + base::debug_number(d[0]) + ", " + base::debug_number(d[1]) + ", " + base::debug_number(d[2]) + "]";
}

// The camera and the fitted model are told from the arguments, projection and section from the
// reply. A part is mentioned only if it was asked for, even when the reply holds more, and a
// projection that is not a string is left out.
std::string view_answer(const SetViewArgs& args, const json::Value& reply) {
  std::vector<std::string> parts;
  if (args.view) {
    parts.push_back("the camera shows the " + std::string(view_text(*args.view)) + " view");
  } else if (args.from) {
    parts.push_back("the camera looks from direction " + direction_text(*args.from));
  }
  if (args.model_id) parts.push_back("zoomed to fit model " + std::string(control::trim_unicode(*args.model_id)));
  if (args.projection) {
    const json::Value* p = reply_member(reply, "projection");
    if (p != nullptr && p->is_string()) parts.push_back("projection " + p->as_string());
  }
  if (args.section) {
    // A null or missing section is reported as off. Otherwise the reply's own section is shown,
    // rounded on a copy because the reply is const.
    const json::Value* s = reply_member(reply, "section");
    if (s != nullptr && !s->is_null()) {
      std::string shown;
      write_result_json(rounded_json_copy(*s), 0, shown);
      parts.push_back("section view on (" + shown + ")");
    } else {
      parts.push_back("section view off");
    }
  }
  std::string text = "In the user's Vantorel window: ";
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "; " : "") + parts[i];
  return text + ".";
}

}  // namespace

// Starts from the mode and adds the settings that were given; the first broken rule returns and
// drops what was collected. Settings of another mode are refused before their values are looked
// at.
Params display_mode_params(const SetDisplayModeArgs& a) {
  json::Map params{{"mode", std::string(mode_text(a.mode))}};
  // What counts is that a setting was given, not its value: invert false or auto_range false is
  // refused with mode "shaded" too.
  const bool curvature_given = a.kind || a.min || a.max || a.auto_range;
  const bool zebra_given = a.stripes || a.width || a.direction || a.invert;
  if (curvature_given && a.mode != DisplayMode::kCurvature) {
    return base::Err(bad_request("kind, min, max and auto_range apply to mode \"curvature\" only"));
  }
  if (zebra_given && a.mode != DisplayMode::kZebra) {
    return base::Err(bad_request("stripes, width, direction and invert apply to mode \"zebra\" only"));
  }
  if (a.kind) params.insert_or_assign("kind", std::string(curvature_text(*a.kind)));
  for (auto [name, value] : {std::pair{"min", a.min}, std::pair{"max", a.max}}) {
    if (!value) continue;
    if (!std::isfinite(*value)) return base::Err(bad_request(std::string(name) + " must be a finite number"));
    params.insert_or_assign(name, json::Value(*value));
  }
  // Negating the less-than refuses equal bounds as well: min 1 and max 1 leave no range. Both are
  // known to be finite by now.
  if (a.min && a.max && !(*a.min < *a.max)) return base::Err(bad_request("min must be smaller than max"));
  // An auto_range of false acts like one left out: nothing is added and min and max stay allowed.
  if (a.auto_range.value_or(false)) {
    if (a.min || a.max) return base::Err(bad_request("auto_range cannot be combined with min / max"));
    params.insert_or_assign("auto", true);
  }
  if (a.stripes) {
    // Both ends belong to the range: 4 and 96 pass, 3 and 97 do not. The message spells the bounds
    // out, so it must follow a change of the constants; the same holds for width below.
    if (*a.stripes < kMinZebraStripes || *a.stripes > kMaxZebraStripes) {
      return base::Err(bad_request("stripes must be between 4 and 96"));
    }
    params.insert_or_assign("stripes", static_cast<std::uint64_t>(*a.stripes));
  }
  if (a.width) {
    // NaN fails both comparisons, so it is refused too.
    if (!(*a.width >= kMinZebraWidth && *a.width <= kMaxZebraWidth)) {
      return base::Err(bad_request("width must be between 0.1 and 0.9"));
    }
    params.insert_or_assign("width", json::Value(*a.width));
  }
  if (a.direction) {
    params.insert_or_assign("direction", a.direction == ZebraDirection::kVertical ? "vertical" : "horizontal");
  }
  if (a.invert) params.insert_or_assign("invert", *a.invert);
  return json::Value(std::move(params));
}

// Only members that were given end up in the params. When several rules are broken, the order of
// the checks decides which refusal is returned.
Params set_view_params(const SetViewArgs& a) {
  json::Map params;
  if (a.view && a.from) return base::Err(bad_request("give either view or from, not both"));
  if (a.view) {
    params.insert_or_assign("view", std::string(view_text(*a.view)));
  } else if (a.from) {
    const auto& d = *a.from;
    // NaN has to be caught here, because a NaN length would not be less than the limit and would
    // pass. At the limit, [1e-9, 0, 0] has a squared length of 1e-18 and is accepted, while
    // [1e-10, 0, 0] has 1e-20 and is refused.
    const bool finite = std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2]);
    if (!finite || d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < kMinDirectionSquared) {
      return base::Err(bad_request("from must be a non-zero direction [x, y, z]"));
    }
    params.insert_or_assign("from", xyz_to_json(d));
  }
  if (a.fit) params.insert_or_assign("fit", *a.fit);
  if (a.projection) params.insert_or_assign("projection", a.projection == ProjectionArg::kOrtho ? "ortho" : "persp");
  if (a.section) {
    auto section = section_to_json(*a.section);
    if (!section) return base::Err(std::move(section).error());
    params.insert_or_assign("section", std::move(section).value());
  }
  if (a.model_id) {
    const std::string_view id = control::trim_unicode(*a.model_id);
    if (id.empty()) return base::Err(bad_request("model_id must not be empty"));
    // fit is optional: one left out does not compare equal to false, so only an explicit false is
    // refused.
    if (a.fit == false) {
      return base::Err(bad_request("model_id zooms to that model, which needs fit (leave fit out or true)"));
    }
    params.insert_or_assign("modelId", std::string(id));
  }
  // fit alone changes nothing, so its entry is discounted: {"fit": true} gives size 1 against 1
  // and is refused, while a view with fit gives 2 and passes. The test has to stay after the last
  // insertion.
  if (params.size() == (a.fit ? 1u : 0u)) {
    return base::Err(bad_request("nothing to change: give view, from, projection, section or model_id"));
  }
  return json::Value(std::move(params));
}

asio::awaitable<CallOutcome> get_selection_tool(ToolContext context, json::Value) {
  json::Value params(json::Map{});
  control::ReplyOutcome reply = co_await context.control->call("get_selection", std::move(params));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  const json::Value* items = reply_member(reply.value(), "items");
  // Takes the items member, or the reply itself if it is a bare array, or else an empty list. An
  // items member that is not an array is kept as it is but counted as 0.
  json::Value list = items != nullptr             ? *items
                     : reply.value().is_array() ? reply.value()
                                                : json::Value(json::Value::Array{});
  round_result_numbers(list);
  // Counted before list is moved into the answer.
  const std::uint64_t count = list.is_array() ? list.as_array().size() : 0;
  json::Map answer{{"count", count}, {"items", std::move(list)}};
  if (count == 0) answer.insert_or_assign("note", std::string(kNothingSelectedNote));
  co_return CallOutcome(control::ToolResult::text(result_json_text(json::Value(std::move(answer)))));
}

asio::awaitable<CallOutcome> fit_view_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<FitViewArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  json::Map params;
  // The id goes out exactly as given; set_view_params, in contrast, trims it and refuses an empty
  // one.
  if (args->model_id) params.insert_or_assign("modelId", *args->model_id);
  control::ReplyOutcome reply = co_await context.control->call("fit", json::Value(std::move(params)));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  co_return CallOutcome(control::ToolResult::text(
      args->model_id ? "Zoomed the user's view to fit model " + *args->model_id + "."
                     : std::string("Zoomed the user's view to fit all models.")));
}

asio::awaitable<CallOutcome> set_display_mode_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<SetDisplayModeArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  auto params = display_mode_params(*args);
  if (!params) co_return CallOutcome(control::tool_error_result(params.error(), false));
  control::ReplyOutcome reply = co_await context.control->call("set_display_mode", std::move(params).value());
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  // Only these two modes bring the advice to render the views and to switch back afterwards.
  const bool analysis = args->mode == DisplayMode::kZebra || args->mode == DisplayMode::kCurvature;
  co_return CallOutcome(control::ToolResult::text(
      "Display mode set to " + std::string(mode_text(args->mode)) + "." +
      (analysis ? " Call render_views to see it; set shaded-edges again when done." : "")));
}

asio::awaitable<CallOutcome> set_view_tool(ToolContext context, json::Value arguments) {
  auto args = read_call<SetViewArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(std::move(args).error()));
  auto params = set_view_params(*args);
  if (!params) co_return CallOutcome(control::tool_error_result(params.error(), false));
  control::ReplyOutcome reply = co_await context.control->call("set_view", std::move(params).value());
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  co_return CallOutcome(control::ToolResult::text(view_answer(*args, reply.value())));
}

}  // namespace vantorel::apps::mcp::tools
