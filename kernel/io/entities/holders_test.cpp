/*
 * Checks the entity readers on small records parsed from text. Two tables drive the first two
 * tests: one pairs a record with a reader and its exact outcome, the other pairs an attribute list
 * with a check of the holder's field count. Both keep their functions as plain pointers to
 * template instances, so one loop serves many holder types. The remaining tests look at the values
 * themselves, chiefly at whether slots, labels and coordinates survive copies, moves and the end
 * of the record they came from.
 */
#include "kernel/io/entities/holders.hpp"

#include <gtest/gtest.h>

#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::io::entities {
namespace {

using load::testing::OneRecord;
using load::testing::record;

// Folds a result into one string, so success and refusal are compared the same way. It says
// nothing of the value read; that is left to the tests after the tables.
template <class T>
std::string outcome(const ReadResult<T>& r) {
  return r ? "ok" : r.error().message;
}

// Readers applied to a parsed record: its record entry, its parameter entry,
// a RefOr slot or a field reader on its first attribute, the parameter entry
// on its first attribute.
using Reader = std::string (*)(const OneRecord&);
// Passes the keyword along with the parameter, so a wrong entity name can be refused. The
// comparison is by exact case: the table expects `vertex_point` to fail against VERTEX_POINT, with
// the message keeping the spelling of the record.
template <class H>
std::string rec(const OneRecord& r) {
  return outcome(read_record<H>(r.keyword(), r.parameter()));
}
// Leaves the keyword out, so the record's own name plays no part. That is why the BREP_WITH_VOIDS
// row can be read as a ManifoldSolidBrepHolder and fails on its length alone.
template <class H>
std::string par(const OneRecord& r) {
  return outcome(read_parameter<H>(r.parameter()));
}
// The outer X is a mere wrapper here; what is read is its first attribute, either a bare list or a
// record with its keyword. A reference such as `#5` is refused, because this entry wants the
// record itself and not a slot.
template <class H>
std::string par1(const OneRecord& r) {
  return outcome(read_parameter<H>(r.attribute(0)));
}
// A slot takes a reference, a record with its keyword or, for a plain entity, a bare list. A
// select refuses the bare list, as no keyword tells which alternative is meant: `('',#1,#2)` fails
// for CurveAnyHolder with "sequence".
template <class T>
std::string slot(const OneRecord& r) {
  return outcome(read_ref_or_inline<T>(r.attribute(0)));
}
// F is the C++ type of the field, so one attribute can be tried against several types: `2` reads
// as a double, while `2.0` is refused as an std::int64_t.
template <class F>
std::string field(const OneRecord& r) {
  return outcome(reading_detail::read_field<F>(r.attribute(0)));
}
// Hands over the parameter without the keyword, so a SEAM_CURVE record goes straight to the shared
// reader. That reader ignores what follows the fourth attribute, which the row with `$,'x'` at its
// end relies on.
std::string surface_curve(const OneRecord& r) {
  return outcome(read_surface_curve_params(r.parameter()));
}

// A macro, so that it joins the string literals beside it. The prefix is spelled out instead of
// being taken from VANTOREL_STEP_TYPES, so a change to that one shows up as failing rows.
#define PATH "vantorel_kernel_io::step::load::step_types::"

// One row of the table: a record, the way to read it and the whole outcome.
struct Case {
  // A single record, keyword and attribute list, with no instance number in front.
  const char* text;
  Reader reader;
  // Either "ok" or the complete message; a part of a message does not match.
  const char* expected;
};

// Rows are grouped by the kind of entity or field they read. Many differ from a valid record in
// one respect, so the message shows which check spoke first. In `.POLYLINEFORM.` the missing
// underscore leaves a single word, Polylineform, which is not PolylineForm, while `.CURVE3D.`
// matches Curve3D because a digit starts a new word. The spelling of keywords counts as well: a
// select slot wants AXIS_2_PLACEMENT_3D, with the underscore before the 2, and refuses
// AXIS2_PLACEMENT_3D.
const Case kCases[] = {
    // record, parameter and attribute entries
    {"VERTEX_POINTS('',#1)", rec<VertexPointHolder>,
     "invalid value: VERTEX_POINTS, expected VERTEX_POINT"},
    {"vertex_point('',#1)", rec<VertexPointHolder>,
     "invalid value: vertex_point, expected VERTEX_POINT"},
    {"VERTEX_POINT('',#1)", rec<VertexPointHolder>, "ok"},
    {"EDGE_CURVE('',#1,#2,#3)", par<EdgeCurveHolder>, "invalid length 4, expected EDGE_CURVE"},
    {"EDGE_CURVE($,#1,#2,#3,.T.,#4)", par<EdgeCurveHolder>,
     "invalid length 6, expected EDGE_CURVE"},
    {"CARTESIAN_POINT($,(0.,0.,0.))", rec<CartesianPointHolder>,
     "invalid type: Option value, expected a string"},
    {"X(LINE(LINE(('',#1,#2))))", par1<LineHolder>, "ok"},
    {"X(#5)", par1<LineHolder>, "invalid type: enum, expected LINE"},
    // RefOr slots
    {"X(.T.)", slot<VertexPointHolder>, "invalid type: enum, expected VERTEX_POINT"},
    {"X(.ENTITY.)", slot<VertexPointHolder>, "invalid type: unit variant, expected newtype variant"},
    {"X(VERTEX_POINT(('',#1)))", slot<VertexPointHolder>, "ok"},
    {"X(CARTESIAN_POINT(('',())))", slot<VertexPointHolder>,
     "invalid value: CARTESIAN_POINT, expected VERTEX_POINT"},
    {"X(('',#1))", slot<VertexPointHolder>, "ok"},
    {"X(3)", slot<VertexPointHolder>, "invalid type: integer `3`, expected VERTEX_POINT"},
    {"X($)", slot<VertexPointHolder>,
     "invalid type: Option value, expected RefOr<" PATH "topology::VertexPointHolder>"},
    {"X(('',()))", slot<ShellAnyHolder>, "invalid type: sequence, expected SHELL_ANY"},
    {"X(@5)", slot<ShellAnyHolder>, "ok"},
    {"X(#NAME)", slot<ShellAnyHolder>, "ok"},
    {"X(@NAME)", slot<ShellAnyHolder>, "ok"},
    // labels, booleans, numbers, logicals, enumerations
    {"X(A(1))", field<std::string>, "invalid type: map, expected a string"},
    {"X(#1)", field<std::string>, "invalid type: enum, expected a string"},
    {"X(*)", field<std::string>, "invalid type: Option value, expected a string"},
    {"X(-1.5E-7)", field<std::string>, "invalid type: floating point `-0.00000015`, expected a string"},
    {"X((1,2))", field<std::string>, "invalid type: sequence, expected a string"},
    {"X(*)", field<std::optional<std::string>>, "ok"},
    {"X(7)", field<std::optional<std::string>>, "invalid type: integer `7`, expected a string"},
    {"X(.TRUE.)", field<bool>, "ok"},
    {"X(.F.)", field<bool>, "ok"},
    {"X(.Y.)", field<bool>, "invalid type: enum, expected a boolean"},
    {"X('T')", field<bool>, "invalid type: string \"T\", expected a boolean"},
    {"X(2)", field<double>, "ok"},
    {"X(2.0)", field<std::int64_t>, "invalid type: floating point `2.0`, expected i64"},
    {"X('a\"b\\\\c')", field<std::int64_t>, "invalid type: string \"a\\\"b\\\\c\", expected i64"},
    {"X((1))", field<double>, "invalid type: sequence, expected f64"},
    {"X(.U.)", field<Logical>, "ok"},
    {"X(.X.)", field<Logical>,
     "unknown field `X`, expected one of `T`, `True`, `F`, `False`, `U`, `Unknown`"},
    {"X(#3)", field<Logical>,
     "unknown field `Entity`, expected one of `T`, `True`, `F`, `False`, `U`, `Unknown`"},
    {"X(1)", field<Logical>, "invalid type: integer `1`, expected enum Logical"},
    {"X(.POLYLINEFORM.)", field<BsplineCurveForm>,
     "unknown variant `Polylineform`, expected one of `PolylineForm`, `CircularArc`, "
     "`EllipticArc`, `ParabolicArc`, `HyperbolicArc`, `Unspecified`"},
    {"X(.CURVE3D.)", field<PreferredSurfaceCurveRepresentation>, "ok"},
    {"X(@2)", field<KnotType>,
     "unknown variant `Value`, expected one of `UniformKnots`, `Unspecified`, "
     "`QuasiUniformKnots`, `PiecewiseBezierKnots`"},
    {"X(.PLANE.)", field<BsplineSurfaceForm>,
     "unknown variant `Plane`, expected one of `PlaneSurf`, `CylindricalSurf`, `ConicalSurf`, "
     "`SphericalSurf`, `ToroidalSurf`, `SurfOfRevolution`, `RuledSurf`, `GeneralisedCone`, "
     "`QuadricSurf`, `SurfOfLinearExtrusion`, `Unspecified`"},
    {"X('PLANE_SURF')", field<BsplineSurfaceForm>,
     "invalid type: string \"PLANE_SURF\", expected enum BsplineSurfaceForm"},
    {"X(#1)", field<std::vector<double>>, "invalid type: enum, expected a sequence"},
    // points and placements
    {"CARTESIAN_POINT('',(0.,0.,0.),$)", rec<CartesianPointHolder>,
     "invalid length 3, expected CARTESIAN_POINT"},
    {"CARTESIAN_POINT('',(0.,'a',0.))", rec<CartesianPointHolder>,
     "invalid type: string \"a\", expected f64"},
    {"AXIS2_PLACEMENT_3D('',#1,*,$)", par<Axis2Placement3dHolder>, "ok"},
    {"AXIS2_PLACEMENT_3D('',$,#2,#3)", par<Axis2Placement3dHolder>,
     "invalid type: Option value, expected RefOr<" PATH "placement::CartesianPointHolder>"},
    {"AXIS2_PLACEMENT_3D('',#1,'z',#3)", par<Axis2Placement3dHolder>,
     "invalid type: string \"z\", expected DIRECTION"},
    {"AXIS2_PLACEMENT_3D('',#1,#2)", par<Axis2Placement3dHolder>,
     "invalid length 3, expected AXIS_2_PLACEMENT_3D"},
    {"VECTOR('',$,1.)", rec<VectorHolder>,
     "invalid type: Option value, expected RefOr<" PATH "placement::DirectionHolder>"},
    {"PLACEMENT('',LINE(('',#1,#2)))", rec<PlacementHolder>,
     "invalid value: LINE, expected CARTESIAN_POINT"},
    {"X(AXIS_2_PLACEMENT_3D(('',#1,#2,#3)))", slot<Axis2PlacementHolder>, "ok"},
    {"X(AXIS2_PLACEMENT_3D(('',#1,#2,#3)))", slot<Axis2PlacementHolder>,
     "invalid value: AXIS2_PLACEMENT_3D, expected AXIS_2_PLACEMENT"},
    {"X(('',#1,#2))", slot<Axis2PlacementHolder>,
     "invalid type: sequence, expected AXIS_2_PLACEMENT"},
    {"X(AXIS1_PLACEMENT(('',#5,#6)))", slot<Axis1PlacementHolder>,
     "invalid value: AXIS1_PLACEMENT, expected AXIS_1_PLACEMENT"},
    // curves
    {"B_SPLINE_CURVE_WITH_KNOTS('',3.,(#1),.UNSPECIFIED.,.F.,.F.,(1),(0.),.UNSPECIFIED.)",
     par<BsplineCurveWithKnotsHolder>, "invalid type: floating point `3.0`, expected i64"},
    {"B_SPLINE_CURVE_WITH_KNOTS('',3,(#1),.UNSPECIFIED.,.F.,.F.,(1.),(0.),.UNSPECIFIED.)",
     par<BsplineCurveWithKnotsHolder>, "invalid type: floating point `1.0`, expected i64"},
    {"B_SPLINE_CURVE_WITH_KNOTS('',3,(#1),.UNSPECIFIED.,.F.,.F.,(1),(0.))",
     par<BsplineCurveWithKnotsHolder>, "invalid length 8, expected BSPLINE_CURVE_WITH_KNOTS"},
    {"B_SPLINE_CURVE_WITH_KNOTS('',3,(),.POLYLINE_FORM.,.t.,.UNKNOWN.,(),(),.UNSPECIFIED.)",
     par<BsplineCurveWithKnotsHolder>, "ok"},
    {"BEZIER_CURVE('',1,(#1),.Y.,.F.,.F.)", rec<BezierCurveHolder>,
     "unknown variant `Y`, expected one of `PolylineForm`, `CircularArc`, `EllipticArc`, "
     "`ParabolicArc`, `HyperbolicArc`, `Unspecified`"},
    {"BEZIER_CURVE('',1,(#1),.UNSPECIFIED.,.Y.,.F.)", rec<BezierCurveHolder>,
     "unknown field `Y`, expected one of `T`, `True`, `F`, `False`, `U`, `Unknown`"},
    {"X(CONIC(CIRCLE(('',#1,2))))", slot<CurveAnyHolder>, "ok"},
    {"X(CIRCLE(('',#1,2)))", slot<CurveAnyHolder>, "invalid value: CIRCLE, expected CURVE_ANY"},
    {"X(('',#1,#2))", slot<CurveAnyHolder>, "invalid type: sequence, expected CURVE_ANY"},
    {"X(CONIC(('',#1,2)))", slot<CurveAnyHolder>, "invalid type: sequence, expected CONIC"},
    {"X(BOUNDED_CURVE(BSPLINE_CURVE(NON_RATIONAL_BSPLINE_CURVE("
     "BEZIER_CURVE(('',1,(#1,#2),.UNSPECIFIED.,.F.,.F.))))))",
     slot<CurveAnyHolder>, "ok"},
    {"X(BOUNDED_CURVE(BSPLINE_CURVE(BEZIER_CURVE(('',1,(#1),.UNSPECIFIED.,.F.,.F.)))))",
     slot<CurveAnyHolder>, "invalid value: BEZIER_CURVE, expected BSPLINE_CURVE_ANY"},
    {"X(BOUNDED_CURVE(BSPLINE_CURVE(RATIONAL_BSPLINE_CURVE((#4,(1.,2.))))))",
     slot<CurveAnyHolder>, "ok"},
    {"X(CURVE(LINE(('',#1,#2))))", slot<GeometricSetSelectHolder>, "ok"},
    {"X(POINT(('',(1.))))", slot<GeometricSetSelectHolder>, "ok"},
    {"X(POINT(CARTESIAN_POINT(('',()))))", slot<GeometricSetSelectHolder>, "ok"},
    {"X(CURVE(('',#1,#2)))", slot<GeometricSetSelectHolder>,
     "invalid type: sequence, expected CURVE_ANY"},
    {"X(CIRCLE(('',#1,2.)))", slot<GeometricSetSelectHolder>,
     "invalid value: CIRCLE, expected GEOMETRIC_SET_SELECT"},
    {"X(PCURVE(('',#1,#2)))", slot<PcurveOrSurfaceHolder>, "ok"},
    {"X(SURFACE(('',#1)))", slot<PcurveOrSurfaceHolder>,
     "invalid type: sequence, expected SURFACE_ANY"},
    {"X(PCURVE(('',PLANE(('',#1)),#2)))", slot<PcurveOrSurfaceHolder>,
     "invalid value: PLANE, expected SURFACE_ANY"},
    {"SEAM_CURVE('',#1,(#2,#3),.PCURVE_S1.,$,'x')", surface_curve, "ok"},
    {"SEAM_CURVE('',#1,(#2,#3))", surface_curve,
     "invalid length 3, expected tuple struct SurfaceCurveParams with 4 elements"},
    {"SEAM_CURVE('',#1,(#2,#3),.PCURVE_S3.)", surface_curve,
     "unknown variant `PcurveS3`, expected one of `Curve3D`, `PcurveS1`, `PcurveS2`"},
    {"X(SURFACE_CURVE(('',#1,(),.CURVE_3D.,.SEAM.)))", slot<SurfaceCurveHolder>, "ok"},
    {"X(SURFACE_CURVE(('',#1,(),.CURVE_3D.)))", slot<SurfaceCurveHolder>,
     "invalid length 4, expected SURFACE_CURVE"},
    // surfaces
    {"PLANE('',#10,#11)", rec<PlaneHolder>, "invalid length 3, expected PLANE"},
    {"TOROIDAL_SURFACE('',#10,1.,2.,.T.)", rec<ToroidalSurfaceHolder>,
     "invalid length 5, expected TOROIDAL_SURFACE"},
    {"DEGENERATE_TOROIDAL_SURFACE('',#10,1.,2.,.T.)", rec<DegenerateToroidalSurfaceHolder>, "ok"},
    {"DEGENERATE_TOROIDAL_SURFACE('',#10,1.,2.,.U.)", rec<DegenerateToroidalSurfaceHolder>,
     "invalid type: enum, expected a boolean"},
    {"CYLINDRICAL_SURFACE('',#10,$)", rec<CylindricalSurfaceHolder>,
     "invalid type: Option value, expected f64"},
    {"UNIFORM_SURFACE('',1,1,(#1,(#2)),.UNSPECIFIED.,.F.,.F.,.F.)", rec<UniformSurfaceHolder>,
     "invalid type: enum, expected a sequence"},
    {"UNIFORM_SURFACE('',1,1,((#1,#2,#3),(#4,#5,#6,#7)),.SURF_OF_REVOLUTION.,.F.,.F.,.F.)",
     rec<UniformSurfaceHolder>, "ok"},
    {"X(('',1,1,(),.UNSPECIFIED.,.F.,.F.))", par1<UniformSurfaceHolder>,
     "invalid length 7, expected UNIFORM_SURFACE"},
    {"X(B_SPLINE_SURFACE_WITH_KNOTS(('',1,1,(),.UNSPECIFIED.,.F.,.F.,.F.,(),(),(),(),"
     ".UNSPECIFIED.)))",
     par1<BsplineSurfaceWithKnotsHolder>,
     "invalid value: B_SPLINE_SURFACE_WITH_KNOTS, expected BSPLINE_SURFACE_WITH_KNOTS"},
    {"X(ELEMENTARY_SURFACE(PLANE(('',#1))))", slot<SurfaceAnyHolder>, "ok"},
    {"X(PLANE(('',#1)))", slot<SurfaceAnyHolder>, "invalid value: PLANE, expected SURFACE_ANY"},
    {"X(ELEMENTARY_SURFACE(#3))", slot<SurfaceAnyHolder>,
     "invalid type: enum, expected ELEMENTARY_SURFACE_ANY"},
    {"X(ELEMENTARY_SURFACE(LINE(('',#1,#2))))", slot<SurfaceAnyHolder>,
     "invalid value: LINE, expected ELEMENTARY_SURFACE_ANY"},
    {"X(BSPLINE_SURFACE(NON_RATIONAL_BSPLINE_SURFACE(('',1,1,(),.UNSPECIFIED.,.F.,.F.,.F.))))",
     slot<SurfaceAnyHolder>, "invalid type: sequence, expected NON_RATIONAL_BSPLINE_SURFACE"},
    {"X(BSPLINE_SURFACE(RATIONAL_BSPLINE_SURFACE((#7,((1,2),(3.,4.))))))", slot<SurfaceAnyHolder>,
     "ok"},
    {"X(BSPLINE_SURFACE(PLANE(('',#1))))", slot<SurfaceAnyHolder>,
     "invalid value: PLANE, expected BSPLINE_SURFACE_ANY"},
    {"X(SWEPT_SURFACE(SURFACE_OF_REVOLUTION(('',#1,('',#5,#6)))))", slot<SurfaceAnyHolder>, "ok"},
    {"X(SWEPT_SURFACE(PLANE(('',#1))))", slot<SurfaceAnyHolder>,
     "invalid value: PLANE, expected SWEPT_SURFACE_ANY"},
    {"X(OFFSET_SURFACE(('',#1,-1.,.F.)))", slot<SurfaceAnyHolder>, "ok"},
    {"X(OFFSET_SURFACE(('',#1,.F.)))", slot<SurfaceAnyHolder>,
     "invalid length 3, expected OFFSET_SURFACE"},
    {"X($)", slot<SurfaceAnyHolder>,
     "invalid type: Option value, expected RefOr<" PATH "surface::SurfaceAnyHolder>"},
    {"X(uniform_surface(('',1,1,(),.UNSPECIFIED.,.F.,.F.,.F.)))",
     slot<NonRationalBsplineSurfaceHolder>,
     "invalid value: uniform_surface, expected NON_RATIONAL_BSPLINE_SURFACE"},
    {"X(((#1),((1.))))", par1<RationalBsplineSurfaceHolder>,
     "invalid type: sequence, expected NON_RATIONAL_BSPLINE_SURFACE"},
    {"SURFACE_OF_LINEAR_EXTRUSION('',('',#1,#2),#3)", rec<SurfaceOfLinearExtrusionHolder>,
     "invalid type: sequence, expected CURVE_ANY"},
    // topology
    {"FACE_SURFACE('',(FACE_OUTER_BOUND(('',#1,.T.))),#2,.T.)", rec<FaceSurfaceHolder>,
     "invalid value: FACE_OUTER_BOUND, expected FACE_BOUND"},
    {"CLOSED_SHELL('',(ADVANCED_FACE(('',(),#1,.T.)),#7))", par<ShellHolder>,
     "invalid value: ADVANCED_FACE, expected FACE_ANY"},
    {"CLOSED_SHELL('',(#7,('',(),#1,.T.)))", par<ShellHolder>,
     "invalid type: sequence, expected FACE_ANY"},
    {"FACE_BOUND('',VERTEX_LOOP(('',#1)),.T.)", rec<FaceBoundHolder>,
     "invalid value: VERTEX_LOOP, expected EDGE_LOOP"},
    {"EDGE_CURVE('',#1,#2,#3,'T')", rec<EdgeCurveHolder>,
     "invalid type: string \"T\", expected a boolean"},
    {"BREP_WITH_VOIDS('',#1)", par<ManifoldSolidBrepHolder>,
     "invalid length 2, expected MANIFOLD_SOLID_BREP"},
    {"SHELL_BASED_SURFACE_MODEL('',#1)", par<ShellBasedSurfaceModelHolder>,
     "invalid type: enum, expected a sequence"},
    {"EDGE_LOOP('',())", rec<EdgeLoopHolder>, "ok"},
    {"EDGE_LOOP('',(ORIENTED_EDGE(('',#1,.F.)),EDGE_CURVE(('',#2,#3,#4,.T.))))",
     rec<EdgeLoopHolder>, "ok"},
    {"X(SHELL(('',(#1))))", slot<ShellAnyHolder>, "ok"},
    {"X(ORIENTED_SHELL(('',#1,.T.)))", slot<ShellAnyHolder>, "ok"},
    // products and representations
    {"APPLICATION_CONTEXT('core data for automotive mechanical design processes')",
     par<ApplicationContextHolder>, "ok"},
    {"APPLICATION_CONTEXT('a','b')", par<ApplicationContextHolder>,
     "invalid length 2, expected APPLICATION_CONTEXT"},
    {"PRODUCT('P1','Part 1','',(#2))", par<ProductHolder>, "ok"},
    {"PRODUCT('P1','Part 1',$,())", par<ProductHolder>, "ok"},
    {"PRODUCT('P1','Part 1','',#2)", par<ProductHolder>, "invalid type: enum, expected a sequence"},
    {"PRODUCT('P1','Part 1',3,())", par<ProductHolder>,
     "invalid type: integer `3`, expected a string"},
    {"PRODUCT_DEFINITION('design',$,#4,#6)", par<ProductDefinitionHolder>,
     "invalid type: Option value, expected a string"},
    {"NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO1','','',#20,#21,$)",
     par<NextAssemblyUsageOccurrenceHolder>, "ok"},
    {"NEXT_ASSEMBLY_USAGE_OCCURRENCE('NAUO1','',$,#20,#21,$)",
     par<NextAssemblyUsageOccurrenceHolder>, "invalid type: Option value, expected a string"},
    {"SHAPE_REPRESENTATION_RELATIONSHIP($,$,#30,#31)", par<ShapeRepresentationRelationshipHolder>,
     "ok"},
    {"ITEM_DEFINED_TRANSFORMATION('','',#40,AXIS_2_PLACEMENT_3D(('',#1,#2,#3)))",
     par<ItemDefinedTransformationHolder>, "ok"},
    {"ITEM_DEFINED_TRANSFORMATION('','',#40,('',#1,#2,#3))", par<ItemDefinedTransformationHolder>,
     "invalid type: sequence, expected AXIS_2_PLACEMENT"},
    {"SHAPE_REPRESENTATION('',(#50,$),#52)", par<ShapeRepresentationHolder>,
     "invalid type: Option value, expected RefOr<" PATH "RepresentationItemHolder>"},
    {"SHAPE_REPRESENTATION('',(REPRESENTATION_ITEM(('axis'))),#52)",
     par<ShapeRepresentationHolder>, "ok"},
    {"SHAPE_REPRESENTATION('',(MANIFOLD_SOLID_BREP(('',#1))),#52)", par<ShapeRepresentationHolder>,
     "invalid value: MANIFOLD_SOLID_BREP, expected REPRESENTATION_ITEM"},
    {"SHAPE_REPRESENTATION('',(('a','b')),#52)", par<ShapeRepresentationHolder>,
     "invalid length 2, expected REPRESENTATION_ITEM"},
    {"PRODUCT_DEFINITION_SHAPE('','',PRODUCT_DEFINITION(('design','',#4,#6)))",
     par<ProductDefinitionShapeHolder>, "ok"},
    {"PRODUCT_DEFINITION_SHAPE('','',PRODUCT(('a','b',$,())))", par<ProductDefinitionShapeHolder>,
     "invalid value: PRODUCT, expected CHARACTERIZED_DEFINITION"},
    {"PRODUCT_DEFINITION_SHAPE('','',('design','',#4,#6))", par<ProductDefinitionShapeHolder>,
     "invalid type: sequence, expected CHARACTERIZED_DEFINITION"},
    {"CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#70,*)",
     par<ContextDependentShapeRepresentationHolder>,
     "invalid type: Option value, expected RefOr<" PATH "product::ProductDefinitionShapeHolder>"},
};

TEST(StepHolders, EveryFormReadsOrFailsWithItsExactMessage) {
  // EXPECT_EQ lets the loop go on after a failing row, and the streamed text tells which row it
  // was. The reader returns a string of its own, so nothing refers to the parsed record once the
  // statement ends.
  for (const Case& c : kCases) EXPECT_EQ(c.reader(record(c.text)), c.expected) << c.text;
}

// Each holder's minimal attribute list reads; one attribute more is refused
// with its entity name before anything is read.
template <class H>
std::string reads_exactly_its_fields(const char* list) {
  // X is wrapped around the list so that the list becomes the first attribute: `('',#1)` turns
  // into `X(('',#1))`.
  const std::string text = "X(" + std::string(list) + ")";
  // The extra attribute goes in before the last character, which must be the closing bracket:
  // `('',#1)` becomes `('',#1,$)`. An empty list text would make size() - 1 wrap and the insert
  // throw.
  const std::string longer = "X(" + std::string(list).insert(std::string(list).size() - 1, ",$") + ")";
  // The text in the returned string shows which list the holder did not take.
  if (!read_parameter<H>(record(text).attribute(0))) return "refused " + text;
  // The count comes from the holder's own fields() tuple, so it follows the holder when a field is
  // added. Inside decltype nothing is constructed or called.
  const std::size_t k = std::tuple_size_v<decltype(H().fields())>;
  const std::string refusal = outcome(read_parameter<H>(record(longer).attribute(0)));
  // For PlaneHolder k is 2, so three attributes must give "invalid length 3, expected PLANE". A
  // holder that read its fields before counting could fail on some value instead, and one that
  // took the extra attribute would give "ok"; both come back as the text of the failure.
  if (refusal != messages::wrong_count(k + 1, H::kEntity)) return refusal;
  // An empty string means that both halves passed.
  return "";
}

// Pairs an attribute list with the check made for one holder type.
struct Minimal {
  // A bare list with its brackets and no keyword, holding one acceptable value for each field.
  const char* list;
  // An instance of reads_exactly_its_fields; it returns what went wrong, or an empty string.
  std::string (*check)(const char*);
};
// A holder is covered here only if it has a row, so a new holder needs one. When a holder gains a
// field its list must grow too, or the first half of the check fails. The ProductHolder row,
// `('a','b',$,())`, has four attributes, so the holder must read four and refuse five.
const Minimal kMinimal[] = {
    {"('',())", reads_exactly_its_fields<CartesianPointHolder>},
    {"('',(1.))", reads_exactly_its_fields<DirectionHolder>},
    {"('',#1,1.)", reads_exactly_its_fields<VectorHolder>},
    {"('',#1)", reads_exactly_its_fields<PlacementHolder>},
    {"('',#1,$)", reads_exactly_its_fields<Axis1PlacementHolder>},
    {"('',#1,#2)", reads_exactly_its_fields<Axis2Placement2dHolder>},
    {"('',#1,#2,#3)", reads_exactly_its_fields<Axis2Placement3dHolder>},
    {"('',#1,#2)", reads_exactly_its_fields<LineHolder>},
    {"('',(#1))", reads_exactly_its_fields<PolylineHolder>},
    {"('',1,(#1),.UNSPECIFIED.,.F.,.F.,(1),(0.),.UNSPECIFIED.)",
     reads_exactly_its_fields<BsplineCurveWithKnotsHolder>},
    {"('',1,(#1),.UNSPECIFIED.,.F.,.F.)", reads_exactly_its_fields<BezierCurveHolder>},
    {"('',1,(#1),.UNSPECIFIED.,.F.,.F.)", reads_exactly_its_fields<QuasiUniformCurveHolder>},
    {"('',1,(#1),.UNSPECIFIED.,.F.,.F.)", reads_exactly_its_fields<UniformCurveHolder>},
    {"(#1,(1.))", reads_exactly_its_fields<RationalBsplineCurveHolder>},
    {"('',#1,1.)", reads_exactly_its_fields<CircleHolder>},
    {"('',#1,1.,2.)", reads_exactly_its_fields<EllipseHolder>},
    {"('',#1,1.,2.)", reads_exactly_its_fields<HyperbolaHolder>},
    {"('',#1,1.)", reads_exactly_its_fields<ParabolaHolder>},
    {"('',#1,#2)", reads_exactly_its_fields<PcurveHolder>},
    {"('',#1,(#2),.CURVE_3D.,.SURFACE.)", reads_exactly_its_fields<SurfaceCurveHolder>},
    {"('',(#1))", reads_exactly_its_fields<GeometricCurveSetHolder>},
    {"('',(#1),#2)", reads_exactly_its_fields<DefinitionalRepresentationHolder>},
    {"('',.T.)", reads_exactly_its_fields<DummyHolder>},
    {"('',#1)", reads_exactly_its_fields<PlaneHolder>},
    {"('',#1,1.)", reads_exactly_its_fields<SphericalSurfaceHolder>},
    {"('',#1,1.)", reads_exactly_its_fields<CylindricalSurfaceHolder>},
    {"('',#1,1.,2.)", reads_exactly_its_fields<ToroidalSurfaceHolder>},
    {"('',#1,1.,2.,.F.)", reads_exactly_its_fields<DegenerateToroidalSurfaceHolder>},
    {"('',#1,1.,2.)", reads_exactly_its_fields<ConicalSurfaceHolder>},
    {"('',1,1,((#1)),.UNSPECIFIED.,.F.,.F.,.F.,(1),(1),(0.),(0.),.UNSPECIFIED.)",
     reads_exactly_its_fields<BsplineSurfaceWithKnotsHolder>},
    {"('',1,1,((#1)),.UNSPECIFIED.,.F.,.F.,.F.)", reads_exactly_its_fields<UniformSurfaceHolder>},
    {"('',1,1,((#1)),.UNSPECIFIED.,.F.,.F.,.F.)",
     reads_exactly_its_fields<QuasiUniformSurfaceHolder>},
    {"('',1,1,((#1)),.UNSPECIFIED.,.F.,.F.,.F.)", reads_exactly_its_fields<BezierSurfaceHolder>},
    {"(#1,((1.)))", reads_exactly_its_fields<RationalBsplineSurfaceHolder>},
    {"('',#1,#2)", reads_exactly_its_fields<SurfaceOfLinearExtrusionHolder>},
    {"('',#1,#2)", reads_exactly_its_fields<SurfaceOfRevolutionHolder>},
    {"('',#1,2.5,.U.)", reads_exactly_its_fields<OffsetSurfaceHolder>},
    {"('',#1)", reads_exactly_its_fields<VertexPointHolder>},
    {"('',#1,#2,#3,.T.)", reads_exactly_its_fields<EdgeCurveHolder>},
    {"('',#1,.T.)", reads_exactly_its_fields<OrientedEdgeHolder>},
    {"('',(#1))", reads_exactly_its_fields<EdgeLoopHolder>},
    {"('',#1)", reads_exactly_its_fields<VertexLoopHolder>},
    {"('',#1,.T.)", reads_exactly_its_fields<FaceBoundHolder>},
    {"('',(#1),#2,.T.)", reads_exactly_its_fields<FaceSurfaceHolder>},
    {"('',#1,.F.)", reads_exactly_its_fields<OrientedFaceHolder>},
    {"('',(#1))", reads_exactly_its_fields<ShellHolder>},
    {"('',#1,.T.)", reads_exactly_its_fields<OrientedShellHolder>},
    {"('',(#1))", reads_exactly_its_fields<ShellBasedSurfaceModelHolder>},
    {"('',#1,())", reads_exactly_its_fields<ManifoldSolidBrepHolder>},
    {"('a')", reads_exactly_its_fields<ApplicationContextHolder>},
    {"('',#1,'m')", reads_exactly_its_fields<ProductContextHolder>},
    {"('a','b',$,())", reads_exactly_its_fields<ProductHolder>},
    {"('a',$,#1)", reads_exactly_its_fields<ProductDefinitionFormationHolder>},
    {"('',#1,'d')", reads_exactly_its_fields<ProductDefinitionContextHolder>},
    {"('a','',#1,#2)", reads_exactly_its_fields<ProductDefinitionHolder>},
    {"($,$,#1)", reads_exactly_its_fields<ProductDefinitionShapeHolder>},
    {"(#1,#2)", reads_exactly_its_fields<ShapeDefinitionRepresentationHolder>},
    {"('',(),#1)", reads_exactly_its_fields<ShapeRepresentationHolder>},
    {"('a')", reads_exactly_its_fields<RepresentationItemHolder>},
    {"('a','b')", reads_exactly_its_fields<RepresentationContextHolder>},
    {"($,$,#1,#2)", reads_exactly_its_fields<ShapeRepresentationRelationshipHolder>},
    {"($,$,#1,#2,#3)",
     reads_exactly_its_fields<ShapeRepresentationRelationshipWithTransformationHolder>},
    {"($,$,#1,#2)", reads_exactly_its_fields<ItemDefinedTransformationHolder>},
    {"(#1,#2)", reads_exactly_its_fields<ContextDependentShapeRepresentationHolder>},
    {"('','','',#1,#2,$)", reads_exactly_its_fields<NextAssemblyUsageOccurrenceHolder>},
};

TEST(StepHolders, EveryHolderReadsExactlyItsFields) {
  // On a mismatch the string returned by the check is printed as the reason, with the list beside
  // it.
  for (const Minimal& m : kMinimal) EXPECT_EQ(m.check(m.list), "") << m.list;
}

TEST(StepHolders, ReadValuesKeepTheFileAsWritten) {
  // The keyword is written out because the parsed record is a temporary that ends with this
  // statement. The holder is used after that, so its values must not refer to the record.
  auto point = read_record<CartesianPointHolder>("CARTESIAN_POINT",
                                                 record("CARTESIAN_POINT('',(1,2,3))").parameter());
  ASSERT_TRUE(point);
  // The integers 1, 2 and 3 are taken as reals. The comparison is the one between a CoordinateList
  // and a vector, by length and value.
  EXPECT_EQ(point->coordinates, (std::vector<double>{1.0, 2.0, 3.0}));

  auto plane = read_record<PlaneHolder>("PLANE", record("PLANE('',#10)").parameter());
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->name, "");
  // The reference is kept as a number and not looked up: the text holds no record 10, and the read
  // still succeeds. Dereferencing as_ref() requires the slot to hold a reference and not a record.
  EXPECT_EQ(*plane->position.as_ref(), InstanceRef::entity(10));

  // The two marks for an absent value, `$` and `*`, are tried on the two optional attributes; both
  // must leave them empty.
  auto placement = read_parameter<Axis2Placement3dHolder>(
      record("AXIS2_PLACEMENT_3D('',#1,$,*)").parameter());
  ASSERT_TRUE(placement);
  EXPECT_FALSE(placement->axis.has_value());
  EXPECT_FALSE(placement->ref_direction.has_value());

  // A record written in place, typed or as a bare list, gives the same holder.
  const OneRecord typed = record("PLACEMENT('',CARTESIAN_POINT(('',(0.,0.,0.))))");
  // The bare list works because the location slot can hold just one kind of entity, so no keyword
  // is needed to choose among alternatives.
  const OneRecord bare = record("PLACEMENT('',('',(0.,0.,0.)))");
  // Both records are kept in variables, unlike those above, because each is asked for its keyword
  // and its parameter.
  auto a = read_record<PlacementHolder>(typed.keyword(), typed.parameter());
  auto b = read_record<PlacementHolder>(bare.keyword(), bare.parameter());
  // Both results are dereferenced below, so a refusal has to end the test here.
  ASSERT_TRUE(a && b);
  // The two holders were read separately and share no boxed record, so the equality goes down to
  // the name and coordinates and is not settled by equal pointers.
  EXPECT_EQ(*a, *b);
  // Two equal holders could also both hold references; this makes sure that the slot holds the
  // record itself.
  ASSERT_NE(a->location.as_inline(), nullptr);
  EXPECT_EQ(a->location.as_inline()->coordinates.size(), 3u);

  auto representation = read_parameter<ShapeRepresentationHolder>(
      record("SHAPE_REPRESENTATION('',(#50,#51,#50),#52)").parameter());
  ASSERT_TRUE(representation);
  // The list names #50 twice, and three items must come back, not two: repeats are neither merged
  // nor dropped. The assertion also guards the index 2 used next.
  ASSERT_EQ(representation->items.size(), 3u);
  // The last item is the repeated #50, which shows that the order of the list is kept as well.
  EXPECT_EQ(*representation->items[2].as_ref(), InstanceRef::entity(50));

  auto vector = read_record<VectorHolder>("VECTOR", record("VECTOR('',#6,-2.5)").parameter());
  ASSERT_TRUE(vector);
  // The sign is kept and no range is imposed on the magnitude. The value -2.5 has an exact binary
  // form, so an exact comparison holds.
  EXPECT_EQ(vector->magnitude, -2.5);
}

TEST(StepHolders, SelectsRecordTheirMember) {
  // Two selects are nested here: CONIC picks the alternative of the curve and ELLIPSE that of the
  // conic, with the attributes as a bare list inside.
  auto curve = read_ref_or_inline<CurveAnyHolder>(record("X(CONIC(ELLIPSE(('',#1,2,1))))").attribute(0));
  ASSERT_TRUE(curve);
  // Points into `curve`, so it is good only as long as that result lives and keeps its value.
  const CurveAnyHolder* any = curve->as_inline();
  ASSERT_NE(any, nullptr);
  // The number is the position of the alternative in the variant, and the select's keywords follow
  // the same order. Reordering the alternatives of CurveAnyHolder therefore changes this number
  // and the std::get below.
  ASSERT_EQ(any->value.index(), 2u);  // CONIC
  const ConicHolder& conic = *std::get<2>(any->value);
  // The inner select is checked the same way, before std::get, which would throw on any other
  // alternative.
  ASSERT_EQ(conic.value.index(), 1u);  // ELLIPSE
  // The integer 2 in the text is read into a real field, hence 2.0.
  EXPECT_EQ(std::get<1>(conic.value)->semi_axis_1, 2.0);

  // A reference needs no keyword even in a select slot, as nothing is known yet of the entity
  // behind it.
  auto reference = read_ref_or_inline<CurveAnyHolder>(record("X(@7)").attribute(0));
  ASSERT_TRUE(reference);
  // The form is part of the reference: `@` gives a value instance where `#` would give an entity
  // instance, with the number kept beside it.
  EXPECT_EQ(reference->as_ref()->kind, InstanceRefKind::ValueInstance);
  EXPECT_EQ(reference->as_ref()->number, 7u);
}

// A reference slot, copied or assigned, is the reference as written: its
// form, its number, and a constant's name by its text, which outlives the
// parsed file it was read from.
TEST(StepHolders, ReferenceSlotsCopyAndCompareAsWritten) {
  // The parsed record is a temporary that is gone when the slot is returned, so a slot that merely
  // pointed at the name in it would be caught by the comparisons below.
  const auto slot_of = [](const char* text) {
    auto read = read_ref_or_inline<CurveAnyHolder>(record(text).attribute(0));
    // EXPECT_TRUE and not ASSERT_TRUE, because the latter returns without a value and cannot be
    // used in a lambda that returns one.
    EXPECT_TRUE(read) << text;
    // After a failed read the default slot, which holds a default reference, lets the test go on;
    // the failure is already recorded.
    return read ? std::move(read).value() : RefOr<CurveAnyHolder>{};
  };
  // Two reference texts, the constant name expected in the first, and whether the two should be
  // equal.
  struct Pair {
    const char* a;
    // Empty when the reference is by number.
    const char* name_of_a;
    const char* b;
    bool equal;
  };
  // The unequal pairs cover a different name, a different form, a name against a number, and a
  // different number. NAME and NAMES share their first four letters, so a comparison that stopped
  // at the shorter text would wrongly call them equal.
  const Pair pairs[] = {
      {"X(#NAME)", "NAME", "X(#NAME)", true},  {"X(#NAME)", "NAME", "X(#NAMES)", false},
      {"X(#NAME)", "NAME", "X(@NAME)", false}, {"X(@NAME)", "NAME", "X(@NAME)", true},
      {"X(#NAME)", "NAME", "X(#12)", false},   {"X(#12)", "", "X(#12)", true},
      {"X(#12)", "", "X(@12)", false},         {"X(#12)", "", "X(#13)", false},
  };
  for (const Pair& c : pairs) {
    const RefOr<CurveAnyHolder> a = slot_of(c.a);
    const RefOr<CurveAnyHolder> b = slot_of(c.b);
    // Built by a lambda called on the spot, so the slot can be const and yet have held something
    // else first. It starts as the named reference #OTHER, and the assignment must replace that
    // name entirely.
    const RefOr<CurveAnyHolder> assigned = [&] {
      RefOr<CurveAnyHolder> over = slot_of("X(#OTHER)");
      over = a;
      return over;
    }();
    // Runs the same checks on the slot as read and on the assigned one, so a fault in assignment
    // shows apart from one in copying.
    for (const RefOr<CurveAnyHolder>* s : {&a, &assigned}) {
      // Copy construction is what is tested here; the source is left alone and compared again
      // below.
      const RefOr<CurveAnyHolder> copy = *s;
      // The next line dereferences this pointer, which is null when the slot holds a record.
      ASSERT_NE(copy.as_ref(), nullptr) << c.a;
      EXPECT_EQ(copy.as_ref()->name.view(), c.name_of_a) << c.a;
      EXPECT_EQ(copy == b, c.equal) << c.a << " " << c.b;
      // The comparison is repeated with the sides swapped, since equality has to be symmetric.
      EXPECT_EQ(b == copy, c.equal) << c.a << " " << c.b;
      // Holds for each pair, whatever `b` is: a copy equals the slot that was read.
      EXPECT_EQ(copy, a) << c.a;
    }
  }
  // The slot is a temporary and as_ref() points into it, so the pointer may be used only within
  // this statement.
  EXPECT_EQ(*slot_of("X(#7)").as_ref(), InstanceRef::entity(7));
}

// A label keeps the decoded text exactly, at every length on both sides of
// the seven bytes held in place; copies, moves and assignments keep it, and
// two labels are equal exactly when their texts are.
TEST(StepHolders, LabelsKeepTheirTextThroughCopiesAndCompareByIt) {
  // This local type hides the table's Case inside this test.
  struct Case {
    // The text as it stands between the quotes of the record, with its escapes.
    const char* written;
    // The decoded text expected in the label, in UTF-8.
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"N", "N"},
      {"NONE", "NONE"},
      {"NONE123", "NONE123"},
      {"NONE1234", "NONE1234"},
      {"it''s", "it's"},
      {"caf\\X2\\00E9\\X0\\", "caf\xC3\xA9"},
      {"\\X2\\00E9263A\\X0\\\\X4\\0001F600\\X0\\", "\xC3\xA9\xE2\x98\xBA\xF0\x9F\x98\x80"},
      {"a\\\\b", "a\\b"},
      {"Part 1 of the lower housing, right", "Part 1 of the lower housing, right"},
  };
  // Gathers one label per case for the pairwise comparison after the loop, long after the records
  // are gone.
  std::vector<Label> labels;
  for (const Case& c : cases) {
    const std::string text = std::string("LINE('") + c.written + "',#1,#2)";
    auto read = read_record<LineHolder>("LINE", record(text).parameter());
    // Leaving the test on a failure also keeps `labels` in step with `cases`, which share their
    // indices below.
    ASSERT_TRUE(read) << text;
    // Held in an optional so that the holder can be destroyed in the middle of the loop body by
    // reset().
    std::optional<LineHolder> line = std::move(read).value();
    EXPECT_EQ(line->name.view(), c.text) << text;
    EXPECT_EQ(line->name.empty(), c.text.empty()) << text;
    EXPECT_EQ(std::string(line->name), c.text) << text;

    // Copies the whole holder, so the label is copied as a member would be in ordinary use.
    LineHolder copy = *line;
    // Starts with a text longer than seven bytes, so the assignment has to replace a long text, by
    // a short one in most of the cases.
    Label assigned("a label written over by the copy");
    assigned = line->name;
    // Comes after the copy and the assignment, because the source label is not to be relied on
    // once it has been moved from.
    Label moved = std::move(line->name);
    line.reset();  // the copies own their texts
    EXPECT_EQ(copy.name.view(), c.text) << text;
    EXPECT_EQ(assigned.view(), c.text) << text;
    EXPECT_EQ(moved.view(), c.text) << text;
    // The last use of `moved`, so its text can be handed on; the label in the vector is one that
    // has been moved twice.
    labels.push_back(std::move(moved));
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Goes over all pairs in both orders, and each label against itself. The ten cases give 100
    // comparisons, and the expected answer is taken from the texts.
    for (std::size_t j = 0; j < labels.size(); ++j) {
      EXPECT_EQ(labels[i] == labels[j], cases[i].text == cases[j].text) << i << " " << j;
    }
    // A label is compared directly with a std::string here, apart from the label-to-label
    // comparison above.
    EXPECT_EQ(labels[i], cases[i].text) << i;
  }
  // The refusal must read the same as for a std::string field, which the table checks with the
  // same text.
  EXPECT_EQ(outcome(reading_detail::read_field<Label>(record("X(#1)").attribute(0))),
            "invalid type: enum, expected a string");
}

// Coordinates read, and are refused, exactly as a list of reals is, at
// every count on both sides of the three held in place, and keep their
// values through copies and moves.
TEST(StepHolders, CoordinatesReadAsAListOfReals) {
  // The accepted lists have zero to five values, so both ways of holding them are used: up to
  // three in place, four or more in a block. The integer 9007199254740993 is 2^53 + 1 and has no
  // double of its own, so both readers must round it alike. The refused ones have a bad item at
  // the second or fourth place, or are no list at all; with `#4` in the fourth place, three values
  // have already been written to a block when the read fails.
  const char* const lists[] = {
      "X(())",
      "X((1.5))",
      "X((1.,-2.))",
      "X((1.,2.,3.))",
      "X((1,2,3))",
      "X((1,2.5,-3))",
      "X((1.,2.,3.,4.))",
      "X((1.,2.,3.,4.,5.E300))",
      "X((9007199254740993,1,2))",
      "X((1.,'a',3.))",
      "X((1.,$,3.))",
      "X((1.,2.,3.,#4))",
      "X('(1.,2.,3.)')",
      "X($)",
      "X(#5)",
      "X((1.,(2.),3.))",
  };
  for (const char* text : lists) {
    const OneRecord r = record(text);
    // The vector reader serves as the yardstick: no expected values are written out, and the two
    // readers must agree.
    const auto as_vector = reading_detail::read_field<std::vector<double>>(r.attribute(0));
    const auto as_coordinates = reading_detail::read_field<CoordinateList>(r.attribute(0));
    // Compares the messages as well as success. It has to be an assertion, because the lines below
    // dereference the coordinates after testing the vector alone.
    ASSERT_EQ(outcome(as_coordinates), outcome(as_vector)) << text;
    // For a refused list the matching message is the whole check.
    if (!as_vector) continue;
    const std::vector<double>& values = *as_vector;
    // Compares length and values with the vector through the mixed operator.
    EXPECT_EQ(*as_coordinates, values) << text;
    EXPECT_EQ(as_coordinates->size(), values.size()) << text;

    // With more than three values the copy gets a block of its own, so it and the original can be
    // destroyed separately.
    CoordinateList copy = *as_coordinates;
    // Four values put this list in a block, so assigning one of three or fewer has to free that
    // block and go back to the in-place array.
    CoordinateList assigned{7.0, 8.0, 9.0, 10.0};
    // Has to come before the move below, which leaves `copy` with size 0.
    assigned = copy;
    // The move takes over the block pointer and sets the size of the source to 0. The size decides
    // whether a block is freed, so just one of the two lists frees it.
    CoordinateList moved = std::move(copy);
    EXPECT_EQ(moved, values) << text;
    EXPECT_EQ(assigned, values) << text;
    EXPECT_EQ(assigned, moved) << text;
    // Goes through begin() and end(), which are plain pointers into whichever storage is in use.
    EXPECT_EQ(std::vector<double>(moved.begin(), moved.end()), values) << text;
  }
  // The shorter list matches the start of the longer one, so the lengths have to be compared too.
  EXPECT_NE((CoordinateList{1.0, 2.0, 3.0}), (CoordinateList{1.0, 2.0}));
  // Four values each, held in blocks, and different in the last one alone: the comparison must
  // look at the block's contents to the end.
  EXPECT_NE((CoordinateList{1.0, 2.0, 3.0, 4.0}), (CoordinateList{1.0, 2.0, 3.0, 5.0}));
}

TEST(StepHolders, EnumerationTextsBecomeUpperCamelCase) {
  // CURVE_3D and CURVE3D give the same name, so either spelling selects the same variant. In
  // _A__B_ the outer underscores are trimmed and the doubled one counts as a single word break,
  // leaving AB. PCURVE_S2 shows a digit closing a word: S opens it and 2 is copied unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"POLYLINE_FORM", "PolylineForm"}, {"UNSPECIFIED", "Unspecified"}, {"T", "T"},
      {"CURVE_3D", "Curve3D"},           {"CURVE3D", "Curve3D"},         {"PCURVE_S2", "PcurveS2"},
      {"t", "T"},                        {"_A__B_", "AB"},               {"abCd", "AbCd"},
  };
  // The result is a std::string, so it is compared with the expected literal by content.
  for (const auto& [text, camel] : cases) EXPECT_EQ(enumeration_to_camel(text), camel) << text;
}

}  // namespace
}  // namespace vantorel::kernel::io::entities
