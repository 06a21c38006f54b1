// The non-finite guard names the first number, in written order, that the
// written text would spell as null, in every record family.
#include "core/part/non_finite.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/part/testing/part_test_support.hpp"

namespace vantorel::core::part {
namespace {

// JSON text has no spelling for NaN or an infinity, so the tests read a finite document and put
// these values in afterwards.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One document with a finite number at each place the tests change. The rows rely on the order of
// the features: 0 sketch, 1 box, 2 fillet, 3 circular pattern, 4 loft, 5 import, 6 move face.
// Optional members such as the label, the start condition and the calibration must stay present,
// because the rows dereference them without a check.
constexpr const char* kDocument =
    R"({"schema":"vantorel.part/1","name":"P","parameters":[{"name":"w","value":40,"min":0.0}],)"
    R"("features":[)"
    R"({"id":"s1","type":"sketch","plane":{"base":"XY","offset":1},)"
    R"("profiles":[{"kind":"circle","center":[0,0],"radius":3}],)"
    R"("entities":[{"type":"line","id":"l1","start":[0,0],"end":[10,5.5]}],)"
    R"("dimensions":[{"id":"d1","type":"distance","refs":["l1"],"value":10,"label":[1,2]}]},)"
    R"({"id":"b1","type":"box","size":[10,20,30]},)"
    R"({"id":"f1","type":"fillet","edges":{"near":[[1,2,3]]},"radius":1},)"
    R"({"id":"cp","type":"circular_pattern","features":[],"axis":{"origin":[0,0,0],"direction":[0,0,1]},"count":3},)"
    R"({"id":"lo","type":"loft","sections":["a"],"startCondition":{"type":"normal","weight":1}},)"
    R"({"id":"im","type":"import","source":{},"transform":{"rotate":{"axis":{"origin":[0,0,0],"direction":[1,0,0]},)"
    R"("angle":90},"translate":[0,0,1]}},)"
    R"({"id":"mf","type":"move_face","faces":{},"direction":[0,0,1],"distance":1}],)"
    R"("references":[{"id":"r1","image":{},"plane":{},"placement":{"width":120},)"
    R"("calibration":{"p1":[0,0],"p2":[1,0],"distance":1}}],)"
    R"("material":{"name":"Al","density":2.7},)"
    R"("bodyStyles":{"b0":{"faces":[{"faces":{"radius":2},"appearance":{"opacity":0.5}}]}}})";

// Paths use the names of the JSON text, not of the C++ members: start_condition appears as
// startCondition and body_styles as bodyStyles. List elements are given by index from 0, and body
// styles by their key, as in bodyStyles.b0.
TEST(NonFiniteTest, NamesTheFieldPathOfEachRecordFamily) {
  const PartDocument base = test_support::read_ok<PartDocument>(kDocument);
  // With no such number in the base document, a path found later can only come from the row's own
  // change.
  ASSERT_EQ(find_non_finite_number(base), std::nullopt);

  // Each row pairs the expected path with the change that should produce it. Some changes set an
  // Expr and others a plain double, so both ways of holding a number are covered, as are NaN and
  // infinities of both signs.
  const std::pair<const char*, std::function<void(PartDocument&)>> rows[] = {
      {"parameters[0].value", [](PartDocument& d) { d.parameters[0].value = Expr(kNaN); }},
      {"parameters[0].min", [](PartDocument& d) { d.parameters[0].min = -kInf; }},
      {"features[1].size[1]",
       [](PartDocument& d) { std::get<BoxFeature>(d.features[1].kind).size[1] = Expr(kInf); }},
      {"features[0].plane.offset",
       [](PartDocument& d) { feature_body<Sketch>(d.features[0].kind)->plane.offset = Expr(kNaN); }},
      {"features[0].entities[0].end[0]",
       [](PartDocument& d) {
         // std::get throws if the entity is not a line, so a reordered kDocument fails here rather
         // than changing the wrong record.
         std::get<LineEntity>(feature_body<Sketch>(d.features[0].kind)->entities[0]).end[0] = kNaN;
       }},
      {"features[0].dimensions[0].label[1]",
       [](PartDocument& d) {
         (*feature_body<Sketch>(d.features[0].kind)->dimensions[0].label)[1] = kInf;
       }},
      {"features[0].profiles[0].radius",
       [](PartDocument& d) {
         // The radius is an Expr, so the number is wrapped, unlike the plain coordinates of a
         // line's end.
         std::get<CircleProfile>(feature_body<Sketch>(d.features[0].kind)->profiles[0]).radius =
             Expr(kNaN);
       }},
      {"features[2].edges.near[0][2]",
       [](PartDocument& d) {
         (*std::get<Fillet>(d.features[2].kind).edges.near)[0][2] = Expr(kNaN);
       }},
      {"features[3].axis.direction[2]",
       [](PartDocument& d) {
         // Only the last component is changed, which checks that the path carries the element's
         // index and not just the member's name.
         std::get<CircularPattern>(d.features[3].kind).axis.direction[2] = Expr(kNaN);
       }},
      {"features[4].startCondition.weight",
       [](PartDocument& d) {
         std::get<Loft>(d.features[4].kind).start_condition->weight = Expr(kInf);
       }},
      {"features[5].transform.rotate.axis.origin[0]",
       [](PartDocument& d) {
         // The deepest nesting of the table: the path must keep each step from the transform down
         // to the first coordinate.
         feature_body<ImportFeature>(d.features[5].kind)->transform->rotate->axis.origin[0] = Expr(kNaN);
       }},
      {"features[5].transform.translate[1]",
       [](PartDocument& d) {
         (*feature_body<ImportFeature>(d.features[5].kind)->transform->translate)[1] = Expr(kNaN);
       }},
      {"features[6].direction[0]",
       [](PartDocument& d) {
         (*std::get<MoveFace>(d.features[6].kind).direction)[0] = Expr(-kInf);
       }},
      {"references[0].placement.width",
       [](PartDocument& d) { d.references[0].placement.width = kNaN; }},
      {"references[0].calibration.distance",
       [](PartDocument& d) { d.references[0].calibration->distance = kInf; }},
      {"material.density", [](PartDocument& d) { std::get<1>(*d.material)->density = kNaN; }},
      {"bodyStyles.b0.faces[0].faces.radius",
       [](PartDocument& d) { d.body_styles["b0"].faces[0].faces.radius = Expr(kNaN); }},
      {"bodyStyles.b0.faces[0].appearance.opacity",
       [](PartDocument& d) { d.body_styles["b0"].faces[0].appearance.opacity = kNaN; }},
  };
  for (const auto& [path, change] : rows) {
    // A fresh copy for each row; otherwise earlier changes would remain and the first of them in
    // written order would be reported again.
    PartDocument d = base;
    change(d);
    EXPECT_EQ(find_non_finite_number(d), std::optional<std::string>(path));
  }
}

// The three numbers are set in the reverse of their written order, so a guard that went by the
// time of the change would name the wrong one.
TEST(NonFiniteTest, TheFirstInWrittenOrderWins) {
  PartDocument d = test_support::read_ok<PartDocument>(kDocument);
  d.body_styles["b0"].faces[0].appearance.opacity = kNaN;
  std::get<BoxFeature>(d.features[1].kind).size[2] = Expr(kNaN);
  d.parameters[0].min = kNaN;
  EXPECT_EQ(find_non_finite_number(d), std::optional<std::string>("parameters[0].min"));
  // With the parameter finite again, the next in written order is the box size, since features are
  // written before bodyStyles, where the opacity is still NaN.
  d.parameters[0].min = 1.0;
  EXPECT_EQ(find_non_finite_number(d), std::optional<std::string>("features[1].size[2]"));
}

}  // namespace
}  // namespace vantorel::core::part
