#pragma once
// The faces a face-editing feature names on one body: the body's face
// listing and box, its face classification when the selector asks about
// surfaces, and the kernel's face distances for near points, handed to the
// part's face selector resolution.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/part/values/face_selector.hpp"
#include "core/regen/context/regen_context.hpp"

namespace vantorel::core::regen {

// Distances from a point to every face, indexed by face id; none when the
// kernel cannot measure them (the selector then measures itself).
using FaceDistanceSource = std::function<std::optional<std::vector<double>>(const Point3&)>;

// The faces a selector picks (ascending ids), or its refusal.
using FaceSelectorResolver = std::function<base::Result<std::vector<std::uint32_t>, std::string>(
    const part::FaceSelector&, const std::vector<kernel::api::ListedFace>&,
    const std::optional<kernel::api::FaceClassification>&, const kernel::api::BoundingBox&,
    const part::ParameterScope&, const FaceDistanceSource&)>;

struct FaceSelection {
  std::vector<std::uint32_t> ids;
  // Made only when the selector filters by surface, radius, diameter,
  // concavity or axis; callers reuse it.
  std::optional<kernel::api::FaceClassification> classification;
};

// Selector refusals and classification failures read "<field>: <text>";
// listing and box failures carry no field.
base::Result<FaceSelection, std::string> select_feature_faces(
    const RegenContext& context, const part::FaceSelector& selector, std::size_t body_index,
    std::string_view field, const FaceSelectorResolver& resolve_faces);

}  // namespace vantorel::core::regen
