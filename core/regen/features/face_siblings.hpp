#pragma once
// What the face-editing features share: a face selection grown by every
// face that lies on the same surface as a selected neighbour (a split
// cylinder edited as one), the curved faces touching a selection
// tangentially, the common normal of a selection, resize-hole diameter
// lists, and the extent of faces along an axis.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "core/regen/targets/face_selection.hpp"

namespace vantorel::core::regen {

using FaceIdList = std::vector<std::uint32_t>;

// The selection under the field "faces" with its same-surface siblings,
// ascending, and the classification it used.
base::Result<FaceSelection, std::string> select_faces_with_siblings(
    const RegenContext& context, const part::FaceSelector& selector, std::size_t body_index,
    const FaceSelectorResolver& resolve_faces);

// Whether face records J and L lie on one surface within `tolerance` (mm):
// planes facing the same way in one plane, spheres with one centre and
// radius, cylinders, cones and tori of equal sizes on one axis.
bool faces_on_same_surface(const kernel::api::FaceClass& j, const kernel::api::FaceClass& l,
                           double tolerance);

// Each curved unselected face that meets a selected face along a smooth
// edge, ascending, with the selected faces it touches in the order found.
std::vector<std::pair<std::uint32_t, FaceIdList>> tangent_face_neighbours(
    const kernel::api::FaceClassification& classification, const FaceIdList& selected);

// Per id its listed face's normal; none for an id not listed.
std::vector<std::optional<Vector3>> face_normals(const FaceIdList& selected,
                                                 const std::vector<kernel::api::ListedFace>& faces);

// Every normal present and parallel (same sense) to the reference.
bool all_normals_parallel(const std::vector<std::optional<Vector3>>& normals,
                          const Vector3& reference);

// Drops each value within 1e-6 of the last kept one; order kept.
void dedup_close_values(std::vector<double>& values);

// Four decimals without trailing zeros or point: "3.1416", "10".
std::vector<std::string> format_compact_numbers(const std::vector<double>& values);

// (min, max) of the faces' boundary edge samples projected on the axis;
// none when no point projects.
std::optional<std::pair<double, double>> axial_extent_of_faces(
    const std::vector<kernel::api::FaceClass>& faces,
    const std::vector<kernel::api::ListedEdge>& edges, const Point3& origin,
    const Vector3& direction);

}  // namespace vantorel::core::regen
