/*
 * Checks the options of a render call, sends them to the desktop and hands the images back with a
 * text that names them in order. `render_views_params` does the checking without any request, and
 * the first bad option ends it; options that were not given are left out of the request. The tool
 * then takes the reply apart image by image. An image without data fails the whole call, so the
 * caller never gets a partial set.
 */
#include "apps/mcp/tools/view/render_views.hpp"

#include <cmath>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/args/geometry_json.hpp"
#include "apps/mcp/tools/args/local_checks.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// A direction shorter than this (squared) names no view.
constexpr double kMinDirectionSquared = 1e-18;
// Both defaults serve the answer's text alone. Absent sides are not sent, so the text is right
// only while the renderer picks this same size by itself.
constexpr std::uint32_t kDefaultWidth = 800;
constexpr std::uint32_t kDefaultHeight = 600;

using Params = base::Result<json::Value, control::ControlClientError>;

const char* view_word(ViewName v) {
  switch (v) {
    case ViewName::kFront: return "front";
    case ViewName::kBack: return "back";
    case ViewName::kLeft: return "left";
    case ViewName::kRight: return "right";
    case ViewName::kTop: return "top";
    case ViewName::kBottom: return "bottom";
    case ViewName::kIso: return "iso";
  }
  // Reached only by a value outside the enumerators; the switch has no default, which lets a
  // compiler warn when a new view lacks its word.
  return "iso";
}

// Exact equality, not sameness of direction: [0, 0, 1] and [0, 0, 2] count as two views, and so do
// equal directions under different names.
bool same_view(const ViewSpec& a, const ViewSpec& b) {
  // Must come first: once the indexes agree, the `std::get` calls below cannot throw.
  if (a.value.index() != b.value.index()) return false;
  if (const ViewName* n = std::get_if<ViewName>(&a.value)) return *n == std::get<ViewName>(b.value);
  const CustomView& x = std::get<CustomView>(a.value);
  const CustomView& y = std::get<CustomView>(b.value);
  return x.from == y.from && x.name == y.name;
}

base::Result<json::Value::Array, control::ControlClientError> view_list(const std::vector<ViewSpec>& views) {
  // Points into `views`, which stays unchanged for the whole function, so that no view is copied.
  std::vector<const ViewSpec*> kept;
  for (const ViewSpec& v : views) {
    if (const CustomView* c = std::get_if<CustomView>(&v.value)) {
      const double s = c->from[0] * c->from[0] + c->from[1] * c->from[1] + c->from[2] * c->from[2];
      // The finite test also catches NaN, for which `<` is false, and components so large that
      // their squares overflow. [0, 0, 1e-10] gives 1e-20 and is refused; [0, 0, 0.001] gives 1e-6
      // and passes.
      if (!std::isfinite(s) || s < kMinDirectionSquared) {
        return base::Err(bad_request("a custom view needs a non-zero direction \"from\": [x, y, z]"));
      }
    }
    bool repeated = false;
    for (const ViewSpec* k : kept) repeated = repeated || same_view(*k, v);
    // The first occurrence keeps its place, so front, top, front is sent as front, top.
    if (!repeated) kept.push_back(&v);
  }
  // The limit applies after repeats are dropped, and the number in the message is that of the
  // distinct views.
  if (kept.size() > kMaxViewsPerCall) {
    return base::Err(bad_request("at most " + std::to_string(kMaxViewsPerCall) + " views per call (got " +
                                 std::to_string(kept.size()) + ")"));
  }
  json::Value::Array out;
  for (const ViewSpec* v : kept) {
    if (const ViewName* n = std::get_if<ViewName>(&v->value)) {
      out.emplace_back(view_word(*n));
      continue;
    }
    const CustomView& c = std::get<CustomView>(v->value);
    json::Map custom{{"from", xyz_to_json(c.from)}};
    if (c.name) custom.insert_or_assign("name", *c.name);
    out.emplace_back(std::move(custom));
  }
  return out;
}

// Returns the complaint, or nothing when the side is absent or in range; both limits are
// themselves allowed.
std::optional<std::string> side_refusal(const char* name, const std::optional<std::uint32_t>& side) {
  if (!side || (*side >= kMinImageSide && *side <= kMaxImageSide)) return std::nullopt;
  return std::string(name) + " must be between " + std::to_string(kMinImageSide) + " and " +
         std::to_string(kMaxImageSide) + " pixels (got " + std::to_string(*side) + ")";
}

// Looks for blank ids only. Ids that pass are sent untrimmed, just as they were given.
std::optional<std::string> body_list_refusal(const std::vector<std::string>& ids, const char* what) {
  for (const std::string& id : ids) {
    if (control::trim_unicode(id).empty()) {
      return std::string(what) + " must list body ids (get_model_info bodies[].id)";
    }
  }
  return std::nullopt;
}

json::Value text_list(const std::vector<std::string>& ids) { return json::Value::Array(ids.begin(), ids.end()); }

}  // namespace

Params render_views_params(const RenderViewsArgs& args) {
  json::Map p;
  // An empty list is treated like an absent one: no `views` member is sent.
  if (args.views && !args.views->empty()) {
    auto views = view_list(*args.views);
    if (!views) return base::Err(std::move(views).error());
    p.insert_or_assign("views", std::move(views).value());
  }
  if (args.projection) p.insert_or_assign("projection", *args.projection == ProjectionArg::kOrtho ? "ortho" : "persp");
  // `side` points to the optional, so `*side` asks whether it was given and `**side` is the
  // number. When both are out of range, the width is reported.
  for (auto [name, side] : {std::pair{"width", &args.width}, std::pair{"height", &args.height}}) {
    if (auto refusal = side_refusal(name, *side)) return base::Err(bad_request(*refusal));
    if (*side) p.insert_or_assign(name, static_cast<std::uint64_t>(**side));
  }
  if (args.background) {
    static constexpr const char* kWords[] = {"gradient", "white", "transparent", "environment"};
    // The enumerator's value is the index into the words, so the table must follow the order of
    // the enum, and a new enumerator needs a word here or the index runs past the end. The same
    // holds for `environment` below.
    p.insert_or_assign("background", kWords[static_cast<int>(*args.background)]);
  }
  if (args.section) {
    auto section = section_to_json(*args.section);
    if (!section) return base::Err(std::move(section).error());
    p.insert_or_assign("section", std::move(section).value());
  }
  if (args.include_references) p.insert_or_assign("includeReferences", *args.include_references);
  // `scene: false` means the same as no `scene`, and it is not sent.
  if (args.scene.value_or(false)) {
    // Tests presence, not content: a `hide` list that was given but is empty also conflicts with
    // the scene.
    if (args.model_id || args.isolate || args.hide) {
      return base::Err(
          bad_request("scene: true renders every open model; do not combine it with model_id, isolate or hide"));
    }
    p.insert_or_assign("scene", true);
  } else if (args.model_id) {
    // The trimmed id is the one sent, so " m1 " goes out as "m1".
    const std::string_view id = control::trim_unicode(*args.model_id);
    if (id.empty()) return base::Err(bad_request("model_id must not be empty"));
    p.insert_or_assign("modelId", std::string(id));
  }
  if (args.isolate) {
    // Isolating nothing is refused, whereas an empty `hide` list below is accepted and sent as
    // `[]`.
    if (args.isolate->bodies.empty()) return base::Err(bad_request("isolate.bodies must name at least one body"));
    if (auto r = body_list_refusal(args.isolate->bodies, "isolate.bodies")) return base::Err(bad_request(*r));
    p.insert_or_assign("isolate", json::Map{{"bodies", text_list(args.isolate->bodies)}});
  }
  if (args.hide) {
    if (auto r = body_list_refusal(*args.hide, "hide")) return base::Err(bad_request(*r));
    p.insert_or_assign("hide", text_list(*args.hide));
  }
  if (args.quality) p.insert_or_assign("quality", *args.quality == RenderQuality::kRender ? "render" : "standard");
  if (args.environment) {
    // An absent quality differs from `kRender` too, so `environment` needs the quality spelled
    // out.
    if (args.quality != RenderQuality::kRender) {
      return base::Err(bad_request("environment only applies to quality \"render\"; add quality: \"render\""));
    }
    static constexpr const char* kWords[] = {"studio", "outdoor", "warehouse"};
    p.insert_or_assign("environment", kWords[static_cast<int>(*args.environment)]);
  }
  return json::Value(std::move(p));
}

asio::awaitable<CallOutcome> render_views_tool(ToolContext context, json::Value arguments) {
  auto args = read_arguments<RenderViewsArgs>(arguments);
  if (!args) co_return CallOutcome(base::Err(ArgumentRefusal{std::string(kArgumentRefusalPrefix) + args.error()}));
  auto params = render_views_params(*args);
  if (!params) co_return CallOutcome(control::tool_error_result(params.error(), false));
  json::Value sent = std::move(params).value();
  control::ReplyOutcome reply = co_await context.control->call("render_views", std::move(sent));
  if (!reply) co_return CallOutcome(control::tool_error_result(reply.error(), false));
  // The reply is ours: its base64 texts are moved into the answer.
  json::Value result = std::move(reply).value();
  // Points into `result`, which therefore has to live until the images have been taken out of it.
  json::Value* images = result.is_object() ? result.as_object().find("images") : nullptr;
  auto protocol = [](std::string message) {
    return control::tool_error_result(
        control::ControlClientError::with_detail(control::ErrorKind::kProtocol, std::move(message)), false);
  };
  // Also covers a reply that is not an object, because `images` is null then.
  if (images == nullptr || !images->is_array()) co_return CallOutcome(protocol("render_views result has no `images` array"));
  json::Value::Array& list = images->as_array();
  if (list.empty()) co_return CallOutcome(protocol("render_views returned no images"));
  control::ToolResult answer;
  // Keeps the first place for the text, so that it precedes the images; the end of the function
  // fills it in.
  answer.content.emplace_back(json::Value());  // the text, once the names are known
  std::string names;
  for (std::size_t i = 0; i < list.size(); ++i) {
    json::Value* data = list[i].is_object() ? list[i].as_object().find("data") : nullptr;
    if (data == nullptr || !data->is_string() || data->as_string().empty()) {
      co_return CallOutcome(protocol("image " + std::to_string(i) + " has no base64 `data`"));
    }
    // The entry is known to be an object here, since `data` was found in it.
    const json::Value* mime = list[i].find("mimeType");
    const json::Value* view = list[i].find("view");
    // An image without a view name is listed as "unknown", so the names keep step with the images:
    // the second name belongs to the second image.
    names += (i > 0 ? ", " : "") + (view != nullptr && view->is_string() ? view->as_string() : std::string("unknown"));
    json::Map image{{"type", "image"},
                    {"mimeType", mime != nullptr && mime->is_string() ? mime->as_string() : std::string("image/png")}};
    // Moved last, after `mimeType` and `view` were read; the entry in `list` has no usable data
    // from here on.
    image.insert_or_assign("data", std::move(*data));
    answer.content.emplace_back(std::move(image));
  }
  // Reports the requested size, or the default, not one measured from the images.
  const std::uint32_t width = args->width.value_or(kDefaultWidth);
  const std::uint32_t height = args->height.value_or(kDefaultHeight);
  answer.content[0] = json::Map{{"type", "text"},
                                {"text", "Rendered " + std::to_string(list.size()) +
                                             " view(s) of the current Vantorel scene at " + std::to_string(width) +
                                             "x" + std::to_string(height) + " px, in this order: " + names +
                                             ". (Units mm, Z up; front looks along +Y.)"}};
  co_return CallOutcome(std::move(answer));
}

}  // namespace vantorel::apps::mcp::tools
