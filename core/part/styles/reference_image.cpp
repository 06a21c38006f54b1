/*
 * Ties reference images and their placement, calibration and mode to JSON keys, for reading and
 * writing alike. Each table is built once, on first use, and shared afterwards. A Reference reads
 * its nested records through their own tables, and the order of the fields fixes the array slots
 * and the written order.
 */
#include "core/part/styles/reference_image.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::kDefaulted;
using core::part::kPlainRule;
using core::part::kUnlessDefault;
using core::part::kWhenNotEmpty;
using core::part::kWhenSet;

using core::part::Calibration;
using core::part::Placement;
using core::part::Reference;
using core::part::ReferenceImage;
using core::part::ReferenceMode;

const Record<ReferenceImage>& Mapping<ReferenceImage>::record() {
  // Both members are optional and neither excludes the other: {} is accepted, and when both are
  // set both are written.
  static const auto r = Record<ReferenceImage>("ReferenceImage")
                            .field("path", &ReferenceImage::path, kWhenSet)
                            .field("dataUrl", &ReferenceImage::data_url, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<Placement>& Mapping<Placement>::record() {
  // Only width is required. Origin and rotation may both be absent, but they are written
  // differently: {"width":100} comes back with the origin [0.0,0.0] added and no rotation.
  static const auto r = Record<Placement>("Placement")
                            .field("origin", &Placement::origin, kDefaulted | kPlainRule)
                            .field("width", &Placement::width, kPlainRule)
                            .field("rotation", &Placement::rotation, kUnlessDefault | kPlainRule)
                            .deny_unknown();
  return r;
}

const Record<Calibration>& Mapping<Calibration>::record() {
  // All three members are required, but their values are not judged: two equal points with a
  // distance of 0 are read without refusal.
  static const auto r = Record<Calibration>("Calibration")
                            .field("p1", &Calibration::p1, kPlainRule)
                            .field("p2", &Calibration::p2, kPlainRule)
                            .field("distance", &Calibration::distance, kPlainRule)
                            .deny_unknown();
  return r;
}

const UnitEnum<ReferenceMode>& Mapping<ReferenceMode>::description() {
  static const UnitEnum<ReferenceMode> e(
      "ReferenceMode", {{"behind", ReferenceMode::kBehind}, {"depth", ReferenceMode::kDepth}});
  return e;
}

// Defaults that hold the usual look (opaque, shown, behind the model) are
// left out of the written text.
const Record<Reference>& Mapping<Reference>::record() {
  // The id, image, plane and placement are required. A name may be absent on reading yet is still
  // written. For opacity, visible and mode, the value that is left out must be the one an absent
  // member reads as, or a saved reference would come back changed.
  static const auto r = Record<Reference>("Reference")
                            .field("id", &Reference::id)
                            .field("name", &Reference::name, kDefaulted)
                            .field("image", &Reference::image)
                            .field("plane", &Reference::plane)
                            .field("placement", &Reference::placement)
                            .field("opacity", &Reference::opacity, kUnlessDefault | kPlainRule)
                            .field("visible", &Reference::visible, kUnlessDefault)
                            .field("mode", &Reference::mode, kUnlessDefault)
                            .field("calibration", &Reference::calibration, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
