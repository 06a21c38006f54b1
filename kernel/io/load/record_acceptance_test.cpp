// The record rules as a file meets them: each row is one instance #1 filed by
// the table driver, and what the driver made of it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kernel/io/load/table_builder.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::io::load {
namespace {

using testing::load_data;

// "stored" when #1 became a typed record, "unmodelled" when it was kept as an
// unsupported instance, else the message the driver tallied for it.
std::string filed(std::string_view instance) {
  // The data holds #1 alone, so references such as #2 in the rows lead nowhere. A row that still
  // reads as stored shows that filing a record does not require its references to resolve.
  const LoadedStepModel m = load_data("#1=" + std::string(instance) + ";");
  for (const auto& [type, failure] : m.entity_failures) {
    if (failure.first_id == 1u) return failure.message;
  }
  // "stored" is what remains when there is neither a failure nor an unsupported entry; no typed
  // table is consulted. The tests on stored records further down look into the tables themselves.
  return m.unsupported_instances().count(1) != 0 ? "unmodelled" : "stored";
}

// Holds bare pointers and owns no text; the strings must outlive the row.
struct Row {
  const char* instance;
  const char* outcome;
};

// filed returns a std::string, so the comparison is by content, not by pointer. EXPECT_EQ lets the
// remaining rows run after a mismatch, and the instance text in the message tells which row it
// was.
void check(std::span<const Row> rows) {
  for (const Row& row : rows) EXPECT_EQ(filed(row.instance), row.outcome) << row.instance;
}

// Rules common to many record types. A record may stand in place of a reference, either as a
// keyword around its attribute list or, where one type is possible, as the bare list. The keyword
// must be the expected one: the last placement rows show AXIS2_PLACEMENT_3D accepted as an
// instance of its own, but refused in place, where the reader wants AXIS_2_PLACEMENT_3D.
TEST(RecordAcceptance, ReadingRules) {
  // Lengths in the messages count every attribute, the label included, so DIRECTION('',(1.),2) has
  // length 3. An integer passes where a real is wanted, but a string does not. Booleans take .T.
  // and .TRUE. and refuse .U. and the lower-case .t.; both $ and * are reported as an Option value
  // when the attribute is required.
  const Row rows[] = {
      {"VECTOR('',DIRECTION(('',(1.,0.,0.))),1.)", "stored"},
      {"VECTOR('',('',(1.,0.,0.)),1.)", "stored"},
      {"DIRECTION('',(1.),2)", "invalid length 3, expected DIRECTION"},
      {"DIRECTION('')", "invalid length 1, expected DIRECTION"},
      {"VECTOR('',VECTOR(('',#2,1.)),1.)", "invalid value: VECTOR, expected DIRECTION"},
      {"PLANE('',AXIS2_PLACEMENT_3D(('',#2,$,$)))",
       "invalid value: AXIS2_PLACEMENT_3D, expected AXIS_2_PLACEMENT_3D"},
      {"AXIS2_PLACEMENT_3D('',#2,$,$)", "stored"},
      {"VECTOR('',#2,2)", "stored"},
      {"FACE_BOUND('',#2,.U.)", "invalid type: enum, expected a boolean"},
      {"FACE_BOUND('',#2,.TRUE.)", "stored"},
      {"FACE_BOUND('',#2,.t.)", "invalid type: enum, expected a boolean"},
      {"VECTOR('',$,1.)",
       "invalid type: Option value, expected RefOr<vantorel_kernel_io::step::load::step_types::placement::DirectionHolder>"},
      {"VECTOR('',*,1.)",
       "invalid type: Option value, expected RefOr<vantorel_kernel_io::step::load::step_types::placement::DirectionHolder>"},
      {"VECTOR('',.T.,1.)", "invalid type: enum, expected DIRECTION"},
      {"VECTOR('','x',1.)", "invalid type: string \"x\", expected DIRECTION"},
      {"VECTOR('',3,1.)", "invalid type: integer `3`, expected DIRECTION"},
      {"VECTOR($,#2,1.)", "invalid type: Option value, expected a string"},
      {"VECTOR('',#2,'1')", "invalid type: string \"1\", expected f64"},
      {"EDGE_LOOP('',())", "stored"},
      {"EDGE_LOOP('',#2)", "invalid type: enum, expected a sequence"},
      {"DIRECTION('',(1.,'a'))", "invalid type: string \"a\", expected f64"},
      {"DIRECTION('',((1.)))", "invalid type: sequence, expected f64"},
  };
  check(rows);
}


// An optional attribute may be $, but it still has to be written: AXIS2_PLACEMENT_3D('',#2,#3)
// fails on its length, while AXIS1_PLACEMENT('',#2,$) is stored. Where an attribute admits several
// types, as with a curve, the bare list is refused because nothing in it says which type is meant;
// a single-type attribute, such as the axis of a revolution, takes it.
TEST(RecordAcceptance, PlacementSweptAndRepresentationRecords) {
  // Surfaces in place need one wrapper for each level of the choice. A plane inside a PCURVE must
  // be written as ELEMENTARY_SURFACE(PLANE((...))), and PLANE alone is refused. The message names
  // the level at which reading stopped: ELEMENTARY_SURFACE(LINE(...)) fails against
  // ELEMENTARY_SURFACE_ANY, not SURFACE_ANY. DEFINITIONAL_REPRESENTATION words its count error
  // differently from the other records here, and the exact text is part of what is tested.
  const Row rows[] = {
      {"AXIS2_PLACEMENT_3D('',#2,#3)", "invalid length 3, expected AXIS_2_PLACEMENT_3D"},
      {"AXIS1_PLACEMENT('',$,#3)",
       "invalid type: Option value, expected RefOr<vantorel_kernel_io::step::load::step_types::placement::CartesianPointHolder>"},
      {"AXIS1_PLACEMENT('',#2,$)", "stored"},
      {"VECTOR('',#3,10)", "stored"},
      {"VECTOR('',#3)", "invalid length 2, expected VECTOR"},
      {"DIRECTION('',())", "stored"},
      {"SURFACE_OF_REVOLUTION('',#2,('',#5,#6))", "stored"},
      {"SURFACE_OF_REVOLUTION('',#2,AXIS1_PLACEMENT(('',#5,#6)))",
       "invalid value: AXIS1_PLACEMENT, expected AXIS_1_PLACEMENT"},
      {"SURFACE_OF_REVOLUTION('',#2,AXIS_1_PLACEMENT(('',#5,#6)))", "stored"},
      {"SURFACE_OF_LINEAR_EXTRUSION('',('',#2,#3),#4)",
       "invalid type: sequence, expected CURVE_ANY"},
      {"SURFACE_OF_LINEAR_EXTRUSION('',LINE(('',#2,#3)),#4)", "stored"},
      {"SURFACE_OF_LINEAR_EXTRUSION('',CIRCLE(('',#2,1.)),#4)",
       "invalid value: CIRCLE, expected CURVE_ANY"},
      {"SURFACE_OF_LINEAR_EXTRUSION('',$,#4)",
       "invalid type: Option value, expected RefOr<vantorel_kernel_io::step::load::step_types::curve::CurveAnyHolder>"},
      {"PCURVE('',PLANE(('',#2)),#3)", "invalid value: PLANE, expected SURFACE_ANY"},
      {"PCURVE('',ELEMENTARY_SURFACE(PLANE(('',#2))),#3)", "stored"},
      {"PCURVE('',ELEMENTARY_SURFACE(LINE(('',#2,#3))),#3)",
       "invalid value: LINE, expected ELEMENTARY_SURFACE_ANY"},
      {"PCURVE('',ELEMENTARY_SURFACE(#2),#3)",
       "invalid type: enum, expected ELEMENTARY_SURFACE_ANY"},
      {"PCURVE('',SWEPT_SURFACE(SURFACE_OF_REVOLUTION(('',#2,#3))),#4)", "stored"},
      {"PCURVE('',BSPLINE_SURFACE(NON_RATIONAL_BSPLINE_SURFACE(BEZIER_SURFACE(('',1,1,((#2,#2),(#2,#2)),.UNSPECIFIED.,.F.,.F.,.F.)))),#3)", "stored"},
      {"PCURVE('',#2,$)",
       "invalid type: Option value, expected RefOr<vantorel_kernel_io::step::load::step_types::DefinitionalRepresentationHolder>"},
      {"DEFINITIONAL_REPRESENTATION('',(),#5)", "stored"},
      {"DEFINITIONAL_REPRESENTATION('',(#2,#3),#5)", "stored"},
      {"DEFINITIONAL_REPRESENTATION('',(#2,#3),(2))", "stored"},
      {"DEFINITIONAL_REPRESENTATION('',(#2,#3))", "expected a list of 3, got a list of 2"},
      {"DEFINITIONAL_REPRESENTATION('',#2,#5)", "invalid type: enum, expected a sequence"},
      {"SURFACE_CURVE('',#2,(PCURVE(('',#3,#4)),SURFACE(ELEMENTARY_SURFACE(PLANE(('',#5))))),.CURVE_3D.)", "stored"},
      {"SURFACE_CURVE('',#2,(PLANE(('',#5))),.CURVE_3D.)",
       "invalid value: PLANE, expected PCURVE_OR_SURFACE"},
      {"SURFACE_CURVE('',#2,(SURFACE(PLANE(('',#5)))),.CURVE_3D.)",
       "invalid value: PLANE, expected SURFACE_ANY"},
  };
  check(rows);
}

// Several keywords are accepted for an instance of its own but not for one written in place.
// ADVANCED_FACE, FACE_OUTER_BOUND and CLOSED_SHELL are stored as instances, or refused only over
// their contents, while inside another record the reader wants FACE_SURFACE, FACE_BOUND and SHELL.
TEST(RecordAcceptance, TopologyRecords) {
  // ORIENTED_EDGE as an instance has five attributes, two of them the * placeholders, so leaving
  // one out gives a list of 4. The same five attributes in place are refused with "invalid length
  // 5". A face bound may be a bare list, since one type is possible there; an edge in a loop or a
  // face in a shell may not. Empty lists of edges or bounds are accepted.
  const Row rows[] = {
      {"ORIENTED_EDGE('',*,*,#12,.F.)", "stored"},
      {"ORIENTED_EDGE('',*,#12,.F.)", "expected a list of 5, got a list of 4"},
      {"EDGE_LOOP('',(#2,#3,#4))", "stored"},
      {"EDGE_LOOP('',(EDGE_CURVE(('',#2,#3,#4,.T.))))", "stored"},
      {"EDGE_LOOP('',(LINE(('',#2,#3))))", "invalid value: LINE, expected EDGE_ANY"},
      {"EDGE_LOOP('',(ORIENTED_EDGE(('',*,*,#2,.T.))))",
       "invalid length 5, expected ORIENTED_EDGE"},
      {"EDGE_LOOP('',(('',#2,.T.)))", "invalid type: sequence, expected EDGE_ANY"},
      {"EDGE_LOOP('',($))",
       "invalid type: Option value, expected RefOr<vantorel_kernel_io::step::load::step_types::topology::EdgeAnyHolder>"},
      {"EDGE_LOOP('',(2))", "invalid type: integer `2`, expected EDGE_ANY"},
      {"FACE_OUTER_BOUND('',#2,.F.)", "stored"},
      {"ADVANCED_FACE('',(#2),#3,.T.)", "stored"},
      {"FACE_SURFACE('',(),#3,.T.)", "stored"},
      {"FACE_SURFACE('',(FACE_OUTER_BOUND(('',#2,.T.))),#3,.T.)",
       "invalid value: FACE_OUTER_BOUND, expected FACE_BOUND"},
      {"FACE_SURFACE('',(('',#2,.T.)),#3,.T.)", "stored"},
      {"FACE_BOUND('',EDGE_LOOP(('',())),.T.)", "stored"},
      {"FACE_BOUND('',POLY_LOOP(('',())),.T.)",
       "invalid value: POLY_LOOP, expected EDGE_LOOP"},
      {"CLOSED_SHELL('',(('',(),#1,.T.)))", "invalid type: sequence, expected FACE_ANY"},
      {"CLOSED_SHELL('',(ADVANCED_FACE(('',(),#2,.T.))))",
       "invalid value: ADVANCED_FACE, expected FACE_ANY"},
      {"OPEN_SHELL('',(FACE_SURFACE(('',(),#2,.T.)),ORIENTED_FACE(('',#3,.F.))))", "stored"},
      {"ORIENTED_CLOSED_SHELL('',*,#40,.T.)", "stored"},
      {"ORIENTED_OPEN_SHELL('',*,#40)", "expected a list of 4, got a list of 3"},
      {"VERTEX_POINT('',$)",
       "invalid type: Option value, expected RefOr<vantorel_kernel_io::step::load::step_types::placement::CartesianPointHolder>"},
      {"EDGE_CURVE('',#2,#3,#4,.U.)", "invalid type: enum, expected a boolean"},
      {"EDGE_CURVE('',#2,#3,#4)", "invalid length 4, expected EDGE_CURVE"},
      {"MANIFOLD_SOLID_BREP('',SHELL(('',(#2))))", "stored"},
      {"MANIFOLD_SOLID_BREP('',CLOSED_SHELL(('',(#2))))",
       "invalid value: CLOSED_SHELL, expected SHELL_ANY"},
  };
  check(rows);
}

// Whether $ is allowed depends on the attribute, not on its being a string. PRODUCT may leave out
// its description and PRODUCT_DEFINITION_SHAPE both of its texts, but the description of
// PRODUCT_DEFINITION, the third attribute of NEXT_ASSEMBLY_USAGE_OCCURRENCE and the text of
// APPLICATION_CONTEXT must be strings.
TEST(RecordAcceptance, ProductStructureRecords) {
  // The definition of a PRODUCT_DEFINITION_SHAPE is a choice of types: PRODUCT_DEFINITION and a
  // nested PRODUCT_DEFINITION_SHAPE are read in place, PRODUCT and a bare list are not. The
  // formation with a specified source needs at least three attributes and tolerates its fourth,
  // .MADE.; with two the message says "3 or more" instead of an exact count.
  const Row rows[] = {
      {"PRODUCT('P','N',$,(#2))", "stored"},
      {"PRODUCT('P','N',$,#2)", "invalid type: enum, expected a sequence"},
      {"PRODUCT('P','N',$,())", "stored"},
      {"PRODUCT('P','N',$,(),#9)", "invalid length 5, expected PRODUCT"},
      {"PRODUCT('P','N',$,(PRODUCT_CONTEXT(('',#3,'mechanical'))))", "stored"},
      {"PRODUCT_DEFINITION('d',$,#4,#6)", "invalid type: Option value, expected a string"},
      {"PRODUCT_DEFINITION('d','',#4,#6)", "stored"},
      {"NEXT_ASSEMBLY_USAGE_OCCURRENCE('N','','',#20,#21,$)", "stored"},
      {"NEXT_ASSEMBLY_USAGE_OCCURRENCE('N','',$,#20,#21,$)",
       "invalid type: Option value, expected a string"},
      {"PRODUCT_DEFINITION_SHAPE('','',#5)", "stored"},
      {"PRODUCT_DEFINITION_SHAPE($,$,PRODUCT_DEFINITION(('d','',#4,#6)))", "stored"},
      {"PRODUCT_DEFINITION_SHAPE('','',PRODUCT_DEFINITION_SHAPE(('','',#5)))", "stored"},
      {"PRODUCT_DEFINITION_SHAPE('','',PRODUCT(('a','b',$,())))",
       "invalid value: PRODUCT, expected CHARACTERIZED_DEFINITION"},
      {"PRODUCT_DEFINITION_SHAPE('','',('d','',#4,#6))",
       "invalid type: sequence, expected CHARACTERIZED_DEFINITION"},
      {"PRODUCT_DEFINITION_SHAPE('','',$)",
       "invalid type: Option value, expected RefOr<vantorel_kernel_io::step::load::step_types::product::CharacterizedDefinitionHolder>"},
      {"PRODUCT_CONTEXT('',APPLICATION_CONTEXT(('x')),'mechanical')", "stored"},
      {"PRODUCT_CONTEXT('',('x'),'mechanical')", "stored"},
      {"PRODUCT_CONTEXT('',('x','y'),'mechanical')",
       "invalid length 2, expected APPLICATION_CONTEXT"},
      {"CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#2,#3,#4)",
       "invalid length 3, expected CONTEXT_DEPENDENT_SHAPE_REPRESENTATION"},
      {"PRODUCT_DEFINITION_FORMATION('a',$,#3)", "stored"},
      {"PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE('a',$,#3,.MADE.)", "stored"},
      {"PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE('a',$)",
       "expected a list of 3 or more, got a list of 2"},
      {"PRODUCT_DEFINITION_CONTEXT('part definition',#2,'design')", "stored"},
      {"SHAPE_DEFINITION_REPRESENTATION(#2,#3)", "stored"},
      {"SHAPE_REPRESENTATION_RELATIONSHIP($,$,#2,#3)", "stored"},
      {"SHAPE_REPRESENTATION_RELATIONSHIP('',$,#2)",
       "invalid length 3, expected SHAPE_REPRESENTATION_RELATIONSHIP"},
      {"APPLICATION_CONTEXT($)", "invalid type: Option value, expected a string"},
  };
  check(rows);
}

// Enumeration values appear in messages in camel case, so .UNIFORM. is reported as `Uniform`, and
// an instance reference in the same place as `Entity`. Case in the file does not matter here:
// .uniform_knots. is accepted, although the lower-case boolean .t. is not. Logical attributes also
// take .U. and .UNKNOWN., which plain booleans refuse.
TEST(RecordAcceptance, KnotRecordsAndEnumerations) {
  // Six of the nine attributes; each row that uses it appends multiplicities, knots and knot type.
  // The row that stops after the knots therefore reports length 8.
  const std::string curve = "B_SPLINE_CURVE_WITH_KNOTS('',1,(#2,#2),.UNSPECIFIED.,.F.,.F.,";
  // Degrees and multiplicities must be written as integers, so 3. and 2. are refused, while knots
  // may mix integers and reals. Counts are not compared with each other: two multiplicities with
  // three knots, empty lists and a grid with rows of two and one points are all stored. Code that
  // uses such a record has to check its shape itself. The rows are std::string because the shared
  // prefix is joined at run time.
  const std::string rows_text[][2] = {
      {curve + "(2,2),(0.,1.),.UNSPECIFIED.)", "stored"},
      {curve + "(2,2),(0.,1.),.QUASI_UNIFORM_KNOTS.)", "stored"},
      {curve + "(2,2),(0.,1.),.PIECEWISE_BEZIER_KNOTS.)", "stored"},
      {curve + "(2,2),(0.,1.),.uniform_knots.)", "stored"},
      {curve + "(2,2),(0.,1.),.UNIFORM.)",
       "unknown variant `Uniform`, expected one of `UniformKnots`, `Unspecified`, `QuasiUniformKnots`, `PiecewiseBezierKnots`"},
      {curve + "(2,2),(0.,1.),#5)",
       "unknown variant `Entity`, expected one of `UniformKnots`, `Unspecified`, `QuasiUniformKnots`, `PiecewiseBezierKnots`"},
      {curve + "(2,2),(0.,1.),$)",
       "invalid type: Option value, expected enum KnotType"},
      {curve + "(2,2),(0,0.5,1),.UNSPECIFIED.)", "stored"},
      {curve + "(2,2.),(0.,1.),.UNSPECIFIED.)",
       "invalid type: floating point `2.0`, expected i64"},
      {curve + "(),(),.UNSPECIFIED.)", "stored"},
      {curve + "(2,2),(0.,1.))",
       "invalid length 8, expected BSPLINE_CURVE_WITH_KNOTS"},
      {"B_SPLINE_CURVE_WITH_KNOTS('',3.,(#2,#2),.UNSPECIFIED.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.)",
       "invalid type: floating point `3.0`, expected i64"},
      {"B_SPLINE_CURVE_WITH_KNOTS('',1,(#2,#2),.UNSPECIFIED.,.U.,.UNKNOWN.,(2,2),(0.,1.),.UNSPECIFIED.)", "stored"},
      {"B_SPLINE_CURVE_WITH_KNOTS('',1,(#2,#2),.UNSPECIFIED.,.T.,.TRUE.,(2,2),(0.,1.),.UNSPECIFIED.)", "stored"},
      {"B_SPLINE_CURVE_WITH_KNOTS('',1,(#2,#2),.UNSPECIFIED.,.X.,.F.,(2,2),(0.,1.),.UNSPECIFIED.)",
       "unknown field `X`, expected one of `T`, `True`, `F`, `False`, `U`, `Unknown`"},
      {"B_SPLINE_CURVE_WITH_KNOTS('',1,(#2,#2),.ELLIPTIC_ARC.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.)", "stored"},
      {"B_SPLINE_CURVE_WITH_KNOTS('',1,(#2,#2),.ARC.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.)",
       "unknown variant `Arc`, expected one of `PolylineForm`, `CircularArc`, `EllipticArc`, `ParabolicArc`, `HyperbolicArc`, `Unspecified`"},
      {"B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#2,#2),(#2)),.UNSPECIFIED.,.F.,.F.,.F.,(2),(2),(0.,1.),(0.,1.),.UNSPECIFIED.)", "stored"},
      {"B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#2,#2),(#2,#2)),.SURF_OF_LINEAR_EXTRUSION.,.F.,.F.,.F.,(2),(2),(0.,1.),(0.,1.),.UNSPECIFIED.)", "stored"},
      {"B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#2,#2),(#2,#2)),.SPHERE.,.F.,.F.,.F.,(2),(2),(0.,1.),(0.,1.),.UNSPECIFIED.)",
       "unknown variant `Sphere`, expected one of `PlaneSurf`, `CylindricalSurf`, `ConicalSurf`, `SphericalSurf`, `ToroidalSurf`, `SurfOfRevolution`, `RuledSurf`, `GeneralisedCone`, `QuadricSurf`, `SurfOfLinearExtrusion`, `Unspecified`"},
  };
  for (const auto& [instance, outcome] : rows_text) {
    // The pointers refer to strings in rows_text, which outlives the call. Each row is passed as a
    // span of one.
    const Row row{instance.c_str(), outcome.c_str()};
    check(std::span(&row, 1));
  }
}

// POLY_LOOP and FACE read plain instance numbers. A point written in place, a value reference such
// as @3 and a single reference without parentheses all give the same message. Its count is the
// number of attributes, not of references, which is why POLY_LOOP('',(#2,@3)) and POLY_LOOP('',#2)
// both report a list of 2.
TEST(RecordAcceptance, PointLineLoopSolidAndCurveSetRecords) {
  // Too many attributes are not treated alike. SURFACE_CURVE ignores a fifth one, but LINE,
  // VERTEX_LOOP and MANIFOLD_SOLID_BREP refuse any extra; the list of voids belongs to
  // BREP_WITH_VOIDS. In a GEOMETRIC_CURVE_SET, POINT wraps the attribute list of the point
  // directly, whereas CURVE needs a second keyword such as LINE to name the kind of curve.
  const Row rows[] = {
      {"CARTESIAN_POINT('',())", "stored"},
      {"CARTESIAN_POINT('',(1,2.5,3))", "stored"},
      {"CARTESIAN_POINT('',(1.),3)", "invalid length 3, expected CARTESIAN_POINT"},
      {"AXIS2_PLACEMENT_2D('',#2,$)", "stored"},
      {"AXIS2_PLACEMENT_2D('',#2)", "invalid length 2, expected AXIS_2_PLACEMENT_2D"},
      {"PLACEMENT('',#2)", "stored"},
      {"PLACEMENT('',#2,#3)", "invalid length 3, expected PLACEMENT"},
      {"LINE('',#2,#3)", "stored"},
      {"LINE('',#2)", "invalid length 2, expected LINE"},
      {"VERTEX_LOOP('',#2)", "stored"},
      {"VERTEX_LOOP('',#2,#3)", "invalid length 3, expected VERTEX_LOOP"},
      {"POLY_LOOP('',(#2,#3,#4))", "stored"},
      {"POLY_LOOP('',(#2,CARTESIAN_POINT(('',()))))",
       "expected a label and one reference or list of references, got a list of 2"},
      {"POLY_LOOP('',#2)",
       "expected a label and one reference or list of references, got a list of 2"},
      {"POLY_LOOP('',())", "stored"},
      {"POLY_LOOP('',(#2,@3))",
       "expected a label and one reference or list of references, got a list of 2"},
      {"FACE($,(#2,#3))", "stored"},
      {"FACE('',(#2),#3)",
       "expected a label and one reference or list of references, got a list of 3"},
      {"FACETED_BREP('',#2)", "stored"},
      {"BREP_WITH_VOIDS('',#2,(#3,#4))", "stored"},
      {"MANIFOLD_SOLID_BREP('',#2)", "stored"},
      {"MANIFOLD_SOLID_BREP('',#2,(#3))", "expected a list of 2, got a list of 3"},
      {"SHELL_BASED_SURFACE_MODEL('',(#2,#3))", "stored"},
      {"SHELL_BASED_SURFACE_MODEL('',(#2),#3)",
       "invalid length 3, expected SHELL_BASED_SURFACE_MODEL"},
      {"SURFACE_CURVE('',#2,(#3,#4),.PCURVE_S1.,'extra')", "stored"},
      {"SURFACE_CURVE('',#2,(#3,#4))",
       "invalid length 3, expected tuple struct SurfaceCurveParams with 4 elements"},
      {"INTERSECTION_CURVE('',#2,(#3,#4),.PCURVE_S2.)", "stored"},
      {"SEAM_CURVE('',#2,(#3,#4),.CURVE_3.)",
       "unknown variant `Curve3`, expected one of `Curve3D`, `PcurveS1`, `PcurveS2`"},
      {"GEOMETRIC_CURVE_SET('',(#2,#3))", "stored"},
      {"GEOMETRIC_CURVE_SET('',(POINT(('',(1.,2.,3.)))))", "stored"},
      {"GEOMETRIC_CURVE_SET('',(CURVE(LINE(('',#2,#3)))))", "stored"},
      {"GEOMETRIC_CURVE_SET('',(CURVE(('',#2,#3))))",
       "invalid type: sequence, expected CURVE_ANY"},
      {"GEOMETRIC_CURVE_SET('',(CARTESIAN_POINT(('',(1.,2.,3.)))))",
       "invalid value: CARTESIAN_POINT, expected GEOMETRIC_SET_SELECT"},
      {"GEOMETRIC_CURVE_SET('',(('',(1.,2.,3.))))",
       "invalid type: sequence, expected GEOMETRIC_SET_SELECT"},
  };
  check(rows);
}

// What the stored records hold, for the rows above that read.
TEST(RecordAcceptance, StoredRecordsHoldWhatTheFileWrote) {
  // One load holds every record, so each check below finds its instance by number. Some
  // references, such as #9 and #20, have no instance here; the records must keep them unchanged
  // all the same.
  const LoadedStepModel m = load_data(
      "#1=VECTOR('',DIRECTION(('',(1.,0.,0.))),2);#2=VECTOR('',('',(1.,0.,0.)),10);"
      "#3=AXIS2_PLACEMENT_3D('',#9,$,*);#4=VECTOR('',@5,1.);#5=VECTOR('',#NAME,1.);"
      "#6=VECTOR('',.T.,1.);#7=EDGE_LOOP('',());#8=AXIS1_PLACEMENT('',#9,$);"
      "#10=DIRECTION('',());#11=SURFACE_OF_REVOLUTION('',#12,('',#13,#14));"
      "#15=DEFINITIONAL_REPRESENTATION('',(),#16);"
      "#17=(BOUNDED_SURFACE()B_SPLINE_SURFACE(1,1,((#9,#9),(#9,#9)),.UNSPECIFIED.,.F.,.F.,.F.)"
      "B_SPLINE_SURFACE_WITH_KNOTS((2),(2),(0.,1.),(0.,1.),.UNSPECIFIED.)"
      "GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_SURFACE(((1,2),(3.,4.)))"
      "REPRESENTATION_ITEM('')SURFACE());"
      "#18=ORIENTED_EDGE('',*,*,#12,.F.);#19=EDGE_LOOP('',(#18,#20,EDGE_CURVE(('',#1,#2,#3,.T.))));"
      "#21=FACE_OUTER_BOUND('',#19,.F.);#22=ADVANCED_FACE('',(#21),#23,.T.);"
      "#24=FACE_SURFACE('',(),#23,.F.);#25=ORIENTED_CLOSED_SHELL('',*,#40,.T.);"
      "#26=DEFINITIONAL_REPRESENTATION('',(#12),GEOMETRIC_REPRESENTATION_CONTEXT(2));");
  namespace e = entities;
  // The direction in #1 has its keyword and the one in #2 is a bare list; both must produce equal
  // values. The magnitudes are written as integers and read back as doubles.
  EXPECT_EQ(m.table<e::VectorHolder>().at(1).orientation, m.table<e::VectorHolder>().at(2).orientation);
  EXPECT_EQ(m.table<e::VectorHolder>().at(1).magnitude, 2.0);
  EXPECT_EQ(m.table<e::VectorHolder>().at(2).magnitude, 10.0);
  // Both $ and * end up as an absent value, and the difference between them is not kept.
  EXPECT_FALSE(m.table<e::Axis2Placement3dHolder>().at(3).axis);
  EXPECT_FALSE(m.table<e::Axis2Placement3dHolder>().at(3).ref_direction);
  // @5 keeps its number and #NAME its name, each with its own kind, so neither can be confused
  // with the entity reference #5.
  const InstanceRef value = *m.table<e::VectorHolder>().at(4).orientation.as_ref();
  EXPECT_EQ(value.kind, InstanceRefKind::ValueInstance);
  EXPECT_EQ(value.number, 5u);
  const InstanceRef constant = *m.table<e::VectorHolder>().at(5).orientation.as_ref();
  EXPECT_EQ(constant.kind, InstanceRefKind::ConstantEntity);
  EXPECT_EQ(constant.name.view(), "NAME");
  // A refused record leaves the others be.
  EXPECT_EQ(m.table<e::VectorHolder>().count(6), 0u);
  // Failures are tallied by record type. Five VECTOR records were written and just #6, with a
  // boolean as its direction, was refused.
  EXPECT_EQ(m.entity_failures.at("VECTOR").count, 1u);
  EXPECT_TRUE(m.table<e::EdgeLoopHolder>().at(7).edge_list.empty());
  EXPECT_FALSE(m.table<e::Axis1PlacementHolder>().at(8).axis);
  EXPECT_TRUE(m.table<e::DirectionHolder>().at(10).direction_ratios.empty());
  // The axis placement was written in place, so it is reached through as_inline, while the
  // location inside it is still a reference, to #13.
  EXPECT_EQ(m.table<e::SurfaceOfRevolutionHolder>().at(11).axis_position.as_inline()->location,
            e::RefOr<e::CartesianPointHolder>::ref(InstanceRef::entity(13)));
  EXPECT_TRUE(m.table<e::DefinitionalRepresentationHolder>().at(15).items.empty());
  // #17 is one instance made of several partial records. The weights come from its
  // RATIONAL_B_SPLINE_SURFACE part and keep their grid of rows, with integers and reals both read
  // as doubles.
  EXPECT_EQ(m.table<e::RationalBsplineSurfaceHolder>().at(17).weights_data,
            (std::vector<std::vector<double>>{{1.0, 2.0}, {3.0, 4.0}}));
  // The two * placeholders leave no trace, and the third reference, #12, becomes the edge element.
  const auto& edge = m.table<e::OrientedEdgeHolder>().at(18);
  EXPECT_EQ(*edge.edge_element.as_ref(), InstanceRef::entity(12));
  EXPECT_FALSE(edge.orientation);
  const auto& loop = m.table<e::EdgeLoopHolder>().at(19).edge_list;
  // Must stop the test when it fails: the next lines index three elements, and reading past the
  // end would be undefined behaviour.
  ASSERT_EQ(loop.size(), 3u);
  EXPECT_EQ(*loop[0].as_ref(), InstanceRef::entity(18));
  EXPECT_EQ(*loop[1].as_ref(), InstanceRef::entity(20));
  EXPECT_EQ(loop[2].as_inline()->value.index(), 0u);  // the owned EDGE_CURVE
  // FACE_OUTER_BOUND shares the table of FACE_BOUND, and ADVANCED_FACE below shares that of
  // FACE_SURFACE. Code that reads these tables sees both keywords.
  EXPECT_FALSE(m.table<e::FaceBoundHolder>().at(21).orientation);
  EXPECT_EQ(m.table<e::FaceSurfaceHolder>().at(22).bounds.size(), 1u);
  EXPECT_TRUE(m.table<e::FaceSurfaceHolder>().at(24).bounds.empty());
  const auto& shell = m.table<e::OrientedShellHolder>().at(25);
  EXPECT_EQ(*shell.shell_element.as_ref(), InstanceRef::entity(40));
  EXPECT_TRUE(shell.orientation);
  // A context written in place is kept as a rendering of what stood there.
  const auto* context = m.table<e::DefinitionalRepresentationHolder>().at(26).context_of_items.as_inline();
  // The pointer is dereferenced right after, so a null one must end the test here.
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(context->flag);
  EXPECT_EQ(context->name, "GEOMETRIC_REPRESENTATION_CONTEXT(2)");
}

TEST(RecordAcceptance, StoredProductAndSplineRecordsHoldWhatTheFileWrote) {
  // Covers optional texts, definitions by reference and in place, and the enumerations of the
  // spline records. Several references point at instances that are not in the data.
  const LoadedStepModel m = load_data(
      "#1=PRODUCT('P','N',$,(#2));#3=PRODUCT('P','N','',());"
      "#4=NEXT_ASSEMBLY_USAGE_OCCURRENCE('N','','',#20,#21,$);"
      "#5=PRODUCT_DEFINITION_SHAPE('','',#4);"
      "#6=PRODUCT_DEFINITION_SHAPE($,$,PRODUCT_DEFINITION(('d','',#7,#8)));"
      "#9=PRODUCT_CONTEXT('',APPLICATION_CONTEXT(('x')),'m');#10=PRODUCT_CONTEXT('',('x'),'m');"
      "#11=PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE('a',$,#3,.MADE.);"
      "#12=B_SPLINE_CURVE_WITH_KNOTS('',1,(#30,#30),.UNSPECIFIED.,.U.,.TRUE.,(2,2),(0,0.5,1),"
      ".PIECEWISE_BEZIER_KNOTS.);"
      "#13=B_SPLINE_CURVE_WITH_KNOTS('',1,(#30,#30),.UNSPECIFIED.,.UNKNOWN.,.T.,(),(),"
      ".uniform_knots.);"
      "#14=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#30,#30),(#30)),.SURF_OF_LINEAR_EXTRUSION.,.F.,"
      ".F.,.F.,(2),(2),(0.,1.),(0.,1.),.QUASI_UNIFORM_KNOTS.);");
  namespace e = entities;
  // The $ description is absent, not an error, and the single context is kept as a reference to
  // #2, for which no record exists.
  const auto& product = m.table<e::ProductHolder>().at(1);
  EXPECT_FALSE(product.description);
  ASSERT_EQ(product.frame_of_reference.size(), 1u);
  EXPECT_EQ(*product.frame_of_reference[0].as_ref(), InstanceRef::entity(2));
  EXPECT_TRUE(m.table<e::ProductHolder>().at(3).frame_of_reference.empty());
  EXPECT_FALSE(m.table<e::NextAssemblyUsageOccurrenceHolder>().at(4).reference_designator);
  EXPECT_EQ(*m.table<e::ProductDefinitionShapeHolder>().at(5).definition.as_ref(),
            InstanceRef::entity(4));
  // The definition of #6 was written in place, so it must be reachable as an owned value; that of
  // #5 above is a reference to #4.
  EXPECT_NE(m.table<e::ProductDefinitionShapeHolder>().at(6).definition.as_inline(), nullptr);
  // Compares whole records: with or without the APPLICATION_CONTEXT keyword, the same context must
  // come out.
  EXPECT_EQ(m.table<e::ProductContextHolder>().at(9), m.table<e::ProductContextHolder>().at(10));
  // The variant with a specified source is filed in the table of the plain formation. The check
  // covers that it is there, not what became of .MADE.
  EXPECT_EQ(m.table<e::ProductDefinitionFormationHolder>().count(11), 1u);
  const auto& curve = m.table<e::BsplineCurveWithKnotsHolder>().at(12);
  // The file mixes integers and a real, (0,0.5,1), and gives two multiplicities for these three
  // knots; the knots are stored as written.
  EXPECT_EQ(curve.knots, (std::vector<double>{0.0, 0.5, 1.0}));
  EXPECT_EQ(curve.knot_spec, e::KnotType::PiecewiseBezierKnots);
  // .U. here and .UNKNOWN. in #13 must both read as Unknown, and the long form .TRUE. as True.
  EXPECT_EQ(curve.closed_curve, e::Logical::Unknown);
  EXPECT_EQ(curve.self_intersect, e::Logical::True);
  const auto& empty = m.table<e::BsplineCurveWithKnotsHolder>().at(13);
  EXPECT_TRUE(empty.knots.empty());
  EXPECT_TRUE(empty.knot_multiplicities.empty());
  EXPECT_EQ(empty.knot_spec, e::KnotType::UniformKnots);
  EXPECT_EQ(empty.closed_curve, e::Logical::Unknown);
  const auto& surface = m.table<e::BsplineSurfaceWithKnotsHolder>().at(14);
  // The uneven rows are kept at two and one points, neither padded nor cut, so the length of the
  // first row does not hold for the others.
  EXPECT_EQ(surface.control_points_list[0].size(), 2u);
  EXPECT_EQ(surface.control_points_list[1].size(), 1u);
  EXPECT_EQ(surface.surface_form, e::BsplineSurfaceForm::SurfOfLinearExtrusion);
  EXPECT_EQ(surface.knot_spec, e::KnotType::QuasiUniformKnots);
}

TEST(RecordAcceptance, StoredPointsLoopsSolidsAndCurveSetsHoldWhatTheFileWrote) {
  // Every record in this data must load, which the last check of the test confirms.
  const LoadedStepModel m = load_data(
      "#1=CARTESIAN_POINT('',(1,2.5,3));#2=AXIS2_PLACEMENT_2D('',#1,$);"
      "#3=POLY_LOOP('',(#1,#5,#4));#6=POLY_LOOP('',());#7=FACE($,(#3,#6));"
      "#8=BREP_WITH_VOIDS('',#9,(#10,#11));#12=MANIFOLD_SOLID_BREP('',#9);#13=FACETED_BREP('',#9);"
      "#14=SURFACE_CURVE('',#15,(#16,#17),.PCURVE_S1.,'extra');"
      "#18=GEOMETRIC_CURVE_SET('',(#1,POINT(('',(1.,2.,3.))),CURVE(LINE(('',#1,#19)))));");
  namespace e = entities;
  EXPECT_EQ(m.table<e::CartesianPointHolder>().at(1).coordinates,
            (std::vector<double>{1.0, 2.5, 3.0}));
  EXPECT_FALSE(m.table<e::Axis2Placement2dHolder>().at(2).ref_direction);
  // The numbers stay in file order, 1 5 4, since the order gives the polygon its orientation. #5
  // and #4 have no point here, and that is not looked at when the loop is filed.
  EXPECT_EQ(m.table<e::PolyLoopRecord>().at(3).polygon, (std::vector<std::uint64_t>{1, 5, 4}));
  EXPECT_TRUE(m.table<e::PolyLoopRecord>().at(6).polygon.empty());
  EXPECT_EQ(m.table<e::FaceRecord>().at(7), (e::FaceRecord{"", {3, 6}}));
  // All three solid keywords share one table and differ in their voids: two for BREP_WITH_VOIDS
  // and none for the other two.
  EXPECT_EQ(m.table<e::ManifoldSolidBrepHolder>().at(8).voids.size(), 2u);
  EXPECT_TRUE(m.table<e::ManifoldSolidBrepHolder>().at(12).voids.empty());
  EXPECT_TRUE(m.table<e::ManifoldSolidBrepHolder>().at(13).voids.empty());
  const auto& surface_curve = m.table<e::SurfaceCurveHolder>().at(14);
  // The extra fifth attribute of #14 changes nothing: both associated curves and the .PCURVE_S1.
  // choice are in place.
  EXPECT_EQ(surface_curve.associated_geometry.size(), 2u);
  EXPECT_EQ(surface_curve.master_representation, e::PreferredSurfaceCurveRepresentation::PcurveS1);
  const auto& set = m.table<e::GeometricCurveSetHolder>().at(18).elements;
  // Guards the three element accesses that follow. The set mixes a reference, a point in place and
  // a curve in place, in that order.
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(*set[0].as_ref(), InstanceRef::entity(1));
  // The index is the position of the type within the variant, where the curve comes before the
  // point. Reordering the alternatives would break these two checks.
  EXPECT_EQ(set[1].as_inline()->value.index(), 1u);  // the point
  EXPECT_EQ(set[2].as_inline()->value.index(), 0u);  // the curve
  // Also shows that the ignored attribute of #14 is not tallied as a failure.
  EXPECT_TRUE(m.entity_failures.empty());
}

}  // namespace
}  // namespace vantorel::kernel::io::load
