/*
 * Turns the solids of a STEP source into bodies of the part. The source is read, then its model is
 * taken from the cache in the part files, or imported and stored there, so features with the same
 * source and options share one model. The choice of solids and the transform are both checked
 * before the first body changes; then each chosen solid is moved and combined in turn.
 */
#include "core/regen/features/import_feature.hpp"

#include <cmath>
#include <memory>
#include <set>

#include "core/part/expr/parameters.hpp"
#include "core/regen/features/combine.hpp"
#include "core/regen/features/face_edits.hpp"
#include "core/regen/features/feature_helpers.hpp"
#include "core/regen/imports/import_source.hpp"
#include "kernel/api/import_report.hpp"

namespace vantorel::core::regen {

namespace api = kernel::api;
namespace kc = kernel::core;

namespace {

// Evaluates origin, direction, angle, then offset, and returns the first error. A transform with
// neither rotation nor translation gives the identity.
base::Result<Placement, std::string> import_placement(const part::ParameterScope& scope,
                                                      const std::optional<part::ImportTransform>& transform) {
  if (!transform) return kIdentityPlacement;
  Placement placement = kIdentityPlacement;
  if (transform->rotate) {
    const part::ImportRotate& rotate = *transform->rotate;
    auto origin = evaluate_feature_vector(scope, rotate.axis.origin, "transform.rotate.axis.origin");
    if (!origin) return base::Err(origin.error());
    auto direction = evaluate_feature_vector(scope, rotate.axis.direction, "transform.rotate.axis.direction");
    if (!direction) return base::Err(direction.error());
    const double length = kc::magnitude(direction.value());
    // The division below needs a usable length: [0,0,2] has length 2 and becomes [0,0,1], while a
    // zero, infinite or NaN length is refused.
    if (!std::isfinite(length) || !(length > 1e-12))
      return base::Err(std::string("transform.rotate.axis.direction must be non-zero"));
    auto angle = part::evaluate_feature_expr(scope, rotate.angle, "transform.rotate.angle");
    if (!angle) return base::Err(angle.error());
    const Vector3& o = origin.value();
    placement = axis_rotation_matrix(Point3(o.x, o.y, o.z), direction.value() / length, angle.value());
  }
  if (transform->translate) {
    auto offset = evaluate_feature_vector(scope, *transform->translate, "transform.translate");
    if (!offset) return base::Err(offset.error());
    Placement shift = kIdentityPlacement;
    // Elements 3, 7 and 11 are the translation column of a matrix stored in rows of four.
    shift[3] = offset.value().x;
    shift[7] = offset.value().y;
    shift[11] = offset.value().z;
    // The shift is the left factor, so the rotation acts first and the offset is not turned with
    // it.
    placement = placement_product(shift, placement);
  }
  return placement;
}

}  // namespace

// With both options on, the result is the bare source key, which evaluate_import relies on when it
// looks for an entry to borrow.
std::string import_cache_key(const std::string& source_key, bool skip_hidden, bool placed) {
  std::string key = source_key;
  if (!skip_hidden) key += ":all";
  if (!placed) key += ":unplaced";
  return key;
}

FeatureOutcome evaluate_import(RegenContext& context, const part::ImportFeature& feature) {
  const api::DirectEditOperations* direct = context.kernel.direct_edit();
  if (direct == nullptr) return FeatureOutcome::failure(kNoDirectEditMessage);
  static const PartFiles kNoFiles;
  const PartFiles& files = context.files != nullptr ? *context.files : kNoFiles;
  auto source = read_import_source(files, feature.source);
  if (!source) return FeatureOutcome::failure(source.error());
  const ImportSourceData& data = source.value();
  // Left out, both options count as false, so hidden and unplaced solids are imported too.
  const bool skip_hidden = feature.skip_hidden.value_or(false);
  const bool placed = feature.placed.value_or(false);
  const std::string key = import_cache_key(data.key, skip_hidden, placed);

  ImportCache* cache = files.imports.get();
  ImportedModel model = cache != nullptr ? cache->get(key) : nullptr;
  // Only placed on with skip_hidden off can end up borrowing; with both on, the key is already the
  // bare one. A borrowed model is not stored again under this feature's key.
  if (!model && cache != nullptr && key != data.key) {
    ImportedModel bare = cache->get(data.key);
    // The bare entry left hidden solids out when the file hides some; and
    // whether it dropped solids outside the assembly's placements is not
    // recorded, so a feature that wants those never borrows it.
    if (bare && (skip_hidden || !api::has_hidden_bodies_issue(bare->issues)) && placed) model = bare;
  }
  if (!model) {
    const std::span<const std::uint8_t> bytes =
        data.data ? std::span<const std::uint8_t>(*data.data) : std::span<const std::uint8_t>();
    auto imported = direct->import_step_with_options(
        bytes, api::StepImportOptions{.include_hidden = !skip_hidden, .skip_layout = !placed});
    if (!imported) return FeatureOutcome::failure(data.name + ": " + kernel_error_text(imported.error()));
    model = std::make_shared<const api::StepImportResult>(std::move(imported).value());
    if (cache != nullptr) cache->insert(key, model);
  }

  const std::size_t count = model->bodies.size();
  std::vector<std::size_t> taken;
  if (!feature.bodies) {
    for (std::size_t i = 0; i < count; ++i) taken.push_back(i);
  } else {
    if (feature.bodies->empty()) return FeatureOutcome::failure("bodies is empty");
    std::set<std::size_t> seen;
    for (const std::uint32_t index : *feature.bodies) {
      if (index >= count)
        return FeatureOutcome::failure("bodies: " + std::to_string(index) + " is out of range (" + data.name + " has " +
                                       std::to_string(count) + " solid(s), numbered from 0)");
      // The set drops repeats while the vector keeps the order of first mention: [1,0,1] takes 1,
      // then 0.
      if (seen.insert(index).second) taken.push_back(index);
    }
  }

  auto placement = import_placement(context.params, feature.transform);
  if (!placement) return FeatureOutcome::failure(placement.error());
  const part::BodyOperation operation = feature.operation.value_or(part::BodyOperation::kNew);
  for (const std::size_t index : taken) {
    auto solid = transform_body(context, model->bodies[index].shape, placement.value());
    if (!solid) return FeatureOutcome::failure(solid.error());
    auto applied = combine_feature_result(context, std::move(solid).value(), operation, feature.target);
    if (!applied) return FeatureOutcome::failure(applied.error());
  }

  std::string note = std::to_string(taken.size()) + " solid(s) from " + data.name;
  // The issues are kept with the model, so a feature served from the cache reports them as well.
  for (const api::ImportReportEntry& entry : api::summarize_import_issues(model->issues)) note += "; " + entry.text;
  return FeatureOutcome::success(std::move(note));
}

}  // namespace vantorel::core::regen
