/*
 * Short DATA section bodies are loaded from text, and each test checks where every instance ends
 * up: a typed table, a side table, the failure tally or the unsupported instances. Apart from one
 * direct call of add_entity_instance and the dot-trimming test, the cases go through load_data,
 * which parses the body and files it into a fresh model, so no state passes between tests. Many
 * references name numbers that no instance defines, because filing keeps a reference as a number
 * and does not look it up. The failure tally keeps the message and id of the first refusal per
 * type name, so the order of records in a body decides which message is seen.
 */
#include "kernel/io/load/table_builder.hpp"

#include <gtest/gtest.h>

#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::io::load {
namespace {

namespace e = entities;
using testing::load_data;
using testing::parse_data;

TEST(StepTableBuilder, FileNamesGoToTheirHoldersTables) {
  const LoadedStepModel m = load_data(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));"
      "#2=AXIS2_PLACEMENT_3D('',#1,$,$);"
      "#3=AXIS1_PLACEMENT('',#1,$);"
      "#4=B_SPLINE_CURVE_WITH_KNOTS('',1,(#1,#1),.UNSPECIFIED.,.F.,.F.,(2,2),(0.,1.),"
      ".UNSPECIFIED.);"
      "#5=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#1,#1),(#1,#1)),.UNSPECIFIED.,.F.,.F.,.F.,"
      "(2),(2),(0.,1.),(0.,1.),.UNSPECIFIED.);"
      "#6=FACE_OUTER_BOUND('',#7,.T.);"
      "#8=ADVANCED_FACE('',(#6),#9,.F.);"
      "#10=OPEN_SHELL('',(#8));#11=CLOSED_SHELL('',(#8));"
      "#12=BREP_WITH_VOIDS('',#11,(#13));"
      "#14=SEAM_CURVE('',#4,(#15,#16),.PCURVE_S1.);"
      "#17=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#12),#18);");
  // References such as #7, #9 and #18 have no instance in this body, yet nothing is tallied: a
  // dangling reference is no filing error.
  EXPECT_TRUE(m.entity_failures.empty());
  EXPECT_EQ(m.table<e::Axis2Placement3dHolder>().count(2), 1u);
  EXPECT_EQ(m.table<e::Axis1PlacementHolder>().count(3), 1u);
  EXPECT_EQ(m.table<e::BsplineCurveWithKnotsHolder>().count(4), 1u);
  EXPECT_EQ(m.table<e::BsplineSurfaceWithKnotsHolder>().count(5), 1u);
  EXPECT_EQ(m.table<e::FaceBoundHolder>().count(6), 1u);
  EXPECT_FALSE(m.table<e::FaceSurfaceHolder>().at(8).same_sense);
  // Open and closed shells share one table, so the set of open shell ids is what tells #10 from
  // #11 afterwards.
  EXPECT_EQ(m.table<e::ShellHolder>().size(), 2u);
  EXPECT_EQ(m.open_shell_ids, (std::set<std::uint64_t>{10}));
  // BREP_WITH_VOIDS is filed in the same table as a plain solid; its third parameter fills the
  // voids list, which stays empty for MANIFOLD_SOLID_BREP.
  EXPECT_EQ(m.table<e::ManifoldSolidBrepHolder>().at(12).voids.size(), 1u);
  EXPECT_EQ(m.table<e::SurfaceCurveHolder>().at(14).kind, e::SurfaceCurveEntityKind::Seam);
  EXPECT_EQ(m.table<e::ShapeRepresentationHolder>().count(17), 1u);
}

TEST(StepTableBuilder, ReaderRefusalsAreTalliedAndLeaveTheRecordOut) {
  const LoadedStepModel m = load_data(
      "#1=CARTESIAN_POINT($,());#2=CARTESIAN_POINT('',());#3=CARTESIAN_POINT('',(1.),3);"
      "#4=AXIS_2_PLACEMENT_3D('',#1,$,$);");
  // The one stored point is #2: an empty coordinate list is accepted, while the unset label of #1
  // and the extra parameter of #3 are refused.
  EXPECT_EQ(m.table<e::CartesianPointHolder>().size(), 1u);
  const EntityFailure& f = m.entity_failures.at("CARTESIAN_POINT");
  EXPECT_EQ(f.count, 2u);
  EXPECT_EQ(f.first_id, 1u);
  // The message belongs to #1. The later refusal of #3 raises the count to 2 but does not
  // overwrite the message or first_id.
  EXPECT_EQ(f.message, "invalid type: Option value, expected a string");
  // The holder spelling is no file keyword: such a record is kept unmodelled.
  EXPECT_EQ(m.unsupported_instances().count(4), 1u);
}

// Lists of references by number and of unset values are held packed by the
// parser; every reader takes them as it takes the same elements one by one.
TEST(StepTableBuilder, PackedListsOfReferencesAndUnsetValuesReadAsTheirElements) {
  const LoadedStepModel m = load_data(
      "#1=EDGE_LOOP('',(#3,#4,#5));#2=POLY_LOOP('',(#6,#7,#8));"
      "#9=CARTESIAN_POINT('',(#1,#2));#10=CARTESIAN_POINT('',($,*));"
      "#11=B_SPLINE_CURVE_WITH_KNOTS('',1,(#1,#1),.UNSPECIFIED.,.F.,.F.,(#2,#2),(0.,1.),"
      ".UNSPECIFIED.);#12=A((#1,$),($,*,$),(#2,#3));#13=EDGE_LOOP('',($,#2));");
  std::vector<std::uint64_t> edges;
  for (const auto& slot : m.table<e::EdgeLoopHolder>().at(1).edge_list) {
    // std::get throws if a slot holds anything but a reference, so this also checks that each
    // element was read as one.
    edges.push_back(std::get<InstanceRef>(slot.value).number);
  }
  EXPECT_EQ(edges, (std::vector<std::uint64_t>{3, 4, 5}));
  EXPECT_EQ(m.table<e::PolyLoopRecord>().at(2).polygon, (std::vector<std::uint64_t>{6, 7, 8}));
  EXPECT_EQ(m.table<e::CartesianPointHolder>().count(9), 0u);
  EXPECT_EQ(m.table<e::CartesianPointHolder>().count(10), 0u);
  EXPECT_EQ(m.entity_failures.at("CARTESIAN_POINT").count, 2u);
  // Both #9 and #10 are refused, but the text is that of #9, where a reference stands in place of
  // a coordinate and is reported as an enum.
  EXPECT_EQ(m.entity_failures.at("CARTESIAN_POINT").message, "invalid type: enum, expected f64");
  EXPECT_EQ(m.entity_failures.at("B_SPLINE_CURVE_WITH_KNOTS").message,
            "invalid type: enum, expected i64");
  // The rendering must write packed lists back element by element, with $ and * kept apart and the
  // nesting intact.
  EXPECT_EQ(m.unsupported_instances().at(12).name, "A((#1,$),($,*,$),(#2,#3))");
  // Only the first 33 characters are compared, which pins the kind of value refused and leaves the
  // expected type open.
  EXPECT_EQ(m.entity_failures.at("EDGE_LOOP").message.substr(0, 33),
            "invalid type: Option value, expec");
}

TEST(StepTableBuilder, HandReadRecordsOfTheWrongShapeAreCounted) {
  const LoadedStepModel m = load_data(
      "#1=ORIENTED_EDGE('',*,*,#9);#2=ORIENTED_EDGE('',*,#9);#3=ORIENTED_EDGE('',*,*,#9,.T.,1);"
      "#4=ORIENTED_EDGE('',*,*,#9,.F.);"
      "#5=ORIENTED_FACE('',*,#8,.T.);#6=ORIENTED_CLOSED_SHELL('',*,#7,.F.);"
      "#10=MANIFOLD_SOLID_BREP('',#6,#7);#11=MANIFOLD_SOLID_BREP('',#6);"
      "#12=POLY_LOOP('',(#1,CARTESIAN_POINT(('',()))));#13=POLY_LOOP('',());"
      "#14=FACE($,(#1,#2));#15=FACETED_BREP($,#6);#16=FACETED_BREP('',#6);"
      "#17=DEFINITIONAL_REPRESENTATION('',());"
      "#18=PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE('a',$,#3,.MADE.);");
  const EntityFailure& edges = m.entity_failures.at("ORIENTED_EDGE");
  // The three refusals are #1, #2 and #3 with 4, 3 and 6 parameters. The message gives 4, the
  // length of the first one; #4 has the 5 parameters wanted.
  EXPECT_EQ(edges.count, 3u);
  EXPECT_EQ(edges.first_id, 1u);
  EXPECT_EQ(edges.message, "expected a list of 5, got a list of 4");
  EXPECT_EQ(m.table<e::OrientedEdgeHolder>().at(4).orientation, false);
  // The edge comes from the fourth parameter; the two * before it are placeholders for derived
  // values.
  EXPECT_EQ(*m.table<e::OrientedEdgeHolder>().at(4).edge_element.as_ref(), InstanceRef::entity(9));
  EXPECT_EQ(*m.table<e::OrientedFaceHolder>().at(5).face_element.as_ref(), InstanceRef::entity(8));
  EXPECT_EQ(m.table<e::OrientedShellHolder>().count(6), 1u);
  EXPECT_EQ(m.entity_failures.at("MANIFOLD_SOLID_BREP").message,
            "expected a list of 2, got a list of 3");
  EXPECT_TRUE(m.table<e::ManifoldSolidBrepHolder>().at(11).voids.empty());
  // The length 2 counts the parameters of the record, not the polygon. The label and list are both
  // there, but the list holds a typed value where a reference is needed, so the whole record is
  // turned down.
  EXPECT_EQ(m.entity_failures.at("POLY_LOOP").message,
            "expected a label and one reference or list of references, got a list of 2");
  EXPECT_TRUE(m.table<e::PolyLoopRecord>().at(13).polygon.empty());
  // FACE takes an unset label and stores it as an empty string, whereas FACETED_BREP with $ in #15
  // is tallied as a failure.
  EXPECT_EQ(m.table<e::FaceRecord>().at(14), (e::FaceRecord{"", {1, 2}}));
  EXPECT_EQ(m.entity_failures.at("FACETED_BREP").count, 1u);
  // FACETED_BREP has no table of its own here: an accepted one is filed with the manifold solids.
  EXPECT_EQ(m.table<e::ManifoldSolidBrepHolder>().count(16), 1u);
  EXPECT_EQ(m.entity_failures.at("DEFINITIONAL_REPRESENTATION").message,
            "expected a list of 3, got a list of 2");
  // The longer record, with its source as fourth parameter, is filed in the table of the plain
  // formation.
  EXPECT_EQ(m.table<e::ProductDefinitionFormationHolder>().at(18).id, "a");
}

TEST(StepTableBuilder, AHandReadRecordOfTheRightShapeFailsLikeAnyReader) {
  const StepExchange file = parse_data("#1=ORIENTED_EDGE('',*,*,#9,.Y.);");
  LoadedStepModel m;
  // The direct call exposes the returned status, which add_entity_instances would turn into a
  // tally entry. With five parameters the shape is right, so the bad .Y. value comes back as an
  // error; a wrong parameter count would be tallied and return no error.
  auto status = add_entity_instance(m, file.data_sections[0].instances[0]);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "invalid type: enum, expected a boolean");
  EXPECT_TRUE(m.table<e::OrientedEdgeHolder>().empty());
}

TEST(StepTableBuilder, DefinitionalRepresentationKeepsAContextWrittenInPlace) {
  const LoadedStepModel m = load_data(
      "#1=DEFINITIONAL_REPRESENTATION('',(#2),#3);#4=DEFINITIONAL_REPRESENTATION('',(),"
      "('2D',.T.,(#5,1.5)));");
  EXPECT_EQ(*m.table<e::DefinitionalRepresentationHolder>().at(1).context_of_items.as_ref(),
            InstanceRef::entity(3));
  // The pointer refers into the model, so it is valid only while m lives.
  const e::DummyHolder* context =
      m.table<e::DefinitionalRepresentationHolder>().at(4).context_of_items.as_inline();
  ASSERT_NE(context, nullptr);
  // A context written in place is kept as its rendered text, not as parsed values; the reference
  // #5 inside it survives only as characters.
  EXPECT_EQ(*context, (e::DummyHolder{"('2D',.T.,(#5,1.5))", true}));
}

// Seven partial records, in alphabetical order of keyword. The curve has degree 2 and three
// points, so it needs 3+2+1 = 6 knots, which the multiplicities (3,3) supply. The last weight is
// written as the integer 1 to check that it is read as 1.0.
constexpr const char* kRationalCurve =
    "#7=(BOUNDED_CURVE()B_SPLINE_CURVE(2,(#1,#2,#3),.CIRCULAR_ARC.,.F.,.F.)"
    "B_SPLINE_CURVE_WITH_KNOTS((3,3),(0.,1.),.PIECEWISE_BEZIER_KNOTS.)CURVE()"
    "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_CURVE((1.,0.5,1))"
    "REPRESENTATION_ITEM('arc'));";

TEST(StepTableBuilder, RationalComplexInstancesJoinTheirParts) {
  const LoadedStepModel m = load_data(
      std::string(kRationalCurve) +
      "#8=(BOUNDED_SURFACE()B_SPLINE_SURFACE(1,1,((#1,#2),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.)"
      "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE(((1,2),(3.,4.)))"
      "REPRESENTATION_ITEM('')SURFACE()UNIFORM_SURFACE());"
      "#9=(BOUNDED_CURVE()B_SPLINE_CURVE(1,(#1),.UNSPECIFIED.,.F.,.F.)CURVE()"
      "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_CURVE((1.))REPRESENTATION_ITEM('')"
      "UNIFORM_CURVE()EXTRA());"
      "#10=(REPRESENTATION_RELATIONSHIP('r',$,#20,#21)"
      "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#22)SHAPE_REPRESENTATION_RELATIONSHIP());");
  // This holds although #9 is not recognised: an unknown combination of parts is kept as
  // unsupported and is not a failure.
  EXPECT_TRUE(m.entity_failures.empty());
  const e::RationalBsplineCurveHolder& curve = m.table<e::RationalBsplineCurveHolder>().at(7);
  EXPECT_EQ(curve.weights_data, (std::vector<double>{1.0, 0.5, 1.0}));
  // Alternative 0 is the curve with knots. The inline holder is built from several parts: the name
  // comes from REPRESENTATION_ITEM, the form from B_SPLINE_CURVE and the knot type from
  // B_SPLINE_CURVE_WITH_KNOTS.
  const auto* knotted = std::get_if<0>(&curve.non_rational_curve.as_inline()->value);
  ASSERT_NE(knotted, nullptr);
  EXPECT_EQ((*knotted)->name, "arc");
  EXPECT_EQ((*knotted)->curve_form, e::BsplineCurveForm::CircularArc);
  EXPECT_EQ((*knotted)->knot_spec, e::KnotType::PiecewiseBezierKnots);

  const e::RationalBsplineSurfaceHolder& surface = m.table<e::RationalBsplineSurfaceHolder>().at(8);
  EXPECT_EQ(surface.weights_data, (std::vector<std::vector<double>>{{1, 2}, {3, 4}}));
  EXPECT_EQ(surface.non_rational_surface.as_inline()->value.index(), 1u);  // UNIFORM_SURFACE

  EXPECT_EQ(m.unsupported_instances().at(9).flag, false);  // an eighth part: not recognised
  const auto& relation = m.table<e::ShapeRepresentationRelationshipWithTransformationHolder>().at(10);
  EXPECT_EQ(relation.name, "r");
  EXPECT_FALSE(relation.description.has_value());
  // The operator comes from the second part of #10, while the name and description come from
  // REPRESENTATION_RELATIONSHIP; the joined holder is filed under the one instance number.
  EXPECT_EQ(*relation.transformation_operator.as_ref(), InstanceRef::entity(22));
}

TEST(StepTableBuilder, ARationalPartWithoutWeightsIsARefusal) {
  const LoadedStepModel m = load_data(
      "#7=(BOUNDED_CURVE()B_SPLINE_CURVE(1,(#1),.UNSPECIFIED.,.F.,.F.)CURVE()"
      "GEOMETRIC_REPRESENTATION_ITEM()QUASI_UNIFORM_CURVE()RATIONAL_B_SPLINE_CURVE()"
      "REPRESENTATION_ITEM(''));");
  // The seven keywords do form a recognised combination, so the empty weights part is a refusal
  // rather than an unsupported instance. The tally key is the keywords joined in file order, so
  // moving a part in the body changes the key.
  const EntityFailure& f = m.entity_failures.at(
      "BOUNDED_CURVE+B_SPLINE_CURVE+CURVE+GEOMETRIC_REPRESENTATION_ITEM+QUASI_UNIFORM_CURVE+"
      "RATIONAL_B_SPLINE_CURVE+REPRESENTATION_ITEM");
  EXPECT_EQ(f.message, "invalid length 0, expected RATIONAL_BSPLINE_CURVE");
  EXPECT_TRUE(m.table<e::RationalBsplineCurveHolder>().empty());
}

TEST(StepTableBuilder, ALaterRecordWithTheSameNumberReplacesTheEarlierOne) {
  const LoadedStepModel m =
      load_data("#1=CARTESIAN_POINT('a',());#1=CARTESIAN_POINT('b',());#1=LINE('',#2,#3);");
  // Replacement works within one table only. The later LINE with number 1 goes to another table
  // and leaves the point "b" in place, so one number can be found in two tables.
  EXPECT_EQ(m.table<e::CartesianPointHolder>().at(1).name, "b");
  EXPECT_EQ(m.table<e::LineHolder>().count(1), 1u);
}

TEST(StepTableBuilder, SideRecordsOfTheTypedPass) {
  const LoadedStepModel m = load_data(
      "#1=INVISIBILITY((#2,(#3),LIST_OF(#4)));"
      "#5=PRESENTATION_LAYER_ASSIGNMENT('L','',(#6,#7));#8=STYLED_ITEM('',(#9),#30);"
      "#10=UNKNOWN_THING(1,'a''b');");
  // A plain reference, a nested list and a typed list are flattened in file order, giving 2, 3, 4
  // in one entry for the record.
  EXPECT_EQ(m.invisibility_lists, (std::vector<std::vector<std::uint64_t>>{{2, 3, 4}}));
  EXPECT_EQ(m.layer_assignments.at(5), (std::vector<std::uint64_t>{6, 7}));
  // The stored value is the styled item, the last parameter, and not the style reference #9.
  EXPECT_EQ(m.styled_items.at(8), 30u);
  // The quote inside the string is doubled again in the rendering. The flag is true for an
  // instance with a single record and false for a complex one.
  EXPECT_EQ(m.unsupported_instances().at(10), (e::DummyHolder{"UNKNOWN_THING(1,'a''b')", true}));
  EXPECT_TRUE(m.entity_failures.empty());
}

TEST(StepTableBuilder, DiagnosticTextsAreBoundedAtACharacter) {
  std::string many = "#1=BIG('";
  // Each character takes two bytes, so 4000 bytes go in, far above the limit. After the 5 bytes of
  // BIG(' the length stays odd: 509 characters end at 1023, and the next would end at 1025, so a
  // cut at 1024 would split it.
  for (int i = 0; i < 2000; ++i) many += "\xC3\xA9";
  const LoadedStepModel m = load_data(many + "');");
  const std::string& text = m.unsupported_instances().at(1).name;
  EXPECT_LE(text.size(), kMaxDiagnosticText);
  EXPECT_GT(text.size(), kMaxDiagnosticText - 2);
  // In UTF-8 a lead byte has its top two bits set and a continuation byte has 10 there, so a text
  // ending in a whole character passes the mask.
  EXPECT_NE(static_cast<unsigned char>(text.back()) & 0xC0, 0xC0);  // no cut lead byte
}

TEST(StepTableBuilder, UnitsAndMeasuresAreGatheredFromEveryPart) {
  const LoadedStepModel m = load_data(
      "#5=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));"
      "#6=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT($,.METRE.));"
      "#7=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.milli.,.Metre.));"
      "#8=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.DEKA.,.METRE.));"
      "#9=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#5);"
      "#10=(CONVERSION_BASED_UNIT('INCH',#9)LENGTH_UNIT()NAMED_UNIT(#11));"
      "#12=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(*,.METER.));"
      "#13=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));"
      "#14=PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.0174532925),#13);"
      "#15=(CONVERSION_BASED_UNIT('DEGREE',#14)NAMED_UNIT(#11)PLANE_ANGLE_UNIT());"
      "#16=MEASURE_WITH_UNIT(1,#5);#17=MEASURE_WITH_UNIT(A(B(2)),#5);"
      "#18=MEASURE_WITH_UNIT('x',#5);#19=SI_UNIT(.MILLI.,.METRE.,1);"
      "#20=(CONVERSION_BASED_UNIT('X',#9)NAMED_UNIT(#11));");
  using Si = UnitDefinition::Si;
  using Conversion = UnitDefinition::ConversionBased;
  // The prefix gives the factor: .MILLI. is 0.001, an unset prefix is 1.0, and letter case does
  // not matter. #8 and #12 leave no entry and no failure, and #20 is in neither table since no
  // part says length or plane angle. The inch stores only its measure number: #9 is 25.4 of #5, so
  // 25.4 * 0.001 = 0.0254 metres is left to whoever follows the chain.
  const std::unordered_map<std::uint64_t, UnitDefinition> lengths = {
      {5, {Si{0.001}}}, {6, {Si{1.0}}}, {7, {Si{0.001}}}, {10, {Conversion{9}}}};
  EXPECT_EQ(m.units, lengths);
  const std::unordered_map<std::uint64_t, UnitDefinition> angles = {{13, {Si{1.0}}},
                                                                    {15, {Conversion{14}}}};
  EXPECT_EQ(m.plane_angle_units, angles);
  // The integer 1 becomes 1.0, and the nested typed value A(B(2)) is unwrapped to 2.0. The string
  // value in #18 gives no entry.
  const std::unordered_map<std::uint64_t, MeasureEntry> measures = {
      {9, {25.4, 5}}, {14, {0.0174532925, 13}}, {16, {1.0, 5}}, {17, {2.0, 5}}};
  EXPECT_EQ(m.measures, measures);
  // The unit instances themselves become no typed record, and no failure.
  EXPECT_EQ(m.unsupported_instances().at(5).flag, false);
  // Gathering a measure does not consume the instance: #16 is in the measures and is also kept as
  // unsupported.
  EXPECT_EQ(m.unsupported_instances().at(16).flag, true);
  EXPECT_TRUE(m.entity_failures.empty());
}

TEST(StepTableBuilder, RepresentationsContextsAndMappedItems) {
  const LoadedStepModel m = load_data(
      "#1=SHAPE_REPRESENTATION('',(#2,#3,(#4),@5),#7);"
      "#8=SHAPE_REPRESENTATION('',(#2),$);"
      "#9=(MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION('',(#2),#7)REPRESENTATION());"
      "#10=DEFINITIONAL_REPRESENTATION('',(#2),#7);"
      "#11=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#12),#7);"
      "#13=(DRAUGHTING_MODEL()SHAPE_REPRESENTATION('',(),#7));"
      "#7=(GEOMETRIC_REPRESENTATION_CONTEXT(3)"
      "GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#20))"
      "GLOBAL_UNIT_ASSIGNED_CONTEXT((#5,(#6),$,#21))REPRESENTATION_CONTEXT('',''));"
      "#14=MAPPED_ITEM('',#15,#16);#17=MAPPED_ITEM('',#15,$);"
      "#15=REPRESENTATION_MAP(#16,#11);#18=REPRESENTATION_MAP(#16,'r');"
      "#22=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('',(#2),#7);"
      "#22=SHAPE_REPRESENTATION('',(#3),#7);");
  // Only direct references count as items, so #1 drops the nested (#4) and @5. #8 has no context
  // and is left out, as is the DEFINITIONAL_REPRESENTATION #10. For #22, written twice, the later
  // items win.
  const std::unordered_map<std::uint64_t, RepresentationEntry> representations = {
      {1, {{2, 3}, 7}},  {9, {{2}, 7}},  {11, {{12}, 7}},
      {13, {{}, 7}},     {22, {{3}, 7}}};
  EXPECT_EQ(m.representations, representations);
  // #13 has a SHAPE_REPRESENTATION part and is a representation, but as a complex instance it is
  // not listed as a shape representation.
  EXPECT_EQ(m.shape_representation_ids, (std::set<std::uint64_t>{1, 11, 22}));
  // Unlike representation items, unit lists are flattened: the nested #6 is kept and the unset
  // entry is skipped.
  EXPECT_EQ(m.context_units.at(7), (std::vector<std::uint64_t>{5, 6, 21}));
  EXPECT_EQ(m.context_units.size(), 1u);
  // #17 lacks its second reference and is passed over; an entry needs both. The same goes for map
  // #18, which has a string in that place.
  const std::unordered_map<std::uint64_t, MappedItemEntry> mapped = {{14, {15, 16}}};
  EXPECT_EQ(m.mapped_items, mapped);
  const std::unordered_map<std::uint64_t, RepresentationMapEntry> maps = {{15, {16, 11}}};
  EXPECT_EQ(m.representation_maps, maps);
  // The typed pass still files the shape representations.
  EXPECT_EQ(m.table<e::ShapeRepresentationHolder>().count(11), 1u);
}

TEST(StepTableBuilder, EnumerationDotsAreTrimmedOnBothSides) {
  // Every dot at either end goes, not just one per side, and a text of dots alone ends up empty. A
  // dot between other characters stays.
  EXPECT_EQ(trim_enumeration_dots("..MILLI."), "MILLI");
  EXPECT_EQ(trim_enumeration_dots("A.B"), "A.B");
  EXPECT_EQ(trim_enumeration_dots("..."), "");
}

}  // namespace
}  // namespace vantorel::kernel::io::load
