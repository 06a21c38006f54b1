#pragma once
// What the outline tests ask of a drawing: a new drawing of a part given as
// text (front, top and right views), and the ends and courses of the
// visible lines its sheet draws.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.hpp"
#include "base/result.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/drawings/testing/drawings_test_support.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/store/part_opening.hpp"

namespace vantorel::core::document::testing {

inline std::string num(double v) { return base::json::to_text(base::json::Value(v)); }

inline base::Result<DrawingState, std::string> drawing_of(
    const std::string& part_text, bool auto_dimension = false,
    std::optional<std::string> sheet = std::nullopt,
    std::string_view views = R"(["front","top","right"])") {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  auto part = part::read_part_document(base::json::parse(part_text).value());
  if (!part) return base::Err(std::string("part refused"));
  auto id = open_part_file(*store, part.value(), std::nullopt, true, {}, std::nullopt);
  if (!id) return base::Err(id.error().message);
  NewDrawingRequest r;
  r.source = id.value();
  r.views = base::json::parse(std::string(views)).value();
  r.auto_dimension = auto_dimension;
  if (sheet) r.sheet = base::json::parse(*sheet).value();
  auto made = new_drawing(*store, r);
  if (!made) return base::Err(made.error().message);
  return std::move(made).value();
}

// A spring: a wire of diameter `wire` swept along a helix of radius
// `coil`, `pitch` and `turns`.
inline std::string spring_part(double coil, double wire, double pitch, double turns) {
  return R"({"schema":"vantorel.part/1","name":"spring","features":[{"id":"wire_sk","type":"sketch",)"
         R"("plane":{"base":"XZ"},"profiles":[{"kind":"circle","center":[)" +
         num(coil) + R"(,0],"diameter":)" + num(wire) +
         R"(}]},{"id":"spring","type":"sweep","sketch":"wire_sk","path":{"helix":{"radius":)" +
         num(coil) + R"(,"pitch":)" + num(pitch) + R"(,"turns":)" + num(turns) + "}}}]}";
}

// The ends of the visible lines the sheet draws for a view (and of the
// tangent edges it draws, when asked), with the item each belongs to:
// closed curves have none.
struct End {
  drawing::PlanePoint at;
  std::size_t item;
};
inline std::vector<End> open_ends(const drawing::RenderedSheet& sheet, const std::string& view,
                                  bool with_tangent = false) {
  std::vector<End> ends;
  for (std::size_t k = 0; k < sheet.items.size(); ++k) {
    const drawing::SheetItem& item = sheet.items[k];
    const bool drawn = item.layer == drawing::SheetLayer::kVisible ||
                       (with_tangent && item.layer == drawing::SheetLayer::kTangent);
    if (item.view != view || !drawn || !item.ref) continue;
    if (const auto* l = std::get_if<drawing::SheetLine>(&item.shape)) {
      ends.push_back({l->a, k});
      ends.push_back({l->b, k});
    } else if (const auto* p = std::get_if<drawing::SheetPolyline>(&item.shape); p && !p->closed) {
      ends.push_back({p->pts.front(), k});
      ends.push_back({p->pts.back(), k});
    } else if (const auto* a = std::get_if<drawing::SheetArc>(&item.shape)) {
      for (const double t : {a->start, a->start + a->sweep}) {
        const double rad = t * std::numbers::pi / 180;
        ends.push_back({{a->c.x + a->r * std::cos(rad), a->c.y + a->r * std::sin(rad)}, k});
      }
    }
  }
  return ends;
}

// How far a point lies from a visible line the sheet draws (its path, not
// only its ends).
inline double distance_to(const drawing::SheetItem& item, drawing::PlanePoint q) {
  const auto to_segment = [&](drawing::PlanePoint a, drawing::PlanePoint b) {
    const double du = b.x - a.x, dv = b.y - a.y, len2 = du * du + dv * dv;
    const double t =
        len2 > 0 ? std::clamp(((q.x - a.x) * du + (q.y - a.y) * dv) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(q.x - a.x - t * du, q.y - a.y - t * dv);
  };
  if (const auto* l = std::get_if<drawing::SheetLine>(&item.shape)) return to_segment(l->a, l->b);
  if (const auto* p = std::get_if<drawing::SheetPolyline>(&item.shape)) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < p->pts.size(); ++i)
      best = std::min(best, to_segment(p->pts[i - 1], p->pts[i]));
    if (p->closed && p->pts.size() > 1)
      best = std::min(best, to_segment(p->pts.back(), p->pts.front()));
    return best;
  }
  if (const auto* c = std::get_if<drawing::SheetCircle>(&item.shape))
    return std::abs(std::hypot(q.x - c->c.x, q.y - c->c.y) - c->r);
  if (const auto* a = std::get_if<drawing::SheetArc>(&item.shape)) {
    const double at = std::atan2(q.y - a->c.y, q.x - a->c.x) * 180 / std::numbers::pi;
    const double lo = std::min(a->start, a->start + a->sweep);
    const double into = std::fmod(std::fmod(at - lo, 360.0) + 360.0, 360.0);
    if (into <= std::abs(a->sweep)) return std::abs(std::hypot(q.x - a->c.x, q.y - a->c.y) - a->r);
    double best = std::numeric_limits<double>::infinity();
    for (const double t : {a->start, a->start + a->sweep}) {
      const double rad = t * std::numbers::pi / 180;
      best = std::min(best, std::hypot(q.x - a->c.x - a->r * std::cos(rad),
                                       q.y - a->c.y - a->r * std::sin(rad)));
    }
    return best;
  }
  return std::numeric_limits<double>::infinity();
}

}  // namespace vantorel::core::document::testing
