#pragma once
// Materials and looks of a part: the part-wide material and appearance, and
// per-body styles with per-face overrides.
//
// The records hold what the document says: a material text is not looked up,
// a colour is not parsed and no number is range-checked here; the material
// library and the appearance resolution judge them later.
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/mapping.hpp"
#include "core/part/styles/deep_box.hpp"
#include "core/part/values/face_selector.hpp"

namespace vantorel::core::part {

enum class Finish { kPolished, kBrushed, kSatin, kMatte, kGlossy, kTextured };

// A display look; every member may be unset, so {} is a look that sets
// nothing.
struct Appearance {
  std::optional<std::string> name;
  std::optional<std::string> color;  // a colour name or "#rrggbb", as written
  std::optional<Finish> finish;
  std::optional<double> metalness;
  std::optional<double> roughness;
  std::optional<double> clearcoat;
  std::optional<double> clearcoat_roughness;
  std::optional<double> opacity;

  bool operator==(const Appearance&) const = default;
};

// An engineering material in the units of the material library: density
// g/cm³, Young's modulus GPa, strengths MPa.
struct Material {
  std::string id;  // library id; empty for a custom material
  std::string name;
  std::optional<std::string> category;
  std::vector<std::string> aliases;
  double density = 0.0;
  std::optional<double> youngs_modulus;
  std::optional<double> poisson_ratio;
  std::optional<double> yield_strength;
  std::optional<double> tensile_strength;
  std::optional<Appearance> appearance;

  bool operator==(const Material&) const = default;
};

// A material named by a library text (id, name or alias), or given inline.
using MaterialSpec = std::variant<std::string, DeepBox<Material>>;

struct FaceStyle {
  FaceSelector faces;
  Appearance appearance;

  bool operator==(const FaceStyle&) const = default;
};

struct BodyStyle {
  std::optional<MaterialSpec> material;
  std::optional<Appearance> appearance;
  std::vector<FaceStyle> faces;  // a later entry wins on a face two select

  bool operator==(const BodyStyle&) const = default;
};

// Body id ("b0", ...) to style, in byte order of the ids.
using BodyStyles = std::map<std::string, BodyStyle>;

}  // namespace vantorel::core::part

namespace vantorel::base::json {

template <>
struct Mapping<core::part::Finish> : UnitEnumMapping<core::part::Finish> {
  static const UnitEnum<core::part::Finish>& description();
};

template <>
struct Mapping<core::part::Appearance> : RecordMapping<core::part::Appearance> {
  static const Record<core::part::Appearance>& record();
};

template <>
struct Mapping<core::part::Material> : RecordMapping<core::part::Material> {
  static const Record<core::part::Material>& record();
};

template <class T>
struct Mapping<core::part::DeepBox<T>> {
  static void read(Deserializer& d, core::part::DeepBox<T>& out) { Mapping<T>::read(d, *out); }
  static void write(Writer& w, const core::part::DeepBox<T>& v) { Mapping<T>::write(w, *v); }
  static void visit_fields(FieldVisitor& f, const core::part::DeepBox<T>& v) {
    json::visit_fields(f, *v);
  }
};

template <>
struct Mapping<core::part::MaterialSpec> : EnumMapping<core::part::MaterialSpec> {
  static const Enum<core::part::MaterialSpec>& description();
};

template <>
struct Mapping<core::part::FaceStyle> : RecordMapping<core::part::FaceStyle> {
  static const Record<core::part::FaceStyle>& record();
};

template <>
struct Mapping<core::part::BodyStyle> : RecordMapping<core::part::BodyStyle> {
  static const Record<core::part::BodyStyle>& record();
};

}  // namespace vantorel::base::json
