#include "kernel/adapter/import/step_import.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/adapter/solid_validity.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/adapter/import/step_test_files.hpp"
#include "kernel/io/load/load_test_support.hpp"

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

}  // namespace
}  // namespace vantorel::kernel::adapter
