#pragma once
// What one fillet call is asked to do (FilletParams) and the one error every
// fallible fillet operation answers with (FilletError).
//
// FilletError's texts reach the user through the kernel adapter, so each is
// fixed; the text payloads name a failed step and must point at storage that
// lives as long as the program (string literals).
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "kernel/fillet/geometry/ball_sampling.hpp"
#include "kernel/fillet/surfaces/fillet_profile.hpp"

namespace vantorel::kernel::fillet {

// The ball radius along an edge or a chain.
struct RadiusSpec {
  struct Constant {
    double radius;
  };
  // A law of the position t ∈ [0, 1] along the edge or chain.
  struct Variable {
    RadiusFunction law;
  };
  // One radius per selected edge, in the order of the selection.
  struct PerEdge {
    std::vector<double> radii;
  };
  std::variant<Constant, Variable, PerEdge> kind;
};

struct FilletParams {
  BlendProfile profile;
  RadiusSpec radius;
  // The initial number of sections of each fillet surface (the adapter keeps
  // it in [5, 96]).
  std::uint64_t section_count = 0;
};

class FilletError {
 public:
  struct VariableRadiusNotClosed {};
  struct WireNotContinuous {};
  struct SharedFaceNotFound {};
  struct AdjacentFacesNotFound {};
  struct FilletSurfaceFailed {};
  struct GeometryFailed {
    std::string_view step;  // lower case, no full stop; static storage
  };
  struct NonManifoldEdge {
    std::uint64_t faces;
  };
  struct EdgeNotFound {};
  struct UnsupportedGeometry {
    std::string_view what;  // static storage
  };
  struct VertexBlend {};
  struct EdgeTooShort {
    std::uint64_t edge;  // position in the caller's selection, from 0
    double length;
    double max_radius;
    // Whether max_radius itself passes: a bound set by the edge's own bend
    // is not reached (a radius must stay below it), one set by its length is.
    bool max_radius_passes = true;
  };
  struct RadiusCountMismatch {
    std::uint64_t radii;
    std::uint64_t edges;
  };
  // index() is the kind number other code refers to (0 … 11).
  using Variant = std::variant<VariableRadiusNotClosed, WireNotContinuous, SharedFaceNotFound,
                               AdjacentFacesNotFound, FilletSurfaceFailed, GeometryFailed,
                               NonManifoldEdge, EdgeNotFound, UnsupportedGeometry, VertexBlend,
                               EdgeTooShort, RadiusCountMismatch>;

  // Implicit, so that any kind stands where a FilletError is expected.
  template <class Kind, std::enable_if_t<std::is_constructible_v<Variant, Kind>, int> = 0>
  FilletError(Kind kind) : value_(kind) {}

  static FilletError geometry_failed(std::string_view step) { return GeometryFailed{step}; }

  const Variant& value() const noexcept { return value_; }
  std::size_t kind() const noexcept { return value_.index(); }
  template <class Kind>
  bool is() const noexcept {
    return std::holds_alternative<Kind>(value_);
  }
  template <class Kind>
  const Kind* get_if() const noexcept {
    return std::get_if<Kind>(&value_);
  }

  // The user-visible sentence, e.g. "Geometry failed: cut face0 by bezier.".
  std::string to_string() const;

 private:
  Variant value_;
};

}  // namespace vantorel::kernel::fillet
