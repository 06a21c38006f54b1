/*
 * Evaluates vector fields, places bodies and points, and answers small questions about face lists
 * and vectors. A placement is read as a row-major 4 × 4 matrix with the translation in slots 3, 7
 * and 11, so axis_rotation_matrix results can go straight to transform_point or transform_body.
 */
#include "core/regen/features/feature_helpers.hpp"

#include <cmath>
#include <numbers>

namespace vantorel::core::regen {

base::Result<Vector3, std::string> evaluate_feature_vector(const part::ParameterScope& scope,
                                                           const part::ExprPoint3& xyz,
                                                           std::string_view field) {
  std::array<double, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = part::evaluate_feature_expr(scope, xyz[i], field);
    if (!value) return base::Err(value.error());
    out[i] = value.value();
  }
  return Vector3(out[0], out[1], out[2]);
}

base::Result<ShapeHandle, std::string> transform_body(const RegenContext& context,
                                                      ShapeHandle solid,
                                                      const Placement& placement) {
  // The comparison is exact, so a matrix that differs from the identity by mere rounding still
  // goes to the kernel.
  if (placement == kIdentityPlacement) return solid;
  auto placed = context.kernel.transform(solid, placement_matrix(placement));
  if (!placed) return base::Err(kernel_error_text(placed.error()));
  return std::move(placed).value();
}

Point3 transform_point(const Placement& m, const Point3& p) {
  // The bottom row is not read, so a projective matrix would lose its perspective part here.
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
          m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
          m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

Placement axis_rotation_matrix(const Point3& p, const Vector3& u, double degrees) {
  const double theta = degrees * std::numbers::pi / 180.0;
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  const double t = 1.0 - c;
  const double x = u.x, y = u.y, z = u.z;
  const double r[3][3] = {
      {t * x * x + c, t * x * y - s * z, t * x * z + s * y},
      {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
      {t * x * z - s * y, t * y * z + s * x, t * z * z + c},
  };
  const double pv[3] = {p.x, p.y, p.z};
  Placement out = kIdentityPlacement;
  for (std::size_t i = 0; i < 3; ++i) {
    const double rp = r[i][0] * pv[0] + r[i][1] * pv[1] + r[i][2] * pv[2];
    for (std::size_t j = 0; j < 3; ++j) out[4 * i + j] = r[i][j];
    // Translating by p - R·p keeps p in place. For 90 degrees about Z through (1, 1, 0), R·p is
    // (-1, 1, 0), so the translation is (2, 0, 0) and (2, 1, 3) lands on (1, 2, 3).
    out[4 * i + 3] = pv[i] - rp;
  }
  return out;
}

std::vector<std::uint32_t> non_planar_face_ids(std::span<const std::uint32_t> selected,
                                               const std::vector<kernel::api::ListedFace>& faces) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t id : selected) {
    for (const auto& face : faces) {
      if (face.index != id) continue;
      if (!face.planar) out.push_back(id);
      // The first listing entry with this id decides; later ones are not looked at.
      break;
    }
  }
  return out;
}

std::optional<std::size_t> first_nonzero_component(const Vector3& v) {
  for (std::size_t i = 0; i < 3; ++i)
    if (!(v[i] == 0.0)) return i;
  return std::nullopt;
}

}  // namespace vantorel::core::regen
