#include "kernel/io/load/shell_conversion.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::io::load {
namespace {

namespace e = entities;
using testing::load_data;

// A unit square face on z = 0 bounded by four line edges, and `extra`.
std::string square(const std::string& extra = "", const std::string& v1 = "#1") {
  return "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=CARTESIAN_POINT('',(1.,0.,0.));"
         "#3=CARTESIAN_POINT('',(1.,1.,0.));#4=CARTESIAN_POINT('',(0.,1.,0.));"
         "#11=VERTEX_POINT(''," + v1 + ");#12=VERTEX_POINT('',#2);#13=VERTEX_POINT('',#3);"
         "#14=VERTEX_POINT('',#4);"
         "#20=DIRECTION('',(1.,0.,0.));#21=VECTOR('',#20,1.);#22=LINE('',#1,#21);"
         "#23=DIRECTION('',(0.,1.,0.));#24=VECTOR('',#23,1.);#25=LINE('',#2,#24);"
         "#26=DIRECTION('',(-1.,0.,0.));#27=VECTOR('',#26,1.);#28=LINE('',#3,#27);"
         "#29=DIRECTION('',(0.,-1.,0.));#30=VECTOR('',#29,1.);#31=LINE('',#4,#30);"
         "#41=EDGE_CURVE('',#11,#12,#22,.T.);#42=EDGE_CURVE('',#12,#13,#25,.T.);"
         "#43=EDGE_CURVE('',#13,#14,#28,.T.);#44=EDGE_CURVE('',#14,#11,#31,.T.);"
         "#51=ORIENTED_EDGE('',*,*,#41,.T.);#52=ORIENTED_EDGE('',*,*,#42,.T.);"
         "#53=ORIENTED_EDGE('',*,*,#43,.T.);#54=ORIENTED_EDGE('',*,*,#44,.T.);"
         "#60=EDGE_LOOP('',(#51,#52,#53,#54));#61=FACE_OUTER_BOUND('',#60,.T.);"
         "#70=DIRECTION('',(0.,0.,1.));#71=DIRECTION('',(1.,0.,0.));"
         "#72=AXIS2_PLACEMENT_3D('',#1,#70,#71);#73=PLANE('',#72);"
         "#80=ADVANCED_FACE('',(#61),#73,.T.);" +
         extra;
}

ShellConversion convert(const LoadedStepModel& model, std::vector<std::uint64_t> face_ids) {
  std::vector<e::RefOr<e::FaceAnyHolder>> faces;
  for (std::uint64_t id : face_ids)
    faces.push_back(e::RefOr<e::FaceAnyHolder>::ref(InstanceRef::entity(id)));
  auto converted = to_compressed_shell(faces, model);
  EXPECT_TRUE(converted) << converted.error();
  return converted ? std::move(*converted) : ShellConversion{};
}

TEST(ShellConversion, ASquareFaceConvertsWholly) {
  const LoadedStepModel model = load_data(square());
  const ShellConversion c = convert(model, {80});
  ASSERT_EQ(c.shell.vertices.size(), 4u);
  ASSERT_EQ(c.shell.edges.size(), 4u);
  ASSERT_EQ(c.shell.faces.size(), 1u);
  EXPECT_EQ(c.shell.vertices[2], core::Point3(1, 1, 0));
  EXPECT_EQ(c.shell.edges[1].vertices, (std::pair<std::size_t, std::size_t>{1, 2}));
  const auto& wire = c.shell.faces[0].boundaries.at(0);
  ASSERT_EQ(wire.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(wire[i].index, i);
    EXPECT_TRUE(wire[i].orientation);
  }
  EXPECT_TRUE(c.shell.faces[0].orientation);
  EXPECT_TRUE(c.report.issues.empty());
  for (const auto& [kind, count] : c.report.counts) EXPECT_EQ(count.seen, count.converted);
  EXPECT_EQ(c.report.counts.at(EntityKind::EdgeUse).seen, 4u);
  EXPECT_EQ(lost_entity_count(c.report), 0u);

  // An empty face list: nothing, and an empty report.
  const ShellConversion empty = convert(model, {});
  EXPECT_TRUE(empty.shell.vertices.empty());
  EXPECT_TRUE(empty.report.counts.empty() && empty.report.issues.empty());
}

TEST(ShellConversion, OrientationsOfFacesBoundsAndShells) {
  // The same face listed directly, through an ORIENTED_FACE turned over, and
  // with a bound running backwards on a face of its own; the face listed
  // again at the end is read once and counted as a repeat.
  const LoadedStepModel model = load_data(square(
      "#81=ORIENTED_FACE('',*,#80,.F.);#62=FACE_BOUND('',#60,.F.);"
      "#82=ADVANCED_FACE('',(#62),#73,.T.);#90=CLOSED_SHELL('',(#80));"
      "#91=ORIENTED_CLOSED_SHELL('',*,#90,.F.);"));
  const ShellConversion c = convert(model, {80, 81, 82, 80});
  ASSERT_EQ(c.shell.faces.size(), 3u);
  EXPECT_EQ(c.repeated_faces, 1u);
  EXPECT_EQ(c.report.counts.at(EntityKind::Face).seen, 3u);
  EXPECT_EQ(c.shell.vertices.size(), 4u);  // shared, converted once
  EXPECT_EQ(c.report.counts.at(EntityKind::Vertex).seen, 4u);
  EXPECT_TRUE(c.shell.faces[0].orientation);
  EXPECT_FALSE(c.shell.faces[1].orientation);
  // The backward bound on a forward face: reversed order, flags negated.
  const auto& wire = c.shell.faces[2].boundaries.at(0);
  EXPECT_EQ(wire.front().index, 3u);
  EXPECT_FALSE(wire.front().orientation);

  auto turned = oriented_shell_to_compressed(model.table<e::OrientedShellHolder>().at(91), model);
  ASSERT_TRUE(turned) << turned.error();
  EXPECT_FALSE(turned->shell.faces.at(0).orientation);
  e::OrientedShellHolder dangling = model.table<e::OrientedShellHolder>().at(91);
  dangling.shell_element = e::RefOr<e::ShellHolder>::ref(InstanceRef::entity(999));
  EXPECT_EQ(oriented_shell_to_compressed(dangling, model).error(), "failed to reference shell");
}

TEST(ShellConversion, LossesAreReportedAndTheRestIsKept) {
  // Vertex #11 names no point: it is lost, and so are its two edges (their
  // ends do not resolve) and those edges' uses.
  // The losses go into the report only: library code writes nothing to the
  // program's stderr.
  const LoadedStepModel lost_vertex = load_data(square("", "#999"));
  ::testing::internal::CaptureStderr();
  const ShellConversion a = convert(lost_vertex, {80});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(a.shell.vertices.size(), 3u);
  EXPECT_EQ(a.shell.edges.size(), 2u);
  const auto& vertex_issue =
      a.report.issues.at({EntityKind::Vertex, IssueReason::VertexNotConverted});
  EXPECT_EQ(vertex_issue.first_id, 11u);
  EXPECT_EQ(vertex_issue.message, "Lookup failed for #999");
  const auto& edges = a.report.issues.at({EntityKind::Edge, IssueReason::EdgeEntityFailed});
  EXPECT_EQ(edges.count, 2u);
  EXPECT_EQ(edges.first_id, 41u);
  EXPECT_EQ(a.report.issues.at({EntityKind::EdgeUse, IssueReason::EdgeUseUnresolved}).count, 2u);
  EXPECT_EQ(a.shell.faces.at(0).boundaries.at(0).size(), 2u);
  EXPECT_EQ(lost_entity_count(a.report), 1u + 2u + 2u);

  // Bounds on a vertex loop (not a loss), on an unsupported instance (its
  // text cut at 80 characters), on nothing; a surface that does not convert.
  const std::string long_name(100, 'x');
  const LoadedStepModel odd = load_data(square(
      "#63=VERTEX_LOOP('',#11);#64=FACE_BOUND('',#63,.T.);"
      "#65=NOT_A_STEP_KEYWORD('" + long_name + "');#66=FACE_BOUND('',#65,.T.);"
      "#83=ADVANCED_FACE('',(#61,#64,#66,#67),#73,.T.);"
      "#74=DIRECTION('',(0.,0.,0.));#75=AXIS2_PLACEMENT_3D('',#1,#74,#71);#76=PLANE('',#75);"
      "#84=ADVANCED_FACE('',(#61),#76,.T.);"));
  const ShellConversion b = convert(odd, {83, 84});
  ASSERT_EQ(b.shell.faces.size(), 1u);  // the face on the degenerate plane is dropped
  EXPECT_EQ(b.shell.faces[0].boundaries.size(), 1u);
  EXPECT_EQ(b.shell.edges.size(), 4u);  // its edges stay
  EXPECT_EQ(b.report.issues.at({EntityKind::FaceBound, IssueReason::VertexLoopBound}).first_id, 63u);
  const auto& unsupported =
      b.report.issues.at({EntityKind::FaceBound, IssueReason::LoopUnsupported});
  EXPECT_EQ(unsupported.first_id, 65u);
  ASSERT_TRUE(unsupported.message);
  EXPECT_EQ(unsupported.message->size(), 80u);
  EXPECT_EQ(b.report.issues.at({EntityKind::FaceBound, IssueReason::BoundUnresolved}).first_id, 67u);
  EXPECT_TRUE(b.report.issues.contains({EntityKind::Face, IssueReason::SurfaceNotConverted}) ||
              b.report.issues.contains({EntityKind::Face, IssueReason::SurfaceUnresolved}));
  // Lost: the dropped face and three bounds, less the vertex-loop bound.
  EXPECT_EQ(lost_entity_count(b.report), 1u + 3u - 1u);
}

TEST(ShellConversion, PointsFollowTheLengthScale) {
  const LoadedStepModel model = load_data(square());
  convert::ConversionScaleScope inches(25.4, std::nullopt);
  const ShellConversion c = convert(model, {80});
  EXPECT_EQ(c.shell.vertices.at(2), core::Point3(25.4, 25.4, 0));
}

}  // namespace
}  // namespace vantorel::kernel::io::load
