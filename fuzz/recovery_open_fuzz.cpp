// recovery_open over damaged recovery records and snapshots, on a real
// model store.
//
// An input is a record file's text, the separator "\n--\n", then the
// snapshot's bytes (no separator: all record, empty snapshot). The entry is
// stored under the id "s100-7/m1" of an earlier run and reopened. Checks:
//   * an answer always comes; a refusal is a command error body with one of
//     the nine code words and a sentence, and leaves the entry's files and
//     the open models as they were;
//   * a success answers a summary, adds exactly one model and removes the
//     entry's files.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/document/recovery/recovery_entry.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/store/model_summary.hpp"
#include "fuzz/harness.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/files/recovery_state.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = vantorel::base::json;
namespace doc = vantorel::core::document;
namespace commands = vantorel::shell::commands;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

struct Fixture {
  fs::path root;
  commands::Shell shell;
  std::shared_ptr<doc::ModelStore> store;
  Fixture() {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "recovery-open-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
    shell.states.manage(std::make_shared<commands::VantorelState>(commands::VantorelState{store}));
    auto recovery = std::make_shared<vantorel::shell::files::RecoveryState>();
    recovery->set_store(root, "s200-8");
    shell.states.manage(recovery);
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::size_t models() const { return doc::summarize_open_models(*store).size(); }
};

std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

void one(std::span<const std::uint8_t> input) {
  static Fixture f;
  const std::string_view raw(reinterpret_cast<const char*>(input.data()), input.size());
  const std::size_t cut = raw.find("\n--\n");
  const std::string_view record = raw.substr(0, cut);
  const std::string_view snapshot = cut == std::string_view::npos ? std::string_view() : raw.substr(cut + 4);

  const fs::path folder = f.root / "s100-7";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  std::ofstream(folder / "m1.json", std::ios::binary) << record;
  // The snapshot under the extension the record's kind asks for, when it reads.
  std::string kind = "part";
  if (auto entry = doc::read_recovery_entry(record)) kind = entry.value().kind;
  std::ofstream(folder / ("m1." + std::string(doc::snapshot_extension(kind))), std::ios::binary) << snapshot;
  const auto before_files = files_in(folder);
  const std::size_t before_models = f.models();

  auto answered = std::make_shared<std::promise<std::pair<bool, std::string>>>();
  auto answer = answered->get_future();
  commands::Invocation call{"recovery_open", commands::Payload{json::parse(R"({"id":"s100-7/m1"})").value()},
                            std::make_shared<commands::Reply>([answered](bool ok, std::string text) {
                              answered->set_value({ok, std::move(text)});
                            })};
  expect(commands::dispatch(f.shell, std::move(call)), "recovery_open was not dispatched", input);
  expect(answer.wait_for(std::chrono::seconds(100)) == std::future_status::ready, "no answer", input);
  const auto [ok, text] = answer.get();
  const auto body = json::parse(text);
  expect(body.has_value(), "an answer that is not JSON", input);
  if (ok) {
    expect(body.value().is_object() && body.value().find("modelId") != nullptr, "a success without a summary", input);
    expect(f.models() == before_models + 1, "a success did not add one model", input);
    expect(!fs::exists(folder / "m1.json"), "a reopened entry's record stayed", input);
  } else {
    static const std::set<std::string> kWords = {"bad_request", "not_found", "io",        "parse",   "unsupported",
                                                 "geometry",    "panic",     "cancelled", "internal"};
    const json::Value* code = body.value().is_object() ? body.value().find("code") : nullptr;
    const json::Value* message = body.value().is_object() ? body.value().find("message") : nullptr;
    expect(code && code->is_string() && kWords.count(code->as_string()) == 1, "a refusal without a code word", input);
    expect(message && message->is_string() && !message->as_string().empty(), "a refusal without a sentence", input);
    expect(files_in(folder) == before_files, "a refusal changed the recovery folder", input);
    expect(f.models() == before_models, "a refusal left a model open", input);
  }
  for (const auto& info : doc::summarize_open_models(*f.store)) (void)f.store->close_model(info.model_id);
}

}  // namespace

VANTOREL_FUZZ_MAIN(recovery_open) { return vantorel::fuzz::run(argc, argv, "recovery_open", one); }
