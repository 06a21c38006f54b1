/*
 * Works out which projections a drawing needs and which scene each one uses. A view gets a text
 * key from its orientation or section plane plus its explode factor, and views with equal keys
 * share one projection. Exploded scenes are stored under the text of explode_key, and the jobs
 * look them up by the same text, so both sides have to derive factor and key through the same
 * functions.
 */
#include "core/drawing/ops/scene_sets.hpp"

#include <cmath>
#include <set>

#include "base/number_text.hpp"
#include "core/drawing/layout/view_frame.hpp"
#include "core/drawing/records/vocabularies.hpp"

namespace vantorel::core::drawing {

namespace {

constexpr double kLeastExplode = 1e-9;

// Missing, NaN, infinite, negative and tiny factors all become empty, so callers only test whether
// there is a value.
std::optional<double> counted(const std::optional<double>& factor) {
  if (!factor || !std::isfinite(*factor) || *factor <= kLeastExplode) return std::nullopt;
  return factor;
}

projection::Vector3 vec(const ModelVector& v) { return {v[0], v[1], v[2]}; }

// These words become part of the projection keys, so each orientation needs a distinct one.
std::string_view orientation_name(ViewOrientation o) {
  switch (o) {
    case ViewOrientation::kFront: return "front";
    case ViewOrientation::kBack: return "back";
    case ViewOrientation::kLeft: return "left";
    case ViewOrientation::kRight: return "right";
    case ViewOrientation::kTop: return "top";
    case ViewOrientation::kBottom: return "bottom";
    case ViewOrientation::kIso: return "iso";
  }
  return "front";
}

}  // namespace

// A standard view uses its own factor and any other view its parent's, one level up only. A
// section of a view exploded by 2 is thus cut from the scene for 2. A view naming itself as parent
// gets none.
std::optional<double> view_explode_factor(const std::vector<View>& views, const View& view) {
  if (view.type == ViewKind::kStandard) return counted(view.explode);
  if (!view.parent || *view.parent == view.id) return std::nullopt;
  const View* parent = DrawingDocument::find_view(views, *view.parent);
  if (parent == nullptr || parent == &view) return std::nullopt;
  return counted(parent->explode);
}

// Factors with the same text share one scene, built from the first of them in view order.
std::string explode_key(double factor) { return base::fixed_number(factor, 4); }

std::optional<projection::ViewFrame> projection_frame(const DrawingDocument& document, const View& view) {
  const auto axes = view_frame(document, view);
  if (!axes) return std::nullopt;
  return projection::ViewFrame{vec(axes->direction), vec(axes->right), vec(axes->up)};
}

std::optional<std::pair<std::string, std::string>> projection_key(const View& view, const DrawingDocument& document) {
  std::string key;
  if (view.type == ViewKind::kStandard) {
    if (!view.orientation) return std::nullopt;
    key = orientation_name(*view.orientation);
  } else if (view.type == ViewKind::kSection) {
    const auto axes = view_frame(document, view);
    const auto origin = section_plane_origin(document, view);
    if (!axes || !origin) return std::nullopt;
    const ModelVector& d = axes->direction;
    // The plane's offset along its normal, so any origin on the same plane gives the same key. For
    // direction (0, 1, 0), the origins (5, 30, 0) and (80, 30, 10) both give 30.
    const double dot = d[0] * (*origin)[0] + d[1] * (*origin)[1] + d[2] * (*origin)[2];
    key = "section:" + base::fixed_number(d[0], 9) + "," + base::fixed_number(d[1], 9) + "," +
          base::fixed_number(d[2], 9) + ":" + base::fixed_number(dot, 9);
  } else {
    return std::nullopt;
  }
  // Added only for a counting factor, so an unexploded front view keeps the plain key "front".
  if (const auto factor = view_explode_factor(document.views, view)) key += "@x" + explode_key(*factor);
  return std::pair{view.id, std::move(key)};
}

// Keeps document order and repeated keys, one pair per view; build_view_jobs removes the repeats.
std::vector<std::pair<std::string, std::string>> view_projection_keys(const DrawingDocument& document) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const View& view : document.views) {
    if (auto pair = projection_key(view, document)) pairs.push_back(std::move(*pair));
  }
  return pairs;
}

kernel::api::KernelResult<SceneSet> build_scene_set(const std::vector<View>& views, const ProjectionContext& context) {
  SceneSet set;
  set.base = context.base_scene;
  for (const View& view : views) {
    const auto factor = view_explode_factor(views, view);
    if (!factor) continue;
    const std::string key = explode_key(*factor);
    if (set.by_explode.contains(key)) continue;
    std::shared_ptr<const projection::ProjectionScene> scene;
    {
      // Held only for the lookup. The copied shared pointer keeps the scene alive even if another
      // run replaces the entry.
      std::lock_guard lock(context.scene_lock);
      if (auto it = context.scenes.find(key); it != context.scenes.end()) scene = it->second;
    }
    if (!scene) {
      // Built outside the lock: two runs may build the same factor, and the
      // later insert replaces an equal scene.
      auto built = projection::build_projection_scene(context.bodies, *factor);
      // The first failure ends the whole set, but scenes built before it stay in the context for
      // later runs.
      if (!built) return base::Err(std::move(built.error()));
      scene = std::make_shared<const projection::ProjectionScene>(std::move(built).value());
      std::lock_guard lock(context.scene_lock);
      context.scenes[key] = scene;
    }
    set.by_explode.emplace(key, std::move(scene));
  }
  return set;
}

std::vector<projection::ViewJob> build_view_jobs(
    const std::vector<std::pair<std::string, std::string>>& pairs, const DrawingDocument& document,
    const SceneSet& scenes, const std::map<std::string, std::shared_ptr<const projection::ProjectedView>>& projected) {
  std::vector<projection::ViewJob> jobs;
  std::set<std::string> planned;
  for (const auto& [view_id, key] : pairs) {
    // Both sets are searched by projection key, not by view id.
    if (projected.contains(key) || planned.contains(key)) continue;
    const View* view = DrawingDocument::find_view(document.views, view_id);
    if (view == nullptr) continue;
    const auto frame = projection_frame(document, *view);
    if (!frame) continue;
    // Marked only after view and frame are found, so a pair that fails here does not block a later
    // one with the same key.
    planned.insert(key);
    projection::ViewJob job;
    // Carries the shared key in place of a view id, so one result can serve all views with that
    // key.
    job.view_id = key;
    job.frame = *frame;
    if (view->type == ViewKind::kSection) {
      if (const auto origin = section_plane_origin(document, *view))
        job.section_point = projection::Point3{(*origin)[0], (*origin)[1], (*origin)[2]};
    }
    // The unexploded scene is the fallback; a job keeps it when the set holds no scene for its
    // factor, so scenes should be built from this document's views.
    job.scene = scenes.base;
    if (const auto factor = view_explode_factor(document.views, *view)) {
      if (auto it = scenes.by_explode.find(explode_key(*factor)); it != scenes.by_explode.end()) job.scene = it->second;
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

}  // namespace vantorel::core::drawing
