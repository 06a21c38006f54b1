/*
 * Checks the error's fixed sentences, both as returned by to_string and as streamed, and then its
 * equality, which looks at the wrapped topology error only when both sides are of kind Topology.
 */
#include "kernel/modeling/profile_build_error.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

namespace vantorel::kernel::modeling {
namespace {

using Kind = ProfileBuildError::Kind;
using topology::TopologyError;

TEST(ProfileBuildError, EveryKindDisplaysItsSentence) {
  struct Case {
    ProfileBuildError error;
    const char* text;
  };
  // The first two rows go through topology::to_string; the other seven read table entries 1 to 7,
  // so reordering the kinds without the table fails here. A new kind needs its own row.
  const Case cases[] = {
      {ProfileBuildError::from(TopologyError::NotClosedWire), "This wire is not closed."},
      {ProfileBuildError::from(TopologyError::InvalidIndex),
       "The compressed shape refers to a vertex or edge that does not exist."},
      {ProfileBuildError::of(Kind::NotOnOnePlane),
       "cannot attach a plane to a wire that is not on one plane."},
      {ProfileBuildError::of(Kind::EdgeCountMismatch),
       "The wires must contain the same number of edges to create a homotopy."},
      {ProfileBuildError::of(Kind::OpenWire), "all wires must be closed for profile construction."},
      {ProfileBuildError::of(Kind::AmbiguousNesting),
       "ambiguous nesting between loops; loops may overlap or touch."},
      {ProfileBuildError::of(Kind::NoOuterLoop),
       "no outer loop found; at least one wire must have positive signed area."},
      {ProfileBuildError::of(Kind::DegenerateArcTangent),
       "circular-arc tangent is degenerate (zero or near-zero)."},
      {ProfileBuildError::of(Kind::ArcTangentParallelToChord),
       "circular-arc tangent is parallel to the chord between the arc endpoints."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_string(c.error), c.text);
    std::ostringstream out;
    // 200 is wider than any sentence here, so padding would show. The bar must follow the full
    // stop directly: a width left set on the stream would put 199 fill characters before it.
    out << std::setw(200) << c.error << '|';
    EXPECT_EQ(out.str(), std::string(c.text) + "|");
  }
}

TEST(ProfileBuildError, TopologyCasesCompareByTheWrappedError) {
  EXPECT_EQ(ProfileBuildError::from(TopologyError::EmptyWire),
            ProfileBuildError::from(TopologyError::EmptyWire));
  EXPECT_NE(ProfileBuildError::from(TopologyError::EmptyWire),
            ProfileBuildError::from(TopologyError::NotSimpleWire));
  // The kinds differ, so the comparison is settled before either topology value is read.
  EXPECT_NE(ProfileBuildError::from(TopologyError::SameVertex),
            ProfileBuildError::of(Kind::NotOnOnePlane));
  EXPECT_EQ(ProfileBuildError::of(Kind::OpenWire), ProfileBuildError::of(Kind::OpenWire));
}

}  // namespace
}  // namespace vantorel::kernel::modeling
