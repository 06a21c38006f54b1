/*
 * Checks which tools a feature's JSON text evaluates to: their number, operation, target and
 * place, or the error text for kinds that make no solid. Tests that need an existing body apply a
 * box first, because evaluating alone merges nothing into the fixture's bodies.
 */
#include "core/regen/features/solid_feature.hpp"

#include <gtest/gtest.h>

#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

using part::BodyOperation;
using testing::RegenFixture;

TEST(EvaluateSolidFeature, KindsWithoutASolidOfTheirOwnCannotBePatterned) {
  RegenFixture fx;
  const char* cases[][2] = {
      {R"({"type":"sketch","plane":{"base":"XY"}})", "sketch features cannot be patterned or mirrored"},
      {R"({"type":"fillet","edges":{"all":true},"radius":1})",
       "fillet features cannot be patterned or mirrored"},
      {R"({"type":"linear_pattern","features":["f1"],"direction":[1,0,0],"count":2,"spacing":5})",
       "linear_pattern features cannot be patterned or mirrored"},
      {R"({"type":"shell","thickness":1})", "shell features cannot be patterned or mirrored"},
  };
  for (const auto& c : cases) {
    auto tools = fx.evaluate(c[0]);
    // Stops here on an unexpected success, since error() below is meant for a failed result only.
    ASSERT_FALSE(tools.has_value()) << c[0];
    EXPECT_EQ(tools.error(), c[1]);
  }
}

TEST(EvaluateSolidFeature, TheOperationIsNewForTheFirstBodyThenAddAndTheTargetIsCopied) {
  RegenFixture fx;
  auto first = fx.evaluate(R"({"type":"box","size":[1,1,1]})");
  ASSERT_EQ(first.value().size(), 1u);
  EXPECT_EQ(first.value()[0].operation, BodyOperation::kNew);
  EXPECT_EQ(first.value()[0].target, std::nullopt);
  // This is what puts the first body in place, so the next box with no operation of its own reads
  // as add instead of new.
  ASSERT_EQ(fx.apply(R"({"type":"box","size":[1,1,1]})"), "");

  auto second = fx.evaluate(R"({"type":"box","size":[1,1,1],"target":"b0"})");
  EXPECT_EQ(second.value()[0].operation, BodyOperation::kAdd);
  EXPECT_EQ(second.value()[0].target, std::optional<std::string>("b0"));
  // An operation written in the feature wins over the default: a body exists, yet the sphere stays
  // new.
  auto given = fx.evaluate(R"({"type":"sphere","radius":1,"operation":"new"})");
  EXPECT_EQ(given.value()[0].operation, BodyOperation::kNew);
}

TEST(EvaluateSolidFeature, TheInstancePlacementMovesEverySolid) {
  RegenFixture fx;
  Placement shift = kIdentityPlacement;
  // Element 3 is the shift along x, so the box 2 wide spans x from 100 to 102 while its y still
  // ends at 3.
  shift[3] = 100;
  ASSERT_EQ(fx.apply(R"({"type":"box","size":[2,3,4]})", shift), "");
  const auto box = fx.bounds(0);
  EXPECT_NEAR(box.min.x, 100, 1e-12);
  EXPECT_NEAR(box.max.x, 102, 1e-12);
  EXPECT_NEAR(box.max.y, 3, 1e-12);
}

TEST(EvaluateSolidFeature, AHoleGivesItsCutsWithTheDrillPointCone) {
  RegenFixture fx;
  ASSERT_EQ(fx.apply(R"({"type":"box","size":[20,20,10]})"), "");
  auto tools =
      fx.evaluate(R"({"type":"hole","plane":{"base":"XY","offset":10},"points":[[5,5]],"kind":"simple","diameter":5,"depth":4})");
  ASSERT_TRUE(tools.has_value()) << tools.error();
  ASSERT_EQ(tools.value().size(), 2u);  // bore, drill point
  // Both tools must cut although a body exists, where a box without an operation would add.
  for (const ToolSolid& tool : tools.value()) {
    EXPECT_EQ(tool.operation, BodyOperation::kCut);
    EXPECT_EQ(tool.target, std::nullopt);
  }
}

}  // namespace
}  // namespace vantorel::core::regen
