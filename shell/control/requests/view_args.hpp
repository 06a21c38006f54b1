#pragma once
// Checks of the arguments that steer the user's window: set_view, the
// views and scene of render_views, set_selection, and the section shared by
// set_view and render_views. They read only the params; a refusal is
// bad_request with the rule's sentence, and nothing reaches the page.
#include <optional>

#include "base/json/value.hpp"
#include "shell/control/requests/params.hpp"

namespace vantorel::shell::control {

using Refusal = std::optional<ControlError>;

// "off", or {axis: "x"|"y"|"z", offset?: number, flip?: boolean}; refusals
// start with "invalid section: ".
Refusal validate_section_arg(const base::json::Value& section);
// A view name, or {"from": [x, y, z], "name"?}.
Refusal validate_view_spec(const base::json::Value& view);
Refusal validate_set_view_params(const base::json::Value& params);
Refusal validate_scene_params(const base::json::Value& params);
// "items": at most 500 body, face, edge or vertex references.
Refusal validate_selection_items(const base::json::Value& params);

// The params render_views sends the page, rebuilt key by key: the views
// (default iso, front, top, right), sizes clamped to 64 … 2048, the
// background and the checked words, section and scene members.
Read<base::json::Value> render_views_params(const base::json::Value& params);

inline constexpr std::size_t kMaxSelectionItems = 500;
inline constexpr std::size_t kMaxRenderedViews = 8;
// Render sizes in pixels: what the page's renderer can allocate.
inline constexpr std::uint64_t kMinRenderSide = 64;
inline constexpr std::uint64_t kMaxRenderSide = 2048;

}  // namespace vantorel::shell::control
