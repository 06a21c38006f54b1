#pragma once
// The error of the profile and planar-face builders: why a sketch profile or
// a set of wires cannot become a planar face. Each case has a fixed
// sentence; callers put it into their own messages ("cannot make a planar
// face from the profile: " followed by the sentence).
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "kernel/topology/topology_error.hpp"

namespace vantorel::kernel::modeling {

struct ProfileBuildError {
  enum class Kind : std::uint8_t {
    Topology,                   // a topology builder refused; its own sentence
    NotOnOnePlane,              // the wires do not lie in one plane
    EdgeCountMismatch,          // wires of a homotopy with different edge counts
    OpenWire,                   // a profile wire is not closed
    AmbiguousNesting,           // loops overlap or touch
    NoOuterLoop,                // no loop with positive signed area
    DegenerateArcTangent,       // an arc tangent of (near) zero length
    ArcTangentParallelToChord,  // an arc tangent along the arc's chord
  };

  Kind kind = Kind::NotOnOnePlane;
  // Meaningful for Kind::Topology only.
  topology::TopologyError topology = topology::TopologyError::SameVertex;

  static constexpr ProfileBuildError of(Kind kind) { return {kind, {}}; }
  static constexpr ProfileBuildError from(topology::TopologyError error) {
    return {Kind::Topology, error};
  }

  friend constexpr bool operator==(const ProfileBuildError& a, const ProfileBuildError& b) {
    return a.kind == b.kind && (a.kind != Kind::Topology || a.topology == b.topology);
  }
};

// The sentence, with its final full stop.
std::string_view to_string(const ProfileBuildError& error);

// Writes the sentence alone (a field width set on the stream does not pad it).
std::ostream& operator<<(std::ostream& out, const ProfileBuildError& error);

}  // namespace vantorel::kernel::modeling
