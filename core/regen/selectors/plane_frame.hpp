#pragma once
// Plane frames of sketches and reference planes, and the test that a set of
// planar faces forms one flat connected patch a sketch may be placed on.
//
// A frame is right-handed: y axis = normal × x axis, all three of unit
// length. The face-set test answers false rather than failing; the caller
// names the faces in its own message (face_ids_of).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/values/expr.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/skin/profile_loops.hpp"

namespace vantorel::core::regen {

using kernel::api::ListedFace;
using kernel::core::Point3;
using kernel::core::Vector3;
// The kernel takes profiles on exactly this frame.
using PlaneFrame = kernel::api::skin::ProfilePlane;

// The frame through `origin` with unit `normal`; its x axis is `x_direction`
// with its part along the normal taken off, or a world axis seed.
base::Result<PlaneFrame, std::string> plane_frame_from_normal(
    const Point3& origin, const Vector3& normal, const std::optional<Vector3>& x_direction);

// The frame moved along its normal by the offset's value.
base::Result<PlaneFrame, std::string> offset_plane_frame(const PlaneFrame& frame,
                                                         const std::optional<part::Expr>& offset,
                                                         const part::ParameterScope& scope);

// x, y and z in order; a failure reads "<name>[<index>]: <message>".
base::Result<std::array<double, 3>, std::string> evaluate_vector_expr(
    const part::Expr& x, const part::Expr& y, const part::Expr& z, std::string_view name,
    const part::ParameterScope& scope);

// The planar faces among `faces` with these ids, in id order; unknown ids
// and curved faces are left out.
std::vector<ListedFace> planar_faces_by_id(std::span<const std::uint32_t> ids,
                                           std::span<const ListedFace> faces);

// True when the faces lie in the first face's plane and touch one another
// into one patch (two shared loop points link two faces); false for none.
bool faces_coplanar_and_connected(std::span<const ListedFace> faces);

// `ids` (ascending, without repeats) with every planar face that lies in the
// plane of a picked planar face and touches it, or touches one so added, in
// that plane: the pieces of one flat face that only seams divide (a turned
// profile's flat end comes as four quarters), which a pick of one piece
// takes whole.
std::vector<std::uint32_t> with_coplanar_neighbours(std::span<const std::uint32_t> ids,
                                                  std::span<const ListedFace> faces);

std::vector<std::uint32_t> face_ids_of(std::span<const ListedFace> faces);

}  // namespace vantorel::core::regen
