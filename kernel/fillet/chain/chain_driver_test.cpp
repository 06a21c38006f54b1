/*
 * Runs fillet_chain on small box shells and checks both of its outcomes. Chains are picked by
 * position in the top face's wire, so a list such as {0, 2} can leave a gap on purpose. Refusals
 * are mostly checked by error text and by comparing face handles taken before and after the call.
 * Accepted chains must leave a closed shell with one more face per chain edge.
 */
#include "kernel/fillet/chain/chain_driver.hpp"

#include <gtest/gtest.h>

#include "kernel/fillet/entry/testing/entry_test_shells.hpp"
#include "kernel/fillet/shell/shell_volume.hpp"

namespace vantorel::kernel::fillet {
namespace {

using testing::box_shell;

FilletParams circular(RadiusSpec radius) { return {CircularProfile{}, std::move(radius), 8}; }
FilletParams circular(double r) { return circular({RadiusSpec::Constant{r}}); }

// The top face's wire of the 2 × 2 × 2 box as the top walks it: front,
// right, back, left.
Chain top_edges(const Shell& box, std::vector<std::size_t> positions) {
  Chain chain;
  for (const std::size_t i : positions) chain.push_back(box.faces[1].boundaries()[0].at(i));
  return chain;
}

TEST(FilletChainDriver, RefusesChainsItCannotBuildAndChangesNothing) {
  struct Case {
    const char* name;
    std::vector<std::size_t> positions;
    FilletParams params;
    const char* text;
  };
  // The two laws on the closed chain fail for different reasons. The first gives 0.25 at t = 0 and
  // 0.25 + 1e-9 at t = 1, which is already too far apart. The second gives NaN, which compares
  // false with everything, so it is refused only if the check demands closeness instead of looking
  // for a gap.
  const Case cases[] = {
      {"edges out of order", {0, 2}, circular(0.25), "Wire must be continuous."},
      {"closed chain, law apart at its ends", {0, 1, 2, 3},
       circular({RadiusSpec::Variable{[](double t) { return 0.25 + 1e-9 * t; }}}),
       "Variable radius on closed wire requires f(0.0) ~= f(1.0)."},
      {"closed chain, law not a number", {0, 1, 2, 3},
       circular({RadiusSpec::Variable{[](double) { return std::nan(""); }}}),
       "Variable radius on closed wire requires f(0.0) ~= f(1.0)."},
      {"radii for another chain", {0, 1}, circular({RadiusSpec::PerEdge{{0.25, 0.25, 0.25}}}),
       "Per-edge radius count (3) does not match edge count (2)."},
  };
  for (const Case& c : cases) {
    Shell box = box_shell(2, 2, 2);
    // Taken before the call, because fillet_chain works on this same shell object.
    const auto before = testing::face_handles(box);
    const auto result = fillet_chain(box, top_edges(box, c.positions), c.params);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().to_string(), c.text) << c.name;
    EXPECT_EQ(testing::face_handles(box), before) << c.name;
  }
  // Two edges that no face walks one after the other.
  Shell box = box_shell(2, 2, 2);
  // Edge 0 of the top joined to the inverted edge 0 of the bottom; only the refusal is checked
  // here, not its text.
  const Chain apart{box.faces[1].boundaries()[0].at(0), box.faces[0].boundaries()[0].at(0).inverse()};
  EXPECT_FALSE(fillet_chain(box, apart, circular(0.25)));
}

TEST(FilletChainDriver, ALawEqualAtBothEndsWithinRoundingIsAccepted) {
  Shell box = box_shell(2, 2, 2);
  // The ends differ by 1e-13, against the 1e-9 refused above, so the two tests bracket the
  // tolerance.
  const auto law = [](double t) { return 0.25 + 1e-13 * t; };
  ASSERT_TRUE(fillet_chain(box, top_edges(box, {0, 1, 2, 3}), circular({RadiusSpec::Variable{law}})));
  // Six box faces plus one fillet for each of the four edges.
  EXPECT_EQ(box.faces.size(), 10u);
  EXPECT_TRUE(testing::is_closed_shell(box));
}

TEST(FilletChainDriver, AChainOfOneEdgeIsASingleEdgeFillet) {
  Shell box = box_shell(2, 2, 2);
  ASSERT_TRUE(fillet_chain(box, top_edges(box, {0}), circular(0.25)));
  EXPECT_EQ(box.faces.size(), 7u);
  EXPECT_TRUE(testing::is_closed_shell(box));
}

// The failure comes after surfaces and cuts exist, so this covers the driver's restoring of the
// shell and not just its early checks.
TEST(FilletChainDriver, AChainFailingInItsAssemblyLeavesTheShellAsItWas) {
  Shell shell = testing::box_with_split_side();
  const double volume = enclosed_volume(shell.faces);
  const auto before = testing::face_handles(shell);
  const auto result = fillet_chain(shell, top_edges(shell, {0, 1}), circular(0.25));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "Geometry failed: insert end curve.");
  EXPECT_EQ(testing::face_handles(shell), before);
  EXPECT_TRUE(testing::is_closed_shell(shell));
  EXPECT_NEAR(enclosed_volume(shell.faces), volume, 1e-12);
}

}  // namespace
}  // namespace vantorel::kernel::fillet
