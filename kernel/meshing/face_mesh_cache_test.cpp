#include "kernel/meshing/face_mesh_cache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/meshing/shell_tessellation.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::meshing {
namespace {

using core::Point3;

mesh::TessellationOptions options(double tolerance) {
  mesh::TessellationOptions o;
  o.tolerance = tolerance;
  return o;
}

// The closed cylinder of the topology fixtures, curved faces used reversed
// as a solid built on it would.
std::vector<topology::Face> cylinder_faces() {
  topology::testing::Cylinder c = topology::testing::closed_cylinder(1.0, 2.0);
  c.faces[2].invert();
  c.faces[3].invert();
  return c.faces;
}

std::vector<topology::FaceMesh> meshes(const MeshShell& shell) {
  std::vector<topology::FaceMesh> out;
  for (const topology::MeshedFace& face : shell.faces) out.push_back(face.surface_handle().get());
  return out;
}

// The same faces meshed without the cache: the reference every answer from
// it must equal.
std::vector<topology::FaceMesh> uncached(std::span<const topology::Face> faces,
                                         const mesh::TessellationOptions& o) {
  return meshes(triangulate_shells_with(
      faces, o, PointSearchSettings{PointSearchKind::kFirstPass, o.search_trials, o.size_tolerance},
      model_surface_searches()));
}

TEST(FaceMeshCache, ABodyMeshedTwiceIsTessellatedOnceAndItsTurnedCopyToo) {
  clear_face_mesh_cache();
  const std::vector<topology::Face> faces = cylinder_faces();
  const MeshShell first = triangulate_shells(faces, options(0.01));
  EXPECT_EQ(face_mesh_cache_counts().meshed, faces.size());
  EXPECT_EQ(face_mesh_cache_counts().reused, 0u);

  // A second operation on the same body, and one on its turned-over copy
  // (the tool of a difference): nothing is meshed again.
  std::vector<topology::Face> turned = faces;
  for (topology::Face& face : turned) face.invert();
  const MeshShell again = triangulate_shells(faces, options(0.01));
  const MeshShell inverted = triangulate_shells(turned, options(0.01));
  EXPECT_EQ(face_mesh_cache_counts().meshed, faces.size());
  EXPECT_EQ(face_mesh_cache_counts().reused, 2 * faces.size());
  EXPECT_EQ(meshes(again), meshes(first));
  EXPECT_EQ(meshes(inverted), meshes(first));
  for (std::size_t i = 0; i < faces.size(); ++i) {
    EXPECT_EQ(again.faces[i].orientation(), faces[i].orientation());
    EXPECT_EQ(inverted.faces[i].orientation(), !faces[i].orientation());
    // An answer is the remembered cell itself, not a copy of its mesh.
    EXPECT_TRUE(again.faces[i].surface_handle().same_as(first.faces[i].surface_handle()));
    EXPECT_TRUE(inverted.faces[i].surface_handle().same_as(first.faces[i].surface_handle()));
  }
  // The curved edges' polylines are remembered too; a straight edge's, its
  // two ends, is sampled again.
  std::size_t curved = 0;
  for (const topology::Wire& wire : faces[2].boundaries())
    for (const topology::Edge& edge : wire) {
      const auto points = find_edge_polyline(edge, 0.01, std::nullopt);
      if (std::holds_alternative<geometry::Line<Point3>>(edge.curve().kind)) {
        EXPECT_EQ(points, nullptr);
        continue;
      }
      ++curved;
      ASSERT_NE(points, nullptr);
      EXPECT_EQ(find_edge_polyline(edge, 0.02, std::nullopt), nullptr);
    }
  EXPECT_GT(curved, 0u);
  for (std::size_t i = 0; i < faces.size(); ++i)
    for (std::size_t w = 0; w < again.faces[i].boundaries().size(); ++w)
      for (std::size_t k = 0; k < again.faces[i].boundaries()[w].size(); ++k)
        EXPECT_EQ(again.faces[i].boundaries()[w].at(k).curve().points,
                  first.faces[i].boundaries()[w].at(k).curve().points);
}

// What is cheaper to make again than to key is not remembered: on a
// pyramid, the four flat facets' meshes, their three-point wires and the
// straight edges' polylines; the square base, a plane inside four edges,
// is. Every answer is the mesh made without the cache.
TEST(FaceMeshCache, FlatFacetsAndStraightEdgesAreMadeAgainNotRemembered) {
  const std::vector<Point3> points{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 1.5}};
  const std::vector<topology::Face> faces =
      topology::testing::build_shell(
          points, {{{0, 3, 2, 1}}, {{0, 1, 4}}, {{1, 2, 4}}, {{2, 3, 4}}, {{3, 0, 4}}})
          .faces;
  const std::vector<topology::FaceMesh> reference = uncached(faces, options(0.01));
  clear_face_mesh_cache();
  const MeshShell first = triangulate_shells(faces, options(0.01));
  const MeshShell again = triangulate_shells(faces, options(0.01));
  EXPECT_EQ(meshes(first), reference);
  EXPECT_EQ(meshes(again), reference);
  EXPECT_EQ(face_mesh_cache_counts().meshed, 1u);
  EXPECT_EQ(face_mesh_cache_counts().reused, 1u);
  EXPECT_TRUE(again.faces[0].surface_handle().same_as(first.faces[0].surface_handle()));
  const mesh::TessellationOptions o = options(0.01);
  const PointSearchSettings search{PointSearchKind::kFirstPass, o.search_trials, o.size_tolerance};
  EXPECT_TRUE(find_face_mesh_volume(faces[0], o, search));
  for (std::size_t i = 1; i < faces.size(); ++i) {
    EXPECT_FALSE(again.faces[i].surface_handle().same_as(first.faces[i].surface_handle()))
        << "facet " << i;
    EXPECT_FALSE(find_face_mesh_volume(faces[i], o, search)) << "facet " << i;
  }
  for (const topology::Face& face : faces)
    for (const topology::Edge& edge : face.boundaries().front())
      EXPECT_EQ(find_edge_polyline(edge, 0.01, std::nullopt), nullptr);
  // The base's wire alone was projected and stored.
  EXPECT_EQ(face_mesh_cache_counts().wires_projected, 1u);
  clear_face_mesh_cache();
}

// An edge that misses is stored under the key its look-up took: found
// again by its edge, tolerance and angle limit, not under another
// tolerance; a key no look-up took stores nothing.
TEST(FaceMeshCache, AnEdgePolylineIsStoredUnderTheKeyItsLookUpTook) {
  clear_face_mesh_cache();
  const std::vector<topology::Face> faces = cylinder_faces();
  const topology::Edge edge = *faces[2].boundaries().front().begin();
  const auto points = std::make_shared<const std::vector<Point3>>(
      std::vector<Point3>{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
  FaceMeshKey untaken;
  store_edge_polyline(std::move(untaken), points);
  EXPECT_EQ(find_edge_polyline(edge, 0.01, std::nullopt), nullptr);
  FaceMeshKey key;
  EXPECT_EQ(find_edge_polyline(edge, 0.01, std::nullopt, key), nullptr);
  store_edge_polyline(std::move(key), points);
  EXPECT_EQ(find_edge_polyline(edge, 0.01, std::nullopt), points);
  EXPECT_EQ(find_edge_polyline(edge, 0.02, std::nullopt), nullptr);
  EXPECT_EQ(find_edge_polyline(edge, 0.01, mesh::kDisplayNormalAngleLimit), nullptr);
}

// A curve division is found again by an equal curve in a cell of its own
// with the same range and tolerance, never under another range end,
// tolerance or curve, nor as an edge polyline of the curve's edge; a key no
// look-up took stores nothing.
TEST(FaceMeshCache, ACurveDivisionIsFoundByItsCurveRangeAndToleranceOnly) {
  clear_face_mesh_cache();
  const topology::Edge edge = *cylinder_faces()[2].boundaries().front().begin();
  const topology::Edge twin = *cylinder_faces()[2].boundaries().front().begin();
  const topology::Edge wider =
      *topology::testing::closed_cylinder(std::nextafter(1.0, 2.0), 2.0).faces[2].boundaries().front().begin();
  const geometry::Curve curve = edge.curve();
  const auto [t0, t1] = curve.parameter_range();
  const double mid = 0.5 * (t0 + t1);
  const auto points = std::make_shared<const std::vector<Point3>>(
      std::vector<Point3>{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
  FaceMeshKey untaken;
  store_curve_division(std::move(untaken), points);
  FaceMeshKey probe;
  EXPECT_EQ(find_curve_division(curve, t0, t1, 0.01, probe), nullptr);
  FaceMeshKey key;
  EXPECT_EQ(find_curve_division(curve, t0, t1, 0.01, key), nullptr);
  store_curve_division(std::move(key), points);
  const auto found = [](const geometry::Curve& c, double a, double b, double tol) {
    FaceMeshKey k;
    return find_curve_division(c, a, b, tol, k);
  };
  EXPECT_EQ(found(curve, t0, t1, 0.01), points);
  EXPECT_EQ(found(twin.curve(), t0, t1, 0.01), points);
  EXPECT_EQ(found(curve, t0, mid, 0.01), nullptr);
  EXPECT_EQ(found(curve, mid, t1, 0.01), nullptr);
  EXPECT_EQ(found(curve, std::nextafter(t0, t1), t1, 0.01), nullptr);
  EXPECT_EQ(found(curve, t0, t1, 0.02), nullptr);
  EXPECT_EQ(found(wider.curve(), t0, t1, 0.01), nullptr);
  EXPECT_EQ(find_edge_polyline(edge, 0.01, std::nullopt), nullptr);
}

TEST(FaceMeshCache, NeverAnswersWithAMeshOfOtherOptionsOrOtherGeometry) {
  clear_face_mesh_cache();
  const std::vector<topology::Face> faces = cylinder_faces();
  mesh::TessellationOptions sized = options(0.01);
  sized.size_tolerance = 1e-3;
  mesh::TessellationOptions angled = options(0.01);
  angled.normal_angle_limit = mesh::kDisplayNormalAngleLimit;
  mesh::TessellationOptions chord_only = options(0.01);
  chord_only.chord_grids = true;
  mesh::TessellationOptions measuring = options(0.01);
  measuring.bending_grids = true;
  mesh::TessellationOptions ruled = measuring;
  ruled.ruled_strips = true;
  mesh::TessellationOptions ruled_chord = measuring;
  ruled_chord.chord_grids = true;
  ruled_chord.ruled_chord_grids = true;
  mesh::TessellationOptions slender_chord = ruled_chord;
  slender_chord.ruled_chord_grids = false;
  mesh::TessellationOptions rotated = ruled;
  rotated.chord_rotation = true;
  // The side's lean measuring mesh is another mesh than its full one; a
  // rational side's ruled chord mesh is another than its slender one.
  EXPECT_NE(uncached(faces, ruled), uncached(faces, measuring));
  const std::vector<topology::Face> rational = topology::testing::closed_cylinder(1.0, 2.0, true).faces;
  EXPECT_NE(uncached(rational, ruled_chord), uncached(rational, slender_chord));
  for (const mesh::TessellationOptions& o : {slender_chord, ruled_chord}) {
    EXPECT_EQ(meshes(triangulate_shells(rational, o)), uncached(rational, o));
    EXPECT_EQ(meshes(triangulate_shells(rational, o)), uncached(rational, o));
  }
  for (const mesh::TessellationOptions& o : {options(0.01), options(0.002), sized, angled, chord_only,
                                             measuring, ruled, rotated, slender_chord, ruled_chord}) {
    EXPECT_EQ(meshes(triangulate_shells(faces, o)), uncached(faces, o));
    EXPECT_EQ(meshes(triangulate_shells(faces, o)), uncached(faces, o));
  }
  // The retry pass searches otherwise: its meshes are its own.
  const std::uint64_t before = face_mesh_cache_counts().meshed;
  triangulate_shells_retry(faces, options(0.01));
  EXPECT_EQ(face_mesh_cache_counts().meshed, before + faces.size());

  // The key is the geometry's value: a new cylinder of the same size in
  // cells of its own is answered from the cache, one whose vertex moved is
  // meshed afresh.
  const std::vector<topology::Face> twin = cylinder_faces();
  const std::uint64_t at_twin = face_mesh_cache_counts().meshed;
  EXPECT_EQ(meshes(triangulate_shells(twin, options(0.01))), uncached(faces, options(0.01)));
  EXPECT_EQ(face_mesh_cache_counts().meshed, at_twin);
  topology::Vertex moved = twin[0].boundaries().front().at(0).front();  // shares the point's cell
  moved.set_point(Point3(1.0, 0.0, 0.25));
  const std::uint64_t at_moved = face_mesh_cache_counts().meshed;
  triangulate_shells(twin, options(0.01));
  EXPECT_GT(face_mesh_cache_counts().meshed, at_moved);
}

// A key holds every byte of the geometry's identity stream: cylinders whose
// radius differs in its lowest bit, or in its exponent alone (twice the
// size: every number differs in its highest bytes only), the surface's and
// the curves' numbers with it, written after one-byte tags as well as on
// word boundaries, are each meshed afresh, and each answered again from its
// own key.
TEST(FaceMeshCache, KeysTellGeometryApartByItsLowestBit) {
  clear_face_mesh_cache();
  const double radii[] = {1.0, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 2.0};
  std::vector<std::vector<topology::FaceMesh>> first;
  for (const double r : radii) {
    const std::uint64_t before = face_mesh_cache_counts().meshed;
    const std::vector<topology::Face> faces = topology::testing::closed_cylinder(r, 2.0).faces;
    first.push_back(meshes(triangulate_shells(faces, options(0.01))));
    EXPECT_EQ(face_mesh_cache_counts().meshed, before + faces.size()) << r;
  }
  for (std::size_t k = 0; k < std::size(radii); ++k) {
    const std::uint64_t before = face_mesh_cache_counts().meshed;
    const std::vector<topology::Face> faces = topology::testing::closed_cylinder(radii[k], 2.0).faces;
    EXPECT_EQ(meshes(triangulate_shells(faces, options(0.01))), first[k]) << k;
    EXPECT_EQ(face_mesh_cache_counts().meshed, before) << k;
  }
}

// A miss hands out the key it took; the fresh mesh stored under it is what
// the plain look-up of that face and options answers, and no other face's.
// A key no look-up took stores nothing.
TEST(FaceMeshCache, TheKeyOfAMissStoresUnderThatFaceAndOptionsOnly) {
  clear_face_mesh_cache();
  const std::vector<topology::Face> faces = cylinder_faces();
  const PointSearchSettings search{PointSearchKind::kFirstPass, 0, 0.0};
  FaceMeshKey key;
  ASSERT_FALSE(find_face_mesh(faces[0], options(0.01), search, key));
  const SharedFaceMesh cell(uncached(faces, options(0.01))[0]);
  store_face_mesh(std::move(key), cell);
  EXPECT_EQ(face_mesh_cache_counts().meshed, 1u);
  const auto find = [&](const topology::Face& face, double tolerance) {
    FaceMeshKey unused;
    return find_face_mesh(face, options(tolerance), search, unused);
  };
  const std::optional<SharedFaceMesh> found = find(faces[0], 0.01);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->same_as(cell));
  EXPECT_FALSE(find(faces[1], 0.01));
  EXPECT_FALSE(find(faces[0], 0.02));
  store_face_mesh(FaceMeshKey{}, cell);
  EXPECT_EQ(face_mesh_cache_counts().meshed, 1u);
}

// A mesh of `points` positions (about 24 bytes each), so that entries of a
// chosen size can be stored.
SharedFaceMesh mesh_of_size(std::size_t points) {
  mesh::PolygonMesh m;
  m.positions.assign(points, Point3(1, 2, 3));
  return SharedFaceMesh(topology::FaceMesh(std::move(m)));
}

// Meshes of a quarter megabyte and more (a face of very many loops) keep to
// an eighth of the budget, least recently used dropped first, while the
// small ones keep the whole budget: a plate cut hole after hole stores its
// top anew at every cut and must not crowd out the meshes met again.
TEST(FaceMeshCache, LargeMeshesShareAnEighthOfTheBudget) {
  clear_face_mesh_cache();
  const std::size_t budget = set_face_mesh_cache_budget(std::size_t{16} << 20);  // 2 MiB for large ones
  const topology::Face face = cylinder_faces()[0];
  const PointSearchSettings search{PointSearchKind::kFirstPass, 0, 0.0};
  const auto store = [&](int k, const SharedFaceMesh& cell) {
    FaceMeshKey key;
    EXPECT_FALSE(find_face_mesh(face, options(0.01 + 0.001 * k), search, key));
    store_face_mesh(std::move(key), cell);
  };
  const auto held = [&](int k) {
    FaceMeshKey unused;
    return find_face_mesh(face, options(0.01 + 0.001 * k), search, unused).has_value();
  };
  const std::size_t large = 20000, small = 2000;  // about 480 KB and 48 KB
  for (int k = 0; k < 20; ++k) store(k, mesh_of_size(small));
  for (int k = 20; k < 24; ++k) store(k, mesh_of_size(large));
  // Four large ones fit in the share; a look-up makes the first the newest.
  EXPECT_TRUE(held(20));
  store(24, mesh_of_size(large));
  EXPECT_TRUE(held(20));
  EXPECT_FALSE(held(21));
  for (int k = 22; k <= 24; ++k) EXPECT_TRUE(held(k)) << k;
  for (int k = 0; k < 20; ++k) EXPECT_TRUE(held(k)) << k;
  // One too large for the share alone is not stored.
  store(25, mesh_of_size(100000));
  EXPECT_FALSE(held(25));
  set_face_mesh_cache_budget(budget);
  clear_face_mesh_cache();
}

// A shrink keeps the most recently used entries that fit the bytes it is
// given, however the budget stands, and leaves the budget for later stores.
TEST(FaceMeshCache, AShrinkKeepsTheMostRecentlyUsedAndTheBudget) {
  const topology::Face face = cylinder_faces()[0];
  const PointSearchSettings search{PointSearchKind::kFirstPass, 0, 0.0};
  const auto store = [&](int k) {
    FaceMeshKey key;
    EXPECT_FALSE(find_face_mesh(face, options(0.01 + 0.001 * k), search, key));
    store_face_mesh(std::move(key), mesh_of_size(2000));  // about 48 KB each
  };
  const auto held = [&](int k) {
    FaceMeshKey unused;
    return find_face_mesh(face, options(0.01 + 0.001 * k), search, unused).has_value();
  };
  struct Case {
    int stored;
    std::size_t keep_bytes;
    int kept;  // the newest this many
  };
  for (const Case c : {Case{20, std::size_t{220} << 10, 4}, Case{12, std::size_t{100} << 10, 2},
                       Case{6, std::size_t{16} << 20, 6}, Case{5, 0, 0}}) {
    clear_face_mesh_cache();
    for (int k = 0; k < c.stored; ++k) store(k);
    // A look-up makes the first the newest.
    ASSERT_TRUE(held(0));
    shrink_face_mesh_cache(c.keep_bytes);
    EXPECT_EQ(held(0), c.kept > 0) << c.stored;
    for (int k = 1; k < c.stored; ++k) EXPECT_EQ(held(k), k > c.stored - c.kept) << c.stored << " " << k;
    // The budget stays: as many are stored again as before.
    for (int k = 100; k < 100 + c.stored; ++k) store(k);
    for (int k = 100; k < 100 + c.stored; ++k) EXPECT_TRUE(held(k)) << k;
  }
  clear_face_mesh_cache();
}

// Answers share the remembered cell, so a caller that empties a meshed
// face's cell in place (instead of giving the face a cell of its own) must
// not make the cache answer later passes with the emptied mesh.
TEST(FaceMeshCache, ACellEmptiedInPlaceIsMeshedAgainNotAnswered) {
  clear_face_mesh_cache();
  const std::vector<topology::Face> faces = cylinder_faces();
  const MeshShell first = triangulate_shells(faces, options(0.01));
  topology::Shared<topology::FaceMesh> cell = first.faces[0].surface_handle();
  cell.set(std::nullopt);
  const MeshShell again = triangulate_shells(faces, options(0.01));
  EXPECT_EQ(face_mesh_cache_counts().meshed, faces.size() + 1);
  EXPECT_EQ(face_mesh_cache_counts().reused, faces.size() - 1);
  EXPECT_EQ(meshes(again), uncached(faces, options(0.01)));
  EXPECT_EQ(meshes(triangulate_shells(faces, options(0.01))), uncached(faces, options(0.01)));
}

// A remembered mesh's volume is the term mesh::volume gives that mesh, bit
// for bit, whichever way the face is turned and whether asked through the
// face or through the cell a pass handed out. It answers for nothing else:
// not before the face is meshed, not under other options, not for a face
// of other geometry (until that face is meshed, and then with its own
// mesh's term), not for a cell changed in place after the term was taken,
// and not after the cache is cleared. A cell no entry holds is measured.
TEST(FaceMeshCache, AMeshVolumeAnswersForItsOwnMeshOnly) {
  clear_face_mesh_cache();
  const mesh::TessellationOptions o = options(0.01);
  const PointSearchSettings search{PointSearchKind::kFirstPass, o.search_trials, o.size_tolerance};
  const std::vector<topology::Face> faces = cylinder_faces();
  std::vector<topology::Face> turned = faces;
  for (topology::Face& face : turned) face.invert();
  const std::vector<topology::FaceMesh> reference = uncached(faces, o);
  const auto term = [](const topology::FaceMesh& m) { return mesh::volume(*m); };
  EXPECT_FALSE(find_face_mesh_volume(faces[0], o, search));

  const MeshShell shell = triangulate_shells(faces, o);
  for (std::size_t k = 0; k < faces.size(); ++k) {
    ASSERT_TRUE(reference[k].has_value()) << k;
    const double expected = term(reference[k]);
    // Asked twice each way: the first answer is taken, the later ones kept.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(face_mesh_volume(shell.faces[k].surface_handle()), expected) << k;
      EXPECT_EQ(find_face_mesh_volume(turned[k], o, search), expected) << k;
      EXPECT_EQ(find_face_mesh_volume(faces[k], o, search), expected) << k;
    }
  }
  EXPECT_EQ(face_mesh_cache_counts().meshed, faces.size());
  EXPECT_FALSE(find_face_mesh_volume(faces[0], options(0.02), search));

  // A wider cylinder: the side's key differs, and so does its term.
  std::vector<topology::Face> wider = topology::testing::closed_cylinder(1.5, 2.0).faces;
  wider[2].invert();
  EXPECT_FALSE(find_face_mesh_volume(wider[2], o, search));
  triangulate_shells(wider, o);
  const double wider_term = term(uncached(wider, o)[2]);
  EXPECT_NE(wider_term, term(reference[2]));
  EXPECT_EQ(find_face_mesh_volume(wider[2], o, search), wider_term);
  EXPECT_EQ(find_face_mesh_volume(faces[2], o, search), term(reference[2]));

  // The side's mesh put in place of the bottom cap's (whose term is
  // nothing, the cap facing along z): measured as it is now.
  topology::Shared<topology::FaceMesh> cell = shell.faces[0].surface_handle();
  ASSERT_NE(term(reference[2]), term(reference[0]));
  cell.set(reference[2]);
  EXPECT_EQ(face_mesh_volume(cell), term(reference[2]));
  EXPECT_FALSE(find_face_mesh_volume(faces[0], o, search));
  EXPECT_EQ(face_mesh_volume(cell), term(reference[2]));

  EXPECT_EQ(face_mesh_volume(SharedFaceMesh(reference[1])), term(reference[1]));
  EXPECT_FALSE(face_mesh_volume(SharedFaceMesh(std::nullopt)));
  clear_face_mesh_cache();
  EXPECT_FALSE(find_face_mesh_volume(faces[1], o, search));
}

// A list of faces is answered as a walk asking face by face would be
// answered and counted, up to the first face nothing is remembered for;
// the faces after it are not asked for at all.
TEST(FaceMeshCache, VolumesOfAListStopAtTheFirstFaceNotRemembered) {
  clear_face_mesh_cache();
  const mesh::TessellationOptions o = options(0.01);
  const PointSearchSettings search{PointSearchKind::kFirstPass, o.search_trials, o.size_tolerance};
  const std::vector<topology::Face> faces = cylinder_faces();
  triangulate_shells(faces, o);
  std::vector<topology::Face> wider = topology::testing::closed_cylinder(1.5, 2.0).faces;
  std::vector<topology::Face> list;
  for (int k = 0; k < 3; ++k) list.insert(list.end(), faces.begin(), faces.end());
  const std::size_t missing = list.size();
  list.push_back(wider[2]);
  list.insert(list.end(), faces.begin(), faces.end());

  const std::uint64_t reused = face_mesh_cache_counts().reused;
  const std::vector<std::optional<double>> volumes = find_face_mesh_volumes(list, o, search);
  EXPECT_EQ(face_mesh_cache_counts().reused, reused + missing);
  ASSERT_EQ(volumes.size(), list.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (k < missing)
      EXPECT_EQ(volumes[k], find_face_mesh_volume(list[k], o, search)) << k;
    else
      EXPECT_FALSE(volumes[k]) << k;
  }
  EXPECT_TRUE(find_face_mesh_volumes({}, o, search).empty());
  clear_face_mesh_cache();
}

// A key is the stream of its own geometry alone, whatever the thread keyed
// before: a cube keyed first, on a fresh thread, is found again after the
// cylinder's longer curve streams went through the same thread, and the
// cylinder after the cube's short ones.
TEST(FaceMeshCache, AKeyHoldsNothingOfTheStreamsKeyedBeforeIt) {
  clear_face_mesh_cache();
  const std::vector<topology::Face> cube = topology::testing::unit_cube().faces;
  const std::vector<topology::Face> cylinder = cylinder_faces();
  std::thread([&] { triangulate_shells(cube, options(0.01)); }).join();
  triangulate_shells(cylinder, options(0.01));
  const std::uint64_t meshed = face_mesh_cache_counts().meshed;
  EXPECT_EQ(meshed, cube.size() + cylinder.size());
  EXPECT_EQ(meshes(triangulate_shells(cube, options(0.01))), uncached(cube, options(0.01)));
  EXPECT_EQ(meshes(triangulate_shells(cylinder, options(0.01))), uncached(cylinder, options(0.01)));
  EXPECT_EQ(face_mesh_cache_counts().meshed, meshed);
}

TEST(FaceMeshCache, ThreadsMeshingTheSameBodiesGetEqualMeshes) {
  clear_face_mesh_cache();
  const std::vector<topology::Face> cylinder = cylinder_faces();
  const std::vector<topology::Face> cube = topology::testing::unit_cube().faces;
  const double tolerances[] = {0.02, 0.01, 0.005};
  std::vector<std::vector<topology::FaceMesh>> expected;
  for (double t : tolerances) {
    expected.push_back(uncached(cylinder, options(t)));
    expected.push_back(uncached(cube, options(t)));
  }
  constexpr int kThreads = 6;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < 3; ++i) {
          const std::size_t t = (i + static_cast<std::size_t>(k)) % 3;
          if (meshes(triangulate_shells(cylinder, options(tolerances[t]))) != expected[2 * t])
            ++mismatches[k];
          if (meshes(triangulate_shells(cube, options(tolerances[t]))) != expected[2 * t + 1])
            ++mismatches[k];
        }
    });
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < kThreads; ++k) EXPECT_EQ(mismatches[k], 0) << "thread " << k;
  const FaceMeshCacheCounts counts = face_mesh_cache_counts();
  EXPECT_EQ(counts.meshed + counts.reused, kThreads * 3u * 3u * (cylinder.size() + cube.size()));
  EXPECT_GT(counts.reused, counts.meshed);
}

}  // namespace
}  // namespace vantorel::kernel::meshing
