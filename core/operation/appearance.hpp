#pragma once
// The resolved look and material of one body, as the interface paints and
// weighs it: every colour and shading value filled in, and where the
// material came from.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/part/styles/material.hpp"

namespace vantorel::core::operation {

enum class MaterialSource : std::uint8_t { kPart, kBody, kComponent };

struct BodyMaterial {
  std::string id;  // library id; empty for an inline material
  std::string name;
  double density = 0.0;  // g/cm³
  bool custom = false;   // given inline rather than by a library id
  MaterialSource source = MaterialSource::kPart;

  bool operator==(const BodyMaterial&) const = default;
};

struct ResolvedAppearance {
  std::string color;
  double metalness = 0.0;
  double roughness = 0.0;
  double clearcoat = 0.0;
  double clearcoat_roughness = 0.0;
  double opacity = 1.0;
  double anisotropy = 0.0;
  std::optional<part::Finish> finish;
  std::optional<std::string> name;

  bool operator==(const ResolvedAppearance&) const = default;
};

// An appearance that applies to a group of a body's faces.
struct FaceAppearance {
  std::vector<std::uint32_t> face_ids;
  ResolvedAppearance appearance;

  bool operator==(const FaceAppearance&) const = default;
};

}  // namespace vantorel::core::operation
