// Opening file contents by their extension, with a kernel whose STEP
// import is scripted (a body for text starting "ISO-10303-21", an error
// otherwise) and whose part operations are the real kernel's.
//
// The first byte of an input picks the extension (vtpt, vtasm, vtdrw,
// step, or none), the rest is the file's content; the file's folder does
// not exist, so a drawing finds its source only among the open models (a
// part "m1" is open). Checks:
//   * nothing escapes; a refusal is one non-empty sentence;
//   * a success adds exactly one model, of the kind the extension says, and
//     answers its summary; a refusal adds none (the models of each input are
//     closed again afterwards).
#include <memory>
#include <span>
#include <string>

#include "base/json/json.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/part/part_document.hpp"
#include "fuzz/harness.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace document = vantorel::core::document;
namespace regen = vantorel::core::regen;
namespace api = vantorel::kernel::api;

struct ScriptedKernel : api::Kernel {
  std::shared_ptr<const api::Kernel> real = vantorel::kernel::adapter::make_kernel();
  std::string_view name() const override { return real->name(); }
  api::KernelResult<api::ModelImport> import_model_file(std::span<const std::uint8_t> bytes,
                                                        double) const override {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!text.starts_with("ISO-10303-21"))
      return vantorel::base::Err(api::KernelError::invalid("not a STEP file"));
    api::DisplayMesh m;
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    m.indices = {0, 1, 2};
    if (text.size() % 3 == 0) m.indices.push_back(7);  // sometimes a broken mesh
    m.face_ranges = {{0, 3}};
    m.face_ids = {0};
    api::ModelImport result;
    result.bodies.push_back({1.0, "Shell #1", m});
    return result;
  }
  const api::KernelOperations* operations() const override { return real->operations(); }
  void release() const override { real->release(); }
  void release_at_rest() const override { real->release_at_rest(); }
};

struct World {
  std::shared_ptr<document::ModelStore> store =
      std::make_shared<document::ModelStore>(std::make_shared<ScriptedKernel>());
  std::string part;
  World() {
    const char* text =
        R"({"schema":"vantorel.part/1","name":"p","features":[)"
        R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":20,"height":10}]},)"
        R"({"id":"e1","type":"extrude","sketch":"s1","distance":5}]})";
    auto doc =
        vantorel::core::part::read_part_document(vantorel::base::json::parse(text).value()).value();
    part = document::open_part_file(*store, doc, std::nullopt, true, {}, std::nullopt).value();
  }
};

void one(std::span<const std::uint8_t> input) {
  static World world;
  document::ModelStore& store = *world.store;
  const char* extensions[] = {".vtpt", ".vtasm", ".vtdrw", ".step", ""};
  const regen::ModelKind kinds[] = {regen::ModelKind::kPart, regen::ModelKind::kAssembly,
                                    regen::ModelKind::kDrawing, regen::ModelKind::kImported,
                                    regen::ModelKind::kImported};
  const std::size_t pick = input.empty() ? 0 : input[0] % 5;
  const auto content = input.empty() ? input : input.subspan(1);
  const std::string path = std::string("/nonexistent/vantorel-fuzz/model") + extensions[pick];

  const std::size_t before = store.model_ids().size();
  const auto opened = document::open_by_extension(store, path, content, 0.05);
  const std::vector<std::string> ids = store.model_ids();
  if (opened) {
    if (ids.size() != before + 1)
      vantorel::fuzz::fail("a success did not add exactly one model", input);
    if (opened.value().kind != kinds[pick])
      vantorel::fuzz::fail("the model is not of the extension's kind", input);
    if (ids.back() != opened.value().model_id)
      vantorel::fuzz::fail("the summary is not the new model's", input);
  } else {
    if (opened.error().message.empty()) vantorel::fuzz::fail("a refusal without a sentence", input);
    if (ids.size() != before)
      vantorel::fuzz::fail("a refusal left a model: " + opened.error().message, input);
  }
  for (const std::string& id : ids)
    if (id != world.part) (void)store.close_model(id);
}

}  // namespace

VANTOREL_FUZZ_MAIN(open_by_extension) {
  return vantorel::fuzz::run(argc, argv, "open_by_extension", one);
}
