// The page's work of an open sketch, given to the recovery snapshot of a
// saved part, under mutated inputs.
//
// Checks:
//   * the snapshot never throws; a refusal is bad_request with a sentence
//     and leaves the session folder empty;
//   * an accepted one writes the part with the sketch's work and a record
//     that names the sketch, and reads back as a part file;
//   * the open part's own document is never changed.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/store/model_store.hpp"
#include "fuzz/harness.hpp"
#include "shell/files/recovery_state.hpp"

namespace {

namespace doc = vantorel::core::document;
namespace fs = std::filesystem;

struct Scene {
  fs::path root;
  std::shared_ptr<doc::ModelStore> store = std::make_shared<doc::ModelStore>(nullptr);
  vantorel::shell::files::RecoveryState recovery;
  std::shared_ptr<doc::OpenPart> part;
  vantorel::core::part::PartDocument original;

  Scene() {
    std::string pattern = (fs::temp_directory_path() / "vantorel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    recovery.set_store(root / "recovery", "s1-1");
    const auto text = vantorel::base::json::parse(
        R"({"schema":"vantorel.part/1","name":"Plate","features":[{"id":"s1","type":"sketch","plane":{"base":"XY"},)"
        R"("profiles":[{"kind":"rect","width":20,"height":10}]},{"id":"e1","type":"extrude","sketch":"s1","distance":4}]})");
    original = vantorel::core::part::read_part_document(text.value()).value();
    part = std::make_shared<doc::OpenPart>("m1");
    part->state().document = original;
    part->state().path = root / "plate.vtpt";
    part->state().revision = 3;
    part->state().saved_revision = 3;
    store->add_model(doc::OpenModel{"m1", part});
  }
  fs::path session() const { return root / "recovery" / "s1-1"; }
};

Scene& scene() {
  static Scene s;
  return s;
}

long g_kept = 0;

void one(std::span<const std::uint8_t> input) {
  Scene& s = scene();
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  s.recovery.set_open_sketch("m1", std::string(text));
  auto written = s.recovery.snapshot("m1", *s.store);
  s.recovery.set_open_sketch("m1", std::nullopt);
  if (!(s.part->state().document == s.original))
    vantorel::fuzz::fail("the open part was changed", input);
  if (!written) {
    if (written.error().message.empty() ||
        written.error().code != vantorel::core::operation::ErrorCode::kBadRequest)
      vantorel::fuzz::fail("refusal without its sentence, or not a bad request", input);
    if (fs::exists(s.session()) && !fs::is_empty(s.session()))
      vantorel::fuzz::fail("a refused snapshot left files", input);
    return;
  }
  ++g_kept;
  if (!written.value() || !written.value()->open_sketch)
    vantorel::fuzz::fail("an accepted snapshot names no sketch", input);
  const std::string snapshot = [&] {
    std::ifstream in(s.session() / "m1.vtpt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  if (!doc::parse_part_file(
          std::span(reinterpret_cast<const std::uint8_t*>(snapshot.data()), snapshot.size())))
    vantorel::fuzz::fail("the snapshot does not read as a part file", input);
  // Left again: the saved part needs no snapshot, and the next input starts from an empty folder.
  auto removed = s.recovery.snapshot("m1", *s.store);
  if (!removed || removed.value())
    vantorel::fuzz::fail("the saved part's snapshot was not removed", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(recovery_sketch) {
  const int code = vantorel::fuzz::run(argc, argv, "recovery_sketch", one);
  std::printf("sketch snapshots kept: %ld\n", g_kept);
  std::error_code ignored;
  fs::remove_all(scene().root, ignored);
  return code;
}
