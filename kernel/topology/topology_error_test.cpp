/*
 * Pins the number, name and sentence of the topology errors against a hand-written table, then
 * checks that a sentence streams without padding.
 */
#include "kernel/topology/topology_error.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <vector>

namespace vantorel::kernel::topology {
namespace {

TEST(TopologyError, EveryCaseHasItsExactSentence) {
  struct Case {
    TopologyError error;
    const char* name;
    const char* text;
    // A second hold on the text: an edit made alike in the table and here still fails if it
    // changes the length.
    std::size_t bytes;
  };
  const std::vector<Case> cases{
      {TopologyError::SameVertex, "SameVertex", "Two same vertices cannot construct an edge.", 43},
      {TopologyError::EmptyWire, "EmptyWire", "This wire is empty.", 19},
      {TopologyError::NotClosedWire, "NotClosedWire", "This wire is not closed.", 24},
      {TopologyError::NotSimpleWire, "NotSimpleWire", "This wire is not simple.", 24},
      {TopologyError::NotDisjointWires, "NotDisjointWires", "Some wires has a shared vertex.", 31},
      {TopologyError::EmptyShell, "EmptyShell", "This shell is empty.", 20},
      {TopologyError::NotConnected, "NotConnected", "This shell is not connected.", 28},
      {TopologyError::NotClosedShell, "NotClosedShell", "This shell is not oriented and closed.", 38},
      {TopologyError::NotManifold, "NotManifold", "This shell is not a manifold.", 29},
      {TopologyError::InvalidIndex, "InvalidIndex",
       "The compressed shape refers to a vertex or edge that does not exist.", 68},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Row i must hold the case numbered i, so a renumbered enum fails here even where its texts
    // still match.
    EXPECT_EQ(static_cast<std::size_t>(c.error), i);
    EXPECT_EQ(to_string(c.error), c.text);
    EXPECT_EQ(to_string(c.error).size(), c.bytes);
    EXPECT_EQ(debug_name(c.error), c.name);
  }
}

TEST(TopologyError, StreamsTheBareSentenceWhateverTheFieldWidth) {
  std::ostringstream out;
  // Padding to 80 would put 61 spaces before the 19-byte sentence, and a width left set would put
  // 79 before the bar; the expected text rules out both.
  out << std::setw(80) << std::right << TopologyError::EmptyWire << '|';
  EXPECT_EQ(out.str(), "This wire is empty.|");
}

}  // namespace
}  // namespace vantorel::kernel::topology
