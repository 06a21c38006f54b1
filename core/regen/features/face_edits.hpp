#pragma once
// Direct face edits of an existing body: deleting faces (the neighbours close
// the gap), offsetting faces along their normals, moving faces by one
// translation, and resizing cylindrical hole walls. Each runs through the
// kernel's direct-edit interface, replaces the target body's handle in its
// entry (same id and name) and describes the edit in the note; a failed edit
// leaves the body as it was. The face-selection helpers they share live here
// too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/part/features/face_edits.hpp"
#include "core/part/values/face_selector.hpp"
#include "core/regen/context/regen_context.hpp"
#include "core/regen/features/feature_outcome.hpp"

namespace vantorel::core::regen {

inline constexpr const char* kNoDirectEditMessage = "this geometry kernel cannot edit faces directly";

FeatureOutcome evaluate_delete_face(RegenContext& context, const part::DeleteFace& feature);
FeatureOutcome evaluate_offset_face(RegenContext& context, const part::OffsetFace& feature);
FeatureOutcome evaluate_move_face(RegenContext& context, const part::MoveFace& feature);
FeatureOutcome evaluate_resize_hole(RegenContext& context, const part::ResizeHole& feature);

struct EditSelection {
  std::vector<std::uint32_t> ids;  // ascending
  kernel::api::FaceClassification classification;
};

// The faces `selector` picks on the body (under "faces"), widened by every
// face on the same surface as a picked one (the halves of a split cylinder),
// with the body's classification.
base::Result<EditSelection, std::string> select_faces_for_edit(const RegenContext& context,
                                                              const part::FaceSelector& selector,
                                                              std::size_t body_index);

// A face's classification record, when the classification has one.
const kernel::api::FaceClass* find_face_class(const kernel::api::FaceClassification& classes, std::uint32_t id);

struct TangentNeighbour {
  std::uint32_t face = 0;
  std::vector<std::uint32_t> related;  // the selected faces it meets smoothly, ascending
};

// The unselected faces meeting a selected face along a tangent-continuous
// edge, ascending.
std::vector<TangentNeighbour> tangent_neighbours(const kernel::api::FaceClassification& classes,
                                                 std::span<const std::uint32_t> selected);

// Each value within 1e-6 of the value kept just before it is dropped.
std::vector<double> dedup_close_values(std::span<const double> values);

// Four decimals, trailing zeros and point removed: 6 → "6", 6.35 → "6.35".
std::vector<std::string> format_diameters(std::span<const double> values);

// "[3, 7, 12]".
std::string face_id_list(std::span<const std::uint32_t> ids);

// "plane", "cylinder", "cone", "sphere", "torus", "freeform".
std::string surface_kind_word(kernel::api::SurfaceKind kind);

}  // namespace vantorel::core::regen
