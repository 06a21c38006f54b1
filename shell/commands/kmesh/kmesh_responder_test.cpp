/*
 * Checks mesh requests from the raw path to the finished answer. MeshStore fills one store with a
 * part, a dry-run preview, an import and an assembly whose components sit in the current result,
 * the undo stack and the component cache, so that each place the lookup searches, redo aside, has
 * a buffer of its own. The tests then take the steps apart: decoding alone, decoding plus lookup
 * on the calling thread, and the handler with its hop to the blocking pool.
 */
#include "shell/commands/kmesh/kmesh_responder.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/assembly/report/build_report.hpp"
#include "core/document/store/part_edits.hpp"
#include "core/document/store/part_opening.hpp"
#include "shell/commands/frame_test_support.hpp"
#include "shell/commands/kmesh/mesh_address.hpp"

namespace vantorel::shell::commands::kmesh {
namespace {

namespace doc = core::document;
namespace regen = core::assembly::regen;
using core::operation::MeshBytes;
using frame::testing::CommandShell;
using frame::testing::parse;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The text doubles as the buffer's content, so a test can tell from the bytes which stored mesh
// was answered.
MeshBytes bytes(std::string_view text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// A loaded source with a single body; the key is what the component mesh token is made from.
regen::SourceHandle source_with(std::string key, std::string body_id, MeshBytes mesh) {
  auto source = std::make_shared<regen::LoadedSource>();
  source->key = std::move(key);
  regen::SourceBody body;
  body.id = std::move(body_id);
  body.kdm = std::move(mesh);
  source->bodies.push_back(std::move(body));
  return source;
}

// One regeneration result with one component, which an address can name by its id or by its
// source's token.
doc::AssemblyResultHandle result_with(std::string component_id, regen::SourceHandle source) {
  auto result = std::make_shared<regen::AssemblyRegenResult>();
  regen::ComponentState c;
  c.id = std::move(component_id);
  c.source = std::move(source);
  result->components.push_back(std::move(c));
  return result;
}

// One model of every kind that serves meshes, with a buffer apiece.
struct MeshStore {
  MeshStore() {
    auto document = core::part::read_part_document(
        parse(R"({"schema":"vantorel.part/1","name":"p","features":[)"
              R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":20,"height":10}]},)"
              R"({"id":"e1","type":"extrude","sketch":"s1","distance":5}]})"));
    part = doc::open_part_file(*s.store, document.value(), std::nullopt, true, {}, std::nullopt).value();
    auto opened = s.store->find_part(part).value();
    {
      // The part's state is read under its shared lock, and the handle copied here is later
      // compared with the answered one.
      std::shared_lock lock(opened->state_lock());
      part_body = opened->state().result->bodies.at(0).id;
      part_mesh = opened->state().result->bodies.at(0).mesh;
    }
    // A dry run with distance 8 instead of 5 adds a preview; its address is taken from the report,
    // so the test does not assume the preview's number.
    auto dry = doc::apply_part_operations(
        *s.store, part, parse(R"([{"op":"update_feature","id":"e1","patch":{"distance":8}}])").as_array(), true, true);
    preview_path = dry.value().report.bodies.at(0).mesh_path;

    imported = s.store->next_model_id();
    auto import = std::make_shared<doc::OpenImport>();
    import->id = imported;
    import->bodies = {{"b0", "first", bytes("KDM1-b0")}, {"b1", "second", bytes("KDM1-b1")}};
    s.store->add_model({imported, import});

    assembly = s.store->next_model_id();
    auto asm_model = std::make_shared<doc::OpenAssembly>();
    asm_model->id = assembly;
    asm_model->result = result_with("base", source_with("part:embedded@1", "b0", bytes("KDM1-base")));
    // The undo stack is searched from its back, so "box" is tried before "gone"; finding "gone"
    // proves the walk goes past the newest entry.
    asm_model->undo.push_back({{}, result_with("gone", source_with("step:x", "b0", bytes("KDM1-gone")))});
    asm_model->undo.push_back({{}, result_with("box", source_with(file_key, "b0", bytes("KDM1-file")))});
    s.store->add_model({assembly, asm_model});
    // No component of the assembly has this source, so a hit on it must come from the cache, the
    // last place searched.
    s.store->component_loading().cache.insert(source_with("path:/srv/cached.vtpt@77", "b3", bytes("KDM1-cached")));
  }

  CommandShell s;
  std::string part, part_body, preview_path, imported, assembly;
  MeshBytes part_mesh;
  // Its initializer runs before the constructor's body, which already uses the key. The slashes in
  // it are why an address carries a token in its place.
  const std::string file_key = "path:/home/u/models/box.vtpt@2c880e2d9fee3366";
};

// Headers are compared as an ordered list, so the responder must write them in this order.
const Headers kFound{{"Content-Type", "application/octet-stream"},
                     {"Access-Control-Allow-Origin", "webshell://localhost"},
                     {"Cache-Control", "no-store"}};
const Headers kMissing{{"Access-Control-Allow-Origin", "webshell://localhost"}};

// Escapes just the slash, as "mesh/m1/b0" becomes "mesh%2Fm1%2Fb0"; other characters go through
// unchanged, a "%" included.
std::string encode_component(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '/') {
      out += "%2F";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

TEST(KmeshDecode, EscapesBecomeBytesAndEverythingElsePasses) {
  struct Case {
    const char* sent;
    const char* decoded;
  };
  // "%%41" gives "%A": the first "%" has no two hex digits after it and stays, and the second
  // starts a valid escape. "%C3%A9" shows that bytes are joined before they are read as UTF-8,
  // while the lone byte of "%FF" is ill-formed and becomes U+FFFD.
  const Case cases[] = {
      {"mesh%2Fm1%2fb0", "mesh/m1/b0"}, {"%6Desh/%6desh", "mesh/mesh"}, {"a%zzb", "a%zzb"},
      {"ab%", "ab%"},                    {"ab%4", "ab%4"},                {"%%41", "%A"},
      {"%FF", "\xEF\xBF\xBD"},           {"%C3%A9", "\xC3\xA9"},          {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_request_path(c.sent), c.decoded) << c.sent;
}

TEST(KmeshLookup, AnswersTheStoredBufferOr404) {
  MeshStore m;
  const std::string token = core::assembly::component_mesh_token(m.file_key);
  struct Case {
    std::string path;
    const char* body;  // nullptr: 404
  };
  const std::string part_rev = "mesh/" + m.part + "/r1/" + m.part_body;
  // The overflowing revision is 2^64 + 1, which would wrap to 1, a revision that exists, so a
  // wrapping parser would answer 200 here. "r01" does read as 1. For the assembly "r1" is no
  // revision but a component name, and no component bears it.
  const Case cases[] = {
      {encode_component("mesh/" + m.imported + "/b1"), "KDM1-b1"},
      {"/mesh/" + m.imported + "/b0", "KDM1-b0"},
      {"//mesh/" + m.imported + "/b0", "KDM1-b0"},
      {"Mesh/" + m.imported + "/b0", nullptr},
      {"mesh/" + m.imported, nullptr},
      {"mesh/" + m.imported + "/b0/x/y", nullptr},
      {"mesh/" + m.imported + "/b9", nullptr},
      {"mesh/m999/b0", nullptr},
      {encode_component(m.preview_path), "preview"},
      {encode_component(part_rev), "part"},
      {"mesh/" + m.part + "/" + m.part_body, nullptr},  // a part has no current-state form
      {"mesh/" + m.part + "/r/" + m.part_body, nullptr},
      {"mesh/" + m.part + "/preview/" + m.part_body, nullptr},
      {"mesh/" + m.part + "/r+1/" + m.part_body, nullptr},
      {"mesh/" + m.part + "/r-1/" + m.part_body, nullptr},
      {"mesh/" + m.part + "/r01/" + m.part_body, "part"},
      {"mesh/" + m.part + "/r18446744073709551617/" + m.part_body, nullptr},
      {"mesh/" + m.part + "/r99/" + m.part_body, nullptr},
      {"mesh/" + m.part + "/r1/b-none", nullptr},
      {"mesh/" + m.assembly + "/base/b0", "KDM1-base"},
      {encode_component("mesh/" + m.assembly + "/" + token + "/b0"), "KDM1-file"},  // undo stack only
      {"mesh/" + m.assembly + "/gone/b0", "KDM1-gone"},
      {"mesh/" + m.assembly + "/" + core::assembly::component_mesh_token("path:/srv/cached.vtpt@77") + "/b3",
       "KDM1-cached"},
      {"mesh/" + m.assembly + "/r1/b0", nullptr},
      {"mesh/" + m.assembly + "/base/b9", nullptr},
  };
  for (const Case& c : cases) {
    SchemeResponse r = load_kmesh_body(m.s.shell, decode_request_path(c.path));
    if (c.body == nullptr) {
      EXPECT_EQ(r.status, 404) << c.path;
      EXPECT_EQ(r.headers, kMissing) << c.path;
      EXPECT_FALSE(r.body) << c.path;
      continue;
    }
    // Fatal, because the checks below read through the body pointer.
    ASSERT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.headers, kFound);
    ASSERT_TRUE(r.body);
    // "part" and "preview" are markers, not contents: those meshes come from the real kernel, so
    // the part is compared by handle and the preview just has to be present.
    if (std::string_view(c.body) == "part") {
      EXPECT_EQ(r.body, m.part_mesh);  // the stored buffer itself, not a copy
    } else if (std::string_view(c.body) != "preview") {
      EXPECT_EQ(std::string(r.body->begin(), r.body->end()), c.body) << c.path;
    }
  }
}

// The mesh paths an assembly's report writes hold no slash of a file key,
// so a file component's bodies resolve.
TEST(KmeshLookup, AssemblyReportPathsOfAFileComponentResolve) {
  MeshStore m;
  auto reports = core::assembly::assembly_body_reports(m.assembly, result_with("box", source_with(m.file_key, "b0", bytes("x")))->components);
  ASSERT_EQ(reports.size(), 1u);
  // Three slashes separate "mesh", model, component and body; a slash from the file key would
  // raise the count and the split would refuse the path.
  EXPECT_EQ(std::count(reports[0].mesh_path.begin(), reports[0].mesh_path.end(), '/'), 3);
  // The reported result is not in the store itself. The path resolves because the undo stack holds
  // a source with the same key and thus the same token.
  EXPECT_EQ(load_kmesh_body(m.s.shell, decode_request_path(encode_component(reports[0].mesh_path))).status, 200);
}

// Keeps the answer, the answering thread and a count. The two plain fields are written before the
// promise is set, so a test that has waited on the future can read them without a lock.
struct RecordingResponder : SchemeResponder {
  void respond(SchemeResponse response) override {
    ++answers;
    thread = std::this_thread::get_id();
    got.set_value(std::move(response));
  }
  int answers = 0;
  std::thread::id thread;
  std::promise<SchemeResponse> got;
};

TEST(KmeshResponder, AnswersOnceFromTheBlockingPool) {
  MeshStore m;
  SchemeHandler handler = make_kmesh_handler(m.s.shell);
  for (const std::string& path : {encode_component("mesh/" + m.imported + "/b0"), std::string("nothing")}) {
    auto responder = std::make_shared<RecordingResponder>();
    auto future = responder->got.get_future();
    handler(path, responder);
    // The test holds the responder too, so an answer that never comes would not break the promise;
    // the time limit turns it into a failure instead of a hang.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    SchemeResponse r = future.get();
    EXPECT_EQ(r.status, path == "nothing" ? 404 : 200);
    // Proves the lookup left the calling thread, for the 404 as well as for the 200.
    EXPECT_NE(responder->thread, std::this_thread::get_id());
    EXPECT_EQ(responder->answers, 1);
  }
}

}  // namespace
}  // namespace vantorel::shell::commands::kmesh
