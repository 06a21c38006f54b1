/*
 * Converts solid bodies to and from a JSON text of the form [1,record]. Saving compresses the
 * solid into a record and writes it. Loading runs in a fixed order: parse the text, check the
 * version, search the record's curves and surfaces for values that later code would divide by or
 * invert, then build the solid under a guard. A stricter form of loading also runs the validity
 * check on the built body and turns its verdict into an error.
 */
#include "kernel/adapter/bodies/body_text.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/json/json.hpp"
#include "base/number_text.hpp"
#include "kernel/adapter/bodies/body_record_json.hpp"
#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/topology/solid_compress.hpp"

namespace vantorel::kernel::adapter {

namespace {

using topology::CompressedSolid;
namespace geo = geometry;

constexpr std::string_view kInvalidText = "invalid serialized solid: ";

// How the validity check words a stop inside its own work.
constexpr std::string_view kCrashPrefix = "kernel crashed during ";

// Gives unreadable input one common prefix and the Parse kind, whichever stage refused it.
KernelError unreadable(std::string message) {
  return {std::string(kInvalidText) + std::move(message), std::nullopt, KernelErrorKind::Parse};
}

// What a loaded value holds that later kernel code would divide by or
// invert; none when it is sound.
using Fault = std::optional<std::string>;

// The test is written as greater than 0 so that zero, negative and NaN weights all fail it.
Fault weight_fault(double w) {
  if (w > 0.0) return std::nullopt;
  return "a rational control point of weight " + base::plain_number(w);
}

// Points with a w member keep their weight there; points without one, the Vector3 control points
// of uv curves, keep it in z. The first bad weight ends the search.
template <class Points>
Fault weights_fault(const Points& points) {
  for (const auto& p : points) {
    if constexpr (requires { p.w; }) {
      if (auto f = weight_fault(p.w)) return f;
    } else {
      if (auto f = weight_fault(p.z)) return f;
    }
  }
  return std::nullopt;
}

Fault placement_fault(const core::Matrix4& m) {
  if (m.inverse()) return std::nullopt;
  return std::string("a placement matrix that cannot be inverted");
}

// Declared ahead because the checks recurse into each other: a curve can lie on surfaces, and a
// revolved surface holds a curve.
Fault surface_fault(const geo::Surface& surface);

Fault uv_curve_fault(const geo::UvCurve& curve) {
  if (const auto* n = std::get_if<geo::NurbsCurve<core::Vector3>>(&curve.kind)) return weights_fault(n->control_points());
  return std::nullopt;
}

// Checks the curve in the parameter plane first, then the surface it lies on.
Fault parameter_curve_fault(const geo::ParameterCurve& c) {
  if (auto f = uv_curve_fault(c.curve)) return f;
  return surface_fault(*c.surface);
}

Fault curve_fault(const geo::Curve& curve) {
  return std::visit(
      [](const auto& c) -> Fault {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, geo::NurbsCurve<core::Vector4>>) {
          return weights_fault(c.control_points());
        } else if constexpr (std::is_same_v<C, geo::ParameterCurve>) {
          return parameter_curve_fault(c);
        } else if constexpr (std::is_same_v<C, geo::IntersectionCurve>) {
          // An intersection curve is checked through everything it holds: both surfaces, the
          // leader curve, and the two boundary curves where present.
          if (auto f = surface_fault(*c.surface0)) return f;
          if (auto f = surface_fault(*c.surface1)) return f;
          if (auto f = curve_fault(*c.leader)) return f;
          if (c.boundary0) {
            if (auto f = parameter_curve_fault(*c.boundary0)) return f;
          }
          if (c.boundary1) return parameter_curve_fault(*c.boundary1);
          return std::nullopt;
        } else {
          return std::nullopt;
        }
      },
      curve.kind);
}

Fault surface_fault(const geo::Surface& surface) {
  return std::visit(
      [](const auto& s) -> Fault {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, geo::Plane>) {
          // The cross product of the plane's two directions is its normal. With o at (0,0,0), p at
          // (1,0,0) and q at (2,0,0) it is (0,0,0), so no normal exists. Coinciding points give
          // the same result.
          const core::Vector3 n = core::cross(s.p - s.o, s.q - s.o);
          if (n.x == 0.0 && n.y == 0.0 && n.z == 0.0) return std::string("a plane whose two directions are parallel");
          return std::nullopt;
        } else if constexpr (std::is_same_v<S, geo::NurbsSurface>) {
          for (const auto& row : s.control_points()) {
            if (auto f = weights_fault(row)) return f;
          }
          return std::nullopt;
        } else if constexpr (std::is_same_v<S, geo::RevolutedCurve>) {
          // The axis is tested before the recursion into the curve, so a revolution with several
          // faults reports its axis.
          const core::Vector3& a = s.entity.revolution.axis;
          if (a.x == 0.0 && a.y == 0.0 && a.z == 0.0) return std::string("a revolution about an axis of length 0");
          if (auto f = curve_fault(s.entity.curve)) return f;
          return placement_fault(s.transform);
        } else if constexpr (std::is_same_v<S, geo::SphericalSurface>) {
          if (s.entity.radius == 0.0) return std::string("a sphere of radius 0");
          return placement_fault(s.transform);
        } else if constexpr (std::is_same_v<S, geo::ToroidalSurface>) {
          if (s.entity.small_radius == 0.0) return std::string("a torus of tube radius 0");
          return placement_fault(s.transform);
        } else {
          return std::nullopt;
        }
      },
      surface.kind);
}

// Finds the first fault, taking the edges of a shell before its faces, and names the place with
// indices from 0, as in "face 2 of shell 0 holds a plane whose two directions are parallel".
Fault record_fault(const CompressedSolid& record) {
  const auto where = [](std::string_view what, std::size_t i, std::size_t s, const std::string& fault) {
    return std::string(what) + " " + std::to_string(i) + " of shell " + std::to_string(s) + " holds " + fault;
  };
  for (std::size_t s = 0; s < record.boundaries.size(); ++s) {
    const topology::CompressedShell& shell = record.boundaries[s];
    for (std::size_t i = 0; i < shell.edges.size(); ++i) {
      if (auto f = curve_fault(shell.edges[i].curve)) return where("edge", i, s, *f);
    }
    for (std::size_t i = 0; i < shell.faces.size(); ++i) {
      if (auto f = surface_fault(shell.faces[i].surface)) return where("face", i, s, *f);
    }
  }
  return std::nullopt;
}

}  // namespace

KernelResult<std::string> serialize_body_operation(const ShapeHandle& body) {
  auto shape = solid_shape_from(body);
  if (!shape) return base::Err(shape.error());
  std::optional<topology::Solid> whole;
  const topology::Solid& solid = shape.value()->solid_for_now(whole);
  const auto unwritable = [](std::string why) {
    return base::Err(KernelError{"cannot serialize the solid: " + std::move(why), std::nullopt,
                                 KernelErrorKind::Unsupported});
  };
  // Writing runs unguarded, so a stop inside the record's deep copies (a
  // T-mesh linked to a point outside its list) is reported here instead of
  // unwinding into the caller.
  std::optional<CompressedSolid> record;
  try {
    record = topology::compress_solid(solid);
  } catch (const std::exception& e) {
    return unwritable(e.what());
  }
  // The text is an array of the format number 1 and the record, matching the tuple that loading
  // reads. If the record cannot be written, the writer is dropped with its partial text.
  base::json::Writer w;
  w.begin_array();
  w.u64(1);
  if (auto failure = bodies::write_record(w, *record)) return unwritable(std::move(*failure));
  w.end_array();
  return std::move(w).text();
}

KernelResult<ShapeHandle> deserialize_body_operation(std::string_view text) {
  // The whole tuple is read before the version is looked at, so text of another version whose
  // record does not parse gets the reader's error and not the version message.
  auto read = base::json::from_text<std::tuple<std::uint32_t, CompressedSolid>>(text);
  if (!read) return base::Err(unreadable(read.error().text()));
  auto [version, record] = std::move(read).value();
  if (version != 1) {
    return base::Err(KernelError{"serialized solid format " + std::to_string(version) + " is not 1", std::nullopt,
                                 KernelErrorKind::Parse});
  }
  // This has to come before the conversion, which moves the record away and hands its geometry to
  // kernel code.
  if (auto fault = record_fault(record)) return base::Err(unreadable(std::move(*fault)));
  // The conversion checks indices and wires and reports them as ordinary errors; the guard is for
  // a stop inside that work.
  auto solid = guarded("deserialize", [&]() -> KernelResult<topology::Solid> {
    auto converted = std::move(record).to_solid();
    if (!converted) return base::Err(unreadable(std::string(topology::to_string(converted.error()))));
    return std::move(converted).value();
  });
  if (!solid) return base::Err(solid.error());
  return make_solid_handle(std::move(solid).value());
}

// Loads as above, then accepts the body only if the validity check finds it valid.
KernelResult<ShapeHandle> deserialize_valid_body_operation(std::string_view text) {
  KernelResult<ShapeHandle> body = deserialize_body_operation(text);
  if (!body) return body;
  // Boundary crossings are warnings that never refuse: no wire check.
  const ValidityReport report = validity_check(*solid_from_shape(body.value()).value(), {});
  // Cancellation is tested before the report is used, so a cancelled load returns the cancelled
  // error even if the report says valid.
  if (is_cancelled()) return base::Err(cancelled_error());
  if (report.valid) return body;
  std::string message = report.message.value_or("");
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  // A crash inside the check keeps its own message and kind instead of being reported as bad
  // input.
  if (message.rfind(kCrashPrefix, 0) == 0)
    return base::Err(KernelError{std::move(message), std::nullopt, KernelErrorKind::Crashed});
  return base::Err(unreadable(std::move(message)));
}

}  // namespace vantorel::kernel::adapter
