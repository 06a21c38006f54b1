#include "kernel/adapter/import/step_import.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/solid_validity.hpp"
#include "kernel/adapter/import/step_shell_conversion.hpp"
#include "kernel/adapter/import/testing/step_test_files.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/queries/mass_properties.hpp"
#include "kernel/api/import_report.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"
#include "kernel/meshing/imported_body_mesh.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::StepImportOptions;
using api::StepImportResult;
using io::load::testing::wrap_data;
using testing::cube_assembly;
using testing::cube_at;
using testing::cube_entities;
using testing::cube_part;
using testing::kInch;
using testing::kMillimetre;

KernelResult<StepImportResult> import_text(const std::string& body,
                                           StepImportOptions options = {}) {
  const std::string text = wrap_data(body);
  return import_step_file(std::span<const std::uint8_t>(
                              reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                          options);
}

struct Counts {
  std::size_t shells = 0, faces = 0, edges = 0, vertices = 0;
  double min_x = INFINITY, max_x = -INFINITY;
};
Counts counts(const topology::Solid& solid) {
  Counts c;
  std::set<topology::EdgeId> edges;
  std::set<topology::VertexId> vertices;
  for (const auto& shell : solid.boundaries()) {
    ++c.shells;
    for (const auto& face : shell.faces) {
      ++c.faces;
      for (const auto& wire : face.boundaries())
        for (const auto& edge : wire) {
          edges.insert(edge.id());
          for (const auto* v : {&edge.front(), &edge.back()}) {
            vertices.insert(v->id());
            c.min_x = std::min(c.min_x, v->point().x);
            c.max_x = std::max(c.max_x, v->point().x);
          }
        }
    }
  }
  c.edges = edges.size();
  c.vertices = vertices.size();
  return c;
}

const topology::Solid& solid_of(const api::ImportedBody& body) {
  auto solid = solid_from_shape(body.shape);
  EXPECT_TRUE(solid) << body.name << ": " << (solid ? "" : solid.error().message);
  static const topology::Solid none = topology::Solid::new_unchecked({});
  return solid ? **solid : none;
}

TEST(StepImport, APolyLoopCubeImportsAsOneExactCube) {
  auto imported = import_text(cube_entities());
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->bodies.size(), 1u);
  EXPECT_EQ(imported->bodies[0].name, "Shell #40");
  const Counts c = counts(solid_of(imported->bodies[0]));
  EXPECT_EQ(c.shells, 1u);
  EXPECT_EQ(c.faces, 6u);
  EXPECT_EQ(c.edges, 12u);
  EXPECT_EQ(c.vertices, 8u);
  EXPECT_TRUE(imported->issues.empty());
  EXPECT_TRUE(imported->warnings.empty());
  EXPECT_FALSE(imported->transformed);
}

TEST(StepImport, UnitsScaleUnlessTheLayoutIsSkipped) {
  struct Case {
    const char* name;
    std::string file;
    bool skip_layout;
    double size;
    bool transformed;
  };
  const Case cases[] = {
      {"millimetre", cube_part(kMillimetre), false, 1.0, false},
      {"inch", cube_part(kInch), false, 25.4, true},
      {"inch, layout skipped", cube_part(kInch), true, 1.0, false},
  };
  for (const Case& c : cases) {
    auto imported = import_text(c.file, StepImportOptions{false, c.skip_layout});
    ASSERT_TRUE(imported) << c.name << ": " << imported.error();
    ASSERT_EQ(imported->bodies.size(), 1u) << c.name;
    EXPECT_EQ(imported->bodies[0].name, "Shell #40") << c.name;
    const Counts counted = counts(solid_of(imported->bodies[0]));
    EXPECT_NEAR(counted.max_x - counted.min_x, c.size, 1e-12) << c.name;
    EXPECT_EQ(imported->transformed, c.transformed) << c.name;
  }
}

TEST(StepImport, AnAssemblyPlacingTheCubeThreeTimesGivesThreeNamedBodies) {
  auto imported = import_text(cube_assembly());
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->bodies.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(imported->bodies[k].name, "Shell #40 (" + std::to_string(k + 1) + " of 3)");
    const Counts c = counts(solid_of(imported->bodies[k]));
    EXPECT_NEAR(c.min_x, 10.0 * (k + 1), 1e-12) << k;
    EXPECT_EQ(c.faces, 6u);
  }
  EXPECT_TRUE(imported->transformed);
  EXPECT_TRUE(imported->issues.empty());
  // The same file with the layout skipped: one body at the file's place.
  auto skipped = import_text(cube_assembly(), StepImportOptions{false, true});
  ASSERT_TRUE(skipped) << skipped.error();
  ASSERT_EQ(skipped->bodies.size(), 1u);
  EXPECT_EQ(skipped->bodies[0].name, "Shell #40");
  EXPECT_FALSE(skipped->transformed);
}

TEST(StepImport, AShellWithALostFaceIsKeptAsAMesh) {
  // The shell names a face the file does not have.
  auto imported = import_text(cube_entities("#31,#32,#33,#34,#35,#36,#39"));
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->bodies.size(), 1u);
  EXPECT_EQ(imported->bodies[0].name, "Shell #40");
  const meshing::MeshOnlyBody* mesh = mesh_only_body(imported->bodies[0].shape);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->reason, "1 STEP entities could not be converted");
  const std::string notice =
      "Shell #40: kept as a mesh-only body, it could not be converted to an exact solid (1 STEP "
      "entities could not be converted); it can be viewed, measured and exported but not edited";
  ASSERT_FALSE(imported->issues.empty());
  const api::ImportIssue& last = imported->issues.back();
  EXPECT_EQ(last.code, "mesh_only_body");
  EXPECT_EQ(last.message, notice);
  EXPECT_EQ(last.subject, "Shell #40");
  EXPECT_TRUE(last.warning);
  EXPECT_EQ(imported->warnings.back(), notice);
}

TEST(StepImport, AnOpenShellOfASurfaceModelIsKeptAsASurfaceBody) {
  auto imported = import_text(
      cube_entities("#31,#33,#34,#35,#36", "OPEN_SHELL", "SHELL_BASED_SURFACE_MODEL('',(#40))"));
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->bodies.size(), 1u);
  EXPECT_NE(mesh_only_body(imported->bodies[0].shape), nullptr);
  ASSERT_FALSE(imported->issues.empty());
  EXPECT_EQ(imported->issues.back(),
            (api::ImportIssue{"surface_body",
                              "Shell #40: kept as a surface body, the source file stores it as a "
                              "surface (not a solid); it can be viewed, measured and exported but "
                              "not edited as a solid",
                              "Shell #40", false}));
  EXPECT_TRUE(imported->warnings.empty());
}

TEST(StepImport, ACavityInsideTheSolidIsKeptAsItsInnerShell) {
  // Solid #41 has the outer cube #40 (side 2) and the void #161, which turns
  // cube #160 (side 0.5, inside the outer one) inward.
  auto imported = import_text(cube_at(0, 0.0, 2.0, "BREP_WITH_VOIDS('',#40,(#161))") +
                              cube_at(120, 0.5, 0.5, "ORIENTED_CLOSED_SHELL('',*,#40,.F.)"));
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->bodies.size(), 1u);
  EXPECT_EQ(imported->bodies[0].name, "Shell #40");
  const topology::Solid& solid = solid_of(imported->bodies[0]);
  ASSERT_EQ(solid.boundaries().size(), 2u);
  EXPECT_NEAR(solid_signed_volume(solid.boundaries(), 1e-3), 8.0 - 0.125, 1e-9);
  EXPECT_TRUE(imported->issues.empty());
}

TEST(StepImport, CavitiesThatCannotBeKeptBecomeBodiesOfTheirOwn) {
  // The void's shell names a face the file does not have.
  std::string inner = cube_at(120, 0.5, 0.5, "ORIENTED_CLOSED_SHELL('',*,#40,.F.)");
  inner.replace(inner.find("#156))"), 6, "#156,#159))");
  auto imported = import_text(cube_at(0, 0.0, 2.0, "BREP_WITH_VOIDS('',#40,(#161))") + inner);
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->bodies.size(), 2u);
  EXPECT_EQ(imported->bodies[0].name, "Shell #40");
  EXPECT_EQ(solid_of(imported->bodies[0]).boundaries().size(), 1u);
  EXPECT_EQ(imported->bodies[1].name, "Shell #160");
  EXPECT_NE(mesh_only_body(imported->bodies[1].shape), nullptr);
  ASSERT_FALSE(imported->issues.empty());
  const std::string released =
      "Shell #40: its 1 cavities could not be kept in the solid (cavity #161: 1 STEP entities "
      "could not be converted); they are imported as separate bodies";
  EXPECT_EQ(imported->issues[0], (api::ImportIssue{"voids_released", released, "Shell #40", true}));
  EXPECT_EQ(imported->warnings.front(), released);
  EXPECT_EQ(imported->issues.back().code, "mesh_only_body");
}

TEST(StepImport, RefusedFilesAnswerWithTheirKind) {
  struct Case {
    const char* name;
    std::string text;  // a whole file
    KernelErrorKind kind;
    std::string message;
    std::optional<std::string> hint;
  };
  const std::string no_shells_hint = "the file may contain only tessellated or wireframe geometry";
  const Case cases[] = {
      {"empty DATA section", wrap_data(""), KernelErrorKind::MeshOnly,
       "no B-rep shells in this STEP file", no_shells_hint},
      {"only points", wrap_data("#1=CARTESIAN_POINT('',(0.,0.,0.));"), KernelErrorKind::MeshOnly,
       "no B-rep shells in this STEP file", no_shells_hint},
      {"not a STEP file", "hello", KernelErrorKind::Parse, "STEP parse error: ", std::nullopt},
  };
  for (const Case& c : cases) {
    auto imported =
        import_step_file(std::span<const std::uint8_t>(
                             reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()),
                         {});
    ASSERT_FALSE(imported) << c.name;
    EXPECT_EQ(imported.error().kind, c.kind) << c.name;
    EXPECT_EQ(imported.error().message.rfind(c.message, 0), 0u)
        << c.name << ": " << imported.error();
    EXPECT_EQ(imported.error().hint, c.hint) << c.name;
  }
}

TEST(StepImport, ACancelledImportAnswersKindSeven) {
  const CancelToken token = CancelToken::make();
  token.cancel();
  const CancelScope scope(token);
  auto imported = import_text(cube_entities());
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error(), cancelled_error());
}

TEST(StepImport, TheDirectEditSlotsImport) {
  const auto kernel = make_kernel();
  ASSERT_NE(kernel->operations(), nullptr);
  const api::DirectEditOperations* edit = kernel->operations()->direct_edit();
  ASSERT_NE(edit, nullptr);
  const std::string text = wrap_data(cube_entities());
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  for (const auto& imported :
       {edit->import_step(bytes), edit->import_step_with_diagnostics(bytes),
        edit->import_step_with_options(bytes, StepImportOptions{true, true})}) {
    ASSERT_TRUE(imported) << imported.error();
    ASSERT_EQ(imported->bodies.size(), 1u);
    EXPECT_EQ(imported->bodies[0].name, "Shell #40");
  }
}

// Files of the forms other CAD systems write for closed faces, read through
// both entries: each must come in as the same exact solid, measure as its
// closed form, and survive an export read back by the direct entry.
struct ForeignFile {
  const char* file;
  std::size_t shells;
  double volume, area;
  core::Point3 low, high;
  // False where the area the mass properties measure is known to be off.
  bool area_measured = true;
  // The box is taken from 17 samples per edge: exact where the extremes
  // fall on samples (circle halves), inside the true box by up to this
  // much where a spline's extremes lie between them.
  double box_tolerance = 1e-6;
  // How closely the read-back export measures as the import, relative.
  double round_trip = 1e-9;
  // How closely the import measures as the closed form, relative.
  double closed_form = 1e-4;
};

std::vector<std::uint8_t> fixture_bytes(const std::string& file) {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/kernel/adapter/import/testdata/" + file,
                   std::ios::binary);
  EXPECT_TRUE(in) << file;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Measured {
  api::ValidityReport validity;
  api::MassProperties mass;
  api::BoundingBox box;
};

// The entity types that the curves of the text's EDGE_CURVEs are written as.
std::set<std::string> edge_geometry_types(const std::string& text) {
  std::map<std::string, std::string> type_of;  // "#12" -> "LINE"
  std::vector<std::string> curves;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find(";\n", at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    const std::size_t eq = line.find(" = ");
    if (line.empty() || line[0] != '#' || eq == std::string::npos) continue;
    const std::string id = line.substr(0, eq);
    std::string type = line.substr(eq + 3, line.find('(', eq) - eq - 3);
    type_of[id] = type.empty() ? "(complex)" : type;
    if (type == "EDGE_CURVE") {
      const std::size_t third = line.rfind(", #");
      curves.push_back(line.substr(third + 2, line.find(',', third + 2) - third - 2));
    }
  }
  std::set<std::string> types;
  for (const std::string& c : curves) types.insert(type_of[c]);
  return types;
}

Measured measure(const api::KernelOperations& ops, const api::ShapeHandle& shape, const std::string& what) {
  Measured m;
  EXPECT_FALSE(ops.mesh_only_reason(shape)) << what << ": " << *ops.mesh_only_reason(shape);
  auto validity = ops.validity_check(shape);
  auto mass = ops.mass_properties(shape);
  auto box = ops.bounding_box(shape);
  EXPECT_TRUE(validity && mass && box) << what;
  if (validity) m.validity = *validity;
  if (mass) m.mass = *mass;
  if (box) m.box = *box;
  return m;
}

constexpr double kPi = 3.14159265358979323846;
const ForeignFile kForeignFiles[] = {
    {"cylinder.step", 1, kPi * 25 * 10, 2 * kPi * 5 * 10 + 2 * kPi * 25, {-5, -5, 0}, {5, 5, 10}},
    {"sphere.step", 1, 4.0 / 3.0 * kPi * 125, 4 * kPi * 25, {-5, -5, -5}, {5, 5, 5}},
    {"torus.step", 1, 2 * kPi * kPi * 10 * 4, 4 * kPi * kPi * 10 * 2, {-12, -12, -2}, {12, 12, 2}},
    {"cone.step", 1, kPi * 25 * 10 / 3, kPi * 25 + kPi * 5 * 11.180339887498949, {-5, -5, 0},
     {5, 5, 10}},
    // the same solids on offset surfaces: planes and cylinders moved, an
    // offset of an offset sphere
    {"offset_cylinder.step", 1, kPi * 25 * 10, 2 * kPi * 5 * 10 + 2 * kPi * 25, {-5, -5, 0},
     {5, 5, 10}},
    // a fitted offset: a revolved line moved by 1 (the fit's own deviation
    // within 1e-5 of the size); its spline surface, written and read back,
    // meshes a little differently in the last digits
    {"offset_revolution.step", 1, kPi * 25 * 10, 2 * kPi * 5 * 10 + 2 * kPi * 25, {-5, -5, 0},
     {5, 5, 10}, true, 1e-6, 1e-7},
    {"offset_sphere.step", 1, 4.0 / 3.0 * kPi * 125, 4 * kPi * 25, {-5, -5, -5}, {5, 5, 5}},
    // a uniform cubic periodic B-spline on the hexagon of radius 5 (six
    // control points), extruded by 10: area 54.30700969564927 and perimeter
    // 26.124531862897314 of the profile by quadrature, widest at 25/6 in x
    {"periodic_extrusion.step", 1, 543.0700969564927, 2 * 54.30700969564927 + 261.24531862897314,
     {-25.0 / 6, -4.149705059800435, 0}, {25.0 / 6, 4.149705059800435, 10}, true, 0.02},
    {"periodic_extrusion_seamless.step", 1, 543.0700969564927,
     2 * 54.30700969564927 + 261.24531862897314, {-25.0 / 6, -4.149705059800435, 0},
     {25.0 / 6, 4.149705059800435, 10}, true, 0.02},
    {"sphere_void.step", 2, 8000 - 4.0 / 3.0 * kPi * 125, 2400 + 4 * kPi * 25, {-10, -10, -10},
     {10, 10, 10}},
    // the periodic profile in its rational form (unit weights): its edges
    // end at the domain's end, knot[n], not at the last control point
    {"periodic_extrusion_rational.step", 1, 543.0700969564927,
     2 * 54.30700969564927 + 261.24531862897314, {-25.0 / 6, -4.149705059800435, 0},
     {25.0 / 6, 4.149705059800435, 10}, true, 0.02},
    // the cone's seam as a SEAM_CURVE with a pcurve on each side
    {"cone_seam_pcurves.step", 1, kPi * 25 * 10 / 3, kPi * 25 + kPi * 5 * 11.180339887498949,
     {-5, -5, 0}, {5, 5, 10}},
    // boxes whose every edge is a SURFACE_CURVE with a pcurve on each plane
    {"box_surface_curves.step", 1, 6000, 2200, {0, 0, 0}, {10, 20, 30}},
    {"inch_box_surface_curves.step", 1, 6 * 16387.064, 22 * 645.16, {0, 0, 0},
     {25.4, 50.8, 76.2}},
    // Files another B-rep kernel wrote, measured within 1e-6 of their closed
    // forms.
    {"foreign_periodic_extrusion.step", 1, 17549.046509233092, 4165.178986297737,
     {-20.007002710101236, -20.00320071938616, 0}, {20.059244698749534, 18.008528133079622, 15},
     true, 0.06, 1e-9, 1.1e-6},
    // The hand-made twins of the causes: the hexagon profile swept by a unit
    // vector with its faces 10 apart (faces beyond the sweep vector, as in
    // both foreign extrusions), and the same with its side's loop starting
    // on the seam
    {"periodic_extrusion_unit_vector.step", 1, 543.0700969564927,
     2 * 54.30700969564927 + 261.24531862897314, {-25.0 / 6, -4.149705059800435, 0},
     {25.0 / 6, 4.149705059800435, 10}, true, 0.02},
    {"periodic_extrusion_seam_first.step", 1, 543.0700969564927,
     2 * 54.30700969564927 + 261.24531862897314, {-25.0 / 6, -4.149705059800435, 0},
     {25.0 / 6, 4.149705059800435, 10}, true, 0.02},
    // an elliptic cylinder a 20, b 10, h 10 on SURFACE_OF_LINEAR_EXTRUSION
    // of an ELLIPSE swept by a unit vector down to its faces 10 away (the
    // exact boundary search could not place points beyond the vector, and
    // the retry measured the side 1.6e-3 short); the ellipse's perimeter
    // 96.88448220547681
    {"foreign_elliptic_prism.step", 1, kPi * 20 * 10 * 10, 2 * kPi * 200 + 968.8448220547681,
     {-20, -10, 0}, {20, 10, 10}, true, 1e-6, 1e-9, 1e-6},
    // a torus R 40 r 10 as a rational B-spline surface closed both ways,
    // whose knots and those of its seams run a span beyond each end of the
    // domain [0, 2 pi]: at the domain's end the basis took the span past it,
    // the seams had no tangent there, and three of the four quarters the
    // closed-face split makes could not be meshed. Its box is its edges':
    // the outer equator and one meridian, 0.037 inside in y, 0.0074 in z
    {"foreign_nurbs_torus.step", 1, 2 * kPi * kPi * 40 * 100, 4 * kPi * kPi * 40 * 10,
     {-50, -50, -10}, {50, 50, 10}, true, 0.04, 1e-9, 1e-6},
    // its twin: the torus of nurbs_torus.step with every knot vector running
    // a span beyond [0, 1] at both ends (measured as nurbs_torus.step is)
    {"nurbs_torus_unclamped.step", 1, 2 * kPi * kPi * 10 * 4, 4 * kPi * kPi * 10 * 2, {-12, -12, -2},
     {12, 12, 2}, true, 0.01, 1e-9, 2e-6},
    // a loft through three circles offset outward by 2 with arc joins, its
    // side an OFFSET_SURFACE of a degree-14 B-spline surface with a seam: its
    // top circle starts 8e-13 below the seam's plane, so the projection put
    // that first point on the seam's far side (u = 1, the rest from 0.03
    // on) and the side's halves did not close. Its box is its edges': the
    // side bulges to r 17.023 between its circles, which only the seam shows
    // (in x, 17.012 at its samples), so y reaches 11.77 only
    {"foreign_offset_loft.step", 1, 30523.981230162084, 4913.7940160189955,
     {-17.023038362076, -17.023038362076, -2}, {17.023038362076, 17.023038362076, 42}, true,
     5.3, 1e-9, 1e-6},
    // its twin: offset_loft.step with the circle where the side meets the
    // lower band starting 5.6e-9 beside the seam, towards its first half:
    // that half's exact image on the side then ended at u = 0 instead of 1,
    // running back over the other half (measured as offset_loft.step is;
    // its box likewise the edges', the side's r 8 in x only)
    {"offset_loft_seam_side.step", 1, 2176.682046703989, 823.2898689548653, {-8, -8, -2},
     {8, 8, 12}, true, 2.5, 1e-9, 2e-5},
};

class ForeignStepFiles : public ::testing::TestWithParam<ForeignFile> {};

TEST_P(ForeignStepFiles, ImportAsEqualExactSolidsThroughBothEntriesAndReadBack) {
  const ForeignFile& f = GetParam();
  const double kRelative = f.closed_form;
  const double kBox = f.box_tolerance;
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const std::vector<std::uint8_t> bytes = fixture_bytes(f.file);
  auto direct = ops.direct_edit()->import_step(bytes);
  auto model = kernel->import_model_file(bytes, 0.01);
  ASSERT_TRUE(direct) << direct.error();
  ASSERT_TRUE(model) << model.error();
  ASSERT_EQ(direct->bodies.size(), 1u) << ::testing::PrintToString(direct->warnings);
  ASSERT_TRUE(model->part);
  ASSERT_EQ(model->part->shapes.size(), 1u) << ::testing::PrintToString(model->warnings);
  EXPECT_TRUE(model->part->shapes[0].exact);

  const Measured a = measure(ops, direct->bodies[0].shape, "direct");
  const Measured b = measure(ops, model->part->shapes[0].shape, "model");
  EXPECT_TRUE(a.validity.valid) << a.validity.message.value_or("");
  EXPECT_EQ(a.validity.shells, f.shells);
  EXPECT_EQ(a.validity.shells, b.validity.shells);
  EXPECT_EQ(a.validity.faces, b.validity.faces);
  EXPECT_EQ(a.validity.edges, b.validity.edges);
  EXPECT_EQ(a.mass.volume, b.mass.volume);
  EXPECT_NEAR(a.mass.volume, f.volume, kRelative * f.volume);
  if (f.area_measured) {
    EXPECT_NEAR(a.mass.area, f.area, kRelative * f.area);
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(a.box.min[k], f.low[k], kBox) << k;
    EXPECT_NEAR(a.box.max[k], f.high[k], kBox) << k;
  }
  ASSERT_EQ(model->bodies.size(), 1u);
  ASSERT_TRUE(model->bodies[0].volume);
  EXPECT_NEAR(*model->bodies[0].volume, f.volume, 0.01 * f.volume);

  auto text = ops.step_export(std::span(&direct->bodies[0].shape, 1), "again");
  ASSERT_TRUE(text) << text.error();
  // Edge geometry only of the kinds an EDGE_CURVE may name (no bare PCURVE).
  EXPECT_FALSE(edge_geometry_types(*text).empty());
  for (const std::string& type : edge_geometry_types(*text))
    EXPECT_TRUE(type == "LINE" || type == "SURFACE_CURVE" || type == "SEAM_CURVE" ||
                type == "B_SPLINE_CURVE_WITH_KNOTS" || type == "(complex)")
        << type;
  auto again = ops.direct_edit()->import_step(
      std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  ASSERT_TRUE(again) << again.error();
  ASSERT_EQ(again->bodies.size(), 1u);
  const Measured c = measure(ops, again->bodies[0].shape, "read back");
  EXPECT_TRUE(c.validity.valid);
  EXPECT_EQ(c.validity.faces, a.validity.faces);
  EXPECT_EQ(c.validity.edges, a.validity.edges);
  EXPECT_NEAR(c.mass.volume, a.mass.volume, f.round_trip * f.volume);
  EXPECT_NEAR(c.mass.area, a.mass.area, f.round_trip * f.area);
}

INSTANTIATE_TEST_SUITE_P(StepImport, ForeignStepFiles, ::testing::ValuesIn(kForeignFiles),
                         [](const ::testing::TestParamInfo<ForeignFile>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

// Another kernel's offset loft, whose fitted side (bicubic patches of 129
// × 129 points, closed round the tube with a crease along the seam) misses
// the edges it shares with its bands by up to 1.8e-5: measured from its
// surfaces, the gaps bridged by walls from each face to its edges, no mesh
// made, within 2e-8 of its closed form, in place and turned askew (meshing
// it took 0.5 s and 130 MB; summed without the walls and with the rates of
// exact foot points it leaked 1.7e-4 of its flux and measured 8e-8 high).
TEST(StepImport, AFittedLoftWhoseEdgesMissItsFacesMeasuresFromItsSurfaces) {
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  auto imported = ops.direct_edit()->import_step(fixture_bytes("foreign_offset_loft.step"));
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->bodies.size(), 1u);
  const double volume = 30523.981230162084, area = 4913.7940160189955;
  const core::Matrix4 turn = core::Matrix4::mul(core::Matrix4::from_translation({30, -7, 4}),
                                                core::Matrix4::from_axis_angle({0.6, 0.0, 0.8}, 0.7));
  auto askew = ops.transform(imported->bodies[0].shape, turn);
  ASSERT_TRUE(askew) << askew.error();
  for (const api::ShapeHandle& body : {imported->bodies[0].shape, *askew}) {
    meshing::clear_face_mesh_cache();
    adapter::clear_body_mass_memo();
    auto mass = ops.mass_properties(body);
    ASSERT_TRUE(mass);
    EXPECT_EQ(meshing::face_mesh_cache_counts().meshed, 0u);
    EXPECT_NEAR(mass->volume, volume, 2e-8 * volume);
    EXPECT_NEAR(mass->area, area, 2e-8 * area);
  }
}

TEST(StepImport, AFaceListedAgainIsReadOnceWithANoticeThroughBothEntries) {
  // A thousand more references of the side face: the cylinder all the same,
  // its faces counted once, and one notice instead of the work per copy.
  const std::vector<std::uint8_t> plain = fixture_bytes("cylinder.step");
  std::string text(plain.begin(), plain.end());
  std::string repeats;
  for (int k = 0; k < 1000; ++k) repeats += ",#60";
  const std::string shell = "#21=CLOSED_SHELL('',(#40,#50,#60";
  ASSERT_NE(text.find(shell), std::string::npos);
  text.replace(text.find(shell), shell.size(), shell + repeats);
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  auto direct = ops.direct_edit()->import_step(bytes);
  auto model = kernel->import_model_file(bytes, 0.01);
  ASSERT_TRUE(direct) << direct.error();
  ASSERT_TRUE(model) << model.error();
  ASSERT_TRUE(model->part);
  const std::string notice = "Shell #21: 1000 repeated references to faces it already lists were read once";
  for (const auto* issues : {&direct->issues, &model->part->issues, &model->issues}) {
    const auto found = std::find_if(issues->begin(), issues->end(), [](const api::ImportIssue& i) {
      return i.code == api::import_codes::kFacesRepeated;
    });
    ASSERT_NE(found, issues->end());
    EXPECT_EQ(found->message, notice);
    EXPECT_FALSE(found->warning);
  }
  ASSERT_EQ(direct->bodies.size(), 1u);
  const Measured m = measure(ops, direct->bodies[0].shape, "direct");
  const Measured once = measure(ops, ops.direct_edit()->import_step(plain)->bodies.at(0).shape, "once");
  EXPECT_EQ(m.validity.faces, once.validity.faces);
  EXPECT_EQ(m.mass.volume, once.mass.volume);
}

TEST(StepImport, AFallbackMeshThatIsNotClosedClaimsNoVolume) {
  // Whatever fallback mesh stands in for a shell of these files that is no
  // exact solid, its display body claims a volume only when that mesh is
  // closed.
  const auto kernel = make_kernel();
  for (const ForeignFile& f : kForeignFiles) {
    auto model = kernel->import_model_file(fixture_bytes(f.file), 0.01);
    ASSERT_TRUE(model) << f.file << ": " << model.error();
    ASSERT_FALSE(model->bodies.empty()) << f.file;
    std::set<std::string> meshes;
    if (model->part)
      for (const api::ImportedShape& shape : model->part->shapes)
        if (!shape.exact) meshes.insert(shape.name);
    for (const api::ImportedDisplayBody& body : model->bodies)
      if (body.volume && meshes.contains(body.name)) {
        EXPECT_TRUE(meshing::closed_mesh_test(body.mesh)) << f.file;
      }
  }
}

TEST(StepImport, ASolidWhoseFallbackMeshIsOpenIsRefusedWithItsReasonThroughBothEntries) {
  // The cylinder's shell without its top cap: no solid, and a mesh with a
  // hole that would enclose no volume. Neither entry keeps it as a body to
  // edit or measure; the model entry still shows it, without a volume.
  const std::vector<std::uint8_t> plain = fixture_bytes("cylinder.step");
  std::string text(plain.begin(), plain.end());
  const std::string shell = "#21=CLOSED_SHELL('',(#40,#50,#60));";
  ASSERT_NE(text.find(shell), std::string::npos);
  text.replace(text.find(shell), shell.size(), "#21=CLOSED_SHELL('',(#40,#60));");
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const auto kernel = make_kernel();
  auto direct = kernel->operations()->direct_edit()->import_step(bytes);
  ASSERT_FALSE(direct);
  EXPECT_NE(direct.error().hint.value_or("").find("Shell #21: skipped ("), std::string::npos)
      << direct.error().hint.value_or("");
  EXPECT_NE(direct.error().hint.value_or("").find("; no closed mesh could be made of it)"),
            std::string::npos);
  auto model = kernel->import_model_file(bytes, 0.01);
  ASSERT_TRUE(model) << model.error();
  ASSERT_EQ(model->bodies.size(), 1u);
  EXPECT_FALSE(model->bodies[0].volume);
  EXPECT_FALSE(meshing::closed_mesh_test(model->bodies[0].mesh));
  EXPECT_FALSE(model->part);
}

TEST(StepImport, ACurveFarFromItsVerticesIsMeshedAtItsOwnSize) {
  // One control point of the bottom profile thrown 9 km off: the shell's
  // vertices still span 14 mm, but the tolerances it is healed and gated at
  // follow the curve, so both entries answer (instead of tessellating 9 km
  // of boundary at a hundredth of a millimetre).
  const std::vector<std::uint8_t> plain = fixture_bytes("periodic_extrusion.step");
  std::string text(plain.begin(), plain.end());
  const std::string point = "#104=CARTESIAN_POINT('',(-2.500000000000002,-4.330127018922192,0.));";
  ASSERT_NE(text.find(point), std::string::npos);
  text.replace(text.find(point), point.size(), "#104=CARTESIAN_POINT('',(-2.5,8922192.,0.));");
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const auto kernel = make_kernel();
  auto direct = kernel->operations()->direct_edit()->import_step(bytes);
  auto model = kernel->import_model_file(bytes, 0.05);
  EXPECT_TRUE(direct || !direct.error().message.empty());
  ASSERT_TRUE(model) << model.error();
  EXPECT_FALSE(model->bodies.empty());
}

// The seamless periodic extrusion with one control point of its bottom
// profile at x = 2e10: its side face's boundary runs along a sliver that
// once held both entries for hours in the triangulation. Each entry now
// answers: a sentence, or bodies whose dropped faces carry their reason.
// One test per entry, each well inside the test time limit.
TEST(StepImport, AControlPointThrownFarAwayIsAnsweredWithinTheMeshingBudgetByTheDirectEntry) {
  const std::vector<std::uint8_t> bytes = fixture_bytes("periodic_extrusion_far_point.step");
  const auto kernel = make_kernel();
  auto direct = kernel->operations()->direct_edit()->import_step(bytes);
  EXPECT_TRUE(direct || !direct.error().message.empty());
}

TEST(StepImport, AControlPointThrownFarAwayIsAnsweredWithinTheMeshingBudgetByTheModelEntry) {
  const std::vector<std::uint8_t> bytes = fixture_bytes("periodic_extrusion_far_point.step");
  const auto kernel = make_kernel();
  auto model = kernel->import_model_file(bytes, 0.05);
  ASSERT_TRUE(model) << model.error();
  EXPECT_FALSE(model->bodies.empty());
}

// A periodic extrusion whose profile bulges to about 1e11 between vertices
// 10 apart: once along the bottom edge's curve and the surface's, once
// only along the surface's (the edge was given another curve). The shell
// fails as a solid and is meshed for display; that mesh's chord must follow
// the bulge's size, not the vertices' span, or its refinement runs for
// minutes before it gives up.
TEST(StepImport, AMeshedShellWhoseSurfaceBulgesFarBeyondItsVerticesIsMeshedAtItsOwnSize) {
  for (const char* file :
       {"periodic_extrusion_bulging_edge.step", "periodic_extrusion_bulging_surface.step"}) {
    SCOPED_TRACE(file);
    const std::vector<std::uint8_t> bytes = fixture_bytes(file);
    const auto kernel = make_kernel();
    auto model = kernel->import_model_file(bytes, 0.05);
    ASSERT_TRUE(model) << model.error();
    ASSERT_FALSE(model->bodies.empty());
    for (const api::ImportedDisplayBody& body : model->bodies) {
      EXPECT_GT(body.mesh.indices.size(), 0u);
    }
    auto direct = kernel->operations()->direct_edit()->import_step(bytes);
    EXPECT_TRUE(direct || !direct.error().message.empty());
  }
}

// The offset loft with one control point of an edge's spline at y ≈ 7.8e12
// (a misplaced decimal point). The healing divided that edge at its fixed
// 0.05 and placed every point on the side's surface: minutes. Its chord now
// grows with a body that large, and both entries answer.
TEST(StepImport, AnEdgeThrownToTrillionsIsHealedAtAChordOfItsSize) {
  const std::vector<std::uint8_t> bytes = fixture_bytes("offset_loft_far_point.step");
  const auto kernel = make_kernel();
  auto model = kernel->import_model_file(bytes, 0.05);
  ASSERT_TRUE(model) << model.error();
  EXPECT_FALSE(model->bodies.empty());
  auto direct = kernel->operations()->direct_edit()->import_step(bytes);
  EXPECT_TRUE(direct || !direct.error().message.empty());
}

// A file the model entry keeps as one mesh-only body, with a display mesh
// and a volume: the reason its shape gives (none when it is not so kept).
std::optional<std::string> mesh_only_model_reason(const api::Kernel& kernel,
                                                  const std::vector<std::uint8_t>& bytes) {
  auto model = kernel.import_model_file(bytes, 0.05);
  EXPECT_TRUE(model) << model.error();
  if (!model || model->bodies.size() != 1 || !model->part || model->part->shapes.size() != 1) {
    ADD_FAILURE() << "not one body and one shape";
    return std::nullopt;
  }
  EXPECT_GT(model->bodies[0].mesh.indices.size(), 0u);
  EXPECT_TRUE(model->bodies[0].volume.has_value());
  EXPECT_FALSE(model->part->shapes[0].exact);
  return kernel.operations()->mesh_only_reason(model->part->shapes[0].shape);
}

// The same file by the direct entry: one body that gives `reason`, with a
// whole, closed display mesh.
void expect_direct_mesh_only(const api::KernelOperations& ops, const std::vector<std::uint8_t>& bytes,
                             const std::string& reason) {
  auto direct = ops.direct_edit()->import_step(bytes);
  ASSERT_TRUE(direct) << direct.error();
  ASSERT_EQ(direct->bodies.size(), 1u);
  EXPECT_EQ(ops.mesh_only_reason(direct->bodies[0].shape), reason);
  const auto mesh = ops.tessellation(direct->bodies[0].shape, 0.05);
  ASSERT_TRUE(mesh);
  EXPECT_GT(mesh->indices.size(), 0u);
  EXPECT_TRUE(meshing::closed_mesh_test(*mesh));
}

// The offset loft with one control point of its seam's spline at
// z ≈ 9.8e10. The solid check meshes the shell at a chord fit for its
// vertices, so the seam is divided into 65537 points and met twice by the
// side's wire; no walk places that wire on the side's surface, and its last
// resort once searched from every one of the 131096 points, for most of a
// minute. The shell is kept as a mesh-only body that says why, by both
// entries, and its display mesh is closed.
TEST(StepImport, AWireNoSeedPlacesIsGivenUpWithinItsSearchBound) {
  const std::vector<std::uint8_t> bytes = fixture_bytes("offset_loft_seam_far_point.step");
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const std::string reason = "1 face(s) cannot be tessellated by the modeling kernel";
  EXPECT_EQ(mesh_only_model_reason(*kernel, bytes), reason);
  expect_direct_mesh_only(ops, bytes, reason);
}

// The rational B-spline torus with one weight at 7071067811865476 instead
// of 0.7071067811865476 (a lost decimal point), and with one at 65476 or
// 6547.6 (a lost "0.7071"). The weight pulls its quarter into a tip that no
// grid within the division's cell budget meets a tolerance on (its
// refinement once left 4097 x 2053 nodes, on which every measuring mesh took
// seven seconds; at 65476 the grid grew to 530 x 13720 nodes before the
// budget ran out, seconds for every mesh the entries tried and then nothing
// shown). A weight more than 1e4 times another gets the division's smaller
// budget, which such a tip runs out of within a few passes: both entries
// refuse the shell at once, naming it and the weights.
TEST(StepImport, AWeightThrownToQuadrillionsIsRefusedByTheSurfaceDivision) {
  constexpr const char* kHeavyStop =
      "surface division would need more than 262144 grid cells to meet its tolerance (its weights "
      "differ more than 10000 times)";
  const auto kernel = make_kernel();
  const api::KernelOperations& ops = *kernel->operations();
  const std::string torus = "0.7071067811865476,0.5000000000000001,065476,";
  struct Case {
    const char* file;
    const char* weight;  // replaces the torus's misread one, when given
  } cases[] = {{"nurbs_torus_far_weight.step", nullptr},
               {"nurbs_torus_heavy_weight.step", nullptr},
               {"nurbs_torus_heavy_weight.step", "6547.6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.weight ? c.weight : ""));
    std::vector<std::uint8_t> bytes = fixture_bytes(c.file);
    if (c.weight) {
      std::string text(bytes.begin(), bytes.end());
      const std::size_t at = text.find(torus);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, torus.size(), "0.7071067811865476,0.5000000000000001," + std::string(c.weight) + ",");
      bytes.assign(text.begin(), text.end());
    }
    auto model = kernel->import_model_file(bytes, 0.05);
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().message, "no shell in this file could be displayed");
    auto direct = ops.direct_edit()->import_step(bytes);
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().message, "no shell in this STEP file could be converted or displayed");
    // Both name the shell; the direct entry, whose exact attempt stops in
    // the division, names the weights as well.
    EXPECT_NE(model.error().hint.value_or("").find("Shell #21: skipped"), std::string::npos) << model.error();
    EXPECT_NE(direct.error().hint.value_or("").find("Shell #21: skipped (" + std::string(kHeavyStop)),
              std::string::npos)
        << direct.error();
  }
}

TEST(ShellWorkBudget, ShellsPastTheFileSizeAreRefused) {
  // Two faces of four edge uses: ten units of work against a file of 25
  // bytes, so the third such shell passes the budget.
  io::load::StepCompressedShell shell;
  for (int f = 0; f < 2; ++f) {
    shell.faces.push_back(io::load::StepCompressedFace{
        {std::vector<topology::CompressedEdgeIndex>(4)},
        true,
        geometry::step_geometry::ElementarySurface(geometry::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})});
  }
  ShellWorkBudget budget(25);
  EXPECT_EQ(budget.spend(shell), std::nullopt);
  EXPECT_EQ(budget.spend(shell), std::nullopt);
  EXPECT_EQ(budget.spend(shell),
            "the shells up to this one list more faces and edge uses than the file's 25 bytes can "
            "hold; faces of other shells are listed again");
  EXPECT_NE(budget.spend(io::load::StepCompressedShell{}), std::nullopt);
}

}  // namespace
}  // namespace vantorel::kernel::adapter
