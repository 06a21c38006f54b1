/*
 * Turns the records of elementary surfaces into kernel surfaces, with convert_elementary_surface
 * choosing the converter by record type. The converters read the placement as a matrix and scale
 * the radii. Plane and cylinder are then built directly at their place, while sphere, torus and
 * cone are built around the origin and carry the matrix as their transform. Both torus converters
 * test the radii as written in the file, and again after scaling. Refusals come back as error
 * results.
 */
#include "kernel/io/convert/elementary_surface_conversion.hpp"

#include <cmath>
#include <numbers>

#include "base/number_text.hpp"
#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/placement_frame.hpp"
#include "kernel/io/imported/tolerances.hpp"

namespace vantorel::kernel::io::convert {
namespace {

namespace sg = geometry::step_geometry;
using core::Matrix4;
using core::Point3;
using core::Vector3;

constexpr double kDegree = 0.017453292519943295;

// Column 3 of a placement matrix holds the origin and columns 0 to 2 the axes, which is what the
// index passed to frame_column selects.
Point3 frame_origin(const Matrix4& m) { return Point3(m.cols[3].x, m.cols[3].y, m.cols[3].z); }
Vector3 frame_column(const Matrix4& m, std::size_t i) { return m.cols[i].truncate(); }

// The torus kernel entity takes only positive radii; a scale that is not
// positive (or a product that underflows) would still make one.
ConversionResult<sg::Surface> placed_torus(const Matrix4& frame, double major_radius,
                                           double minor_radius) {
  const double large = scaled_length(major_radius);
  const double small = scaled_length(minor_radius);
  // Written as !(x > 0) so that a NaN is refused along with zero and negative values, which x <= 0
  // would let through.
  if (!(large > 0.0) || !(small > 0.0)) {
    return base::Err(message_error("radius must be larger than 0"));
  }
  return sg::Surface(sg::ElementarySurface(
      sg::TorusSurface{geometry::Torus{Point3::origin(), large, small}, frame, true}));
}

}  // namespace

// Returns the refusal text, or nullopt when both radii will do. The radii are the file's own,
// before scaling.
std::optional<std::string> check_torus_radii(std::string_view entity, double major_radius,
                                             double minor_radius) {
  using base::plain_number;
  const std::string name(entity);
  // This has to come first: a NaN compares false with <= 0 and would pass both tests below.
  if (!std::isfinite(major_radius) || !std::isfinite(minor_radius)) {
    return name + " refused: non-finite radii (major_radius " + plain_number(major_radius) +
           ", minor_radius " + plain_number(minor_radius) + ").";
  }
  // The minor radius is tested before the major one, so when both are non-positive the text names
  // the minor.
  if (minor_radius <= 0.0) {
    return name + " refused: non-positive minor_radius " + plain_number(minor_radius) +
           " (major_radius " + plain_number(major_radius) +
           "); ISO 10303-42 declares it a positive_length_measure.";
  }
  if (major_radius <= 0.0) {
    // The text shows the negated value as computed: a major_radius of 0 with minor_radius 1 reads
    // "(-0, 1)".
    return name + " refused: non-positive major_radius " + plain_number(major_radius) +
           " with minor_radius " + plain_number(minor_radius) +
           " -- ISO 10303-42 declares major_radius a positive_length_measure. Negating it names "
           "the SAME surface as (" +
           plain_number(-major_radius) + ", " + plain_number(minor_radius) +
           ") under a (u + pi, pi - v) reparameterisation that no placement can absorb, and "
           "that surface is the degenerate self-intersecting (spindle/lemon) torus, which the "
           "kernel cannot represent.";
  }
  return std::nullopt;
}

double cone_semi_angle_radians(double semi_angle) {
  // A known angle factor is applied whatever the size of the value. Without one, a magnitude above
  // π is taken as degrees and the rest as radians: 45 becomes 0.785, while 0.5 stays 0.5.
  if (const std::optional<double> factor = plane_angle_factor()) return semi_angle * *factor;
  return std::abs(semi_angle) > std::numbers::pi ? semi_angle * kDegree : semi_angle;
}

ConversionResult<sg::Surface> convert_plane(const entities::Plane& plane) {
  auto frame = step_placement_matrix(*plane.position);
  if (!frame) return base::Err(std::move(frame).error());
  const Point3 c = frame_origin(*frame);
  // The plane is given by three points, its origin and the origin moved along the x and y axes, so
  // no transform is needed.
  return sg::Surface(sg::ElementarySurface(
      geometry::Plane{c, c + frame_column(*frame, 0), c + frame_column(*frame, 1)}));
}

ConversionResult<sg::Surface> convert_spherical_surface(const entities::SphericalSurface& sphere) {
  auto frame = step_placement_matrix(*sphere.position);
  if (!frame) return base::Err(std::move(frame).error());
  return sg::Surface(sg::ElementarySurface(sg::SphereSurface{
      geometry::Sphere{Point3::origin(), scaled_length(sphere.radius)}, *frame, true}));
}

ConversionResult<sg::Surface> convert_cylindrical_surface(
    const entities::CylindricalSurface& cylinder) {
  auto frame = step_placement_matrix(*cylinder.position);
  if (!frame) return base::Err(std::move(frame).error());
  const Point3 c = frame_origin(*frame);
  const Vector3 x = frame_column(*frame, 0);
  const Vector3 a = frame_column(*frame, 2);
  // The start of the generating line lies on the placement's x axis: radius 2 at scale 25.4 puts
  // it 50.8 from the centre.
  const Point3 p0 = c + x * scaled_length(cylinder.radius);
  sg::CylinderSurface surface;
  surface.entity = sg::RevolvedLine{geometry::Line<Point3>{p0, p0 + a}, c, a / core::magnitude(a)};
  // The line, centre and axis already contain the placement; setting the frame here would apply it
  // twice.
  surface.transform = Matrix4::identity();
  surface.orientation = false;
  return sg::Surface(sg::ElementarySurface(std::move(surface)));
}

ConversionResult<sg::Surface> convert_toroidal_surface(const entities::ToroidalSurface& torus) {
  // The radii are tested before the placement, so their refusal is the one returned when both are
  // bad.
  if (auto refusal = check_torus_radii("TOROIDAL_SURFACE", torus.major_radius, torus.minor_radius)) {
    return base::Err(message_error(std::move(*refusal)));
  }
  auto frame = step_placement_matrix(*torus.position);
  if (!frame) return base::Err(std::move(frame).error());
  return placed_torus(*frame, torus.major_radius, torus.minor_radius);
}

ConversionResult<sg::Surface> convert_degenerate_toroidal_surface(
    const entities::DegenerateToroidalSurface& torus) {
  if (auto refusal = check_torus_radii("DEGENERATE_TOROIDAL_SURFACE", torus.major_radius,
                                       torus.minor_radius)) {
    return base::Err(message_error(std::move(*refusal)));
  }
  const double large = scaled_length(torus.major_radius);
  const double small = scaled_length(torus.minor_radius);
  // placed_torus repeats this test, but it is needed before the sheet test: two radii scaled to 0
  // would otherwise be refused as a collapsed inner sheet.
  if (!(large > 0.0) || !(small > 0.0)) {
    return base::Err(message_error("radius must be larger than 0"));
  }
  // The inner sheet exists only where the minor radius exceeds the major one. The margin is
  // relative to the sum of the radii, so it does not depend on the unit. Radii 5 and 5 give a
  // difference of 0, and major 5 with minor 2 gives -3; both are refused.
  if (!torus.select_outer && !(small - large > (large + small) * kSheetTolerance)) {
    return base::Err(message_error(
        "DEGENERATE_TOROIDAL_SURFACE refused: select_outer = .F. selects the inner (apex) sheet, "
        "which at major_radius " +
        base::plain_number(torus.major_radius) + " / minor_radius " +
        base::plain_number(torus.minor_radius) +
        " has collapsed onto the axis of revolution and is not a representable surface."));
  }
  auto frame = step_placement_matrix(*torus.position);
  if (!frame) return base::Err(std::move(frame).error());
  return placed_torus(*frame, torus.major_radius, torus.minor_radius);
}

ConversionResult<sg::Surface> convert_conical_surface(const entities::ConicalSurface& cone) {
  auto frame = step_placement_matrix(*cone.position);
  if (!frame) return base::Err(std::move(frame).error());
  const double r = scaled_length(cone.radius);
  const double t = std::tan(cone_semi_angle_radians(cone.semi_angle));
  sg::ConeSurface surface;
  // The generating line is laid out in the cone's own frame and gains tan(semi_angle) in radius
  // for each unit of height. Radius 2 and 45 degrees give the line from (2, 0, 0) to (3, 0, 1).
  // The tangent is a ratio, so only the radius is scaled.
  surface.entity = sg::RevolvedLine{geometry::Line<Point3>{Point3(r, 0, 0), Point3(r + t, 0, 1)},
                                    Point3::origin(), Vector3(0, 0, 1)};
  // Unlike the cylinder, the line is still in local coordinates, so the frame has to be set here.
  surface.transform = *frame;
  surface.orientation = false;
  return sg::Surface(sg::ElementarySurface(std::move(surface)));
}

ConversionResult<sg::Surface> convert_elementary_surface(
    const entities::ElementarySurfaceAny& surface) {
  return std::visit(
      [](const auto& box) -> ConversionResult<sg::Surface> {
        using T = std::remove_cvref_t<decltype(*box)>;
        if constexpr (std::is_same_v<T, entities::Plane>) {
          return convert_plane(*box);
        } else if constexpr (std::is_same_v<T, entities::SphericalSurface>) {
          return convert_spherical_surface(*box);
        } else if constexpr (std::is_same_v<T, entities::CylindricalSurface>) {
          return convert_cylindrical_surface(*box);
        } else if constexpr (std::is_same_v<T, entities::ToroidalSurface>) {
          return convert_toroidal_surface(*box);
        } else if constexpr (std::is_same_v<T, entities::DegenerateToroidalSurface>) {
          return convert_degenerate_toroidal_surface(*box);
        } else {
          // The last branch takes whatever the tests above leave over, so a new record type in the
          // variant needs its own branch before it.
          return convert_conical_surface(*box);
        }
      },
      surface.value);
}

}  // namespace vantorel::kernel::io::convert
