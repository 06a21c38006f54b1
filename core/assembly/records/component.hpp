#pragma once
// Component: one placed instance of a model inside an assembly: where its
// geometry comes from, where it stands, whether the mate solver may move
// it, whether it takes part at all, and overrides of colour and material.
//
// Placement convention: a component's placement maps a point p of its own
// coordinates to R·p + position (millimetres). `rotation` holds degrees
// about the fixed world axes, X first, then Y, then Z (R = Rz·Ry·Rx);
// `quaternion` is [x, y, z, w] with w the scalar part, divided by its
// length before use.
//
// Reading checks the form only: ids, materials and `model` sources are
// judged by validation, the placement by component_placement.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "base/json/error.hpp"
#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/assembly/records/reading.hpp"
#include "core/part/part_document.hpp"
#include "core/part/styles/material.hpp"

namespace vantorel::core::assembly {

// Where a component's geometry comes from: written as an object with one
// key naming the form.
struct ComponentSource {
  enum class Kind { kPath, kPart, kStep, kModel };
  // path: a part, STEP or assembly file (its extension decides); part: a
  // whole part document held inside the assembly; step: a STEP file;
  // model: the id of an open model, in edit requests only.
  using Form = std::variant<std::string, part::PartDocument, std::string, std::string>;
  Form form;

  static ComponentSource of_path(std::string p) { return {Form(std::in_place_index<0>, std::move(p))}; }
  static ComponentSource of_part(part::PartDocument d) { return {Form(std::in_place_index<1>, std::move(d))}; }
  static ComponentSource of_step(std::string p) { return {Form(std::in_place_index<2>, std::move(p))}; }
  static ComponentSource of_model(std::string id) { return {Form(std::in_place_index<3>, std::move(id))}; }

  Kind kind() const { return static_cast<Kind>(form.index()); }
  // The path or model id; asking a `part` source is a broken invariant.
  const std::string& text() const;
  const part::PartDocument& part_document() const { return std::get<1>(form); }

  friend bool operator==(const ComponentSource&, const ComponentSource&) = default;
};

struct Transform {
  std::array<double, 3> position{0.0, 0.0, 0.0};
  std::optional<std::array<double, 3>> rotation;    // degrees
  std::optional<std::array<double, 4>> quaternion;  // [x, y, z, w]

  friend bool operator==(const Transform&, const Transform&) = default;
};

struct Component {
  std::string id;  // empty: no id yet (validation and add give one)
  std::optional<std::string> name;
  ComponentSource source;
  Transform transform;
  bool fixed = false;       // held where its transform puts it
  bool suppressed = false;  // left out of regeneration and every count
  std::optional<std::string> color;  // "#rrggbb", stored verbatim
  std::optional<part::MaterialSpec> material;

  friend bool operator==(const Component&, const Component&) = default;

  // One component from a parsed value (members in key order, no positions).
  static base::Result<Component, base::json::Error> from_value(const base::json::Value& value);
};

// A rigid placement: rotation rows and translation (millimetres).
struct Placement {
  std::array<std::array<double, 3>, 3> rotation{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
  std::array<double, 3> translation{0.0, 0.0, 0.0};

  // R·p + translation.
  std::array<double, 3> apply(const std::array<double, 3>& p) const;
};

// The placement a transform describes, or why it describes none:
// "transform.position must be finite numbers", "give transform.rotation or
// transform.quaternion, not both", "transform.rotation must be finite
// numbers", "transform.quaternion must be a non-zero [x, y, z, w]".
base::Result<Placement, std::string> component_placement(const Transform& transform);

// A component body's position from its id: "b" followed by a decimal number
// (a "+" allowed) gives that number; any other id, or one too large, none.
std::optional<std::size_t> body_index(const std::string& id);

}  // namespace vantorel::core::assembly

namespace vantorel::base::json {

template <>
struct Mapping<core::assembly::ComponentSource> {
  static void read(Deserializer& d, core::assembly::ComponentSource& out);
  static void write(Writer& w, const core::assembly::ComponentSource& v);
};

template <>
struct Mapping<core::assembly::Transform> : RecordMapping<core::assembly::Transform> {
  static const Record<core::assembly::Transform>& record();
};

template <>
struct Mapping<core::assembly::Component> : RecordMapping<core::assembly::Component> {
  static const Record<core::assembly::Component>& record();
};

}  // namespace vantorel::base::json
