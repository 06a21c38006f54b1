#pragma once
// The body record: what the interface needs to show, pick and paint one
// body (ids, mesh path, counts, measures, placement, material, look), and
// its JSON value. Members are in key order; "volume" is always written
// (null when unknown or not finite); other optional members only when set.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "core/operation/appearance.hpp"

namespace vantorel::core::operation {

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

base::json::Value to_json_value(const ResolvedAppearance& appearance);
base::json::Value to_json_value(const BodyMaterial& material);
base::json::Value to_json_value(const BodyReport& body);
// "bodies": one object per record, in list order.
void add_bodies_member(base::json::Map& object, std::span<const BodyReport> bodies);

}  // namespace vantorel::core::operation
