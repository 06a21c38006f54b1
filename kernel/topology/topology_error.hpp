#pragma once
// The one error of topology construction and validation: why vertices,
// edges, wires, faces, shells or solids cannot be assembled, or why a stored
// (compressed) shape cannot be expanded. Each case has a fixed sentence, and
// that sentence is what reaches the user inside the callers' messages.
#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace vantorel::kernel::topology {

enum class TopologyError : std::uint8_t {
  SameVertex = 0,
  EmptyWire = 1,
  NotClosedWire = 2,
  NotSimpleWire = 3,
  NotDisjointWires = 4,
  EmptyShell = 5,
  NotConnected = 6,
  NotClosedShell = 7,
  NotManifold = 8,
  InvalidIndex = 9,
};

// The sentence of the case, e.g. "This wire is empty.".
std::string_view to_string(TopologyError error);
// The case's name, e.g. "EmptyWire" (the form panic texts use).
std::string_view debug_name(TopologyError error);

// Writes the sentence alone: a field width set on the stream does not pad it
// (and is reset, as after any formatted output).
std::ostream& operator<<(std::ostream& out, TopologyError error);

}  // namespace vantorel::kernel::topology
