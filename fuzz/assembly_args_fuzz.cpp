// The assembly commands' argument readers and the text-export path checks
// under mutated input.
//
// The first byte picks the reader; the rest is the JSON value (raw bytes
// where it does not parse, for the path check). Checks: a refusal is a
// sentence, an accepted drag holds three-number points, an accepted
// structure is one of the three names in one of its two forms, and a
// dispatched mate_options, check_interference or export_drawing answers
// exactly once.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/json/json.hpp"
#include "core/document/assemblies/assembly_models.hpp"
#include "core/document/store/model_store.hpp"
#include "fuzz/harness.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "shell/commands/assemblies/assembly_args.hpp"
#include "shell/commands/dispatcher.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/testing/stand_in_app.hpp"
#include "shell/files/path_access.hpp"
#include "shell/commands/files/save_text_file.hpp"

namespace {

namespace commands = vantorel::shell::commands;
namespace assemblies = vantorel::shell::commands::assemblies;
namespace json = vantorel::base::json;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

struct Target {
  commands::Shell shell;
  std::string model_id;
};

Target& target() {
  static Target* t = [] {
    auto* made = new Target;
    auto store = std::make_shared<vantorel::core::document::ModelStore>(vantorel::kernel::adapter::make_kernel());
    made->shell.app = std::make_shared<commands::testing::StandInApp>();
    made->shell.states.manage(std::make_shared<commands::VantorelState>(commands::VantorelState{store}));
    made->shell.states.manage(std::make_shared<vantorel::shell::files::PathAccess>());
    const auto doc = json::parse(
        R"({"schema":"vantorel.assembly/1","name":"A","components":[{"id":"c1","source":{"part":{"schema":"vantorel.part/1","name":"b","features":[{"id":"f1","type":"box","size":[10,10,10]}]}}}],"mates":[]})");
    made->model_id = vantorel::core::document::new_assembly(*store, std::nullopt, doc.value()).value().model_id;
    return made;
  }();
  return *t;
}

// Dispatches `command` with the payload aimed at the fixture's assembly and
// waits for its one answer.
void dispatch_once(const char* command, json::Value payload, std::span<const std::uint8_t> input) {
  Target& t = target();
  if (payload.is_object()) payload.as_object().insert_or_assign("modelId", t.model_id);
  std::mutex m;
  std::condition_variable cv;
  int answers = 0;
  auto reply = std::make_shared<commands::Reply>([&](bool, std::string) {
    std::lock_guard lock(m);
    ++answers;
    cv.notify_all();
  });
  expect(commands::dispatch(t.shell, commands::Invocation{command, commands::Payload{std::move(payload)}, reply}),
         "a command unknown to dispatch", input);
  std::unique_lock lock(m);
  expect(cv.wait_for(lock, std::chrono::seconds(60), [&] { return answers > 0; }), "a command that never answered", input);
  lock.unlock();
  reply.reset();
  expect(answers == 1, "a command that answered more than once", input);
}

void one(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::string_view text(reinterpret_cast<const char*>(input.data() + 1), input.size() - 1);
  const unsigned pick = input[0] % 8;
  if (pick == 5) {
    // Path checks take any bytes.
    const bool accepted = commands::files::is_text_export_path(text);
    expect(!accepted || (text.front() == '/' && commands::files::text_export_extension(text).has_value()),
           "a text export path accepted without being absolute with an extension", input);
    return;
  }
  auto parsed = json::parse(text);
  if (!parsed) return;
  const json::Value& value = *parsed;
  switch (pick) {
    case 0: {
      auto drag = assemblies::read_drag(value);
      if (!drag) expect(!drag.error().empty(), "a drag refused without a sentence", input);
      else expect(value.is_object() ? value.as_object().size() == 3 : value.is_array() && value.as_array().size() == 3,
                  "a drag accepted in neither of its two forms", input);
      break;
    }
    case 1: {
      auto point = assemblies::read_point3(value);
      if (!point) expect(!point.error().empty(), "a point refused without a sentence", input);
      else expect(value.is_array() && value.as_array().size() == 3, "a point accepted that is not three numbers", input);
      break;
    }
    case 2: {
      auto structure = assemblies::read_bom_structure(value);
      if (!structure) {
        expect(!structure.error().empty(), "a structure refused without a sentence", input);
      } else {
        const bool named = value.is_string() ||
                           (value.is_object() && value.as_object().size() == 1 && value.as_object().begin()->value.is_null());
        expect(named, "a structure accepted in neither of its two forms", input);
      }
      break;
    }
    case 3: {
      auto ref = assemblies::read_mate_ref(value);
      if (!ref) expect(!ref.error().empty(), "a mate reference refused without a sentence", input);
      break;
    }
    case 4: dispatch_once("mate_options", value, input); break;
    // The components list and the export arguments (path, format, sheet):
    // no path is granted, so nothing is ever written.
    case 6: dispatch_once("check_interference", value, input); break;
    case 7: dispatch_once("export_drawing", value, input); break;
    default: break;
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(assembly_args) { return vantorel::fuzz::run(argc, argv, "assembly_args", one); }
