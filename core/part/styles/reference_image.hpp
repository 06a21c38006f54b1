#pragma once
// Reference images: pictures laid on a plane of a part as tracing underlays.
// They never change geometry. The image path and data are carried as text
// and never opened here; the reference-image check judges them.
#include <array>
#include <optional>
#include <string>

#include "base/json/mapping.hpp"
#include "core/part/values/plane_ref.hpp"

namespace vantorel::core::part {

// Where the picture comes from; the reader keeps both, one or neither.
struct ReferenceImage {
  std::optional<std::string> path;      // absolute path of a PNG or JPEG file
  std::optional<std::string> data_url;  // base64 data URL of the picture

  bool operator==(const ReferenceImage&) const = default;
};

// Centre, width and turn of the picture in the plane's (u, v) frame, in
// millimetres and degrees; its height follows from the pixel aspect.
struct Placement {
  std::array<double, 2> origin{};
  double width = 0.0;
  double rotation = 0.0;

  bool operator==(const Placement&) const = default;
};

// Two points of a known real distance, as last applied to the placement.
struct Calibration {
  std::array<double, 2> p1{};
  std::array<double, 2> p2{};
  double distance = 0.0;

  bool operator==(const Calibration&) const = default;
};

enum class ReferenceMode {
  kBehind,  // drawn before the model without depth test: never hides it
  kDepth,   // drawn in place with depth test, blended by its opacity
};

struct Reference {
  std::string id;    // empty: none given
  std::string name;  // empty or blank: none given
  ReferenceImage image;
  PlaneRef plane;
  Placement placement;
  double opacity = 1.0;
  bool visible = true;
  ReferenceMode mode = ReferenceMode::kBehind;
  std::optional<Calibration> calibration;

  bool operator==(const Reference&) const = default;
};

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::ReferenceImage> : RecordMapping<core::part::ReferenceImage> {
  static const Record<core::part::ReferenceImage>& record();
};

template <>
struct Mapping<core::part::Placement> : RecordMapping<core::part::Placement> {
  static const Record<core::part::Placement>& record();
};

template <>
struct Mapping<core::part::Calibration> : RecordMapping<core::part::Calibration> {
  static const Record<core::part::Calibration>& record();
};

template <>
struct Mapping<core::part::ReferenceMode> : UnitEnumMapping<core::part::ReferenceMode> {
  static const UnitEnum<core::part::ReferenceMode>& description();
};

template <>
struct Mapping<core::part::Reference> : RecordMapping<core::part::Reference> {
  static const Record<core::part::Reference>& record();
};

}  // namespace vantorel::base::json
