/*
 * Tells whether a tiny boolean result has to be refused, by measuring its volume as it stands and
 * again on an enlarged copy. Cheap tests on vertices and curve kinds come first, so the two
 * measurements run only for a small body that keeps a searched crossing. A step that fails on the
 * way gives no refusal, not an error of its own.
 */
#include "kernel/adapter/booleans/small_results.hpp"

#include <cmath>
#include <string>
#include <variant>

#include "base/number_text.hpp"
#include "kernel/adapter/bodies/bounding_box.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/modeling/body_transform.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/geometry/model_curve.hpp"

namespace vantorel::kernel::adapter {

namespace {

bool has_searched_crossing(const topology::Solid& solid) {
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire)
          if (edge.curve_handle().read([](const topology::Curve& c) {
                return std::holds_alternative<geometry::IntersectionCurve>(c.kind);
              }))
            return true;
  return false;
}

// The box of the solid's vertex points; none without a vertex.
std::optional<BoundingBox> vertex_box(const topology::Solid& solid) {
  std::optional<BoundingBox> box;
  for (const topology::Shell& shell : solid.boundaries())
    for (const topology::Face& face : shell.faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire) {
          // The front of each edge is enough: in a closed wire one edge's end is the next one's
          // start.
          const core::Point3 p = edge.front().point();
          box = merged(box, BoundingBox{p, p});
        }
  return box;
}

}  // namespace

std::optional<KernelError> small_result_refusal(const api::ShapeHandle& result,
                                                std::string_view label) {
  const KernelResult<const topology::Solid*> solid = solid_from_shape(result);
  if (!solid) return std::nullopt;
  // The vertices first: they are read without measuring or remembering
  // anything, and nearly every result is far larger.
  const std::optional<BoundingBox> box = vertex_box(**solid);
  // Written as a negated less-than, so a NaN diagonal counts as not small. The size test also
  // spares larger bodies the walk over their curves.
  if (!box || !(box->diagonal() < kSmallResultSize) || !has_searched_crossing(**solid))
    return std::nullopt;
  const KernelResult<MassProperties> own = mass_properties_operation(result);
  if (!own) return std::nullopt;
  // Grown about the box's middle, so that the copy keeps its digits.
  const core::Vector3 middle = (box->min.to_vec() + box->max.to_vec()) * 0.5;
  const core::Matrix4 grow = core::Matrix4::from_translation(middle) *
                             core::Matrix4::from_scale(kSmallResultScale) *
                             core::Matrix4::from_translation(-middle);
  const KernelResult<api::ShapeHandle> grown = transform_operation(result, grow);
  if (!grown) return std::nullopt;
  const KernelResult<MassProperties> large = mass_properties_operation(*grown);
  if (!large) return std::nullopt;
  // Volume grows with the cube of the scale, here 1e9: a volume of 4 on the grown copy stands for
  // 4e-9 at the result's own size.
  const double back = large->volume / (kSmallResultScale * kSmallResultScale * kSmallResultScale);
  if (std::abs(own->volume - back) <= kSmallResultAgreement * std::abs(back)) return std::nullopt;
  // The size is rounded up to the next 0.00001, so 0.0034641 reads 0.00347 and a tiny nonzero size
  // does not read as 0.
  return KernelError::invalid(
      "boolean " + std::string(label) + ": the result is " +
      base::plain_number(std::ceil(box->diagonal() * 1e5) / 1e5) +
      " mm across, too small for its curved crossings to be held exactly (they are held "
      "to 1e-6 mm); results from 0.01 mm across are");
}

}  // namespace vantorel::kernel::adapter
