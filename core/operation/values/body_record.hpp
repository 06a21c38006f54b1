#pragma once
// The body record: what the interface needs to show, pick and paint one
// body (ids, mesh path, counts, measures, placement, material, look), and
// its one JSON writer. The writer streams the members in declaration order
// into command answers; the value trees of events, files and control
// answers are built by the same writer (their objects then hold the
// members in key order), so the two forms cannot differ in a member or a
// value. "volume" is always written (null when unknown or not finite);
// other optional members only when set; a quantity that is not finite is
// null.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "core/operation/appearance.hpp"

namespace vantorel::core::operation {

class TreeOut;  // values/tree_out.hpp

struct BodyBox {
  std::array<double, 3> min{};
  std::array<double, 3> max{};

  bool operator==(const BodyBox&) const = default;
};

struct BodyReport {
  std::string body_id;
  std::string name;
  std::string mesh_path;
  BodyBox bbox;
  std::uint64_t face_count = 0;
  std::uint64_t edge_count = 0;
  std::uint64_t triangle_count = 0;
  std::optional<double> volume;
  std::optional<std::string> component_id;     // bodies of assembly components
  std::optional<std::array<double, 16>> transform;  // 4×4, row by row
  std::optional<BodyMaterial> material;
  std::optional<double> mass;  // g
  std::optional<ResolvedAppearance> appearance;
  std::vector<FaceAppearance> face_appearances;
  bool exact = true;
  std::optional<std::string> warning;
  std::optional<double> fit;  // "fit": a fitted face remains within this (mm)

  bool operator==(const BodyReport&) const = default;
};

// A float quantity: the number, or null when it is not finite.
base::json::Value quantity_value(double x);

// The writer, in declaration order. A body: bodyId, name, meshPath, bbox,
// faceCount, edgeCount, triangleCount, volume, componentId, transform,
// material, mass, appearance, faceAppearances, exact, fit, warning.
void write_body(base::json::Writer& w, const BodyReport& body);
// The array of bodies in list order.
void write_bodies(base::json::Writer& w, std::span<const BodyReport> bodies);
// {"min":[x,y,z],"max":[x,y,z]}; an empty box has six nulls.
void write_box(base::json::Writer& w, const BodyBox& box);
// The same records into a value tree.
void write_bodies(TreeOut& w, std::span<const BodyReport> bodies);
void write_box(TreeOut& w, const BodyBox& box);
// color, metalness, roughness, clearcoat, clearcoatRoughness, opacity,
// anisotropy, then finish and name when set.
void write_appearance(base::json::Writer& w, const ResolvedAppearance& appearance);
// id (unless empty), name, density, custom (only when set), source.
void write_material(base::json::Writer& w, const BodyMaterial& material);

// The value trees the writer builds.
base::json::Value to_json_value(const ResolvedAppearance& appearance);
base::json::Value to_json_value(const BodyMaterial& material);
base::json::Value to_json_value(const BodyReport& body);
// "bodies": one object per record, in list order.
void add_bodies_member(base::json::Map& object, std::span<const BodyReport> bodies);

}  // namespace vantorel::core::operation
