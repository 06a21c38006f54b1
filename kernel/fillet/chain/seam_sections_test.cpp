#include "kernel/fillet/chain/seam_sections.hpp"

#include <gtest/gtest.h>

#include "kernel/fillet/chain/junction_cuts.hpp"
#include "kernel/fillet/entry/testing/entry_test_shells.hpp"

namespace vantorel::kernel::fillet {
namespace {

JunctionSection at(double t) { return {{}, {}, {}, {}, {}, {}, t}; }

TEST(FilletSeamSections, SectionsTooCloseOnOneEdgeAreDroppedWithTheirPartners) {
  // Three straight edges of range [0, 1]; edge 1's sections lie 0.2 apart.
  const Shell box = testing::box_shell(2, 2, 2);
  const Wire& top = box.faces[1].boundaries()[0];
  const std::vector<Edge> edges{top.at(0), top.at(1), top.at(2)};
  std::vector<EdgeJunctionSections> s(3);
  s[0].end = at(0.9);
  s[1].start = at(0.4), s[1].end = at(0.6);
  s[2].start = at(0.1);
  drop_short_sections(s, edges);
  for (const auto& e : s) EXPECT_FALSE(e.start || e.end);

  std::vector<EdgeJunctionSections> apart(3);
  apart[1].start = at(0.1), apart[1].end = at(0.9);
  drop_short_sections(apart, edges);
  EXPECT_TRUE(apart[1].start && apart[1].end);
}

struct Junctions {
  Shell shell;
  std::vector<Edge> edges;
  std::vector<std::size_t> sides;
  std::vector<bool> smooth;
  ChainParameters parameters;
};

// The top outline of a stadium prism as a closed chain on the top face.
Junctions stadium_top() {
  Junctions j{testing::stadium_shell(3, 1.5, 1, 1, 2), {}, {}, {}, {}};
  for (const Edge& e : j.shell.faces[0].boundaries()[0]) j.edges.push_back(e);
  for (std::size_t k = 0; k < j.edges.size(); ++k) j.sides.push_back(2 + k);
  for (std::size_t k = 0; k <= j.edges.size(); ++k)
    j.smooth.push_back(junction_is_smooth(true, j.edges, 0.999999, k));
  j.parameters = chain_parameters(j.edges).value();
  return j;
}

TEST(FilletSeamSections, SmoothJunctionsBetweenSideFacesGetTheSectionAtTheirVertex) {
  const Junctions j = stadium_top();
  for (std::size_t k = 0; k <= j.edges.size(); ++k) ASSERT_TRUE(j.smooth[k]) << k;
  for (const double r : {0.4, 0.0}) {
    const RadiusFunction radius = constant_radius(r);
    std::vector<EdgeJunctionSections> sections(j.edges.size());
    find_seam_sections(sections, {j.edges, j.sides, j.shell.faces, 0, radius, true, j.smooth,
                                  j.parameters});
    for (std::size_t k = 0; k < j.edges.size(); ++k) {
      // A zero radius finds nothing.
      ASSERT_EQ(sections[k].start.has_value(), r > 0) << k;
      ASSERT_EQ(sections[k].end.has_value(), r > 0) << k;
      if (r == 0) continue;
      // Across the junction the ball stands where the two side faces meet:
      // the section plane cuts both edges at the vertex, the seam r below it.
      const auto [a, b] = oriented_curve(j.edges[k]).parameter_range();
      EXPECT_NEAR(sections[k].start->edge_parameter, a, 1e-9) << k;
      EXPECT_NEAR(sections[k].end->edge_parameter, b, 1e-9) << k;
      EXPECT_NEAR(core::magnitude(sections[k].start->seam_point - j.edges[k].front().point()),
                  0.4, 1e-9)
          << k;
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::fillet
