#include "kernel/adapter/import/model_import_pipeline.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/import/testing/step_test_files.hpp"
#include "kernel/io/load/testing/load_test_support.hpp"
#include "kernel/topology/compressed_shell.hpp"

namespace vantorel::kernel::adapter {
namespace {

using api::ImportIssue;
using io::load::testing::wrap_data;
using testing::cube_assembly;
using testing::cube_at;
using testing::cube_entities;

KernelResult<api::ModelImport> import_text(const std::string& body, bool wrap = true) {
  const std::string text = wrap ? wrap_data(body) : body;
  return import_model_file(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                    text.size()),
      0.05);
}

// x extent of a display mesh.
std::pair<float, float> x_range(const meshing::DisplayMesh& mesh) {
  float lo = INFINITY, hi = -INFINITY;
  for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
    lo = std::min(lo, mesh.positions[i]);
    hi = std::max(hi, mesh.positions[i]);
  }
  return {lo, hi};
}

TEST(ModelImport, WholeFileRefusals) {
  const auto garbage = import_text("not a step file", false);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind, KernelErrorKind::Parse);
  EXPECT_EQ(garbage.error().message.rfind("STEP parse error: ", 0), 0u);
  const auto points = import_text("#1=CARTESIAN_POINT('',(0.,0.,0.));");
  ASSERT_FALSE(points);
  EXPECT_EQ(points.error(),
            (KernelError{"no B-rep shells in this STEP file",
                         "The file may contain only tessellated or wireframe geometry",
                         KernelErrorKind::MeshOnly}));
}

TEST(ModelImport, AConvertibleShellGivesADisplayBodyAndAnExactShape) {
  const auto imported = import_text(cube_entities());
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->bodies.size(), 1u);
  const api::ImportedDisplayBody& body = imported->bodies[0];
  EXPECT_EQ(body.name, "Shell #40");
  ASSERT_TRUE(body.volume);
  EXPECT_NEAR(*body.volume, 1.0, 1e-6);
  EXPECT_TRUE(imported->issues.empty());
  ASSERT_TRUE(imported->part);
  ASSERT_EQ(imported->part->shapes.size(), 1u);
  EXPECT_TRUE(imported->part->shapes[0].exact);
  EXPECT_EQ(imported->part->shapes[0].name, "Shell #40");
  EXPECT_FALSE(imported->part->placed);
}

// A faceted shell that is no solid is kept as a mesh-only body, meshed from
// the converted shell kept for it in its compact form.
TEST(ModelImport, AFacetedShellThatIsNoSolidIsMeshedFromItsKeptShell) {
  const auto imported = import_text(cube_entities("#31,#32,#33,#34,#35"));
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->bodies.size(), 1u);
  const meshing::DisplayMesh& mesh = imported->bodies[0].mesh;
  EXPECT_EQ(mesh.face_ranges.size(), 5u);
  EXPECT_EQ(mesh.indices.size(), 5u * 2 * 3);
  EXPECT_EQ(x_range(mesh), (std::pair<float, float>{0.0f, 1.0f}));
  EXPECT_TRUE(std::any_of(imported->issues.begin(), imported->issues.end(),
                          [](const ImportIssue& issue) { return issue.code == "mesh_only_body"; }));
}

// A faceted torus (R 40, r 15) of `around` x `across` cells of two
// triangles, written as a CLOSED_SHELL, with the first facet of every cell
// (i, j) where both leave 1 modulo `step` left out: holes that share no
// point. The number of holes goes to `holes`.
std::string holed_faceted_torus(int around, int across, int step, int& holes) {
  std::string s;
  const auto pid = [&](int i, int j) { return 1 + (i % around) * across + j % across; };
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < across; ++j) {
      const double u = 2 * M_PI * i / around, v = 2 * M_PI * j / across;
      const double w = 40 + 15 * std::cos(v);
      s += "#" + std::to_string(pid(i, j)) + "=CARTESIAN_POINT('',(" +
           std::to_string(w * std::cos(u)) + "," + std::to_string(w * std::sin(u)) + "," +
           std::to_string(15 * std::sin(v)) + "));\n";
    }
  int id = around * across + 1;
  std::string faces;
  const auto triangle = [&](int a, int b, int c) {
    const int loop = id++, bound = id++, face = id++;
    s += "#" + std::to_string(loop) + "=POLY_LOOP('',(#" + std::to_string(a) + ",#" +
         std::to_string(b) + ",#" + std::to_string(c) + "));\n";
    s += "#" + std::to_string(bound) + "=FACE_OUTER_BOUND('',#" + std::to_string(loop) + ",.T.);\n";
    s += "#" + std::to_string(face) + "=FACE('',(#" + std::to_string(bound) + "));\n";
    faces += (faces.empty() ? "#" : ",#") + std::to_string(face);
  };
  holes = 0;
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < across; ++j) {
      if (i % step == 1 && j % step == 1)
        ++holes;
      else
        triangle(pid(i, j), pid(i + 1, j), pid(i + 1, j + 1));
      triangle(pid(i, j), pid(i + 1, j + 1), pid(i, j + 1));
    }
  const int shell = id++;
  s += "#" + std::to_string(shell) + "=CLOSED_SHELL('',(" + faces + "));\n";
  s += "#" + std::to_string(id) + "=FACETED_BREP('torus',#" + std::to_string(shell) + ");\n";
  return s;
}

// A faceted shell written as closed but with many holes is no solid: it
// is kept whole as an open mesh-only body, with no part to edit, its notice
// telling each hole as an open loop of three edges.
TEST(ModelImport, AFacetedShellWithManyHolesIsKeptAsAnOpenMesh) {
  for (const auto& [around, across, step] : {std::tuple{12, 9, 3}, std::tuple{40, 20, 4}}) {
    int holes = 0;
    const std::string file = holed_faceted_torus(around, across, step, holes);
    const auto imported = import_text(file);
    ASSERT_TRUE(imported) << imported.error();
    ASSERT_EQ(imported->bodies.size(), 1u);
    const std::size_t facets = static_cast<std::size_t>(2 * around * across - holes);
    const meshing::DisplayMesh& mesh = imported->bodies[0].mesh;
    EXPECT_EQ(mesh.face_ranges.size(), facets);
    EXPECT_EQ(mesh.indices.size(), 3 * facets);
    EXPECT_FALSE(imported->bodies[0].volume);
    const std::string why = "not a closed solid (" + std::to_string(3 * holes) +
                            " edges with only one face, in " + std::to_string(holes) +
                            " open loops, on faces ";
    const auto tells = [&](const std::vector<ImportIssue>& issues, const std::string& code) {
      return std::count_if(issues.begin(), issues.end(), [&](const ImportIssue& issue) {
        return issue.code == code && issue.message.find(why) != std::string::npos;
      });
    };
    EXPECT_EQ(tells(imported->issues, "mesh_only_body"), 1) << around << "x" << across;
    EXPECT_FALSE(imported->part);  // no shape to edit
  }
}

TEST(ModelImport, EveryPlacementGivesABodyAndAShape) {
  const auto imported = import_text(cube_assembly());
  ASSERT_TRUE(imported) << imported.error();
  ASSERT_EQ(imported->bodies.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(imported->bodies[k].name, "Shell #40 (" + std::to_string(k + 1) + " of 3)");
    const auto [lo, hi] = x_range(imported->bodies[k].mesh);
    EXPECT_NEAR(lo, 10.0f * (k + 1), 1e-4);
    EXPECT_NEAR(hi, 10.0f * (k + 1) + 1, 1e-4);
  }
  ASSERT_TRUE(imported->part);
  EXPECT_EQ(imported->part->shapes.size(), 3u);
  EXPECT_TRUE(imported->part->placed);

  // The copies are counted before they are made: three placements of the
  // twelve-triangle cube are past a budget of 30.
  const std::string text = wrap_data(cube_assembly());
  const auto refused = import_model_file(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                    text.size()),
      0.05, 30);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            KernelError::invalid("the file places 36 triangles, more than one import can hold (30)"));
}

TEST(ModelImport, NoticesGoToTheirSides) {
  // A lost face: the display side hears of the lost entity, both sides of
  // the mesh-only body in their own words.
  const auto lost = import_text(cube_entities("#31,#32,#33,#34,#35,#36,#39"));
  ASSERT_TRUE(lost) << lost.error();
  const std::vector<ImportIssue> display = {
      {"lost_entities", "Shell #40: 1 STEP entities could not be converted", "Shell #40", true},
      {"mesh_only_body",
       "Shell #40: could not be converted to an exact solid (1 STEP entities could not be "
       "converted); Edit as Part keeps it as a mesh-only body",
       "Shell #40", true}};
  EXPECT_EQ(lost->issues, display);
  ASSERT_TRUE(lost->part);
  EXPECT_FALSE(lost->part->shapes.at(0).exact);
  // The mesh-only body keeps the shell it was read as, for its export and
  // its placements: the index form the healing took is made again for it.
  const meshing::MeshOnlyBody* mesh_body = mesh_only_body(lost->part->shapes.at(0).shape);
  ASSERT_NE(mesh_body, nullptr);
  ASSERT_TRUE(mesh_body->source);
  const auto* source = std::any_cast<topology::CompressedShell>(&*mesh_body->source);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->faces.size(), 6u);
  EXPECT_EQ(source->vertices.size(), 8u);
  ASSERT_EQ(lost->part->issues.size(), 1u);
  EXPECT_EQ(lost->part->issues[0].message,
            "Shell #40: kept as a mesh-only body, it could not be converted to an exact solid (1 "
            "STEP entities could not be converted); it can be viewed, measured and exported but "
            "not edited");

  // An open shell of a surface model: a surface body on both sides, no warning.
  const auto open = import_text(
      cube_entities("#31,#33,#34,#35,#36", "OPEN_SHELL", "SHELL_BASED_SURFACE_MODEL('',(#40))"));
  ASSERT_TRUE(open) << open.error();
  ASSERT_FALSE(open->issues.empty());
  EXPECT_EQ(open->issues.back().code, "surface_body");
  EXPECT_FALSE(open->issues.back().warning);
  EXPECT_EQ(open->part->issues.back(), open->issues.back());
  EXPECT_TRUE(open->warnings.empty());
}

TEST(ModelImport, CavitiesStayInTheSolidOrBecomeBodies) {
  const std::string outer = cube_at(0, 0.0, 2.0, "BREP_WITH_VOIDS('',#40,(#161))");
  const auto kept = import_text(outer + cube_at(120, 0.5, 0.5, "ORIENTED_CLOSED_SHELL('',*,#40,.F.)"));
  ASSERT_TRUE(kept) << kept.error();
  ASSERT_EQ(kept->bodies.size(), 1u);
  ASSERT_TRUE(kept->bodies[0].volume);
  EXPECT_NEAR(*kept->bodies[0].volume, 8.0 - 0.125, 1e-6);

  // The outer shell loses a face: its cavities are released first, then it
  // is kept as a mesh.
  std::string broken = outer;
  broken.replace(broken.find("#36))"), 5, "#36,#39))");
  const auto released =
      import_text(broken + cube_at(120, 0.5, 0.5, "ORIENTED_CLOSED_SHELL('',*,#40,.F.)"));
  ASSERT_TRUE(released) << released.error();
  ASSERT_EQ(released->bodies.size(), 2u);
  EXPECT_EQ(released->bodies[1].name, "Shell #160");
  const auto voids = std::find_if(released->issues.begin(), released->issues.end(),
                                  [](const ImportIssue& i) { return i.code == "voids_released"; });
  ASSERT_NE(voids, released->issues.end());
  EXPECT_EQ(voids->message,
            "Shell #40: its 1 cavities could not be kept in the solid (the outer shell could not "
            "be converted); they are imported as separate bodies");
}

// Six shells of every fate: two solids, one that loses a face (a mesh-only
// body), one whose cavity stays, and one that loses a face and releases its
// cavity, which comes last as a body of its own.
std::string mixed_shells() {
  const std::string voids = "BREP_WITH_VOIDS('',#40,(#161))";
  const std::string inner = "ORIENTED_CLOSED_SHELL('',*,#40,.F.)";
  std::string lossy = cube_at(400, 6.0, 1.0, "MANIFOLD_SOLID_BREP('',#40)");
  lossy.replace(lossy.find("#436))"), 6, "#436,#439))");
  std::string hollow_lossy = cube_at(800, 20.0, 2.0, voids);
  hollow_lossy.replace(hollow_lossy.find("#836))"), 6, "#836,#839))");
  return cube_at(0, 0.0, 1.0, "MANIFOLD_SOLID_BREP('',#40)") +
         cube_at(200, 3.0, 1.0, "MANIFOLD_SOLID_BREP('',#40)") + lossy + cube_at(600, 10.0, 2.0, voids) +
         cube_at(720, 10.5, 0.5, inner) + hollow_lossy + cube_at(920, 20.5, 0.5, inner);
}

void expect_same_import(const api::ModelImport& a, const api::ModelImport& b) {
  ASSERT_EQ(a.bodies.size(), b.bodies.size());
  for (std::size_t k = 0; k < a.bodies.size(); ++k) {
    EXPECT_EQ(a.bodies[k].name, b.bodies[k].name);
    EXPECT_EQ(a.bodies[k].volume.has_value(), b.bodies[k].volume.has_value());
    if (a.bodies[k].volume && b.bodies[k].volume) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*a.bodies[k].volume),
                std::bit_cast<std::uint64_t>(*b.bodies[k].volume));
    }
    EXPECT_TRUE(a.bodies[k].mesh == b.bodies[k].mesh) << a.bodies[k].name;
  }
  EXPECT_EQ(a.issues, b.issues);
  EXPECT_EQ(a.warnings, b.warnings);
  ASSERT_EQ(a.part.has_value(), b.part.has_value());
  if (!a.part) return;
  ASSERT_EQ(a.part->shapes.size(), b.part->shapes.size());
  for (std::size_t k = 0; k < a.part->shapes.size(); ++k) {
    EXPECT_EQ(a.part->shapes[k].name, b.part->shapes[k].name);
    EXPECT_EQ(a.part->shapes[k].exact, b.part->shapes[k].exact);
  }
  EXPECT_EQ(a.part->issues, b.part->issues);
  EXPECT_EQ(a.part->warnings, b.part->warnings);
}

TEST(ModelImport, ShellsSideBySideGiveTheImportOfOneAfterAnother) {
  std::optional<api::ModelImport> one;
  {
    tbb::task_arena arena(1);
    arena.execute([&] {
      auto imported = import_text(mixed_shells());
      ASSERT_TRUE(imported) << imported.error();
      one = std::move(*imported);
    });
  }
  ASSERT_TRUE(one);
  std::vector<std::string> names;
  for (const api::ImportedDisplayBody& body : one->bodies) names.push_back(body.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Shell #40", "Shell #240", "Shell #440", "Shell #640",
                                             "Shell #840", "Shell #960"}));
  ASSERT_TRUE(one->part);
  std::vector<bool> exact;
  for (const api::ImportedShape& shape : one->part->shapes) exact.push_back(shape.exact);
  EXPECT_EQ(exact, (std::vector<bool>{true, true, false, true, false, true}));
  ASSERT_TRUE(one->bodies[3].volume);
  EXPECT_NEAR(*one->bodies[3].volume, 8.0 - 0.125, 1e-6);

  const auto all = import_text(mixed_shells());
  ASSERT_TRUE(all) << all.error();
  expect_same_import(*one, *all);

  // With the stage timer on the shells go one at a time, their stages in
  // order: every stage of a shell before the next shell's first.
  ::setenv("VANTOREL_PROFILE_IMPORT", "", 1);
  ::testing::internal::CaptureStderr();
  const auto timed = import_text(mixed_shells());
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ::unsetenv("VANTOREL_PROFILE_IMPORT");
  ASSERT_TRUE(timed) << timed.error();
  expect_same_import(*one, *timed);
  std::vector<std::string> shells;
  for (std::size_t at = 0; (at = lines.find("  [import] Shell #", at)) != std::string::npos;) {
    const std::size_t end = lines.find(' ', at + 18);
    const std::string shell = lines.substr(at + 11, end - at - 11);
    if (shells.empty() || shells.back() != shell) shells.push_back(shell);
    at = end;
  }
  EXPECT_EQ(shells, names);
}

TEST(ModelImport, TheProfileSwitchTimesEveryStage) {
  ::setenv("VANTOREL_PROFILE_IMPORT", "", 1);
  ::testing::internal::CaptureStderr();
  const auto imported = import_text(cube_entities());
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ::unsetenv("VANTOREL_PROFILE_IMPORT");
  ASSERT_TRUE(imported) << imported.error();
  std::vector<std::string> stages;
  for (std::size_t at = 0; (at = lines.find("  [import] ", at)) != std::string::npos;) {
    const std::size_t colon = lines.find(": ", at);
    stages.push_back(lines.substr(at + 11, colon - at - 11));
    const std::size_t end = lines.find('\n', colon);
    const std::string seconds = lines.substr(colon + 2, end - colon - 2);
    EXPECT_EQ(seconds.back(), 's');
    EXPECT_EQ(seconds.size() - seconds.find('.'), 5u) << seconds;  // three decimals and "s"
    at = end;
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"parse", "Shell #40 to_compressed_shell",
                                              "Shell #40 compressed_shell",
                                              "Shell #40 extract_shell",
                                              "Shell #40 solid_from_shell", "Shell #40 tessellate"}));
}

}  // namespace
}  // namespace vantorel::kernel::adapter
