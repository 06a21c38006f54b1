#include "kernel/meshing/shell_tessellation.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/panic.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/meshing/testing/meshing_test_support.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::meshing {
namespace {

using topology::testing::half_circle;
constexpr double kPi = std::numbers::pi;

mesh::TessellationOptions display_options(double tolerance) {
  mesh::TessellationOptions o;
  o.normal_angle_limit = mesh::kDisplayNormalAngleLimit;
  o.tolerance = tolerance;
  return o;
}

mesh::PolygonMesh merged(const MeshShell& shell) { return mesh::merge_face_meshes(shell.faces); }

// The closed cylinder of the topology fixtures, whose side surface faces
// inwards: its side faces are used reversed, as a solid built on it would.
std::vector<topology::Face> outward_cylinder(double r, double h) {
  topology::testing::Cylinder c = topology::testing::closed_cylinder(r, h);
  c.faces[2].invert();
  c.faces[3].invert();
  return c.faces;
}

struct SolidCase {
  const char* name;
  std::vector<topology::Face> faces;
  double volume;
  double area;
};

// Closed solids become closed, consistently oriented meshes whose volume is
// the exact one within the chord tolerance times the surface area.
TEST(ShellTessellation, ClosedSolidsGiveClosedOutwardMeshesOfTheirVolume) {
  constexpr double kTol = 0.01;
  std::vector<SolidCase> cases;
  cases.push_back({"cube", topology::testing::unit_cube().faces, 1.0, 6.0});
  cases.push_back({"block with hole", topology::testing::block_with_hole().faces, 8.0, 40.0});
  cases.push_back({"cylinder", outward_cylinder(1.0, 2.0), 2 * kPi, 6 * kPi});
  for (const SolidCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool retry : {false, true}) {
      const MeshShell shell = retry ? triangulate_shells_retry(c.faces, display_options(kTol))
                                    : triangulate_shells(c.faces, display_options(kTol));
      ASSERT_EQ(shell.faces.size(), c.faces.size());
      for (const topology::MeshedFace& f : shell.faces) {
        const topology::FaceMesh m = f.surface_handle().get();
        ASSERT_TRUE(m.has_value());
        EXPECT_FALSE(m->has_no_faces());
      }
      const mesh::PolygonMesh all = merged(shell);
      const mesh::MeshClosure closure = mesh::mesh_closure(all);
      EXPECT_TRUE(closure.closed()) << closure.open_edges << " open edges";
      EXPECT_TRUE(closure.consistently_oriented()) << closure.misoriented_edges << " misoriented";
      EXPECT_NEAR(mesh::volume(all), c.volume, kTol * c.area);
      EXPECT_LE(mesh::volume(all), c.volume + 1e-9);  // inscribed
    }
  }
}

TEST(ShellTessellation, SharedEdgesBecomeOneSharedPolylineEdge) {
  const std::vector<topology::Face> faces = topology::testing::unit_cube().faces;
  const MeshShell shell = triangulate_shells(faces, display_options(0.01));
  std::unordered_map<topology::EdgeId, topology::EdgeId> polyline_of;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const topology::Wire& in = faces[f].boundaries()[0];
    const topology::MeshedWire& out = shell.faces[f].boundaries()[0];
    ASSERT_EQ(in.size(), out.size());
    for (std::size_t e = 0; e < in.size(); ++e) {
      const auto [it, fresh] = polyline_of.try_emplace(in.at(e).id(), out.at(e).id());
      EXPECT_TRUE(fresh || it->second == out.at(e).id());
      EXPECT_EQ(out.at(e).orientation(), in.at(e).orientation());
      EXPECT_EQ(out.at(e).front().id(), in.at(e).front().id());
    }
  }
  EXPECT_EQ(polyline_of.size(), 12u);
}

TEST(ShellTessellation, UntrimmedFacesMeshTheirBoundedDomainOnly) {
  std::vector<topology::Face> faces;
  faces.push_back(topology::Face::try_new({}, testing::sphere(1.0)).value());
  faces.push_back(topology::Face::try_new({}, testing::xy_plane()).value());
  const MeshShell shell = triangulate_shells(faces, display_options(0.01));
  const topology::FaceMesh sphere = shell.faces[0].surface_handle().get();
  ASSERT_TRUE(sphere.has_value());
  EXPECT_NEAR(testing::mesh_area(*sphere), 4 * kPi, 0.1);
  EXPECT_FALSE(shell.faces[1].surface_handle().get().has_value());
}

TEST(ShellTessellation, RefusesTolerancesBelowTheFloor) {
  const std::vector<topology::Face> faces = topology::testing::unit_cube().faces;
  for (double tol : {9.99e-7, std::nan("")}) {
    try {
      triangulate_shells(faces, display_options(tol));
      ADD_FAILURE() << "no stop for " << tol;
    } catch (const base::KernelPanic& stop) {
      EXPECT_STREQ(stop.what(), "tolerance must be no less than 0.000001");
    }
  }
  EXPECT_EQ(triangulate_shells(faces, display_options(1e-6)).faces.size(), 6u);
  EXPECT_TRUE(triangulate_shells({}, display_options(0.01)).faces.empty());
}

// Raised before the call, or by a search while face jobs run: the pass
// unwinds with Cancelled (never a KernelPanic, never a result).
TEST(ShellTessellation, CancellationUnwindsAsCancelled) {
  const std::vector<topology::Face> faces = outward_cylinder(1.0, 2.0);
  const CancelToken token = CancelToken::make();
  const CancelScope scope(token);
  const SurfaceSearches<ModelSurface> model = model_surface_searches();
  std::atomic<int> calls{0};
  SurfaceSearches<ModelSurface> raising{
      [&](const ModelSurface& s, const Point3& p, std::optional<Point2> hint, std::size_t trials) {
        if (++calls == 20) token.cancel();
        return model.exact(s, p, hint, trials);
      },
      model.nearest};
  const PointSearchSettings settings{PointSearchKind::kLenient, 100, 0.0};
  EXPECT_THROW(triangulate_shells_with(faces, display_options(0.01), settings, raising), Cancelled);
  EXPECT_GE(calls.load(), 20);
  EXPECT_THROW(triangulate_shells(faces, display_options(0.01)), Cancelled);
}

// A torus face bounded by latitude circles: two make a band (joined across
// the seam), three cannot be closed into loops. The three-circle face must
// not come out as the whole torus: it gets no mesh.
TEST(ShellTessellation, FaceWhoseLoopsCannotBeClosedGetsNoMesh) {
  const double big = 2.0, small = 0.5;
  const auto circle_wire = [](double r, double z) {
    const topology::Vertex a(Point3(r, 0, z)), b(Point3(-r, 0, z));
    const topology::Edge e0(a, b, half_circle(r, z, 0)), e1(b, a, half_circle(r, z, kPi));
    return topology::Wire{e0, e1};
  };
  const ModelSurface torus = testing::torus(big, small);
  std::vector<topology::Face> faces;
  faces.push_back(topology::Face::try_new(
                      {circle_wire(big + small, 0), circle_wire(big, small)}, torus)
                      .value());
  faces.push_back(topology::Face::try_new({circle_wire(big + small, 0), circle_wire(big, small),
                                           circle_wire(big, -small)},
                                          torus)
                      .value());
  const MeshShell shell = triangulate_shells(faces, display_options(0.01));
  const topology::FaceMesh band = shell.faces[0].surface_handle().get();
  ASSERT_TRUE(band.has_value());
  const double band_area = 2 * kPi * small * (big * kPi / 2 + small);
  EXPECT_NEAR(testing::mesh_area(*band), band_area, band_area * 0.01);
  EXPECT_FALSE(shell.faces[1].surface_handle().get().has_value());
}

// Planar faces left to their boundaries come back without a mesh but with
// the wires, orientation and stable id a meshed pass gives them, their
// polyline edges the very same shared ones as the curved faces' beside them.
TEST(ShellTessellation, PlanarFacesLeftToTheirBoundariesKeepTheirSharedWires) {
  std::vector<topology::Face> faces = outward_cylinder(1.0, 2.0);
  for (std::size_t i = 0; i < faces.size(); ++i) faces[i].set_stable_id(10 + i);
  for (bool retry : {false, true}) {
    SCOPED_TRACE(retry);
    const auto pass = [&](PlanarFaces planar) {
      return retry ? triangulate_shells_retry(faces, display_options(0.01), planar)
                   : triangulate_shells(faces, display_options(0.01), planar);
    };
    const MeshShell meshed = pass(PlanarFaces::kMeshed);
    const MeshShell bounded = pass(PlanarFaces::kBoundaryOnly);
    ASSERT_EQ(bounded.faces.size(), faces.size());
    std::size_t planar_faces = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      SCOPED_TRACE(i);
      const bool planar = std::holds_alternative<geometry::Plane>(faces[i].surface().kind);
      planar_faces += planar;
      const topology::MeshedFace& a = meshed.faces[i];
      const topology::MeshedFace& b = bounded.faces[i];
      EXPECT_TRUE(a.surface_handle().get().has_value());
      EXPECT_EQ(b.surface_handle().get().has_value(), !planar);
      EXPECT_EQ(b.orientation(), a.orientation());
      EXPECT_EQ(b.stable_id(), a.stable_id());
      ASSERT_EQ(b.boundaries().size(), a.boundaries().size());
      for (std::size_t w = 0; w < a.boundaries().size(); ++w) {
        ASSERT_EQ(b.boundaries()[w].size(), a.boundaries()[w].size());
        for (std::size_t e = 0; e < a.boundaries()[w].size(); ++e) {
          const topology::MeshedEdge& ea = a.boundaries()[w].at(e);
          const topology::MeshedEdge& eb = b.boundaries()[w].at(e);
          EXPECT_EQ(eb.orientation(), ea.orientation());
          EXPECT_EQ(eb.curve().points, ea.curve().points);
        }
      }
    }
    EXPECT_EQ(planar_faces, 2u);
    // Within the pass, a planar face and the curved face beside it hold one
    // polyline edge.
    std::unordered_map<topology::EdgeId, int> uses;
    for (const topology::MeshedFace& face : bounded.faces)
      for (const topology::MeshedWire& wire : face.boundaries())
        for (const topology::MeshedEdge& edge : wire) ++uses[edge.id()];
    for (const auto& [id, count] : uses) EXPECT_EQ(count, 2);
  }
}

// The call made as each face is meshed gets every face once, with its own
// number, as the shell then holds it: the same mesh cell, orientation and
// polyline edges, planar faces left to their boundaries included.
// A face the caller has read whole comes back without its wires, in the
// cell, orientation and number it was handed on with; the others as made.
TEST(ShellTessellation, EachMeshedFaceIsHandedOnOnceAsTheShellHoldsIt) {
  struct Seen {
    std::atomic<int> calls = 0;
    const void* cell = nullptr;
    bool orientation = true;
    std::uint64_t stable_id = 0;
    std::vector<topology::EdgeId> edges;
  };
  const std::vector<topology::Face> cube = topology::testing::unit_cube().faces;
  const std::vector<topology::Face> cylinder = outward_cylinder(1.0, 2.0);
  for (const std::vector<topology::Face>* faces : {&cube, &cylinder})
    for (const PlanarFaces planar : {PlanarFaces::kMeshed, PlanarFaces::kBoundaryOnly})
      for (const bool released : {false, true}) {
        SCOPED_TRACE(faces->size());
        SCOPED_TRACE(static_cast<int>(planar));
        SCOPED_TRACE(released);
        std::vector<Seen> seen(faces->size());
        const FaceMeshed meshed = [&](std::size_t i, const topology::MeshedFace& face) {
          ASSERT_LT(i, seen.size());
          ++seen[i].calls;
          seen[i].cell = face.surface_handle().address();
          seen[i].orientation = face.orientation();
          seen[i].stable_id = face.stable_id();
          for (const topology::MeshedWire& wire : face.boundaries())
            for (const topology::MeshedEdge& edge : wire) seen[i].edges.push_back(edge.id());
        };
        const auto read_whole = [&](std::size_t i) { return released && i % 2 == 1; };
        PassAids aids{meshed};
        if (released) aids.read_whole = read_whole;
        const MeshShell shell = triangulate_shells(*faces, display_options(0.01), planar, aids);
        ASSERT_EQ(shell.faces.size(), faces->size());
        for (std::size_t i = 0; i < faces->size(); ++i) {
          SCOPED_TRACE(i);
          const topology::MeshedFace& face = shell.faces[i];
          EXPECT_EQ(seen[i].calls.load(), 1);
          EXPECT_FALSE(seen[i].edges.empty());
          EXPECT_EQ(seen[i].cell, face.surface_handle().address());
          EXPECT_EQ(seen[i].orientation, face.orientation());
          EXPECT_EQ(seen[i].stable_id, face.stable_id());
          std::vector<topology::EdgeId> edges;
          for (const topology::MeshedWire& wire : face.boundaries())
            for (const topology::MeshedEdge& edge : wire) edges.push_back(edge.id());
          EXPECT_EQ(read_whole(i) ? std::vector<topology::EdgeId>{} : seen[i].edges, edges);
        }
      }
}


// A prism over a regular polygon of n sides (3 n edges).
std::vector<topology::Face> polygon_prism(std::size_t n) {
  return topology::testing::polygon_prism(n).faces;
}

// Polylines handed to a pass are what its polyline edges hold, taken without
// a look-up (none is remembered at the pass's tolerance for them); an edge
// not handed over is sampled and remembered as ever. On a cylinder, handed
// the polylines of a coarser pass, and on a prism of 36 edges (enough for
// the edge jobs to go to the pool), handed lines with a middle point.
TEST(ShellTessellation, HandedPolylinesAreTakenWithoutALookUp) {
  const mesh::TessellationOptions options = display_options(0.01);
  const auto distinct = [](const std::vector<topology::Face>& faces) {
    std::vector<topology::Edge> edges;
    std::unordered_map<topology::EdgeId, int> seen;
    for (const topology::Face& face : faces)
      for (const topology::Wire& wire : face.boundaries())
        for (const topology::Edge& edge : wire)
          if (seen.emplace(edge.id(), 0).second) edges.push_back(edge);
    return edges;
  };
  struct Case {
    const char* name;
    std::vector<topology::Face> faces;
    bool coarser;  // handed a coarser pass's polylines, else lines split in two
  };
  const Case cases[] = {{"cylinder", outward_cylinder(1.0, 2.0), true}, {"prism", polygon_prism(12), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<topology::Edge> edges = distinct(c.faces);
    clear_face_mesh_cache();
    if (c.coarser) (void)triangulate_shells(c.faces, display_options(0.05));
    KnownPolylines handed(edges.size());
    for (std::size_t i = 1; i < edges.size(); ++i) {  // the first is left out
      std::vector<Point3> points;
      const bool straight = std::holds_alternative<geometry::Line<Point3>>(edges[i].curve().kind);
      if (c.coarser && straight) {
        // A straight edge's polyline, its two ends, is never remembered.
        EXPECT_FALSE(find_edge_polyline(edges[i], 0.05, options.normal_angle_limit));
        points = {edges[i].vertices().first.point(), edges[i].vertices().second.point()};
      } else if (c.coarser) {
        const auto coarse = find_edge_polyline(edges[i], 0.05, options.normal_angle_limit);
        ASSERT_TRUE(coarse);
        points = *coarse;
      } else {
        const Point3 a = edges[i].vertices().first.point(), b = edges[i].vertices().second.point();
        points = {a, a + (b - a) / 2.0, b};
      }
      handed.try_emplace(edges[i].id(), std::make_shared<const std::vector<Point3>>(std::move(points)));
    }
    clear_face_mesh_cache();
    const MeshShell shell = triangulate_shells(c.faces, options, PlanarFaces::kMeshed, PassAids{{}, &handed});
    ASSERT_EQ(shell.faces.size(), c.faces.size());
    std::size_t checked = 0;
    for (std::size_t f = 0; f < c.faces.size(); ++f) {
      EXPECT_TRUE(shell.faces[f].surface_handle().get().has_value()) << "face " << f;
      for (std::size_t w = 0; w < c.faces[f].boundaries().size(); ++w)
        for (std::size_t e = 0; e < c.faces[f].boundaries()[w].size(); ++e) {
          const topology::Edge& edge = c.faces[f].boundaries()[w].at(e);
          const std::vector<Point3> points = shell.faces[f].boundaries()[w].at(e).curve().points;
          const auto remembered = find_edge_polyline(edge, options.tolerance, options.normal_angle_limit);
          if (const auto* given = handed.find(edge.id())) {
            EXPECT_EQ(points, **given);
            EXPECT_FALSE(remembered);
          } else if (std::holds_alternative<geometry::Line<Point3>>(edge.curve().kind)) {
            // Sampled again, from its ends, and not remembered.
            EXPECT_FALSE(remembered);
            EXPECT_EQ(points, (std::vector<Point3>{edge.vertices().first.point(),
                                                   edge.vertices().second.point()}));
          } else {
            ASSERT_TRUE(remembered);
            EXPECT_EQ(points, *remembered);
          }
          ++checked;
        }
    }
    EXPECT_EQ(checked, 2 * edges.size());
  }
  clear_face_mesh_cache();
}

// A measuring pass on a pool of several threads works out the grid of each
// side that spans its surface's domain while it projects the side's
// boundary, and the side's triangulation takes it (its parameter_division
// trace line says so). One side's boundary points land a few ulps inside
// its domain, so its own box is divided afresh; the caps are planar.
TEST(ShellTessellation, MeasuringPassesPrepareTheGridsOfSidesSpanningTheirDomains) {
  const topology::testing::Cylinder c = topology::testing::closed_cylinder(5.0, 20.0, true);
  mesh::TessellationOptions measuring;
  measuring.tolerance = 1e-3;
  measuring.bending_grids = true;
  measuring.ruled_strips = true;
  measuring.chord_rotation = true;
  tbb::task_arena arena(4);
  setenv("MT_MESH_TRACE", "1", 1);
  ::testing::internal::CaptureStderr();
  const MeshShell shell = arena.execute([&] { return triangulate_shells(c.faces, measuring); });
  const std::string trace = ::testing::internal::GetCapturedStderr();
  unsetenv("MT_MESH_TRACE");
  std::size_t taken = 0;
  for (std::size_t at = trace.find(" prepared=true"); at != std::string::npos;
       at = trace.find(" prepared=true", at + 1))
    ++taken;
  EXPECT_EQ(taken, 1u) << trace;
  ASSERT_EQ(shell.faces.size(), 4u);
  for (const topology::MeshedFace& face : shell.faces)
    EXPECT_TRUE(face.surface_handle().get().has_value());
}

// A pass that hands its faces out in blocks meshes every face as the pass
// over the whole shell does: the same mesh, side, id and boundary points,
// each face once, in blocks that follow each other in face order, with the
// polylines sampled for the shell or for each block.
TEST(ShellTessellation, BlocksGiveTheMeshesOfTheWholeShell) {
  std::vector<topology::Face> turned = topology::testing::faceted_torus(96, 64).faces;
  for (std::size_t i = 0; i < turned.size(); i += 7) turned[i].invert();
  std::vector<topology::Face> unmeshable = topology::testing::faceted_torus(96, 48).faces;
  // A face whose loops cannot be closed, in the second block.
  unmeshable[kShellBlockFaces + 5] = topology::Face::new_unchecked(
      {unmeshable[kShellBlockFaces + 5].boundaries().front(), unmeshable[9].boundaries().front()},
      unmeshable[kShellBlockFaces + 5].surface_handle());
  struct Case {
    const char* name;
    std::vector<topology::Face> faces;
    double tolerance;
    bool unmeshed;
  };
  const Case cases[] = {
      {"faceted torus of three blocks", topology::testing::faceted_torus(128, 80).faces, 0.01,
       false},
      {"faceted torus, some faces turned", std::move(turned), 0.05, false},
      {"faceted torus with a face left unmeshed", std::move(unmeshable), 0.05, true},
      {"cylinder, one block", outward_cylinder(2, 5), 0.01, false},
  };
  const auto points_of = [](const topology::MeshedFace& f) {
    std::vector<Point3> points;
    for (const topology::MeshedWire& wire : f.boundaries())
      for (const topology::MeshedEdge& edge : wire)
        for (const Point3& p : edge.curve().points) points.push_back(p);
    return points;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::TessellationOptions options = display_options(c.tolerance);
    const MeshShell whole = triangulate_shells(c.faces, options);
    ASSERT_EQ(whole.faces.size(), c.faces.size());
    for (const bool own_polylines : {false, true}) {
      SCOPED_TRACE(own_polylines ? "polylines per block" : "polylines of the shell");
      std::size_t next = 0, blocks = 0, unmeshed = 0;
      PassAids aids;
      aids.polylines_per_block = own_polylines;
      aids.block_meshed = [&](std::size_t first, std::vector<topology::MeshedFace>& block) {
        ++blocks;
        ASSERT_EQ(first, next);
        ASSERT_LE(block.size(), kShellBlockFaces);
        for (std::size_t k = 0; k < block.size(); ++k) {
          const topology::MeshedFace& a = block[k];
          const topology::MeshedFace& b = whole.faces[first + k];
          const topology::FaceMesh mesh = a.surface();
          if (!mesh) ++unmeshed;
          ASSERT_EQ(mesh, b.surface()) << "face " << first + k;
          ASSERT_EQ(a.orientation(), b.orientation());
          ASSERT_EQ(a.stable_id(), b.stable_id());
          ASSERT_EQ(points_of(a), points_of(b));
        }
        next = first + block.size();
      };
      EXPECT_TRUE(triangulate_shells(c.faces, options, PlanarFaces::kMeshed, aids).faces.empty());
      EXPECT_EQ(next, c.faces.size());
      EXPECT_EQ(blocks, (c.faces.size() + kShellBlockFaces - 1) / kShellBlockFaces);
      EXPECT_EQ(unmeshed > 0, c.unmeshed);
      EXPECT_EQ(unmeshed,
                static_cast<std::size_t>(std::count_if(
                    whole.faces.begin(), whole.faces.end(),
                    [](const topology::MeshedFace& f) { return !f.surface().has_value(); })));
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::meshing
