/*
 * Gathers what a face selector needs from the kernel, then lets the given resolver choose the ids.
 * Listing and box come first, classification only on demand, and distances only when the resolver
 * asks for them.
 */
#include "core/regen/targets/face_selection.hpp"

#include <limits>

#include "core/regen/targets/target_body.hpp"

namespace vantorel::core::regen {

namespace {

// Tests whether a filter is present, not its value, so `concave` set to false still asks for
// classification.
bool needs_classification(const part::FaceSelector& s) {
  return s.surface || s.radius || s.diameter || s.concave || s.axis;
}

}  // namespace

base::Result<FaceSelection, std::string> select_feature_faces(
    const RegenContext& context, const part::FaceSelector& selector, std::size_t body_index,
    std::string_view field, const FaceSelectorResolver& resolve_faces) {
  // An index out of range throws here instead of returning an error.
  const ShapeHandle& body = context.bodies.at(body_index).body;
  auto faces = context.kernel.face_listing(body);
  if (!faces) return base::Err(kernel_error_text(faces.error()));
  auto box = context.kernel.bounding_box(body);
  if (!box) return base::Err(kernel_error_text(box.error()));

  const kernel::api::DirectEditOperations* direct = context.kernel.direct_edit();
  FaceSelection out;
  // Without direct editing the classification stays empty and the resolver still runs.
  if (direct != nullptr && needs_classification(selector)) {
    auto classes = direct->face_classification(body);
    if (!classes) return base::Err(std::string(field) + ": " + kernel_error_text(classes.error()));
    out.classification = std::move(classes).value();
  }

  // Captures locals by reference, so the resolver must not keep it beyond its call.
  const FaceDistanceSource distances =
      [&](const Point3& query) -> std::optional<std::vector<double>> {
    if (direct == nullptr) return std::nullopt;
    auto measured = direct->face_distances(body, query);
    if (!measured) return std::nullopt;
    // Indexed by face id; an id beyond the count is left for the selector
    // to measure itself, which also bounds the list by the kernel's answer.
    std::vector<double> by_id(measured.value().size(), std::numeric_limits<double>::quiet_NaN());
    // Faces without a measurement stay NaN. Three distances for ids 0, 1 and 7 fill slots 0 and 1,
    // leave slot 2 NaN and drop 7.
    for (const auto& d : measured.value())
      if (d.face < by_id.size()) by_id[d.face] = d.distance;
    return by_id;
  };

  auto ids = resolve_faces(selector, faces.value(), out.classification, box.value(), context.params,
                           distances);
  if (!ids) return base::Err(std::string(field) + ": " + ids.error());
  out.ids = std::move(ids).value();
  return out;
}

}  // namespace vantorel::core::regen
