// Assembly files loaded as sub-assembly components: resolution (keys,
// cycles, depth), then the loader (validation, the nested regeneration with
// its mates, flattening).
//
// Each input is written as the file top.vtasm in a folder that also holds
// a box part (a.vtpt) and a sub-assembly of two of them (pair.vtasm), then
// resolved and loaded as the source {"path": "top.vtasm"}. Checks:
//   * neither step throws; a refusal is one non-empty sentence;
//   * resolution leaves the ancestor list as it found it, and gives the
//     same key twice for unchanged files;
//   * a loaded sub-assembly has bodies, each id unique and prefixed by the
//     component it came from.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>

#include "core/document/loading/component_loader.hpp"
#include "core/document/loading/source_resolution.hpp"
#include "fuzz/harness.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace {

namespace fs = std::filesystem;
namespace doc = vantorel::core::document;
using vantorel::core::assembly::ComponentSource;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

struct Folder {
  fs::path path;
  Folder() {
    char pattern[] = "/tmp/vantorel-loading-fuzz-XXXXXX";
    path = ::mkdtemp(pattern);
    write("a.vtpt", R"({"schema":"vantorel.part/1","name":"a","units":"mm","features":[)"
                    R"({"id":"f1","type":"box","size":[10,10,10],"corner":[0,0,0]}]})");
    write("pair.vtasm",
          R"({"schema":"vantorel.assembly/1","name":"pair","units":"mm","components":[)"
          R"({"id":"c1","source":{"path":"a.vtpt"},"fixed":true},)"
          R"({"id":"c2","source":{"path":"a.vtpt"},"transform":{"position":[0,0,20]}}]})");
  }
  ~Folder() { fs::remove_all(path); }
  void write(const std::string& name, std::string_view text) const {
    std::ofstream(path / name, std::ios::binary) << text;
  }
};

const Folder& folder() {
  static const Folder f;
  return f;
}

doc::ModelStore& store() {
  static const std::shared_ptr<doc::ModelStore> s =
      std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
  return *s;
}

void one(std::span<const std::uint8_t> input) {
  folder().write("top.vtasm",
                 std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
  const ComponentSource source = ComponentSource::of_path("top.vtasm");
  std::vector<fs::path> ancestors;
  auto first = doc::resolve_component_source(source, folder().path, ancestors);
  expect(ancestors.empty(), "resolution left an ancestor behind", input);
  auto second = doc::resolve_component_source(source, folder().path, ancestors);
  expect(first.has_value() == second.has_value(), "resolution changed its mind", input);
  if (!first) {
    expect(!first.error().message.empty(), "empty resolution refusal", input);
    return;
  }
  expect(first->key == second->key, "the key of unchanged files changed", input);

  auto loaded = doc::load_component_source({.store = store(), .base = folder().path, .opening = nullptr}, source);
  if (!loaded) {
    expect(!loaded.error().empty(), "empty load refusal", input);
    return;
  }
  const auto& s = **loaded;
  expect(!s.bodies.empty() && s.bodies.size() == s.model.bodies.size(),
         "a loaded source without its bodies", input);
  std::set<std::string> ids;
  for (const auto& b : s.bodies) {
    expect(ids.insert(b.id).second, "two bodies share an id", input);
    expect(b.id.find('.') != std::string::npos, "a flattened body without its component", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(component_loading) {
  return vantorel::fuzz::run(argc, argv, "component_loading", one);
}
