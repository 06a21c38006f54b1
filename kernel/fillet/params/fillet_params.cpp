/*
 * Turns a fillet error into its user-visible sentence. to_string hands the stored variant to a
 * visitor with one overload per error kind, so the text depends on the kind and its payload alone.
 * Kinds without a payload return a constant; the others splice in their numbers or names.
 */
#include "kernel/fillet/params/fillet_params.hpp"

#include "base/number_text.hpp"

namespace vantorel::kernel::fillet {
namespace {

// std::visit needs a match for every alternative of FilletError::Variant, so a kind added there
// without a sentence here does not compile.
struct ErrorText {
  std::string operator()(const FilletError::VariableRadiusNotClosed&) const {
    return "Variable radius on closed wire requires f(0.0) ~= f(1.0).";
  }
  std::string operator()(const FilletError::WireNotContinuous&) const {
    return "Wire must be continuous.";
  }
  std::string operator()(const FilletError::SharedFaceNotFound&) const {
    return "Shared face not found.";
  }
  std::string operator()(const FilletError::AdjacentFacesNotFound&) const {
    return "Adjacent faces not found.";
  }
  std::string operator()(const FilletError::FilletSurfaceFailed&) const {
    return "Fillet surface computation failed.";
  }
  // The full stop is added here, which is why the step must come without one.
  std::string operator()(const FilletError::GeometryFailed& e) const {
    return "Geometry failed: " + std::string(e.step) + ".";
  }
  std::string operator()(const FilletError::NonManifoldEdge& e) const {
    return "Non-manifold edge: shared by " + std::to_string(e.faces) + " faces.";
  }
  std::string operator()(const FilletError::EdgeNotFound&) const {
    return "Edge not found in shell.";
  }
  std::string operator()(const FilletError::UnsupportedGeometry& e) const {
    return "Unsupported geometry: " + std::string(e.what) + ".";
  }
  std::string operator()(const FilletError::VertexBlend&) const {
    return "Three or more filleted edges meet at a vertex; vertex blends are not supported.";
  }
  // Both lengths are rounded to four decimals, so 1.23456 prints as 1.2346 and 0.00004 as 0.0000.
  // The edge number is the payload's, counted from 0.
  std::string operator()(const FilletError::EdgeTooShort& e) const {
    return "Edge too short for fillet radius: selected edge #" + std::to_string(e.edge) + " is " +
           base::fixed_number(e.length, 4) + " long; the largest radius it allows is " +
           base::fixed_number(e.max_radius, 4) + ".";
  }
  std::string operator()(const FilletError::RadiusCountMismatch& e) const {
    return "Per-edge radius count (" + std::to_string(e.radii) + ") does not match edge count (" +
           std::to_string(e.edges) + ").";
  }
};

}  // namespace

std::string FilletError::to_string() const { return std::visit(ErrorText{}, value_); }

}  // namespace vantorel::kernel::fillet
