/*
 * Pins the exact text of the mass and measurement results by printing the value trees with to_text
 * and comparing whole strings. A changed key, a number printed in another form or an optional
 * member that appears unasked therefore fails a test. Each case fills just the fields it is about
 * and leaves the rest at their defaults, which then show up in the expected text or are absent
 * from it.
 */
#include "shell/control/results/analysis_results.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json/json.hpp"

namespace vantorel::shell::control {
namespace {

namespace check = core::check;
using base::json::to_text;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The report's own mass, density and material stay unset although b2 has all three, since b1 has
// none.
check::MassPropertiesReport two_bodies() {
  check::MassPropertiesReport r;
  r.volume = 1000.0;
  r.area = 600.0;
  // The negative zero checks that the sign survives printing: the expected text has -0.0.
  r.center_of_mass = {5.0, 5.0, -0.0};
  r.bbox.min = {0.0, 0.0, 0.0};
  // A large whole value prints in exponent form, as 1e16 without the ".0" that 10.0 keeps.
  r.bbox.max = {10.0, 10.0, 1e16};
  // The numbers agree with each other: 400 + 600 is the total volume of 1000, and 600 * 7.85 /
  // 1000 gives the mass 4.71.
  r.bodies = {check::BodyMass{"b1", 400.0, std::nullopt, std::nullopt, std::nullopt},
              check::BodyMass{"b2", 600.0, std::string("Steel"), 7.85, 4.71}};
  r.unassigned = {"b1"};
  return r;
}

TEST(MassPropertiesResult, LeavesOutMassDensityAndMaterialWhenABodyHasNone) {
  EXPECT_EQ(to_text(mass_properties_result_json(two_bodies())),
            R"({"area":600.0,"bbox":{"max":[10.0,10.0,1e16],"min":[0.0,0.0,0.0]},)"
            R"("bodies":[{"bodyId":"b1","volume":400.0},)"
            R"({"bodyId":"b2","density":7.85,"mass":4.71,"material":"Steel","volume":600.0}],)"
            R"("centerOfMass":[5.0,5.0,-0.0],"unassigned":["b1"],"volume":1000.0})");
}

TEST(MassPropertiesResult, OneMaterialBodyHasNoListsAndNonFiniteMeasuresAreNull) {
  check::MassPropertiesReport r;
  // NaN has no JSON number, so the volume is expected as null with its key kept, unlike an unset
  // optional.
  r.volume = kNaN;
  r.mass = 7.85;
  r.density = 7.85;
  r.material = "Steel";
  // An empty box is infinite on every axis.
  EXPECT_EQ(to_text(mass_properties_result_json(r)),
            R"({"area":0.0,"bbox":{"max":[null,null,null],"min":[null,null,null]},"centerOfMass":[0.0,0.0,0.0],)"
            R"("density":7.85,"mass":7.85,"material":"Steel","volume":null})");
}

TEST(MeasureResult, OneEntityHasNoSecondAndEmptyWarnings) {
  check::Measurement m;
  m.exact = true;
  m.method = "kernel";
  m.a.kind = check::EntityKind::kFace;
  m.a.model_id = "m1";
  m.a.body_id = "e1";
  m.a.id = 3;
  m.a.geometry = "plane";
  m.a.area = 200.0;
  m.a.normal = kernel::core::Vector3{0.0, 0.0, 1.0};
  EXPECT_EQ(to_text(measure_result_json(m)),
            R"({"a":{"area":200.0,"bodyId":"e1","geometry":"plane","id":3,"kind":"face","modelId":"m1",)"
            R"("normal":[0.0,0.0,1.0]},"exact":true,"method":"kernel","warnings":[]})");
}

TEST(MeasureResult, TwoEntitiesCarryDistanceAngleAndTolerance) {
  check::Measurement m;
  m.exact = false;
  m.method = "tessellation";
  m.tolerance = 0.05;
  m.a.kind = check::EntityKind::kPoint;
  m.a.geometry = "point";
  m.a.point = kernel::core::Point3{0.0, 0.0, 0.0};
  // The optional must hold an entity before the lines below write through ->.
  m.b = check::EntityGeometry{};
  m.b->kind = check::EntityKind::kEdge;
  m.b->geometry = "line";
  m.distance = check::DistanceResult{2.5, {0, 0, 0}, {0, 0, 2.5}, {0, 0, 2.5}};
  m.center_distance = 3.0;
  // Degrees and supplement add up to 180, here 90 + 90.
  m.angle = check::AngleResult{90.0, 90.0, "line_plane"};
  m.warnings = {"approximate"};
  EXPECT_EQ(to_text(measure_result_json(m)),
            R"({"a":{"geometry":"point","kind":"point","point":[0.0,0.0,0.0]},)"
            R"("angle":{"between":"line_plane","degrees":90.0,"supplement":90.0},)"
            R"("b":{"geometry":"line","kind":"edge"},"centerDistance":3.0,)"
            R"("distance":{"delta":[0.0,0.0,2.5],"pointA":[0.0,0.0,0.0],"pointB":[0.0,0.0,2.5],"value":2.5},)"
            R"("exact":false,"method":"tessellation","tolerance":0.05,"warnings":["approximate"]})");
}

}  // namespace
}  // namespace vantorel::shell::control
