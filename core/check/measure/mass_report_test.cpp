/*
 * Feeds small sets of bodies with easily checked volumes to the accumulator and compares the
 * finished report with figures worked out by hand. The sets differ in who has a material: all
 * bodies the same one, all but with different ones, only some, or none. Two cases compare the
 * whole JSON text, so member order and number format are held fixed as well.
 */
#include "core/check/measure/mass_report.hpp"

#include <gtest/gtest.h>

namespace vantorel::core::check {
namespace {

using kernel::meshing::BoundingBox;

TEST(MassAccumulator, MaterialsDecideMassDensityAndCentre) {
  const BoundingBox box{{0, 0, 0}, {1, 1, 1}};
  const EntryMaterial al{"Aluminium", 2.7};
  const EntryMaterial steel{"Steel", 7.8};
  MassAccumulator same;
  same.add_body("b0", 100, 10, {0, 0, 0}, box, al);
  same.add_body("b1", 300, 30, {4, 0, 0}, box, al);
  MassPropertiesReport r = same.finish();
  EXPECT_EQ(r.material, "Aluminium");
  EXPECT_EQ(r.density, 2.7);
  EXPECT_NEAR(*r.mass, 400 * 2.7 / 1000, 1e-12);
  // One density throughout, so weighing by mass or by volume gives the same centre: 4 × 300 / 400.
  EXPECT_NEAR(r.center_of_mass.x, 3.0, 1e-12);
  EXPECT_EQ(r.bodies.size(), 2u);
  EXPECT_TRUE(r.unassigned.empty());

  MassAccumulator mixed;
  mixed.add_body("b0", 100, 10, {0, 0, 0}, box, steel);
  mixed.add_body("b1", 100, 10, {2, 0, 0}, box, al);
  r = mixed.finish();
  EXPECT_EQ(r.material, "mixed");
  // 0.78 g and 0.27 g in 200 mm³ make a mean density of 5.25 g/cm³.
  EXPECT_NEAR(*r.density, 1000 * (0.78 + 0.27) / 200, 1e-12);
  EXPECT_NEAR(r.center_of_mass.x, 2 * 0.27 / (0.78 + 0.27), 1e-12);  // weighted by mass

  MassAccumulator partly;
  partly.add_body("b0", 100, 10, {0, 0, 0}, box, steel);
  partly.add_body("b1", 300, 10, {4, 0, 0}, box, std::nullopt);
  r = partly.finish();
  // Steel is the only name here, yet the body without a material makes it "mixed".
  EXPECT_EQ(r.material, "mixed");
  EXPECT_FALSE(r.mass || r.density);
  EXPECT_NEAR(r.center_of_mass.x, 3.0, 1e-12);  // weighted by volume
  EXPECT_EQ(r.unassigned, std::vector<std::string>{"b1"});
  EXPECT_EQ(r.bodies[1].mass, std::nullopt);
}

TEST(MassAccumulator, NothingToWeigh) {
  const MassPropertiesReport empty = MassAccumulator{}.finish();
  EXPECT_TRUE(empty.bbox.empty());
  EXPECT_EQ(empty.center_of_mass, (Point3{0, 0, 0}));
  EXPECT_FALSE(empty.mass || empty.density || empty.material);

  MassAccumulator flat;
  flat.add_body("all", 0, 2, {5, 5, 5}, BoundingBox{}, std::nullopt);
  const MassPropertiesReport r = flat.finish();
  // Neither mass nor volume can divide, so the body's own centroid (5, 5, 5) does not reach the
  // report.
  EXPECT_EQ(r.center_of_mass, (Point3{0, 0, 0}));
  // One entry gives no breakdown, though the unassigned list still names it.
  EXPECT_TRUE(r.bodies.empty());
  EXPECT_EQ(mass_properties_json(r),
            R"({"volume":0.0,"area":2.0,"centerOfMass":[0.0,0.0,0.0],"bbox":{"min":[null,null,null],)"
            R"("max":[null,null,null]},"unassigned":["all"]})");
}

TEST(MassPropertiesJson, MembersInOrderWithTheBreakdown) {
  MassAccumulator two;
  two.add_body("b0", 1000, 600, {5, 5, 5}, BoundingBox{{0, 0, 0}, {10, 10, 10}}, EntryMaterial{"Al", 2.5});
  // The second box sits on the first, so the union reaches z = 20 and equal volumes put the centre
  // at z = 10.
  two.add_body("b1", 1000, 600, {5, 5, 15}, BoundingBox{{0, 0, 10}, {10, 10, 20}}, std::nullopt);
  EXPECT_EQ(mass_properties_json(two.finish()),
            R"({"volume":2000.0,"area":1200.0,"centerOfMass":[5.0,5.0,10.0],)"
            R"("bbox":{"min":[0.0,0.0,0.0],"max":[10.0,10.0,20.0]},"material":"mixed",)"
            R"("bodies":[{"bodyId":"b0","volume":1000.0,"material":"Al","density":2.5,"mass":2.5},)"
            R"({"bodyId":"b1","volume":1000.0}],"unassigned":["b1"]})");
}

}  // namespace
}  // namespace vantorel::core::check
