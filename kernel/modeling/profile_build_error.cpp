#include "kernel/modeling/profile_build_error.hpp"

#include <array>
#include <ostream>
#include <string>

#include "base/panic.hpp"

namespace vantorel::kernel::modeling {
namespace {

// Indexed by the kind; the first entry is never read (the topology error
// speaks for itself).
constexpr std::array<std::string_view, 8> kSentences{{
    "",
    "cannot attach a plane to a wire that is not on one plane.",
    "The wires must contain the same number of edges to create a homotopy.",
    "all wires must be closed for profile construction.",
    "ambiguous nesting between loops; loops may overlap or touch.",
    "no outer loop found; at least one wire must have positive signed area.",
    "circular-arc tangent is degenerate (zero or near-zero).",
    "circular-arc tangent is parallel to the chord between the arc endpoints.",
}};

}  // namespace

std::string_view to_string(const ProfileBuildError& error) {
  if (error.kind == ProfileBuildError::Kind::Topology) return topology::to_string(error.topology);
  const auto index = static_cast<std::size_t>(error.kind);
  // Only a cast of bad data gets here with a value outside the kinds.
  if (index >= kSentences.size())
    base::panic("invalid profile build error value " + std::to_string(index));
  return kSentences[index];
}

std::ostream& operator<<(std::ostream& out, const ProfileBuildError& error) {
  const std::string_view text = to_string(error);
  out.width(0);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return out;
}

}  // namespace vantorel::kernel::modeling
