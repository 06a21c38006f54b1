#include "kernel/adapter/queries/body_extent.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/adapter/bodies/shell_unique_edges.hpp"
#include "kernel/adapter/bodies/tessellation_driver.hpp"
#include "kernel/adapter/bodies/testing/adapter_test_solids.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/queries/testing/turned_body_test_support.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/geometry/model_surface.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::PieceInfo;
using core::Point3;
using testing::cube_shell;
using testing::made;
using testing::solid_of;

ShapeHandle mesh_only(meshing::BoundingBox box) {
  auto body = std::make_shared<meshing::MeshOnlyBody>();
  body->reason = "open mesh";
  body->mass.bbox = box;
  return make_mesh_only_handle(body);
}

TEST(BodyBoundingBox, ExactSolidsAndMeshOnlyBodies) {
  const KernelResult<api::BoundingBox> cube =
      bounding_box_operation(make_solid_handle(solid_of({cube_shell({0, 0, 0}, 10)})));
  ASSERT_TRUE(cube.has_value()) << cube.error();
  EXPECT_EQ(cube.value().min, Point3(0, 0, 0));
  EXPECT_EQ(cube.value().max, Point3(10, 10, 10));
  EXPECT_EQ(bounding_box_operation(make_solid_handle(solid_of({}))).error(),
            KernelError::invalid("empty solid"));

  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  token.cancel();
  // The stored box answers at once, cancelled or not; an empty one is refused.
  const meshing::BoundingBox stored{{1, 2, 3}, {4, 5, 6}};
  ASSERT_TRUE(bounding_box_operation(mesh_only(stored)).has_value());
  EXPECT_EQ(bounding_box_operation(mesh_only(stored)).value(), stored);
  EXPECT_EQ(bounding_box_operation(mesh_only({})).error(),
            KernelError::invalid("empty mesh-only body"));
  EXPECT_EQ(bounding_box_operation(make_solid_handle(solid_of({cube_shell({0, 0, 0}, 1)}))).error(),
            cancelled_error());
}

// The first body of a STEP file of the import's test data.
ShapeHandle imported_body(const api::KernelOperations& ops, const std::string& file) {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/kernel/adapter/import/testdata/" + file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto result = ops.direct_edit()->import_step(bytes);
  if (!result) ADD_FAILURE() << result.error();
  return result.value().bodies.at(0).shape;
}

// The box is `expected` within 1e-9 of its size, and every point of a fine
// mesh of the body's faces (at 2e-4 of the size) lies in it within
// `stray` of the size: a mesh's points near a curved edge may stray past
// the face by a few times its chord. The points checked.
std::size_t expect_tight_box(const api::KernelOperations& ops, const ShapeHandle& body,
                             const api::BoundingBox& expected, double stray) {
  const KernelResult<api::BoundingBox> box = ops.enclosing_box(body);
  if (!box) {
    ADD_FAILURE() << box.error();
    return 0;
  }
  const double size = core::magnitude(expected.max - expected.min);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(box->min[k], expected.min[k], 1e-9 * size) << k;
    EXPECT_NEAR(box->max[k], expected.max[k], 1e-9 * size) << k;
  }
  const KernelResult<const topology::Solid*> solid = solid_from_shape(body);
  if (!solid) {
    ADD_FAILURE() << solid.error();
    return 0;
  }
  std::size_t points = 0;
  for (const topology::Shell& shell : solid.value()->boundaries()) {
    const meshing::MeshShell meshed = tessellate_shells(shell.faces, 2e-4 * size);
    for (const auto& face : meshed.faces) {
      const std::optional<mesh::PolygonMesh> mesh = face.surface_handle().get();
      EXPECT_TRUE(mesh);
      if (!mesh) continue;
      for (const Point3& p : mesh->positions) {
        ++points;
        for (std::size_t k = 0; k < 3; ++k) {
          EXPECT_GE(p[k], box->min[k] - stray * size) << k;
          EXPECT_LE(p[k], box->max[k] + stray * size) << k;
        }
      }
    }
  }
  return points;
}

// The box shown and answered for curved bodies holds them and is their
// closed-form box: the size box of vertices and 17 points an edge left a ball
// r 50 at 99.25 × 98.22 × 98.88 (its extremes lie inside its face), a ball
// Ø20 at 19.85 × 19.64 × 19.78. Each box holds the points of a fine mesh of
// the body's faces, and is the body's extremes within 1e-9 of its size
// (the rational torus's by Newton steps on its spline surface); the ball cut
// below its pole is not stretched by the pole its surface has beyond the
// cut.
TEST(EnclosingBox, CurvedBodiesAreHeldByTheirClosedFormBox) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const auto turned = [&](api::skin::ProfileLoop outer) { return testing::turned_about_z(ops, std::move(outer)); };
  const auto imported = [&](const std::string& file) { return imported_body(ops, file); };
  const core::Vector3 tilt = core::normalize(core::Vector3(1, 2, 2));
  const auto tilted_box = [&](Point3 base, double r, double h) {
    api::BoundingBox b;
    const Point3 top = base + tilt * h;
    for (std::size_t k = 0; k < 3; ++k) {
      const double reach = r * std::sqrt(1.0 - tilt[k] * tilt[k]);
      b.min[k] = std::fmin(base[k], top[k]) - reach;
      b.max[k] = std::fmax(base[k], top[k]) + reach;
    }
    return b;
  };
  // Tori and cones turned off the axes, whose edges no longer reach their
  // extremes: a ring of radius R about the axis a reaches R·√(1 − a_k²)
  // along axis k.
  const core::Matrix3 turn = geometry::rotation_matrix(core::normalize(core::Vector3(1, 2, 3)), 0.7);
  const core::Vector3 a = turn * core::Vector3(0, 0, 1);
  const auto turned_body = [&](ShapeHandle body) {
    return made(ops.transform(body, core::Matrix4::from_matrix3(turn)));
  };
  const auto ring_box = [&](double big, double small) {
    api::BoundingBox b;
    for (std::size_t k = 0; k < 3; ++k) {
      b.max[k] = big * std::sqrt(1.0 - a[k] * a[k]) + small;
      b.min[k] = -b.max[k];
    }
    return b;
  };
  const auto cone_box = [&](double r, double h) {
    api::BoundingBox b;
    for (std::size_t k = 0; k < 3; ++k) {
      const double rim = r * std::sqrt(1.0 - a[k] * a[k]);
      b.min[k] = std::fmin(-rim, h * a[k]);
      b.max[k] = std::fmax(rim, h * a[k]);
    }
    return b;
  };
  struct Case {
    std::string name;
    std::function<ShapeHandle()> body;
    api::BoundingBox box;
  };
  const Case cases[] = {
      {"ball r 50", [&] { return made(ops.sphere({0, 0, 0}, 50)); }, {{-50, -50, -50}, {50, 50, 50}}},
      {"ball d 20 off the origin", [&] { return made(ops.sphere({3, -4, 7}, 10)); },
       {{-7, -14, -3}, {13, 6, 17}}},
      {"ball r 10 and a cylinder r 4 x 20",
       [&] {
         return made(ops.boolean(made(ops.sphere({0, 0, 0}, 10)), made(ops.cylinder({0, 0, 0}, {0, 0, 1}, 4, 20)),
                                 api::BooleanKind::Union));
       },
       {{-10, -10, -10}, {10, 10, 20}}},
      {"ball r 10 cut at z 3",
       [&] {
         return made(ops.boolean(made(ops.sphere({0, 0, 0}, 10)), made(ops.box({-20, -20, 3}, {20, 20, 20})),
                                 api::BooleanKind::Cut));
       },
       {{-10, -10, -10}, {10, 10, 3}}},
      {"torus 20 3", [&] { return turned(api::skin::CircleLoop{{20, 0}, 3}); }, {{-23, -23, -3}, {23, 23, 3}}},
      {"torus 20 3 turned", [&] { return turned_body(turned(api::skin::CircleLoop{{20, 0}, 3})); },
       ring_box(20, 3)},
      {"cone r 6 h 9 turned",
       [&] {
         api::skin::PathLoop path;
         path.segments = {api::skin::LineTo{{6, 0}}, api::skin::LineTo{{0, 9}}, api::skin::LineTo{{0, 0}}};
         return turned_body(turned(path));
       },
       cone_box(6, 9)},
      {"tilted cylinder r 3 x 12", [&] { return made(ops.cylinder({1, 2, 3}, tilt, 3, 12)); },
       tilted_box({1, 2, 3}, 3, 12)},
      {"rational spline torus 10 2 turned", [&] { return turned_body(imported("nurbs_torus.step")); },
       ring_box(10, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle body = c.body();
    const std::size_t points = expect_tight_box(ops, body, c.box, 1e-9);
    EXPECT_GT(points, 1000u);
    // The size box stays what it was: it is what the tolerances scale with.
    EXPECT_EQ(ops.bounding_box(body).value(), bounding_box_operation(body).value());
  }
}

// The ids of the body's edges that run along axis k.
std::vector<std::uint32_t> edges_along(const ShapeHandle& body, std::size_t k) {
  const std::vector<topology::Edge> edges = solid_unique_edges(solid_from_shape(body).value()->boundaries());
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < edges.size(); ++i) {
    const core::Vector3 d = edges[i].back().point() - edges[i].front().point();
    if (std::fabs(d[k]) > 0.0 && std::fabs(d[(k + 1) % 3]) == 0.0 && std::fabs(d[(k + 2) % 3]) == 0.0)
      ids.push_back(i);
  }
  return ids;
}

// Rounds, cylinders, cones and turned faces whose surfaces run on past the
// face's edges along their axis: the extreme the search found on the
// surface beyond the face was taken for the face's own within twice the
// mesh chord that judges it (2e-3 of the diagonal), and a point taken as
// the extreme along one axis widened the box along the other two. A block
// 80 × 50 × 15 with its vertical edges rounded 3 read 15.14 high, rounded 6
// from z −0.00028; the cylinder another system wrote read 20.02 high; a
// rounded block cut down to 12 read as its surfaces ran, not as it is.
TEST(EnclosingBox, TurnedFacesAreHeldToTheirOwnEdges) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const auto rounded = [&](Point3 size, double r, std::size_t along) {
    const ShapeHandle block = made(ops.box({0, 0, 0}, size));
    return made(ops.fillet(block, edges_along(block, along), r, api::EdgeBlend::Fillet));
  };
  const auto imported = [&](const std::string& file) { return imported_body(ops, file); };
  const auto drilled = [&](Point3 size, std::vector<Point3> centres, double r) {
    api::skin::PlanarProfile profile;
    profile.outer = testing::path_loop({0, 0}, {api::skin::LineTo{{size.x, 0}}, api::skin::LineTo{{size.x, size.y}},
                                                 api::skin::LineTo{{0, size.y}}, api::skin::LineTo{{0, 0}}});
    for (const Point3& c : centres) profile.holes.push_back(api::skin::CircleLoop{{c.x, c.y}, r});
    return made(ops.extrude(made(ops.sketch_profile(profile)), {0, 0, size.z}));
  };
  const auto grid = [](int nx, int ny, double pitch) {
    std::vector<Point3> centres;
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) centres.emplace_back(pitch * (i + 1), pitch * (j + 1), 0);
    return centres;
  };
  // A plate 80 × 50 with corners rounded r, sketched and extruded h.
  const auto sketched_plate = [&](double r, double h) {
    const double c = r * (1 - std::sqrt(0.5));
    api::skin::PlanarProfile profile;
    profile.outer = testing::path_loop(
        {r, 0}, {api::skin::LineTo{{80 - r, 0}}, api::skin::ArcTo{{80 - c, c}, {80, r}},
                 api::skin::LineTo{{80, 50 - r}}, api::skin::ArcTo{{80 - c, 50 - c}, {80 - r, 50}},
                 api::skin::LineTo{{r, 50}}, api::skin::ArcTo{{c, 50 - c}, {0, 50 - r}}, api::skin::LineTo{{0, r}},
                 api::skin::ArcTo{{c, c}, {r, 0}}});
    return made(ops.extrude(made(ops.sketch_profile(profile)), {0, 0, h}));
  };
  struct Case {
    std::string name;
    std::function<ShapeHandle()> body;
    api::BoundingBox box;
  };
  const Case cases[] = {
      {"block 80 50 15 vertical edges rounded 3", [&] { return rounded({80, 50, 15}, 3, 2); },
       {{0, 0, 0}, {80, 50, 15}}},
      {"block 80 50 15 vertical edges rounded 6", [&] { return rounded({80, 50, 15}, 6, 2); },
       {{0, 0, 0}, {80, 50, 15}}},
      {"block 60 40 13 vertical edges rounded 5", [&] { return rounded({60, 40, 13}, 5, 2); },
       {{0, 0, 0}, {60, 40, 13}}},
      {"block 12 7 2 vertical edges rounded 0.5", [&] { return rounded({12, 7, 2}, 0.5, 2); },
       {{0, 0, 0}, {12, 7, 2}}},
      {"block 80 50 15 edges along x rounded 6", [&] { return rounded({80, 50, 15}, 6, 0); },
       {{0, 0, 0}, {80, 50, 15}}},
      {"block 30 80 20 edges along y rounded 4", [&] { return rounded({30, 80, 20}, 4, 1); },
       {{0, 0, 0}, {30, 80, 20}}},
      {"block rounded 3 then cut down to 12",
       [&] {
         return made(ops.boolean(rounded({80, 50, 15}, 3, 2), made(ops.box({-10, -10, 12}, {90, 60, 20})),
                                 api::BooleanKind::Cut));
       },
       {{0, 0, 0}, {80, 50, 12}}},
      {"sketched plate 80 50 15 corners r 6", [&] { return sketched_plate(6, 15); }, {{0, 0, 0}, {80, 50, 15}}},
      {"sketched plate 80 50 4 corners r 2.5", [&] { return sketched_plate(2.5, 4); }, {{0, 0, 0}, {80, 50, 4}}},
      {"cylinder r 5 h 20 from another system", [&] { return imported("foreign_cylinder.step"); },
       {{-5, -5, 0}, {5, 5, 20}}},
      {"plate 5 thick with 20 holes", [&] { return drilled({110, 50, 5}, grid(5, 4, 10), 2); },
       {{0, 0, 0}, {110, 50, 5}}},
      {"plate 30 20 10 with one hole", [&] { return drilled({30, 20, 10}, {{15, 10, 0}}, 4); },
       {{0, 0, 0}, {30, 20, 10}}},
      {"plate cut by a cylinder", [&] {
         return made(ops.boolean(made(ops.box({0, 0, 0}, {30, 20, 10})),
                                 made(ops.cylinder({15, 10, -5}, {0, 0, 1}, 4, 20)), api::BooleanKind::Cut));
       },
       {{0, 0, 0}, {30, 20, 10}}},
      {"cone frustum r 10 to 5 h 20",
       [&] {
         return testing::turned_about_z(
             ops, testing::path_loop({0, 0}, {api::skin::LineTo{{10, 0}}, api::skin::LineTo{{5, 20}},
                                              api::skin::LineTo{{0, 20}}, api::skin::LineTo{{0, 0}}}));
       },
       {{-10, -10, 0}, {10, 10, 20}}},
      {"revolved stepped profile h 40",
       [&] {
         return testing::turned_about_z(
             ops, testing::path_loop({0, 0}, {api::skin::LineTo{{12, 0}}, api::skin::LineTo{{12, 10}},
                                              api::skin::LineTo{{8, 14}}, api::skin::LineTo{{8, 30}},
                                              api::skin::LineTo{{5, 40}}, api::skin::LineTo{{0, 40}},
                                              api::skin::LineTo{{0, 0}}}));
       },
       {{-12, -12, 0}, {12, 12, 40}}},
      {"ring turned from a profile off the axis",
       [&] {
         return testing::turned_about_z(
             ops, testing::path_loop({6, 0}, {api::skin::LineTo{{15, 0}}, api::skin::LineTo{{15, 8}},
                                              api::skin::LineTo{{9, 12}}, api::skin::LineTo{{6, 12}},
                                              api::skin::LineTo{{6, 0}}}));
       },
       {{-15, -15, 0}, {15, 15, 12}}},
      {"ball r 10 cut off 0.05 beside its poles",
       [&] {
         return made(ops.boolean(made(ops.sphere({0, 0, 0}, 10)), made(ops.box({-20, -20, -20}, {0.05, 20, 20})),
                                 api::BooleanKind::Cut));
       },
       {{0.05, -std::sqrt(100 - 0.0025), -std::sqrt(100 - 0.0025)},
        {10, std::sqrt(100 - 0.0025), std::sqrt(100 - 0.0025)}}},
      {"ball r 10 cut off 0.02 beside its poles, tilted",
       [&] {
         const ShapeHandle cut = made(ops.boolean(made(ops.sphere({0, 0, 0}, 10)),
                                                  made(ops.box({-20, -20, -20}, {0.02, 20, 20})),
                                                  api::BooleanKind::Cut));
         return made(ops.transform(cut, core::Matrix4::from_matrix3(geometry::rotation_matrix({0, 0, 1}, 0.5))));
       },
       [] {
         // It keeps n·p ≥ d, n = (cos 0.5, sin 0.5, 0): its +x and +y poles
         // lie on that side; the others are cut off, and the extremes there
         // lie on the cut circle (centre d·n, radius √(r² − d²)).
         const double c = std::cos(0.5), s = std::sin(0.5), d = 0.02, r = 10;
         const double side = std::sqrt(r * r - d * d);
         api::BoundingBox b;
         b.max.x = r;
         b.min.x = d * c - side * s;
         b.max.y = r;
         b.min.y = d * s - side * c;
         b.min.z = -side;
         b.max.z = side;
         return b;
       }()},
      {"ring cut off 0.05 beside its axis",
       [&] {
         return made(ops.boolean(testing::turned_about_z(ops, api::skin::CircleLoop{{20, 0}, 3}),
                                 made(ops.box({-30, -30, -10}, {0.05, 30, 10})), api::BooleanKind::Cut));
       },
       {{0.05, -std::sqrt(23.0 * 23.0 - 0.0025), -3}, {23, std::sqrt(23.0 * 23.0 - 0.0025), 3}}},
  };
  // Each also as another system would hand it back: written as STEP and
  // read again, its cylinders and cones as unbounded surfaces that the
  // import bounds a little past the faces.
  const auto read_back = [&](const ShapeHandle& body) {
    const KernelResult<std::string> text = ops.step_export(std::span(&body, 1), "part");
    if (!text) ADD_FAILURE() << text.error();
    const std::vector<std::uint8_t> bytes(text->begin(), text->end());
    auto result = ops.direct_edit()->import_step(bytes);
    if (!result) ADD_FAILURE() << result.error();
    return result.value().bodies.at(0).shape;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeHandle body = c.body();
    EXPECT_GT(expect_tight_box(ops, body, c.box, 1e-3), 100u);
    SCOPED_TRACE("read back from its STEP export");
    EXPECT_GT(expect_tight_box(ops, read_back(body), c.box, 1e-3), 100u);
  }
}

// Pieces come largest first; a void stays with its piece and is taken off
// its volume; lumps of equal volume keep their order; one shell, or a
// mesh-only body, is one piece and lists none.
TEST(PieceCount, ListsSeparateLumpsLargestFirst) {
  struct Expected {
    double volume;
    std::uint64_t faces;
    Point3 min;
  };
  struct Case {
    const char* name;
    topology::Solid solid;
    std::vector<Expected> pieces;
  };
  const Case cases[] = {
      {"one shell", solid_of({cube_shell({0, 0, 0}, 1)}), {}},
      {"small then large",
       solid_of({cube_shell({0, 0, 0}, 1), cube_shell({5, 0, 0}, 2)}),
       {{8.0, 6, {5, 0, 0}}, {1.0, 6, {0, 0, 0}}}},
      {"with a void", testing::cube_with_void(), {{1000.0 - 64.0, 12, {0, 0, 0}}}},
      {"mixed sizes",
       solid_of({cube_shell({0, 5, 0}, 2), cube_shell({0, 0, 0}, 1), cube_shell({0, 9, 0}, 3)}),
       {{27.0, 6, {0, 9, 0}}, {8.0, 6, {0, 5, 0}}, {1.0, 6, {0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KernelResult<std::vector<PieceInfo>> pieces =
        piece_count_operation(make_solid_handle(c.solid));
    ASSERT_TRUE(pieces.has_value()) << pieces.error();
    ASSERT_EQ(pieces.value().size(), c.pieces.size());
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_NEAR(pieces.value()[i].volume, c.pieces[i].volume, 1e-9);
      EXPECT_EQ(pieces.value()[i].face_count, c.pieces[i].faces);
      EXPECT_EQ(pieces.value()[i].bounds.min, c.pieces[i].min);
    }
  }
  const KernelResult<std::vector<PieceInfo>> mesh = piece_count_operation(mesh_only({}));
  ASSERT_TRUE(mesh.has_value());
  EXPECT_TRUE(mesh.value().empty());
}

// A body grown by one separate piece is measured for that piece only: the
// shells it shares with the body measured before are looked up. A shell
// with the same wires turned over is another shell and is measured anew.
TEST(PieceCount, BodyGrownByAPieceMeasuresOnlyTheNewShell) {
  const std::vector<topology::Shell> three = {cube_shell({0, 0, 0}, 1), cube_shell({3, 0, 0}, 1),
                                              cube_shell({6, 0, 0}, 2)};
  std::uint64_t measured = body_extent_shells_measured();
  const auto measured_now = [&] {
    const std::uint64_t now = body_extent_shells_measured();
    return now - std::exchange(measured, now);
  };
  ASSERT_EQ(piece_count_operation(make_solid_handle(solid_of(three))).value().size(), 3u);
  EXPECT_EQ(measured_now(), 3u);

  std::vector<topology::Shell> four = three;
  four.push_back(cube_shell({10, 0, 0}, 3));
  const ShapeHandle grown = make_solid_handle(solid_of(four));
  const std::vector<PieceInfo> pieces = piece_count_operation(grown).value();
  EXPECT_EQ(measured_now(), 1u);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_NEAR(pieces[0].volume, 27.0, 1e-9);
  EXPECT_EQ(pieces[0].bounds.min, Point3(10, 0, 0));
  EXPECT_NEAR(pieces[3].volume, 1.0, 1e-9);
  EXPECT_EQ(bounding_box_operation(grown).value().max, Point3(13, 3, 3));
  EXPECT_EQ(measured_now(), 0u);

  std::vector<topology::Shell> turned = four;
  for (topology::Face& face : turned[0].faces) face.invert();
  const std::vector<PieceInfo> with_turned = piece_count_operation(make_solid_handle(solid_of(turned))).value();
  EXPECT_EQ(measured_now(), 1u);
  ASSERT_EQ(with_turned.size(), 4u);
  EXPECT_NEAR(with_turned.back().volume, -1.0, 1e-9);
}

// The box a piece is described by holds the piece: a ball's sampled box
// (vertices and 17 points an edge) fell 0.2–1.8 % short of the ball, and the
// warning about detached pieces showed it.
TEST(PieceCount, PieceBoxesHoldCurvedPieces) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const auto united = [&](ShapeHandle a, ShapeHandle b) { return made(ops.boolean(a, b, api::BooleanKind::Union)); };
  struct Case {
    const char* name;
    std::function<ShapeHandle()> body;
    std::vector<api::BoundingBox> boxes;  // largest piece first
  };
  const Case cases[] = {
      {"two balls",
       [&] { return united(made(ops.sphere({0, 0, 0}, 5)), made(ops.sphere({20, 0, 0}, 2))); },
       {{{-5, -5, -5}, {5, 5, 5}}, {{18, -2, -2}, {22, 2, 2}}}},
      {"a block and a ball beside it",
       [&] { return united(made(ops.box({0, 0, 0}, {10, 10, 10})), made(ops.sphere({-7, 3, 4}, 3))); },
       {{{0, 0, 0}, {10, 10, 10}}, {{-10, 0, 1}, {-4, 6, 7}}}},
      {"three balls grown one by one",
       [&] {
         const ShapeHandle two = united(made(ops.sphere({0, 0, 0}, 4)), made(ops.sphere({0, 12, 0}, 3)));
         return united(two, made(ops.sphere({0, 0, 15}, 1.5)));
       },
       {{{-4, -4, -4}, {4, 4, 4}}, {{-3, 9, -3}, {3, 15, 3}}, {{-1.5, -1.5, 13.5}, {1.5, 1.5, 16.5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KernelResult<std::vector<PieceInfo>> pieces = ops.piece_count(c.body());
    ASSERT_TRUE(pieces.has_value()) << pieces.error();
    ASSERT_EQ(pieces->size(), c.boxes.size());
    for (std::size_t i = 0; i < c.boxes.size(); ++i)
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR((*pieces)[i].bounds.min[k], c.boxes[i].min[k], 1e-9) << i << " " << k;
        EXPECT_NEAR((*pieces)[i].bounds.max[k], c.boxes[i].max[k], 1e-9) << i << " " << k;
      }
  }
}

TEST(PieceCount, CancellationWhileMeasuringIsReportedAsCancelled) {
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  token.cancel();
  const ShapeHandle two = make_solid_handle(solid_of({cube_shell({0, 0, 0}, 1), cube_shell({5, 0, 0}, 2)}));
  EXPECT_EQ(piece_count_operation(two).error(), cancelled_error());
  const ShapeHandle face = make_face_handle(cube_shell({0, 0, 0}, 1).faces[0]);
  EXPECT_EQ(piece_count_operation(face).error().message, kFaceNotSolidMessage);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
