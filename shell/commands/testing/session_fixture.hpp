#pragma once
// A shell with a model store and this run's recovery session in a folder of
// its own (removed at the end), and parts added at given revisions.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/json/json.hpp"
#include "core/document/store/model_store.hpp"
#include "core/part/part_document.hpp"
#include "shell/commands/base/shell.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/files/recovery_state.hpp"

namespace vantorel::shell::commands::testing {

struct SessionFixture {
  std::filesystem::path root;
  Shell shell;
  std::shared_ptr<core::document::ModelStore> store = std::make_shared<core::document::ModelStore>(nullptr);
  std::shared_ptr<shell::files::RecoveryState> recovery = std::make_shared<shell::files::RecoveryState>();

  explicit SessionFixture(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    recovery->set_store(root / "recovery", "s1-1");
    std::filesystem::create_directories(session());
    shell.states.manage(std::make_shared<VantorelState>(VantorelState{store}));
    shell.states.manage(recovery);
  }
  ~SessionFixture() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::filesystem::path session() const { return root / "recovery" / "s1-1"; }

  // An empty part named "Part <id>" at `revision`, saved at `saved` (none: never).
  void add_part(const std::string& id, std::uint64_t revision, std::optional<std::uint64_t> saved) {
    auto part = std::make_shared<core::document::OpenPart>(id);
    auto read = core::part::read_part_document(
        base::json::parse(R"({"schema":"vantorel.part/1","name":"Part )" + id + R"(","features":[]})").value());
    part->state().document = std::move(read).value();
    part->state().revision = revision;
    part->state().saved_revision = saved;
    part->state().cache_blob = core::document::GeometryCacheBlob{};
    store->add_model(core::document::OpenModel{id, part});
  }
};

}  // namespace vantorel::shell::commands::testing
