#pragma once
// The scenes and projection jobs of one run over a drawing's views. Two views
// that look at the model the same way (same orientation and explode factor,
// or the same cutting plane) share one projection whatever their scale and
// position, so each such projection is computed once; a scene is built once
// per explode key and kept in the context of the drawing's source for later
// runs.
//
// Keys: an explode key is the factor with exactly 4 decimals ("1.5000"); a
// projection key is the orientation name, or "section:<dx>,<dy>,<dz>:<d>"
// (viewing direction and its dot product with the cutting plane's point, 9
// decimals each), followed by "@x" and the explode key when the view is
// exploded. Detail views and views without orientation have no key.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/drawing/ops/arrangement.hpp"
#include "core/drawing/projection/projection.hpp"
#include "core/drawing/projection/scene.hpp"
#include "core/drawing/records/drawing_document.hpp"
#include "kernel/api/kernel_error.hpp"

namespace vantorel::core::drawing {

using SceneSet = ViewScenes;

// What a drawing's source keeps for projection: the bodies scenes are built
// from, the unexploded scene, the scenes of other explode keys and the
// projections already made, each map behind its own mutex (the caches are
// the one mutable part of a shared source). Entries are added, never
// removed; the context is replaced with its source.
struct ProjectionContext {
  std::vector<projection::SceneBody> bodies;
  std::shared_ptr<const projection::ProjectionScene> base_scene;

  mutable std::mutex scene_lock;
  mutable std::map<std::string, std::shared_ptr<const projection::ProjectionScene>> scenes;  // by explode key

  mutable std::mutex projected_lock;
  mutable std::map<std::string, std::shared_ptr<const projection::ProjectedView>> projected;  // by projection key
};

// The factor that explodes a view: a standard view's own, a section's or
// detail's parent's (a parent that exists, is not the view itself and has
// one); none unless above 1e-9 and finite.
std::optional<double> view_explode_factor(const std::vector<View>& views, const View& view);
std::string explode_key(double factor);

// The view's frame in the projection's terms, from the layout's view axes.
std::optional<projection::ViewFrame> projection_frame(const DrawingDocument& document, const View& view);

// (view id, projection key), or none for a view without key.
std::optional<std::pair<std::string, std::string>> projection_key(const View& view, const DrawingDocument& document);
// The pairs of every view with a key, in document order.
std::vector<std::pair<std::string, std::string>> view_projection_keys(const DrawingDocument& document);

// The base scene and one scene per explode key among the views, from the
// context's cache or built there. A failed build ends the run with its
// error; scenes built before it stay cached.
kernel::api::KernelResult<SceneSet> build_scene_set(const std::vector<View>& views, const ProjectionContext& context);

// One job per key neither in `projected` nor planned earlier in the run; a
// view without frame makes none. The job's view_id holds its key. The
// caller holds the context's projected lock while this runs.
std::vector<projection::ViewJob> build_view_jobs(
    const std::vector<std::pair<std::string, std::string>>& pairs, const DrawingDocument& document,
    const SceneSet& scenes, const std::map<std::string, std::shared_ptr<const projection::ProjectedView>>& projected);

}  // namespace vantorel::core::drawing
