#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/io/load/faceted_conversion.hpp"
#include "kernel/io/load/faceted_support.hpp"
#include "kernel/io/load/faceted_triangulation.hpp"
#include "kernel/io/load/faceted_welding.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"

namespace vantorel::kernel::io::load {
namespace {

namespace e = entities;
using testing::load_data;

constexpr const char* kCubePoints =
    "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=CARTESIAN_POINT('',(1.,0.,0.));"
    "#3=CARTESIAN_POINT('',(1.,1.,0.));#4=CARTESIAN_POINT('',(0.,1.,0.));"
    "#5=CARTESIAN_POINT('',(0.,0.,1.));#6=CARTESIAN_POINT('',(1.,0.,1.));"
    "#7=CARTESIAN_POINT('',(1.,1.,1.));#8=CARTESIAN_POINT('',(0.,1.,1.));";

// Six plain FACEs bounded by POLY_LOOPs, outward, in a closed shell; `top`
// replaces the top loop's points.
std::string cube(const std::string& top = "#5,#6,#7,#8", const std::string& top_face = "#36") {
  return std::string(kCubePoints) +
         "#11=POLY_LOOP('',(#1,#4,#3,#2));#12=POLY_LOOP('',(" + top + "));"
         "#13=POLY_LOOP('',(#1,#2,#6,#5));#14=POLY_LOOP('',(#2,#3,#7,#6));"
         "#15=POLY_LOOP('',(#3,#4,#8,#7));#16=POLY_LOOP('',(#4,#1,#5,#8));"
         "#21=FACE_BOUND('',#11,.T.);#22=FACE_BOUND('',#12,.T.);#23=FACE_BOUND('',#13,.T.);"
         "#24=FACE_BOUND('',#14,.T.);#25=FACE_BOUND('',#15,.T.);#26=FACE_BOUND('',#16,.T.);"
         "#31=FACE('a',(#21));#32=FACE('b',(#22));#33=FACE('c',(#23));#34=FACE('d',(#24));"
         "#35=FACE('e',(#25));#36=FACE('f',(#26));"
         "#40=CLOSED_SHELL('',(#31," + top_face + ",#33,#34,#35,#32));";
}

std::vector<std::uint64_t> shell_faces(const LoadedStepModel& model, std::uint64_t shell) {
  std::vector<std::uint64_t> ids;
  for (const auto& entry : model.table<e::ShellHolder>().at(shell).cfs_faces)
    ids.push_back(entry.as_ref()->number);
  return ids;
}

TEST(FacetedConversion, APolyLoopCubeBecomesSixPlanarFaces) {
  LoadedStepModel model = load_data(cube());
  const auto shell_before = shell_faces(model, 40);
  convert_faceted_faces(model, 41);
  EXPECT_EQ(model.table<e::EdgeLoopHolder>().size(), 6u);
  for (std::uint64_t id = 11; id <= 16; ++id) {
    ASSERT_TRUE(model.table<e::EdgeLoopHolder>().contains(id)) << id;
    EXPECT_EQ(model.table<e::EdgeLoopHolder>().at(id).edge_list.size(), 4u);
  }
  EXPECT_EQ(model.table<e::EdgeCurveHolder>().size(), 12u);
  EXPECT_EQ(model.table<e::VertexPointHolder>().size(), 8u);
  EXPECT_EQ(model.table<e::OrientedEdgeHolder>().size(), 24u);  // each edge used both ways
  EXPECT_EQ(model.table<e::PlaneHolder>().size(), 6u);
  for (std::uint64_t id = 31; id <= 36; ++id) {
    ASSERT_TRUE(model.table<e::FaceSurfaceHolder>().contains(id)) << id;
    const auto& face = model.table<e::FaceSurfaceHolder>().at(id);
    EXPECT_TRUE(face.same_sense);
    EXPECT_EQ(face.bounds.size(), 1u);
  }
  EXPECT_EQ(model.table<e::FaceSurfaceHolder>().at(31).name, "a");
  EXPECT_EQ(shell_faces(model, 40), shell_before);
  EXPECT_EQ(model.facets_split_count + model.facets_not_flat_count + model.facets_dropped_count, 0u);
  // New ids start at the one given and never collide with the file's.
  std::uint64_t smallest_new = ~0ull;
  for (const auto& [id, p] : model.table<e::PlaneHolder>()) smallest_new = std::min(smallest_new, id);
  EXPECT_GE(smallest_new, 41u);
}

TEST(FacetedConversion, ANonFlatFaceIsSplitAndItsShellsRepointed) {
  // The top quad with one corner lifted, listed in the shell through an
  // ORIENTED_FACE turned over.
  std::string text = cube("#5,#6,#9,#8", "#37") +
                     "#9=CARTESIAN_POINT('',(1.,1.,1.1));#37=ORIENTED_FACE('o',*,#32,.F.);";
  LoadedStepModel model = load_data(text);
  convert_faceted_faces(model, 100);
  EXPECT_EQ(model.facets_split_count, 1u);
  const auto faces = shell_faces(model, 40);
  ASSERT_EQ(faces.size(), 8u);  // #32 listed directly and through #37: two entries each
  // The entry through the turned ORIENTED_FACE became two new ORIENTED_FACEs.
  const auto& oriented = model.table<e::OrientedFaceHolder>();
  const std::uint64_t first_new = faces[1], second_new = faces[2];
  ASSERT_TRUE(oriented.contains(first_new));
  ASSERT_TRUE(oriented.contains(second_new));
  EXPECT_FALSE(oriented.at(first_new).orientation);
  EXPECT_EQ(oriented.at(first_new).name, "o");
  const std::uint64_t triangle = oriented.at(first_new).face_element.as_ref()->number;
  EXPECT_EQ(model.table<e::FaceSurfaceHolder>().at(triangle).name, "b");
  // The direct entry became the two triangles themselves.
  EXPECT_EQ(faces[6], triangle);
}

TEST(FacetedConversion, UnusableLoopsLeaveTheirFaceOut) {
  // The top loop welds to two vertices: the face is left out.
  LoadedStepModel model = load_data(cube("#5,#9,#10", "#32") +
                                    "#9=CARTESIAN_POINT('',(0.,0.,1.0000000001));"
                                    "#10=CARTESIAN_POINT('',(1.,1.,1.));");
  convert_faceted_faces(model, 100);
  EXPECT_EQ(model.facets_dropped_count, 1u);
  const auto faces = shell_faces(model, 40);
  EXPECT_EQ(std::count(faces.begin(), faces.end(), 32u), 0);
  EXPECT_EQ(faces.size(), 4u);  // #32 was listed twice
}

std::uint64_t plane_of(const LoadedStepModel& model, std::uint64_t face) {
  return model.table<e::FaceSurfaceHolder>().at(face).face_geometry.as_ref()->number;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(FacetedConversion, FacesOfBothKindsAreTakenAsTheyStoodBeforeThePass) {
  // The id the pass gives the plane of face #32 when every face is plain.
  LoadedStepModel plain = load_data(cube());
  convert_faceted_faces(plain, 53);
  const std::uint64_t later_plane = plane_of(plain, 32);
  // #33 on a PLANE of its own, turned; #34 naming an id the pass hands out
  // only while the faces are rebuilt, so it had no plane when the pass began.
  std::string text = replaced(cube(), "#33=FACE('c',(#23));",
                              "#33=ADVANCED_FACE('c',(#23),#50,.F.);#50=PLANE('',#51);"
                              "#51=AXIS2_PLACEMENT_3D('',#1,#52,$);#52=DIRECTION('',(0.,1.,0.));");
  text = replaced(text, "#34=FACE('d',(#24));",
                  "#34=ADVANCED_FACE('d',(#24),#" + std::to_string(later_plane) + ",.T.);");
  LoadedStepModel model = load_data(text);
  convert_faceted_faces(model, 53);
  EXPECT_EQ(plane_of(model, 32), later_plane);
  EXPECT_EQ(plane_of(model, 33), 50u);
  EXPECT_FALSE(model.table<e::FaceSurfaceHolder>().at(33).same_sense);
  EXPECT_NE(plane_of(model, 34), later_plane);
  EXPECT_TRUE(model.table<e::FaceSurfaceHolder>().at(34).same_sense);
  // In ascending face id, whatever the kind: each new plane above the last.
  EXPECT_LT(plane_of(model, 31), plane_of(model, 32));
  EXPECT_LT(plane_of(model, 32), plane_of(model, 34));
  EXPECT_LT(plane_of(model, 34), plane_of(model, 35));
  EXPECT_EQ(model.facets_split_count + model.facets_not_flat_count + model.facets_dropped_count,
            0u);
}

TEST(FacetedConversion, FilesWithoutPolygonsAreLeftAlone) {
  LoadedStepModel model = load_data(std::string(kCubePoints) + "#31=FACE('a',());");
  convert_faceted_faces(model, 50);
  EXPECT_TRUE(model.table<e::FaceSurfaceHolder>().empty());
  EXPECT_TRUE(model.table<e::FaceRecord>().contains(31));
  // POLY_LOOPs of anything but points change nothing either.
  LoadedStepModel odd = load_data("#1=DIRECTION('',(1.,0.,0.));#2=POLY_LOOP('',(#1,#1,#1));");
  convert_faceted_faces(odd, 3);
  EXPECT_TRUE(odd.table<e::EdgeLoopHolder>().empty());
}

TEST(FacetedWelding, TolerancesRepeatsAndTJunctions) {
  // A 2 × 1 square next to two unit squares whose shared vertex (1, 0, 0)
  // lies on the big square's edge.
  LoadedStepModel model = load_data(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=CARTESIAN_POINT('',(2.,0.,0.));"
      "#3=CARTESIAN_POINT('',(2.,1.,0.));#4=CARTESIAN_POINT('',(0.,1.,0.));"
      "#5=CARTESIAN_POINT('',(1.,0.,0.));#6=CARTESIAN_POINT('',(0.,-1.,0.));"
      "#7=CARTESIAN_POINT('',(1.,-1.,0.));#8=CARTESIAN_POINT('',(2.,-1.,0.));"
      "#9=CARTESIAN_POINT('',(2.0000000000001,-1.,0.));"
      "#11=POLY_LOOP('',(#1,#2,#3,#4,#1));"
      "#12=POLY_LOOP('',(#6,#7,#5,#1));#13=POLY_LOOP('',(#7,#9,#2,#5,#5));"
      "#14=POLY_LOOP('',(#1,#2,#1,#3));#15=POLY_LOOP('',(#1,#2,#2));"
      "#16=POLY_LOOP('',(#8,#3,#4));");
  const FacetedLoops loops = prepare_faceted_loops(model);
  EXPECT_EQ(loops.weld_tolerance, 1e-6);
  EXPECT_EQ(loops.flat_tolerance, 5e-7);
  EXPECT_EQ(loops.welded_loops.at(11), (std::vector<std::uint64_t>{1, 5, 2, 3, 4}));
  EXPECT_TRUE(loops.inserted_vertices.contains({11, 5}));
  // #9 lies within the tolerance of #8, the earlier key: it welds to it.
  EXPECT_EQ(loops.welded_loops.at(13), (std::vector<std::uint64_t>{7, 8, 2, 5}));
  EXPECT_FALSE(loops.welded_loops.at(14));  // a vertex twice
  EXPECT_FALSE(loops.welded_loops.at(15));  // two distinct vertices
}

TEST(FacetedTriangulation, EarsHolesAndLimits) {
  FacetedPointMap points{{1, {0, 0, 0}}, {2, {2, 0, 0.1}}, {3, {2, 2, 0}}, {4, {0, 2, 0.1}}};
  const auto quad = triangulate_polygon_face({{1, 2, 3, 4}}, points, {0, 0, 1});
  ASSERT_TRUE(quad);
  EXPECT_EQ(*quad, (std::vector<KeyTriangle>{{4, 1, 2}, {2, 3, 4}}));

  // A square with a square hole of the same orientation: 8 triangles.
  FacetedPointMap ring{{1, {0, 0, 0}}, {2, {4, 0, 0}}, {3, {4, 4, 0}}, {4, {0, 4, 0}},
                       {5, {1, 1, 0}}, {6, {3, 1, 0}}, {7, {3, 3, 0}}, {8, {1, 3, 0}}};
  const auto holed = triangulate_polygon_face({{1, 2, 3, 4}, {5, 6, 7, 8}}, ring, {0, 0, 1});
  ASSERT_TRUE(holed);
  EXPECT_EQ(holed->size(), 8u);
  double area = 0.0;
  for (const KeyTriangle& t : *holed) {
    const auto a = ring.at(t[0]), b = ring.at(t[1]), c = ring.at(t[2]);
    area += core::cross(b - a, c - a).z / 2;
  }
  EXPECT_NEAR(area, 16 - 4, 1e-12);
  // A hole outside the outer polygon cannot be bridged.
  FacetedPointMap apart = ring;
  for (std::uint64_t k = 5; k <= 8; ++k) apart[k].x += 10;
  EXPECT_FALSE(triangulate_polygon_face({{1, 2, 3, 4}, {5, 6, 7, 8}}, apart, {0, 0, 1}));

  // 513 vertices: too many for the full method; the fallback fans.
  FacetedPointMap circle;
  std::vector<std::uint64_t> keys;
  for (std::uint64_t k = 0; k < 513; ++k) {
    const double a = 2 * M_PI * static_cast<double>(k) / 513;
    circle[k + 1] = {std::cos(a), std::sin(a), 0};
    keys.push_back(k + 1);
  }
  EXPECT_FALSE(triangulate_polygon_face({keys}, circle, {0, 0, 1}));
  const auto fan = triangulate_polygon_fallback(keys, circle, {0, 0, 1});
  ASSERT_EQ(fan.size(), 511u);
  EXPECT_EQ(fan.back(), (KeyTriangle{1, 512, 513}));
}

TEST(FacetedSupport, FramesAndOrderings) {
  const AreaNormal square = centroid_and_area_normal({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  EXPECT_EQ(square.normal, Vector3(0, 0, 2));
  EXPECT_EQ(square.centroid, Point3(0.5, 0.5, 0));
  LoadedStepModel model;
  FacetedEntityBuilder builder;
  builder.next_id = 10;
  struct Case {
    Vector3 normal, reference;
  };
  const Case cases[] = {{{0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}}, {{0, 0, -1}, {0, -1, 0}}};
  for (const Case& c : cases) {
    const std::uint64_t plane = build_plane(builder, model, {1, 2, 3}, c.normal);
    const auto& placement = model.table<e::Axis2Placement3dHolder>().at(
        model.table<e::PlaneHolder>().at(plane).position.as_ref()->number);
    const auto& ref = model.table<e::DirectionHolder>().at(placement.ref_direction->as_ref()->number);
    EXPECT_EQ(ref.direction_ratios, (std::vector<double>{c.reference.x, c.reference.y, c.reference.z}));
  }
  EXPECT_EQ(builder.next_id, 10u + 3 * 5);  // point, axis, reference, placement, plane

  std::vector<SplitPoint> splits{{0.5, 7}, {0.25, 3}, {0.5, 1}};
  order_split_points(splits);
  EXPECT_EQ(splits[0].vertex, 3u);
  EXPECT_EQ(splits[1].vertex, 7u);
  FacetedPointMap points{{1, {2, 0, 0}}, {2, {1, 0, 0}}, {3, {1, 5, 0}}};
  std::vector<std::uint64_t> keys{1, 2, 3};
  order_boundary_vertices(keys, points);
  EXPECT_EQ(keys, (std::vector<std::uint64_t>{2, 3, 1}));
  EXPECT_FALSE(any_vertex_off_plane({1}, 0, {}, 0, 0.0, points, {2, 9, 9}, {1, 0, 0}));
  FacetedPointMap nan{{1, {NAN, 0, 0}}};
  EXPECT_TRUE(any_vertex_off_plane({1}, 0, {}, 1, 1, nan, {0, 0, 0}, {1, 0, 0}));
}

}  // namespace
}  // namespace vantorel::kernel::io::load
