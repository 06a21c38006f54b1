/*
 * Holds the shared steps of editing a drawing: choosing a view id, merging a patch into a record,
 * and removing views or a sheet's annotations with what depends on them. The routines change their
 * arguments in place. Only the patch merge can refuse; removal ignores ids that match nothing.
 */
#include "core/drawing/edit/edit_routines.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/drawing/records/free_id.hpp"

namespace vantorel::core::drawing {

namespace json = base::json;

std::string next_view_id(const std::vector<View>& views) {
  return next_free_id('v', views, [](const View& v) -> const std::string& { return v.id; });
}

// Merges one level deep: null erases a member, anything else replaces it whole, so a nested object
// is not merged. Members ahead of a refused id have already been written to the target by then.
base::Result<void, std::string> apply_patch(json::Value& target, const json::Value& patch,
                                            std::optional<std::string_view> current_id) {
  if (!patch.is_object()) return base::Err(std::string("'patch' must be an object"));
  if (!target.is_object()) return base::Err(std::string("internal: not an object"));
  json::Map& members = target.as_object();
  for (const json::Member& m : patch.as_object()) {
    if (m.key == "id") {
      // With no current id to compare, an "id" in the patch is skipped, not refused.
      if (!current_id) continue;
      if (!m.value.is_string() || m.value.as_string() != *current_id) {
        return base::Err(std::string("an id cannot be changed"));
      }
      continue;
    }
    if (m.value.is_null()) {
      members.erase(m.key);
    } else {
      members.insert_or_assign(m.key, m.value);
    }
  }
  return {};
}

std::vector<std::string> DrawingDocument::views_on_sheet(const DrawingDocument& document, std::string_view sheet_id) {
  // Needs at least one sheet id, since front() on an empty list is undefined.
  const std::string first = DrawingDocument::sheet_ids(document).front();
  std::vector<std::string> out;
  for (const View& v : document.views) {
    // A view that names no sheet counts as being on the first one.
    if (v.sheet.value_or(first) == sheet_id) out.push_back(v.id);
  }
  return out;
}

// Given v1, with v2 derived from v1 and v3 from v2, the first pass adds v2, the second v3, and the
// third ends the loop.
void DrawingDocument::remove_views(DrawingDocument& document, const std::vector<std::string>& ids) {
  std::unordered_set<std::string> removed(ids.begin(), ids.end());
  // Each pass adds the views derived from the set so far; a pass that adds
  // none ends it, so there are at most as many passes as views.
  for (;;) {
    std::vector<std::string> derived;
    for (const View& v : document.views) {
      if (!removed.contains(v.id) && v.parent && removed.contains(*v.parent)) derived.push_back(v.id);
    }
    if (derived.empty()) break;
    removed.insert(derived.begin(), derived.end());
  }
  std::erase_if(document.views, [&](const View& v) { return removed.contains(v.id); });

  // Collected before the dimensions are erased, because annotations attached to them are found by
  // these ids.
  std::unordered_set<std::string> removed_dimensions;
  for (const Dimension& d : document.dimensions) {
    if (removed.contains(d.view)) removed_dimensions.insert(d.id);
  }
  std::erase_if(document.dimensions, [&](const Dimension& d) { return removed.contains(d.view); });
  std::erase_if(document.annotations, [&](const Annotation& a) {
    return (a.view && removed.contains(*a.view)) || (a.dimension && removed_dimensions.contains(*a.dimension));
  });
}

void DrawingDocument::remove_sheet_annotations(std::vector<Annotation>& annotations, std::string_view default_sheet,
                              std::string_view sheet_id) {
  std::erase_if(annotations, [&](const Annotation& a) {
    // Annotations tied to a view are left alone here; remove_views takes them along with their
    // view.
    if (a.view) return false;
    const std::string_view sheet = a.sheet ? std::string_view(*a.sheet) : default_sheet;
    return sheet == sheet_id;
  });
}

}  // namespace vantorel::core::drawing
