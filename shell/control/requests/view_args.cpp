/*
 * Checks view, scene, section and selection arguments, and builds the params that render_views
 * hands on. A validator returns an empty Refusal when the arguments pass, and otherwise the error
 * for the first rule broken, so the order of the checks decides which sentence the caller sees.
 * set_view and render_views share the section and view checks; render_views_params also runs the
 * scene check and copies only keys it knows into a new map.
 */
#include "shell/control/requests/view_args.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vantorel::shell::control {

namespace json = base::json;

namespace {

constexpr std::array<std::string_view, 7> kViewNames = {"front", "back", "left", "right", "top", "bottom", "iso"};
// A camera direction shorter than 1e-9 has no usable orientation.
constexpr double kMinDirectionSquared = 1e-18;

// The match is exact, so "Top" is not a view name.
bool is_view_name(const json::Value& v) {
  return v.is_string() && std::find(kViewNames.begin(), kViewNames.end(), v.as_string()) != kViewNames.end();
}

Refusal refuse(std::string message) { return bad_request(std::move(message)); }

// An empty list passes; a caller that needs at least one id has to test for that itself, as the
// isolate check does.
bool is_body_id_list(const json::Value& v) {
  if (!v.is_array()) return false;
  return std::all_of(v.as_array().begin(), v.as_array().end(),
                     [](const json::Value& id) { return id.is_string() && !id.as_string().empty(); });
}

// A non-negative integer written without fraction or exponent.
bool is_whole_id(const json::Value* v) { return v != nullptr && v->is_number() && v->as_number().is_u64(); }

std::string joined(const std::vector<std::string_view>& words) {
  std::string out;
  for (const auto w : words) {
    if (!out.empty()) out += ", ";
    out += w;
  }
  return out;
}

}  // namespace

// Reads with find() rather than param(), so null is handled case by case: a null offset or flip
// counts as not given, while a null axis is refused.
Refusal validate_section_arg(const json::Value& section) {
  const auto invalid = [](const char* message) { return refuse(std::string("invalid section: ") + message); };
  if (section.is_string() && section.as_string() == "off") return std::nullopt;
  if (!section.is_object()) return invalid("use \"off\" or {axis, offset?, flip?}");
  const json::Value* axis = section.find("axis");
  // The length is tested before the first character is read. It also keeps "xy" out, which would
  // otherwise pass on its first letter.
  if (axis == nullptr || !axis->is_string() || axis->as_string().size() != 1 ||
      std::string_view("xyz").find(axis->as_string()[0]) == std::string_view::npos) {
    return invalid("axis must be \"x\", \"y\" or \"z\"");
  }
  if (const json::Value* offset = section.find("offset"); offset != nullptr && !offset->is_null() && !offset->is_number()) {
    return invalid("offset must be a number (mm)");
  }
  if (const json::Value* flip = section.find("flip"); flip != nullptr && !flip->is_null() && !flip->is_bool()) {
    return invalid("flip must be a boolean");
  }
  return std::nullopt;
}

// Takes one entry of a views list. The set_view check also uses it for a custom direction.
Refusal validate_view_spec(const json::Value& view) {
  if (view.is_string()) {
    if (is_view_name(view)) return std::nullopt;
    return refuse("unknown view '" + view.as_string() +
                  "'; use front, back, left, right, top, bottom, iso or {\"from\": [x, y, z]}");
  }
  if (!view.is_object()) return refuse("each view is a view name or {\"from\": [x, y, z]}");
  const json::Value* from = view.find("from");
  double squared = 0.0;
  // Stands for the whole shape of "from", not just its numbers: it is false as well when "from" is
  // absent, no array or not three long, so that one sentence answers all of these.
  bool finite = from != nullptr && from->is_array() && from->as_array().size() == 3;
  if (finite) {
    for (const json::Value& c : from->as_array()) {
      if (!c.is_number() || !std::isfinite(c.as_number().as_f64())) {
        finite = false;
        break;
      }
      // The squared length is enough for the test below and saves a root. [1e-10, 0, 0] gives
      // 1e-20, which is under 1e-18 and refused; [1, 0, 0] gives 1.
      squared += c.as_number().as_f64() * c.as_number().as_f64();
    }
  }
  if (!finite) return refuse("a custom view needs \"from\": [x, y, z] (finite numbers)");
  if (squared < kMinDirectionSquared) return refuse("a custom view direction must not be zero");
  if (const json::Value* name = view.find("name"); name != nullptr && !name->is_null() && !name->is_string()) {
    return refuse("a custom view name must be a string");
  }
  return std::nullopt;
}

// Null members count as absent here, so {"view": null, "from": [1, 0, 0]} passes the either-or
// rule.
Refusal validate_set_view_params(const json::Value& params) {
  constexpr const char* kNothing = "nothing to change: give view, from, projection, section or modelId";
  if (!params.is_object()) return refuse(kNothing);
  const json::Value* model = param(params, "modelId");
  if (model != nullptr && !model->is_string()) return refuse("modelId must be a string");
  const json::Value* view = param(params, "view");
  const json::Value* from = param(params, "from");
  if (view != nullptr && from != nullptr) return refuse("give either view or from, not both");
  if (view != nullptr && !is_view_name(*view)) return refuse("view must be front, back, left, right, top, bottom or iso");
  if (from != nullptr) {
    // The direction is wrapped as {"from": ...} so that set_view and render_views keep the same
    // rule and sentences for it.
    if (auto refused = validate_view_spec(json::Value(json::Map{{"from", *from}}))) return refused;
  }
  const json::Value* projection = param(params, "projection");
  if (projection != nullptr &&
      !(projection->is_string() && (projection->as_string() == "ortho" || projection->as_string() == "persp"))) {
    return refuse("projection must be \"ortho\" or \"persp\"");
  }
  const json::Value* section = param(params, "section");
  if (section != nullptr) {
    if (auto refused = validate_section_arg(*section)) return refused;
  }
  if (const json::Value* fit = param(params, "fit"); fit != nullptr && !fit->is_bool()) return refuse("fit must be a boolean");
  // fit is left out of this list on purpose of the rule: alone it changes nothing and is refused.
  // The test comes last, so a malformed fit is named as such first.
  if (view == nullptr && from == nullptr && projection == nullptr && section == nullptr && model == nullptr) {
    return refuse(kNothing);
  }
  return std::nullopt;
}

Refusal validate_scene_params(const json::Value& params) {
  // Params without members ask for no scene change, so they pass; the set_view check refuses them
  // instead.
  if (!params.is_object()) return std::nullopt;
  const json::Value* model = param(params, "modelId");
  if (model != nullptr && !model->is_string()) return refuse("modelId must be a string");
  const json::Value* isolate = param(params, "isolate");
  const json::Value* hide = param(params, "hide");
  if (const json::Value* scene = param(params, "scene")) {
    if (!scene->is_bool()) return refuse("scene must be a boolean");
    // Only true excludes the others; {"scene": false} goes with modelId, isolate and hide.
    // Presence is what counts, so even an empty hide list conflicts with true.
    if (scene->as_bool() && (model != nullptr || isolate != nullptr || hide != nullptr)) {
      return refuse("scene: true renders every open model; do not combine it with modelId, isolate or hide");
    }
  }
  if (isolate != nullptr) {
    // find() keeps a null bodies apart from a missing one: missing gets the sentence about the
    // shape of isolate, null the one about the array.
    const json::Value* bodies = isolate->is_object() ? isolate->find("bodies") : nullptr;
    if (bodies == nullptr) return refuse("isolate must be {bodies: [body ids]}");
    if (!is_body_id_list(*bodies)) return refuse("isolate.bodies must be an array of body ids");
    if (bodies->as_array().empty()) return refuse("isolate.bodies must name at least one body");
  }
  // An empty hide list is accepted, unlike an empty isolate list.
  if (hide != nullptr && !is_body_id_list(*hide)) return refuse("hide must be an array of body ids");
  return std::nullopt;
}

Refusal validate_selection_items(const json::Value& params) {
  const json::Value* items = param(params, "items");
  // The array must be given even to clear the selection; an empty one skips the loop and passes.
  if (items == nullptr || !items->is_array()) return refuse("missing array parameter 'items' (empty to clear the selection)");
  // The size is tested before the items are walked, which bounds the work. The sentence repeats
  // the value of kMaxSelectionItems and has to change with it.
  if (items->as_array().size() > kMaxSelectionItems) return refuse("at most 500 items");
  std::size_t index = 0;
  for (const json::Value& item : items->as_array()) {
    const std::string at = "items[" + std::to_string(index++) + "]: ";
    // An item that is no object ends at the next line, so the later item.find calls run on objects
    // only.
    const json::Value* model = item.is_object() ? item.find("modelId") : nullptr;
    if (model == nullptr || !model->is_string()) return refuse(at + "missing modelId");
    const json::Value* kind = item.find("kind");
    // A missing or non-string kind becomes empty text and falls into the refusal below. The view
    // points into the item, which outlives it.
    const std::string_view k = kind != nullptr && kind->is_string() ? std::string_view(kind->as_string()) : "";
    if (k != "body" && k != "face" && k != "edge" && k != "vertex") {
      return refuse(at + "kind must be body, face, edge or vertex");
    }
    const json::Value* body = item.find("bodyId");
    const bool has_body = body != nullptr && body->is_string();
    // A body is named by bodyId alone and its id is not looked at; a face, edge or vertex needs
    // both.
    if (k == "body") {
      if (!has_body) return refuse(at + "a body needs bodyId");
    } else if (!has_body || !is_whole_id(item.find("id"))) {
      return refuse(at + "a " + std::string(k) + " needs bodyId and a numeric id");
    }
  }
  return std::nullopt;
}

// Refusals return at once and drop the half-built map, so a value may be stored before its check,
// as background is.
Read<json::Value> render_views_params(const json::Value& params) {
  json::Map out;
  if (const json::Value* views = param(params, "views")) {
    if (!views->is_array() || views->as_array().empty() || views->as_array().size() > kMaxRenderedViews) {
      return base::Err(bad_request("views must list 1 to 8 view names"));
    }
    for (const json::Value& view : views->as_array()) {
      if (auto refused = validate_view_spec(view)) return base::Err(std::move(*refused));
    }
    out.insert_or_assign("views", *views);
  } else {
    out.insert_or_assign("views", json::Value(json::Value::Array{"iso", "front", "top", "right"}));
  }
  // A size is never refused. A value that is no whole non-negative number, such as 12.5 or -1,
  // gives the fallback, and others are clamped: 5000 becomes 2048 and 10 becomes 64.
  const auto side = [&](std::string_view key, std::uint64_t fallback) {
    const json::Value* v = param(params, key);
    if (v == nullptr || !v->is_number() || !v->as_number().is_u64()) return fallback;
    return std::clamp(v->as_number().u64(), kMinRenderSide, kMaxRenderSide);
  };
  out.insert_or_assign("width", json::Value(side("width", 800)));
  out.insert_or_assign("height", json::Value(side("height", 600)));
  const json::Value* background = param(params, "background");
  // A background of another type falls back to the gradient, while an unknown string is refused
  // further down.
  const bool named_background = background != nullptr && background->is_string();
  out.insert_or_assign("background", named_background ? *background : json::Value("gradient"));
  struct Words {
    std::string_view key;
    std::vector<std::string_view> allowed;
  };
  static const Words words[] = {{"quality", {"standard", "render"}},
                                {"projection", {"ortho", "persp"}},
                                {"environment", {"studio", "outdoor", "warehouse"}}};
  // The table order is the order of refusal. An absent word is left out of the result rather than
  // given a default.
  for (const auto& [key, allowed] : words) {
    const json::Value* v = param(params, key);
    if (v == nullptr) continue;
    if (!v->is_string() || std::find(allowed.begin(), allowed.end(), v->as_string()) == allowed.end()) {
      return base::Err(bad_request(std::string(key) + " must be one of " + joined(allowed)));
    }
    out.insert_or_assign(std::string(key), *v);
  }
  if (named_background) {
    const std::string& b = background->as_string();
    if (b != "gradient" && b != "white" && b != "transparent" && b != "environment") {
      return base::Err(bad_request("background must be gradient, white, transparent or environment"));
    }
  }
  if (const json::Value* refs = param(params, "includeReferences")) {
    if (!refs->is_bool()) return base::Err(bad_request("includeReferences must be a boolean"));
    out.insert_or_assign("includeReferences", *refs);
  }
  if (const json::Value* section = param(params, "section")) {
    if (auto refused = validate_section_arg(*section)) return base::Err(std::move(*refused));
    out.insert_or_assign("section", *section);
  }
  if (auto refused = validate_scene_params(params)) return base::Err(std::move(*refused));
  // These are copied only after the scene check has passed them together. Null members are
  // skipped, so the receiver does not get them.
  for (const char* key : {"modelId", "scene", "isolate", "hide"}) {
    if (const json::Value* v = param(params, key)) out.insert_or_assign(key, *v);
  }
  return json::Value(std::move(out));
}

}  // namespace vantorel::shell::control
