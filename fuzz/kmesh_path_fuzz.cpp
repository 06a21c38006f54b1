// The "kmesh" responder's reading of request paths: decoding, splitting,
// the snapshot segment and the lookup in a store holding an imported model
// and an assembly. Checks:
//   * the decoded text is valid UTF-8, and text without "%" decodes to
//     itself made valid;
//   * escaping every "%" and "/" of the decoded text and decoding again
//     gives it back (so an encoded meshPath answers as the plain one);
//   * a split address joins back to the decoded text without its leading
//     slashes; a snapshot key reads back from its own spelling;
//   * the answer is 200 with a body and the three headers, or 404 with no
//     body and only the origin header; a 200 names a stored buffer.
#include <cstdio>
#include <memory>
#include <string>

#include "base/utf8.hpp"
#include "core/assembly/report/build_report.hpp"
#include "core/document/store/model_store.hpp"
#include "fuzz/harness.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "shell/commands/base/states.hpp"
#include "shell/commands/kmesh/kmesh_responder.hpp"
#include "shell/commands/kmesh/mesh_address.hpp"

namespace {

namespace doc = vantorel::core::document;
namespace kmesh = vantorel::shell::commands::kmesh;
namespace regen = vantorel::core::assembly::regen;
using vantorel::core::operation::MeshBytes;

void expect(bool holds, std::string_view what, std::span<const std::uint8_t> input) {
  if (!holds) vantorel::fuzz::fail(what, input);
}

MeshBytes bytes(std::string_view text) { return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()); }

struct Fixture {
  Fixture() {
    store = std::make_shared<doc::ModelStore>(vantorel::kernel::adapter::make_kernel());
    shell.states.manage(std::make_shared<vantorel::shell::commands::VantorelState>(
        vantorel::shell::commands::VantorelState{store}));
    auto import = std::make_shared<doc::OpenImport>();
    import->id = store->next_model_id();  // m1
    import->bodies = {{"b0", "a", bytes("KDM1-0")}, {"b1", "b", bytes("KDM1-1")}};
    store->add_model({import->id, import});
    auto assembly = std::make_shared<doc::OpenAssembly>();
    assembly->id = store->next_model_id();  // m2
    auto source = std::make_shared<regen::LoadedSource>();
    source->key = "path:/home/u/box.vtpt@1";
    source->bodies.push_back({});
    source->bodies.back().id = "b0";
    source->bodies.back().kdm = bytes("KDM1-a");
    auto result = std::make_shared<regen::AssemblyRegenResult>();
    result->components.push_back({});
    result->components.back().id = "c1";
    result->components.back().source = source;
    assembly->undo.push_back({{}, result});
    store->add_model({assembly->id, assembly});
  }
  std::shared_ptr<doc::ModelStore> store;
  vantorel::shell::commands::Shell shell;
};

std::string escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%') out += "%25";
    else if (c == '/') out += "%2f";
    else out.push_back(c);
  }
  return out;
}

void one(std::span<const std::uint8_t> input) {
  static Fixture fixture;
  const std::string_view sent(reinterpret_cast<const char*>(input.data()), input.size());
  const std::string decoded = kmesh::decode_request_path(sent);
  expect(vantorel::base::lossy_utf8(decoded) == decoded, "the decoded path is not valid UTF-8", input);
  if (sent.find('%') == std::string_view::npos) {
    expect(decoded == vantorel::base::lossy_utf8(sent), "a path without escapes changed", input);
  }
  expect(kmesh::decode_request_path(escape(decoded)) == decoded, "escaped text does not decode back", input);

  auto address = kmesh::split_mesh_path(decoded);
  if (address) {
    std::string joined = "mesh/" + address->model_id + "/";
    if (address->snapshot) joined += *address->snapshot + "/";
    joined += address->body_id;
    std::string_view rest = decoded;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    expect(joined == rest, "the split address does not join back", input);
    if (address->snapshot) {
      if (auto key = kmesh::read_snapshot_key(*address->snapshot)) {
        const std::string spelled =
            (key->history == kmesh::SnapshotKey::History::kPreview ? "preview" : "r") + std::to_string(key->number);
        auto again = kmesh::read_snapshot_key(spelled);
        expect(again && again->number == key->number, "a snapshot key does not read back", input);
      }
    }
  }

  const auto response = kmesh::load_kmesh_body(fixture.shell, decoded);
  if (response.status == 200) {
    expect(address.has_value() && response.body && response.headers.size() == 3, "a 200 without its parts", input);
  } else {
    expect(response.status == 404 && !response.body && response.headers.size() == 1, "a malformed 404", input);
  }
}

}  // namespace

VANTOREL_FUZZ_MAIN(kmesh_path) { return vantorel::fuzz::run(argc, argv, "kmesh_path", one); }
