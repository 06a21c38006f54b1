#include "core/document/store/recognition.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/document/store/testing/analysis_test_support.hpp"
#include "core/regen/imports/step_content_key.hpp"
#include "kernel/api/forwarding_operations.hpp"

namespace vantorel::core::document {
namespace {

namespace api = kernel::api;
namespace fs = std::filesystem;
using operation::ErrorCode;
using namespace testing;

struct TempFolder {
  fs::path path;
  TempFolder() {
    char pattern[] = "/tmp/vantorel-recognize-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// The STEP text of one box, as another program would have written it.
std::string box_step(const ModelStore& store, const kernel::core::Point3& opposite) {
  const auto& ops = *store.kernel()->operations();
  const auto body = ops.box({0, 0, 0}, opposite).value();
  return ops.step_export(std::span(&body, 1), "block").value();
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(RecognizeFeatures, FilletedBlockGivesConvexFilletsOfItsRadius) {
  ModelStore store(analysis_kernel());
  const std::string id = open_features(
      store,
      R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":20,"height":10}]},)"
      R"({"id":"e1","type":"extrude","sketch":"s1","distance":5},)"
      R"({"id":"f1","type":"fillet","edges":{"parallel":"Z"},"radius":2})");
  const auto r = recognize_features(store, id, std::nullopt);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r.value().model_id, id);
  EXPECT_EQ(r.value().revision, 1u);
  EXPECT_TRUE(r.value().exact);
  EXPECT_TRUE(r.value().notes.empty());
  ASSERT_EQ(r.value().bodies.size(), 1u);
  const check::BodyFeatures& body = r.value().bodies[0];
  EXPECT_EQ(body.body_id, "b0");
  EXPECT_EQ(body.faces, 10u);
  ASSERT_EQ(body.fillets.size(), 4u);
  for (const check::RecognizedFillet& f : body.fillets) {
    EXPECT_EQ(f.radius, 2.0);
    EXPECT_TRUE(f.convex);
    EXPECT_EQ(f.face_ids.size(), 1u);
  }
  EXPECT_TRUE(body.holes.empty());
  EXPECT_EQ(body.planes.size(), 6u);
}

TEST(RecognizeFeatures, CounterboredHoleLinksBothCylindersToItsFeature) {
  ModelStore store(analysis_kernel());
  const std::string id = open_features(
      store, R"({"id":"plate","type":"box","size":[40,20,10]},)"
             R"({"id":"h","type":"hole","plane":{"base":"XY","offset":10},"points":[[10,10]],"size":"M6","through":true,)"
             R"("counterbore":{"diameter":11,"depth":4}})");
  const auto r = recognize_features(store, id, "b0");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r.value().bodies.size(), 1u);
  const auto& holes = r.value().bodies[0].holes;
  ASSERT_EQ(holes.size(), 2u);
  // Ordered by centre: the drill's centre lies below the counterbore's.
  const check::RecognizedHole& drill = holes[0];
  const check::RecognizedHole& bore = holes[1];
  EXPECT_EQ(drill.diameter, 6.6);
  EXPECT_EQ(bore.diameter, 11.0);
  ASSERT_TRUE(drill.wizard && bore.wizard);
  EXPECT_EQ(drill.wizard->role, "drill");
  EXPECT_EQ(bore.wizard->role, "counterbore");
  EXPECT_EQ(drill.wizard->feature, "h");
  EXPECT_EQ(bore.wizard->kind, "counterbore");
  EXPECT_EQ(bore.wizard->size, "M6");
  EXPECT_EQ(bore.wizard->callout, (std::vector<std::string>{"Ø6.6 THRU", "⌴Ø11 ↧4"}));
  EXPECT_TRUE(drill.through);
  EXPECT_FALSE(bore.through);
  EXPECT_EQ(drill.thread, std::nullopt);
  const std::string json = check::recognition_report_json(r.value());
  EXPECT_NE(json.find(R"("role":"counterbore")"), std::string::npos);
  EXPECT_EQ(json.find("threads"), std::string::npos);
}

TEST(RecognizeFeatures, ImportedModelsUseTheirSourceFileOrTheirMeshes) {
  TempFolder folder;
  ModelStore store(analysis_kernel());
  const fs::path step = folder.path / "block.step";
  write(step, box_step(store, {30, 20, 10}));
  const std::vector<ImportedBody> records = {box_display_body(store, "s1", "not the imported name", {0, 0, 0}, {30, 20, 10})};
  const std::string exact = add_import(store, records, step);
  const std::string fitted = add_import(store, records, folder.path / "gone.step");

  const auto from_file = recognize_features(store, exact, std::nullopt);
  ASSERT_TRUE(from_file.has_value()) << from_file.error().message;
  EXPECT_TRUE(from_file.value().exact);
  EXPECT_EQ(from_file.value().revision, std::nullopt);
  ASSERT_EQ(from_file.value().bodies.size(), 1u);
  EXPECT_EQ(from_file.value().bodies[0].body_id, "b0");  // no display record carries the imported body's name
  EXPECT_EQ(from_file.value().bodies[0].planes.size(), 6u);
  EXPECT_EQ(from_file.value().notes,
            std::vector<std::string>{"imported model: exact solids of the source file; face ids are those of the imported "
                                     "model's display mesh and of the part convert_to_part creates from it."});

  const auto from_mesh = recognize_features(store, fitted, std::nullopt);
  ASSERT_TRUE(from_mesh.has_value()) << from_mesh.error().message;
  EXPECT_FALSE(from_mesh.value().exact);
  ASSERT_EQ(from_mesh.value().bodies.size(), 1u);
  const check::BodyFeatures& body = from_mesh.value().bodies[0];
  EXPECT_EQ(body.body_id, "s1");
  ASSERT_EQ(body.planes.size(), 6u);
  EXPECT_EQ(body.planes[0].area, 600.0);  // largest first
  EXPECT_EQ(body.planes[5].area, 200.0);
  EXPECT_TRUE(body.fillets.empty() && body.chamfers.empty() && body.bosses.empty());
  ASSERT_EQ(from_mesh.value().notes.size(), 1u);
  EXPECT_EQ(from_mesh.value().notes[0].rfind("imported model: fitted from the tessellation", 0), 0u);

  const auto unknown = recognize_features(store, fitted, "s2");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message, "no body 's2' in model '" + fitted + "'");
}

TEST(ModelBodiesForAnalysis, ImportsAFileOnceByItsContent) {
  TempFolder folder;
  ModelStore store(analysis_kernel());
  const std::string text = box_step(store, {10, 10, 10});
  write(folder.path / "a.step", text);
  write(folder.path / "b.step", text);
  const std::string a = add_import(store, {}, folder.path / "a.step");
  const std::string b = add_import(store, {}, folder.path / "b.step");
  const auto first = model_bodies_for_analysis(store, a);
  const auto second = model_bodies_for_analysis(store, b);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_TRUE((*first)[0].second.same_shape((*second)[0].second));
  EXPECT_EQ(store.imports()->size(), 1u);

  // The first imported body's name picks its display record's id.
  const std::string named = add_import(store, {{"s7", "", nullptr}}, folder.path / "a.step");
  const auto& imported_name = store.imports()->get(regen::step_content_key(std::vector<std::uint8_t>(text.begin(), text.end())))->bodies[0].name;
  auto entry = std::get<std::shared_ptr<OpenImport>>(store.find_model(named)->model);
  entry->bodies[0].name = imported_name;
  EXPECT_EQ((*model_bodies_for_analysis(store, named))[0].first, "s7");

  write(folder.path / "b.step", box_step(store, {10, 10, 12}));
  ASSERT_TRUE(model_bodies_for_analysis(store, b));
  EXPECT_EQ(store.imports()->size(), 2u);
  fs::remove(folder.path / "b.step");
  EXPECT_EQ(model_bodies_for_analysis(store, b), std::nullopt);

  const std::string part = open_features(store, R"({"type":"box","size":[1,1,1]})");
  EXPECT_EQ(model_bodies_for_analysis(store, part), std::nullopt);
  EXPECT_EQ(model_bodies_for_analysis(store, "m404"), std::nullopt);
}

// The real kernel, calling every body mesh-only.
struct MeshOnlyOps : api::ForwardingOperations {
  using api::ForwardingOperations::ForwardingOperations;
  std::optional<std::string> mesh_only_reason(const api::ShapeHandle&) const override { return "no faces survived"; }
};
struct MeshOnlyKernel : api::Kernel {
  MeshOnlyOps ops{*analysis_kernel()->operations()};
  std::string_view name() const override { return "mesh-only"; }
  api::KernelResult<api::ModelImport> import_model_file(std::span<const std::uint8_t> b, double t) const override {
    return analysis_kernel()->import_model_file(b, t);
  }
  const api::KernelOperations* operations() const override { return &ops; }
  void release() const override { analysis_kernel()->release(); }
  void release_at_rest() const override { analysis_kernel()->release_at_rest(); }
};
struct NoOpsKernel : MeshOnlyKernel {
  const api::KernelOperations* operations() const override { return nullptr; }
};

TEST(RecognizeFeatures, RefusalsAndMeshOnlyNotes) {
  ModelStore store(analysis_kernel());
  const std::string part = open_features(store, R"({"type":"box","size":[1,1,1]})");
  const std::string drawing = add_drawing(store);
  const std::string broken = add_import(store, {{"s1", "A", std::make_shared<const std::vector<std::uint8_t>>(4, 0)}});
  struct Case {
    std::string model;
    std::optional<std::string> body;
    std::string message;
    ErrorCode code;
  } cases[] = {
      {"m404", std::nullopt, "no open model with id 'm404'", ErrorCode::kNotFound},
      {drawing, std::nullopt, "recognize_features works on parts and imported models; '" + drawing + "' is neither",
       ErrorCode::kBadRequest},
      {part, "b3", "no body 'b3' in model '" + part + "'", ErrorCode::kNotFound},
      {broken, "s9", "mesh: buffer too small for KDM header", ErrorCode::kInternal},
  };
  for (const Case& c : cases) {
    const auto r = recognize_features(store, c.model, c.body);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().code, c.code) << c.message;
  }

  const auto entry = store.find_model(part).value();
  ModelStore mesh_only(std::make_shared<MeshOnlyKernel>());
  mesh_only.add_model({"p", entry.model});
  const auto noted = recognize_features(mesh_only, "p", "b0");
  ASSERT_TRUE(noted.has_value()) << noted.error().message;
  EXPECT_TRUE(noted.value().bodies.empty());
  EXPECT_EQ(noted.value().notes, std::vector<std::string>{"body b0 is mesh-only (could not be converted to an exact solid: "
                                                          "no faces survived); it has no exact faces to recognize"});

  ModelStore viewer(std::make_shared<NoOpsKernel>());
  viewer.add_model({"p", entry.model});
  const auto refused = recognize_features(viewer, "p", std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "kernel 'mesh-only' does not support parametric modeling");
  EXPECT_EQ(refused.error().code, ErrorCode::kUnsupported);
}

}  // namespace
}  // namespace vantorel::core::document
