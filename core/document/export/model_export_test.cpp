/*
 * Tests the export from its smallest pieces up to whole files: the STL bytes, the placing of a
 * mesh, export_model on the different kinds of model, and the gathering of STEP solids. Most
 * stores run on the real kernel, while a small test kernel provides writer crashes, writer errors
 * and a lack of modeling. Assemblies are put into the store with a finished result, so no
 * regeneration is involved, and files go into a temporary folder that the refusal tests expect to
 * find empty.
 */
#include "core/document/export/model_export.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

using namespace std::string_literals;

#include "core/assembly/regen/testing/regen_test_support.hpp"
#include "core/document/export/assembly_export.hpp"
#include "core/document/loading/testing/loading_test_support.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/regen/imports/step_content_key.hpp"
#include "kernel/api/forwarding_operations.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using assembly::regen::AssemblyRegenResult;
using assembly::regen::ComponentState;
using assembly::regen::LoadedSource;
using assembly::regen::SourceHandle;
using assembly::regen::testing::box_source;
using operation::ErrorCode;

// A file that cannot be opened reads as empty, so callers also compare the size or the content.
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MeshesToBinaryStl, OneTriangleByteForByte) {
  kernel::meshing::DisplayMesh mesh;
  // Four positions, of which the triangle uses the first three. Index 3 is in range and is dropped
  // only because it has no partners.
  mesh.positions = {0, 0, 0, 2, 0, 0, 0, 3, 0, 9, 9, 9};
  mesh.indices = {0, 1, 2, 3};  // the lone index is no triangle
  kernel::meshing::DisplayMesh broken;
  broken.positions = {0, 0, 0};
  broken.indices = {0, 0, 7};  // addresses no position: left out
  const std::vector<kernel::meshing::DisplayMesh> meshes{mesh, broken};
  // The fixed text takes 21 characters, so the header would be 91 long; the cut at 80 keeps 59 of
  // the 70 letters.
  const std::string name(70, 'n');
  const std::vector<std::uint8_t> stl = meshes_to_binary_stl(meshes, name);

  std::vector<std::uint8_t> expected(84 + 50, 0);
  const std::string header = ("Vantorel binary STL: " + name).substr(0, 80);
  std::memcpy(expected.data(), header.data(), 80);
  // The low byte of the triangle count: one triangle from the first mesh, none from the broken
  // one.
  expected[80] = 1;
  // The unit normal (0,0,1), then the three corners: 48 bytes, with the two attribute bytes after
  // them left at zero.
  const float values[12] = {0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0};
  std::memcpy(expected.data() + 84, values, sizeof values);  // little-endian host
  EXPECT_EQ(stl, expected);
  // Without meshes there is still a full header and a count of zero.
  EXPECT_EQ(meshes_to_binary_stl({}, "x").size(), 84u);
}

TEST(PlacedMesh, RotatesNormalsAndMovesPoints) {
  assembly::solver::Pose pose;
  // A quarter turn about x that sends (x, y, z) to (x, -z, y). The point (1,2,3) becomes (1,-3,2)
  // and, moved by 5 along x, (6,-3,2). The normal (0,0,1) becomes (0,-1,0) and is not moved.
  pose.rotation = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  pose.translation = {5, 0, 0};
  kernel::meshing::DisplayMesh mesh;
  mesh.positions = {1, 2, 3};
  mesh.normals = {0, 0, 1};
  mesh.edge_points = {1, 2, 3};
  mesh.indices = {0, 0, 0};
  const auto placed = placed_mesh(mesh, pose);
  EXPECT_EQ(placed.positions, (std::vector<float>{6, -3, 2}));
  EXPECT_EQ(placed.normals, (std::vector<float>{0, -1, 0}));
  EXPECT_EQ(placed.edge_points, (std::vector<float>{6, -3, 2}));
  EXPECT_EQ(placed.indices, mesh.indices);
}

// A temporary folder and a store on the real kernel, shared by the tests that export whole models.
struct Exports {
  testing::LoadingFolder temp;
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(testing::real_kernel());

  // Places an assembly in the store with its result already filled in, so the components keep
  // exactly the state, source and placement that the test gave them.
  std::string add_assembly(std::vector<ComponentState> components, std::string name = "rig") {
    auto open = std::make_shared<OpenAssembly>();
    open->document.name = std::move(name);
    auto result = std::make_shared<AssemblyRegenResult>();
    result->components = std::move(components);
    open->result = result;
    const std::string id = store->next_model_id();
    store->add_model({id, open});
    return id;
  }
};

ComponentState component(std::string id, SourceHandle source, assembly::solver::Vec3 at = {0, 0, 0},
                         assembly::refs::ComponentLoadState state = assembly::refs::ComponentLoadState::kOk) {
  ComponentState c;
  // The name is built first, because the next line moves the id away.
  c.name = "N" + id;
  c.id = std::move(id);
  c.source = std::move(source);
  c.state = state;
  c.placement.translation = at;
  return c;
}

TEST(ExportModel, RefusalsWriteNothing) {
  Exports e;
  const std::string drawing = e.store->next_model_id();
  e.store->add_model({drawing, std::make_shared<OpenDrawing>()});
  const std::string suppressed = e.add_assembly(
      {component("c1", box_source("a"), {}, assembly::refs::ComponentLoadState::kSuppressed)});
  // The last argument leaves the box without an exact solid, so a STEP export finds nothing to
  // write.
  const std::string mesh_only = e.add_assembly({component("c1", box_source("scan", {0, 0, 0}, {1, 1, 1}, false))});
  // The body's five zero bytes yield no triangles, which leads both mesh formats to the same
  // refusal.
  auto import = std::make_shared<OpenImport>();
  import->name = "scan";
  import->bodies.push_back({"b0", "Shell", std::make_shared<const std::vector<std::uint8_t>>(5, 0)});
  const std::string imported = e.store->next_model_id();
  e.store->add_model({imported, import});
  // A new part has no features and therefore no bodies.
  auto empty_part = part::PartDocument::create("empty");
  const std::string part = open_part_file(*e.store, empty_part, std::nullopt, true, {}, std::nullopt).value();

  struct Case {
    std::string id;
    std::optional<std::string> path;
    MeshExportFormat format;
    ErrorCode code;
    std::string message;
    std::optional<std::string> hint;
  };
  const std::string out = (e.temp.path / "out").string();
  // The first two rows combine a missing or empty path with an unknown id and expect the path
  // message, which fixes the order of the two checks. The third row gives a path, so the lookup
  // answers.
  const Case cases[] = {
      {"m99", std::nullopt, MeshExportFormat::kStl, ErrorCode::kBadRequest, "export_model needs a path",
       "the UI shows a Save dialog when no path is given"},
      {"m99", "", MeshExportFormat::kStl, ErrorCode::kBadRequest, "export_model needs a path",
       "the UI shows a Save dialog when no path is given"},
      {"m99", out, MeshExportFormat::kStl, ErrorCode::kNotFound, "no open model with id 'm99'", std::nullopt},
      {drawing, out, MeshExportFormat::kStl, ErrorCode::kBadRequest, "model '" + drawing + "' is a drawing",
       "use export_drawing (pdf, dxf, svg) for drawings"},
      {part, out, MeshExportFormat::kStl, ErrorCode::kBadRequest, "the part has no bodies to export", std::nullopt},
      {suppressed, out, MeshExportFormat::k3mf, ErrorCode::kBadRequest, "the assembly has no components to export",
       std::nullopt},
      {mesh_only, out, MeshExportFormat::kStep, ErrorCode::kBadRequest,
       "no component has B-rep geometry to export as STEP", "export STL instead"},
      {imported, out, MeshExportFormat::kStl, ErrorCode::kBadRequest, "the model has no triangles to export",
       std::nullopt},
      {imported, out, MeshExportFormat::kObj, ErrorCode::kBadRequest, "the model has no triangles to export",
       std::nullopt},
  };
  for (const Case& c : cases) {
    const auto r = export_model(*e.store, c.id, c.path, c.format);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().code, c.code) << c.message;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().hint, c.hint) << c.message;
  }
  // Looking at the whole folder also catches a file written under a completed name such as
  // out.stl.
  EXPECT_TRUE(fs::is_empty(e.temp.path));
}

// An imported model exports its source bytes only while the file still
// holds what was opened; a file changed since is refused and nothing is
// written.
TEST(ExportModel, ImportedStepCopiesItsSourceOnlyWhileUnchanged) {
  Exports e;
  const fs::path source = e.temp.path / "part.step";
  // Not a complete STEP file, and it need not be: the export compares and copies bytes without
  // reading geometry from them.
  const std::string opened = "ISO-10303-21;\nopened\n";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the export reads it.
  std::ofstream(source, std::ios::binary) << opened;
  auto import = std::make_shared<OpenImport>();
  import->name = "part";
  import->source = source;
  import->source_key = regen::step_content_key(std::span(reinterpret_cast<const std::uint8_t*>(opened.data()), opened.size()));
  const std::string id = e.store->next_model_id();
  e.store->add_model({id, import});

  const fs::path out = e.temp.path / "copy.step";
  const auto copied = export_model(*e.store, id, out.string(), MeshExportFormat::kStep);
  ASSERT_TRUE(copied) << copied.error().message;
  EXPECT_EQ(file_bytes(out), std::vector<std::uint8_t>(opened.begin(), opened.end()));
  EXPECT_EQ(copied->bytes, opened.size());

  // Opening for output empties the file first, so the new text replaces the old and the content
  // key no longer matches.
  std::ofstream(source, std::ios::binary) << "ISO-10303-21;\nedited elsewhere\n";
  const fs::path again = e.temp.path / "again.step";
  const auto refused = export_model(*e.store, id, again.string(), MeshExportFormat::kStep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::kIo);
  EXPECT_EQ(refused.error().message, "the source file changed since it was opened: " + source.string());
  // The refusal comes while the bytes are being produced, before the output path is touched.
  EXPECT_FALSE(fs::exists(again));
}

TEST(ExportModel, AssemblyMeshesAndStepWithLeftOutBodies) {
  Exports e;
  // A placed exact box, a mesh-only one from a STEP file that is gone, and a suppressed one.
  const std::string id = e.add_assembly({component("c1", box_source("block")),
                                         component("c2", box_source("scan", {0, 0, 0}, {10, 10, 10}, false), {20, 0, 0}),
                                         component("c3", box_source("block"), {}, assembly::refs::ComponentLoadState::kSuppressed)});
  const auto stl = export_model(*e.store, id, (e.temp.path / "rig.txt").string(), MeshExportFormat::kStl);
  ASSERT_TRUE(stl) << stl.error().message;
  EXPECT_EQ(stl->path, (e.temp.path / "rig.txt.stl").string());
  EXPECT_TRUE(stl->warnings.empty());
  const std::vector<std::uint8_t> bytes = file_bytes(stl->path);
  ASSERT_EQ(bytes.size(), stl->bytes);
  // 84 + 50 · 24 = 1284 bytes; the suppressed third box adds no triangles.
  ASSERT_EQ(bytes.size(), 84u + 50u * 24u);  // two boxes of twelve triangles
  // The 21 characters of fixed text and "rig" make 24, and the 25th is the zero fill. The s suffix
  // keeps that zero in the expected string.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 25), "Vantorel binary STL: rig\0"s);
  // The second box's corners moved 20 mm along x.
  float max_x = 0;
  for (std::size_t t = 0; t < 24; ++t) {
    for (std::size_t k = 0; k < 3; ++k) {
      float x = 0;
      // Skips the file header, the earlier records, the 12-byte normal and the earlier corners to
      // reach the x of corner k. For t = 1 and k = 2 that is 84 + 50 + 12 + 24 = byte 170.
      std::memcpy(&x, bytes.data() + 84 + 50 * t + 12 + 12 * k, 4);
      max_x = std::max(max_x, x);
    }
  }
  // The second box reaches x = 10 in its own frame and 10 + 20 = 30 in the assembly.
  EXPECT_FLOAT_EQ(max_x, 30.0f);

  const auto obj = export_model(*e.store, id, (e.temp.path / "rig.OBJ").string(), MeshExportFormat::kObj);
  ASSERT_TRUE(obj) << obj.error().message;
  // An extension in capitals is accepted as it stands and not completed a second time.
  EXPECT_EQ(obj->path, (e.temp.path / "rig.OBJ").string());
  const std::vector<std::uint8_t> obj_bytes = file_bytes(obj->path);
  // The object carries the fixed assembly name, with its space as an underscore, and not the
  // document name "rig".
  EXPECT_NE(std::string(obj_bytes.begin(), obj_bytes.end()).find("\no Vantorel_assembly\n"), std::string::npos);

  const auto step = export_model(*e.store, id, (e.temp.path / "rig.stp").string(), MeshExportFormat::kStep);
  ASSERT_TRUE(step) << step.error().message;
  // The short form "stp" also counts as a STEP extension, so nothing is appended.
  EXPECT_EQ(step->path, (e.temp.path / "rig.stp").string());
  // c1 has an exact solid, so the export succeeds and c2 becomes a warning. The suppressed c3 is
  // filtered out earlier and is not mentioned.
  EXPECT_EQ(step->warnings,
            (std::vector<std::string>{"component c2 (Nc2) is an imported STEP model whose exact geometry could not be "
                                      "read again, so it was left out of the STEP file; export STL or 3MF to include it"}));
  EXPECT_EQ(file_bytes(step->path).size(), step->bytes);
  EXPECT_EQ(base::json::to_text(to_json_value(*step)).find("\"files\""), std::string::npos);
}

TEST(ExportModel, PartsThroughTheKernelWriters) {
  Exports e;
  const std::string part = testing::open_small_part(*e.store);
  // The same path without an extension serves the three formats, and each file ends up under its
  // own completed name.
  for (const MeshExportFormat format : {MeshExportFormat::kStep, MeshExportFormat::kStl, MeshExportFormat::k3mf}) {
    const auto r = export_model(*e.store, part, (e.temp.path / "p").string(), format);
    ASSERT_TRUE(r) << r.error().message;
    const std::vector<std::uint8_t> bytes = file_bytes(r->path);
    EXPECT_EQ(bytes.size(), r->bytes);
    EXPECT_TRUE(r->warnings.empty());
    if (format == MeshExportFormat::kStl) {
      ASSERT_GE(bytes.size(), 84u);
      std::uint32_t n = 0;
      // Reads the triangle count behind the 80-byte header; the file size must follow from it.
      std::memcpy(&n, bytes.data() + 80, 4);
      EXPECT_EQ(bytes.size(), 84u + 50u * n);
      EXPECT_GT(n, 0u);
    }
  }
  EXPECT_TRUE(fs::exists(e.temp.path / "p.step"));
  EXPECT_TRUE(fs::exists(e.temp.path / "p.3mf"));
}

// The real kernel whose writers stop with a crash, and one without modeling.
struct CrashingOps : kernel::api::ForwardingOperations {
  CrashingOps() : ForwardingOperations(*testing::real_kernel()->operations()) {}
  // A part is exported through step_export_named, so the test below relies on that call ending up
  // here as well.
  kernel::api::KernelResult<std::string> step_export(kernel::api::ShapeList, std::string_view) const override {
    throw std::runtime_error("writer stopped");
  }
  // Returns an ordinary error instead of throwing, so both ways for a writer to fail are covered.
  kernel::api::KernelResult<std::vector<std::uint8_t>> stl_export(kernel::api::ShapeList, std::string_view) const override {
    return base::Err(kernel::api::KernelError::invalid("no facets"));
  }
};
// Acts as a kernel with the failing writers above, or as one without operations when modeling is
// false. Its name appears in the message of the second case.
struct TestKernel : kernel::api::Kernel {
  explicit TestKernel(bool modeling) : modeling(modeling) {}
  bool modeling;
  CrashingOps ops;
  std::string_view name() const override { return "test"; }
  kernel::api::KernelResult<kernel::api::ModelImport> import_model_file(std::span<const std::uint8_t> b,
                                                                        double t) const override {
    return testing::real_kernel()->import_model_file(b, t);
  }
  const kernel::api::KernelOperations* operations() const override { return modeling ? &ops : nullptr; }
  void release() const override { testing::real_kernel()->release(); }
  void release_at_rest() const override { testing::real_kernel()->release_at_rest(); }
};

TEST(ExportModel, KernelWriterFailuresAndCrashes) {
  testing::LoadingFolder temp;
  // A part regenerated by the real kernel, exported through the test kernels.
  ModelStore source(testing::real_kernel());
  const std::string part_id = testing::open_small_part(source);
  // The shared pointer keeps the regenerated part alive, so it can be added to another store
  // without being built again.
  const auto part = source.find_part(part_id).value();
  for (const bool modeling : {true, false}) {
    ModelStore store(std::make_shared<TestKernel>(modeling));
    const std::string id = store.next_model_id();
    store.add_model({id, part});
    const std::string out = (temp.path / "p").string();
    const auto step = export_model(store, id, out, MeshExportFormat::kStep);
    const auto stl = export_model(store, id, out, MeshExportFormat::kStl);
    ASSERT_FALSE(step);
    ASSERT_FALSE(stl);
    if (modeling) {
      // A thrown exception gets the crash prefix and kPanic, while a returned error keeps its own
      // text and becomes kGeometry.
      EXPECT_EQ(step.error().message, "kernel crashed during export: writer stopped");
      EXPECT_EQ(step.error().code, ErrorCode::kPanic);
      EXPECT_EQ(stl.error().message, "no facets");
      EXPECT_EQ(stl.error().code, ErrorCode::kGeometry);
    } else {
      // part_bytes asks for the operations before it looks at the bodies, so the missing modeling
      // decides the answer.
      EXPECT_EQ(step.error().message, "kernel 'test' does not support parametric modeling");
      EXPECT_EQ(step.error().code, ErrorCode::kUnsupported);
    }
  }
  EXPECT_TRUE(fs::is_empty(temp.path));
}

TEST(CollectStepComponentSolids, PartsStepFilesAndSubAssemblies) {
  testing::LoadingFolder temp;
  const auto& ops = *testing::real_kernel()->operations();
  const kernel::api::ShapeHandle box = ops.box({0, 0, 0}, {10, 10, 10}).value();
  // The exact box is written and read back, which gives a file with a single shell; only shell
  // number 0 can be matched.
  const std::string step_text = ops.step_export(std::span<const kernel::api::ShapeHandle>(&box, 1), "box").value();
  const fs::path step_file = temp.write("box.step", step_text);

  // A STEP model whose body ids read as b0, b+0 (both the first shell) and two that match nothing.
  assembly::regen::LoadedSourceParts parts;
  parts.key = parts.name = "scan";
  parts.kind = assembly::ComponentSourceKind::kStep;
  parts.source_path = step_file;
  for (const char* body : {"b0", "b+0", "b1", "b-1"}) {
    auto b = assembly::regen::testing::box_body(body, {0, 0, 0}, {10, 10, 10}, false);
    b.name = std::string("Shell ") + body;
    parts.bodies.push_back(std::move(b));
  }
  const SourceHandle scan = assembly::regen::build_loaded_source(std::move(parts)).value();
  // Keeps the default kind and so takes the branch for parts, where a body without a solid gives
  // the B-rep warning.
  auto plain = std::make_shared<LoadedSource>();
  plain->name = "plain";
  plain->bodies.push_back(assembly::regen::testing::box_body("b0", {0, 0, 0}, {1, 1, 1}, false));
  auto frame = std::make_shared<LoadedSource>();
  frame->kind = assembly::ComponentSourceKind::kAssembly;
  assembly::solver::Pose up;
  up.translation = {0, 0, 5};
  // The order of the members decides the order of the expected warnings: scan first, plain second.
  frame->members.push_back({"scan", "Scan", scan, up});
  frame->members.push_back({"plain", "Plain", plain, {}});

  std::vector<kernel::api::ShapeHandle> solids;
  std::vector<std::string> warnings;
  assembly::solver::Pose at;
  // The frame stands at x 100 and the scan at z 5 inside it, so both offsets must show in the
  // placed solid.
  at.translation = {100, 0, 0};
  ASSERT_TRUE(collect_step_component_solids(ops, *frame, at, "s1", "Frame", solids, warnings));
  // "b0" and "b+0" both read as shell 0, so the one shell is placed twice.
  ASSERT_EQ(solids.size(), 2u);
  const auto placed = ops.bounding_box(solids[0]).value();
  // The box starts at the origin of its file, so its lowest corner shows the combined move
  // directly: x 100 from the frame and z 5 from the member.
  EXPECT_NEAR(placed.min.x, 100, 1e-6);
  EXPECT_NEAR(placed.min.z, 5, 1e-6);
  // The ids are joined with a slash and the names with an angle mark, one step per level of
  // nesting.
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "component s1/scan (Frame \u203a Scan) body b1 could not be matched to its STEP shell and was left out of "
                "the STEP file",
                "component s1/scan (Frame \u203a Scan) body b-1 could not be matched to its STEP shell and was left out "
                "of the STEP file",
                "component s1/plain (Frame \u203a Plain) body b0 has no B-rep geometry and was left out of the STEP "
                "file; export STL or 3MF to include it"}));
  EXPECT_EQ(export_crash_error(std::make_exception_ptr(std::runtime_error("boom"))).message,
            "kernel crashed during export: boom");
}

}  // namespace
}  // namespace vantorel::core::document
