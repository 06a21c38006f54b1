/*
 * Turns a topology error into text: its number picks a row of a constant table holding the
 * sentence and the short name, and stream output writes that same sentence.
 */
#include "kernel/topology/topology_error.hpp"

#include <array>
#include <ostream>
#include <string>

#include "base/panic.hpp"

namespace vantorel::kernel::topology {

namespace {

struct CaseText {
  std::string_view name;
  std::string_view sentence;
};

// Indexed by the case's number.
constexpr std::array<CaseText, 10> kCases{{
    {"SameVertex", "Two same vertices cannot construct an edge."},
    {"EmptyWire", "This wire is empty."},
    {"NotClosedWire", "This wire is not closed."},
    {"NotSimpleWire", "This wire is not simple."},
    {"NotDisjointWires", "Some wires has a shared vertex."},
    {"EmptyShell", "This shell is empty."},
    {"NotConnected", "This shell is not connected."},
    {"NotClosedShell", "This shell is not oriented and closed."},
    {"NotManifold", "This shell is not a manifold."},
    {"InvalidIndex", "The compressed shape refers to a vertex or edge that does not exist."},
}};

const CaseText& case_of(TopologyError error) {
  // The number is the row, so the table must keep the enum's order: NotClosedWire = 2 reads the
  // third row.
  const auto index = static_cast<std::size_t>(error);
  // A value outside the ten cases can only come from a cast of bad data.
  if (index >= kCases.size())
    base::panic("invalid topology error value " + std::to_string(index));
  return kCases[index];
}

}  // namespace

// The view points into a string literal, so it stays valid for the whole run.
std::string_view to_string(TopologyError error) { return case_of(error).sentence; }

std::string_view debug_name(TopologyError error) { return case_of(error).name; }

std::ostream& operator<<(std::ostream& out, TopologyError error) {
  const std::string_view text = to_string(error);
  // write ignores the field width and leaves it set; without this reset it would pad whatever the
  // caller prints next.
  out.width(0);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return out;
}

}  // namespace vantorel::kernel::topology
