/*
 * Drives the component loader against a temporary folder of part, STEP and assembly files and
 * checks what comes back: one shared source for instances of a file, failures as sentences,
 * flattened sub-assembly bodies, and limits on how much one opening may copy. A test writes its
 * files, loads through `load_component_source` or a guarded regeneration of a whole assembly, then
 * looks at the source handles together with the store's counters and cache. Those counters and the
 * cache belong to the store, so each test makes its own and its counts start from zero. One long
 * test hands shared and copied bodies to the code that measures, exports and draws, and compares
 * the answers. The last tests swap in a kernel with scripted imports and a part file that carries
 * stored geometry.
 */
#include "core/document/loading/component_loader.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "core/assembly/report/build_report.hpp"
#include "core/document/drawings/drawing_source.hpp"
#include "core/document/export/model_export.hpp"
#include "core/document/files/file_access.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/geometry_cache/part_cache.hpp"
#include "core/document/loading/testing/loading_test_support.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/store/assembly_mass.hpp"
#include "core/document/store/entity_resolution.hpp"
#include "core/document/store/interference.hpp"
#include "core/regen/driver/regenerate_part.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using assembly::ComponentSource;
using assembly::ComponentSourceKind;
using assembly::refs::ComponentLoadState;
using assembly::regen::AssemblyRegenResult;
using assembly::regen::SourceHandle;
using testing::assembly_of;
using testing::box_part;
using testing::path_component;
using testing::LoadingFolder;

// The folder is declared before the store, so it is destroyed after the fixture has let go of the
// store. A context refers to the store without owning it and therefore must not outlive the
// fixture it came from.
struct Loading {
  LoadingFolder temp;
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(testing::real_kernel());
  // Returns a fresh context on each call. A test that wants to bound an opening sets `opening` on
  // its own copy, and later calls to `load` are not affected by that budget.
  ComponentLoadContext context() { return {*store, temp.path, kFlattenTriangleBudget, nullptr}; }
  assembly::regen::LoadOutcome load(const ComponentSource& source) {
    return load_component_source(context(), source);
  }
  // Goes from JSON text to a regenerated result, with component paths resolved against the
  // temporary folder. The checks are EXPECT because GoogleTest's fatal ASSERT needs a function
  // returning void. The streamed error text is evaluated just when the check fails, so `error()`
  // is not asked of a good result.
  AssemblyRegenResult regenerate(const std::string& text) {
    auto document = assembly::AssemblyDocument::deserialize(text);
    EXPECT_TRUE(document) << document.error().message;
    auto r = regenerate_assembly_guarded(*store, *document, temp.path, std::nullopt);
    EXPECT_TRUE(r) << r.error();
    return std::move(r).value();
  }
};

// Twenty components name the same file. Equal handles show that they hold one source, and the
// regeneration counter shows that the part was built once and not twenty times with nineteen
// results thrown away.
TEST(LoadComponentSource, TwentyInstancesOfOnePartLoadOnce) {
  Loading l;
  l.temp.write("block.vtpt", box_part("block"));
  std::string components;
  for (int i = 1; i <= 20; ++i)
    components += (i > 1 ? "," : "") + path_component("c" + std::to_string(i), "block.vtpt");
  const AssemblyRegenResult r = l.regenerate(assembly_of("many", components));
  ASSERT_EQ(r.components.size(), 20u);
  for (const auto& c : r.components) {
    ASSERT_EQ(c.state, ComponentLoadState::kOk) << c.message.value_or("");
    EXPECT_EQ(c.source, r.components[0].source);
  }
  // Refers into `r`, which stays alive to the end of the test, so the handle from the first
  // regeneration can still be compared with the one from the second.
  const SourceHandle& block = r.components[0].source;
  EXPECT_EQ(block->name, "block");
  EXPECT_EQ(block->kind, ComponentSourceKind::kPart);
  EXPECT_EQ(block->id, "d1");
  ASSERT_EQ(block->bodies.size(), 1u);
  EXPECT_TRUE(block->bodies[0].solid);
  EXPECT_FALSE(block->bodies[0].mesh->positions.empty());
  EXPECT_EQ(l.store->component_loading().regenerations.load(), 1u);

  // A second regeneration answers from the cache: the same source, no work.
  const AssemblyRegenResult again = l.regenerate(assembly_of("many", components));
  EXPECT_EQ(again.components[0].source, block);
  EXPECT_EQ(l.store->component_loading().regenerations.load(), 1u);
}

// The threads may overlap or run one after the other, and the expectations hold for both: equal
// handles and one cache entry. The test does not count regenerations.
TEST(LoadComponentSource, TwoThreadsLoadingOneKeyShareOneSource) {
  Loading l;
  l.temp.write("block.vtpt", box_part("block"));
  // Each handle is written by one thread and read after both joins, so the two variables need no
  // lock.
  SourceHandle first, second;
  std::thread a([&] { first = l.load(ComponentSource::of_path("block.vtpt")).value(); });
  std::thread b([&] { second = l.load(ComponentSource::of_path("block.vtpt")).value(); });
  a.join();
  b.join();
  EXPECT_EQ(first, second);
  EXPECT_EQ(l.store->component_loading().cache.size(), 1u);
}

TEST(LoadComponentSource, StepFilesBecomeMeshOnlyBodies) {
  Loading l;
  const fs::path cube = fs::path(VANTOREL_SOURCE_DIR) / "kernel/io/save/testdata/unit_cube.step";
  // The name has two dots on purpose: taking off the last extension must give "unit.cube", while
  // cutting at the first dot would give "unit".
  fs::copy_file(cube, l.temp.path / "unit.cube.step");
  auto loaded = l.load(ComponentSource::of_step("unit.cube.step"));
  ASSERT_TRUE(loaded) << loaded.error();
  const SourceHandle& s = *loaded;
  EXPECT_EQ(s->name, "unit.cube");
  EXPECT_EQ(s->kind, ComponentSourceKind::kStep);
  ASSERT_FALSE(s->bodies.empty());
  EXPECT_EQ(s->bodies[0].id, "b0");
  EXPECT_FALSE(s->bodies[0].solid);
  // The missing solid is checked in the body list and again in the source's `model`, since
  // consumers may read either one.
  EXPECT_FALSE(s->model.bodies[0].solid);
  // Catches a box that was never grown from the mesh, if such a box starts out with its minimum
  // above its maximum.
  EXPECT_LE(s->bodies[0].bounds.min.x, s->bodies[0].bounds.max.x);
  // The component names the file relative to the folder; the loaded source keeps the joined path.
  EXPECT_EQ(s->source_path, l.temp.path / "unit.cube.step");
}

TEST(LoadComponentSource, FailuresAreSentencesAndNothingIsCached) {
  Loading l;
  l.temp.write("broken.vtpt", "{");
  l.temp.write("empty.vtpt",
               R"({"schema":"vantorel.part/1","name":"empty","units":"mm","features":[]})");
  // This part has an empty feature list as well as wrong units. If the units were looked at after
  // building, the answer would be the "has no bodies" sentence, so the expected text also pins the
  // order of the checks.
  l.temp.write("inch.vtpt",
               R"({"schema":"vantorel.part/1","name":"inch","units":"in","features":[]})");
  const std::string dir = l.temp.path.string() + "/";
  // Holds the start of the sentence, not all of it, because for the broken file the parser's own
  // detail follows the colon.
  struct Row {
    const char* path;
    std::string prefix;
  };
  const Row rows[] = {
      {"broken.vtpt", dir + "broken.vtpt is not a valid Vantorel part: "},
      {"empty.vtpt", "'empty' has no bodies"},
      {"inch.vtpt", "unsupported units 'in' (only \"mm\")"},  // validated before anything is built
      {"nothing.vtpt", "file not found: " + dir + "nothing.vtpt"},
  };
  for (const Row& row : rows) {
    auto r = l.load(ComponentSource::of_path(row.path));
    ASSERT_FALSE(r) << row.path;
    // `rfind` with position 0 can match at the start of the text alone, so a result of 0 means
    // "starts with".
    EXPECT_EQ(r.error().rfind(row.prefix, 0), 0u) << r.error();
  }
  // Checked once after all four rows, so an entry left behind by any of the failures would show
  // here.
  EXPECT_EQ(l.store->component_loading().cache.size(), 0u);
}

// A block is 10 mm on each side. The second one starts at z = 30 and the mate brings its bottom
// face (z = 0 in the part) onto the top face of the first (z = 10), so it ends up between 10 and
// 20. The third component names a file that does not exist and must cost a message, not the whole
// sub-assembly.
TEST(LoadComponentSource, SubAssembliesFlattenTheirPlacedBodies) {
  Loading l;
  l.temp.write("block.vtpt", box_part("block"));
  // The assembly lies in `parts/`, so its components need "../" to reach the block: paths inside a
  // sub-assembly are resolved against that assembly's own folder, not against the folder of the
  // one that uses it.
  l.temp.write(
      "parts/pair.vtasm",
      assembly_of(
          "pair",
          path_component("c1", "../block.vtpt", R"(,"fixed":true)") + "," +
              path_component("c2", "../block.vtpt", R"(,"transform":{"position":[0,0,30]})") + "," +
              path_component("c3", "../missing.vtpt"),
          R"({"id":"m1","type":"coincident","a":{"component":"c1","face":{"near":[[5,5,10]]}},
                               "b":{"component":"c2","face":{"near":[[5,5,0]]}}})"));
  l.temp.write("tower.vtasm", assembly_of("tower", path_component("c2", "parts/pair.vtasm")));

  auto pair = l.load(ComponentSource::of_path("parts/pair.vtasm"));
  ASSERT_TRUE(pair) << pair.error();
  const SourceHandle& p = *pair;
  EXPECT_EQ(p->kind, ComponentSourceKind::kAssembly);
  // Three components but two bodies: the one that failed to load adds nothing here, nor to
  // `members` below.
  ASSERT_EQ(p->bodies.size(), 2u);
  // A flattened body id is the component's id, a dot, and the body's id within its source. Each
  // level puts one more in front, so the tower, whose component is also called c2, turns "c2.b0"
  // into "c2.c2.b0".
  EXPECT_EQ(p->bodies[0].id, "c1.b0");
  EXPECT_EQ(p->bodies[1].id, "c2.b0");
  // The mate put the second block on top of the first.
  EXPECT_NEAR(p->bodies[1].bounds.min.z, 10.0, 1e-4);
  EXPECT_NEAR(p->bodies[1].bounds.max.z, 20.0, 1e-4);
  ASSERT_EQ(p->members.size(), 2u);
  EXPECT_EQ(p->members[1].id, "c2");
  ASSERT_EQ(p->messages.size(), 1u);
  // The message starts with the sub-assembly's name and the component id, so that it still says
  // where the failure lies once it is read from outside the sub-assembly.
  EXPECT_EQ(p->messages[0].rfind("pair: component c3: file not found: ", 0), 0u) << p->messages[0];

  auto tower = l.load(ComponentSource::of_path("tower.vtasm"));
  ASSERT_TRUE(tower) << tower.error();
  EXPECT_EQ((*tower)->bodies[1].id, "c2.c2.b0");
  EXPECT_EQ((*tower)->members[0].source, p);  // the nested load came from the cache

  // A stale nested part makes both sub-assemblies load again.
  p->members[0].source->stale = true;
  auto reloaded = l.load(ComponentSource::of_path("tower.vtasm"));
  ASSERT_TRUE(reloaded);
  // The earlier handles are still held here, so the comparisons are between sources that exist
  // side by side. A new id on the tower and a new nested source together show that both levels
  // were loaded again.
  EXPECT_NE((*reloaded)->id, (*tower)->id);
  EXPECT_NE((*reloaded)->members[0].source, p);
}

// Two ways for a readable sub-assembly to be refused: nothing in it could be loaded, or its
// triangles exceed the budget in the context.
TEST(LoadComponentSource, SubAssemblyRefusals) {
  Loading l;
  l.temp.write("block.vtpt", box_part("block"));
  l.temp.write("void.vtasm", assembly_of("void", path_component("c1", "missing.vtpt")));
  l.temp.write("ok.vtasm", assembly_of("ok", path_component("c1", "block.vtpt")));
  EXPECT_EQ(l.load(ComponentSource::of_path("void.vtasm")).error(),
            "sub-assembly 'void' has no bodies");
  // Same store and folder as the fixture's context but with a triangle budget of 1, which even a
  // single block exceeds.
  auto budget =
      load_component_source({*l.store, l.temp.path, 1, nullptr}, ComponentSource::of_path("ok.vtasm"));
  ASSERT_FALSE(budget);
  EXPECT_EQ(budget.error().rfind("sub-assembly 'ok' has ", 0), 0u) << budget.error();
  EXPECT_NE(budget.error().find(" triangles, more than the 1 a sub-assembly may hold"),
            std::string::npos);
}


// Three nested levels of three components each copy 3 + 9 + 27 bodies: the
// bound holds over the whole opening, not per sub-assembly, and a refused
// level is neither cached nor half built.
TEST(LoadComponentSource, NestedSubAssembliesAreBoundedOverTheWholeOpening) {
  // Builds an assembly of three components c0, c1 and c2 that all name `path`, placed 40 mm apart:
  // x = 0, 40 and 80.
  const auto three = [](const std::string& name, const std::string& path) {
    std::string components;
    for (int i = 0; i < 3; ++i) {
      components += (i > 0 ? "," : "") + path_component("c" + std::to_string(i), path,
                                                          R"(,"transform":{"position":[)" +
                                                              std::to_string(40 * i) + R"(,0,0]})");
    }
    return assembly_of(name, components);
  };
  // A block under three levels: l1 holds three blocks, l2 three l1, l3 three l2.
  const auto write_three_levels = [&](Loading& l) {
    l.temp.write("block.vtpt", box_part("block"));
    l.temp.write("l1.vtasm", three("l1", "block.vtpt"));
    l.temp.write("l2.vtasm", three("l2", "l1.vtasm"));
    l.temp.write("l3.vtasm", three("l3", "l2.vtasm"));
  };
  // Large enough that, in each row below, the two limits set to it cannot be what refuses the
  // load.
  const std::uint64_t roomy = 1ull << 40;
  // The bytes l1 and l2 copy, so that the byte bound falls inside l3.
  std::uint64_t two_levels = 0;
  {
    // A separate store and folder for the measurement, so that nothing it caches can shorten the
    // bounded loads below.
    Loading l;
    l.temp.write("block.vtpt", box_part("block"));
    l.temp.write("l1.vtasm", three("l1", "block.vtpt"));
    l.temp.write("l2.vtasm", three("l2", "l1.vtasm"));
    ComponentLoadContext context = l.context();
    // A budget with default limits, used here as a meter: after the load it tells how many bytes
    // were taken for l1 and l2.
    context.opening = std::make_shared<OpeningBudget>();
    ASSERT_TRUE(load_component_source(context, ComponentSource::of_path("l2.vtasm")));
    two_levels = context.opening->bytes();
    ASSERT_GT(two_levels, 0u);
  }
  // l1 and l2 copy 3 + 9 = 12 bodies and l3 would copy 27 more. If bytes grow with bodies, l3
  // needs 27 / 12 = 2.25 times `two_levels`, so the total would be 3.25 times that amount, and a
  // limit of twice the amount lets two levels through and stops the third.
  const std::string byte_limit = std::to_string(2 * two_levels);
  const std::string byte_ending =
      " bytes of meshes into sub-assemblies, more than the " + byte_limit + " one opening may hold";
  // Limits are given as bodies, triangles, bytes, with one tight value in each row. Every tight
  // value must lie between the cost of 12 bodies and the cost of 39: the body limit is 30, and
  // with twelve triangles to a block (two per face) the counts would be 144 and 468 on either side
  // of 400.
  const struct {
    OpeningLimits limits;
    std::string ending;
  } rows[] = {
      {{30, roomy, roomy}, " bodies into sub-assemblies, more than the 30 one opening may hold"},
      {{roomy, 400, roomy}, " triangles into sub-assemblies, more than the 400 one opening may hold"},
      {{roomy, roomy, 2 * two_levels}, byte_ending},
  };
  for (const auto& row : rows) {
    // Each row needs its own store. Otherwise l1 and l2 could come from the cache of the row
    // before, and the l3 loaded in full at the end of a row would be there for the next.
    Loading l;
    write_three_levels(l);
    ComponentLoadContext bounded = l.context();
    bounded.opening = std::make_shared<OpeningBudget>(row.limits);
    auto refused = load_component_source(bounded, ComponentSource::of_path("l3.vtasm"));
    ASSERT_FALSE(refused) << row.ending;
    const std::string& text = refused.error();
    EXPECT_EQ(text.rfind("sub-assembly 'l3': opening the assembly would copy ", 0), 0u) << text;
    // An "ends with" check. The size is compared first because the subtraction is unsigned and
    // would wrap around for a text shorter than the ending. The amount in the middle of the
    // sentence is left unchecked.
    EXPECT_TRUE(text.size() >= row.ending.size() &&
                text.compare(text.size() - row.ending.size(), std::string::npos, row.ending) == 0)
        << text;
    EXPECT_EQ(bounded.opening->bodies(), 12u);  // l1 and l2 were taken, l3 was not
    // The refused level was not cached: with room it loads in full.
    auto loaded = l.load(ComponentSource::of_path("l3.vtasm"));
    ASSERT_TRUE(loaded) << loaded.error();
    // Three l2 with nine blocks each. This load goes through the fixture's own context, without
    // the bounded budget.
    EXPECT_EQ((*loaded)->bodies.size(), 27u);
  }
  // Refused one level down: the level above has no bodies and says why.
  Loading l;
  write_three_levels(l);
  ComponentLoadContext bounded = l.context();
  // Room for 10 bodies: l1 takes 3, and l2 would bring the total to 3 + 9 = 12, so the refusal
  // falls on l2. The 12 in the expected sentence is this running total, not the 9 bodies of l2
  // alone.
  bounded.opening = std::make_shared<OpeningBudget>(OpeningLimits{10, roomy, roomy});
  auto refused = load_component_source(bounded, ComponentSource::of_path("l3.vtasm"));
  ASSERT_FALSE(refused);
  // The error is l2's sentence, unchanged. An answer that l3 has no bodies would be true but would
  // hide the reason.
  EXPECT_EQ(refused.error(),
            "sub-assembly 'l2': opening the assembly would copy 12 bodies into sub-assemblies, more than the 10 one "
            "opening may hold");
  // A refused level takes nothing from the budget, so the 3 bodies of l1 are all that is counted.
  EXPECT_EQ(bounded.opening->bodies(), 3u);
}

// Two instances of one source hold one loaded source and one set of bodies.
TEST(LoadComponentSource, InstancesOfOneSubAssemblyShareItsBodies) {
  Loading l;
  l.temp.write("block.vtpt", box_part("block"));
  l.temp.write("pair.vtasm", assembly_of("pair", path_component("c1", "block.vtpt") + "," +
                                                     path_component("c2", "block.vtpt",
                                                                    R"(,"transform":{"position":[20,0,0]})")));
  // The two instances differ in placement, one at the origin and one at y = 50. The placement
  // belongs to the component, so it must not lead to a second source.
  const AssemblyRegenResult r = l.regenerate(assembly_of(
      "top", path_component("p1", "pair.vtasm") + "," +
                 path_component("p2", "pair.vtasm", R"(,"transform":{"position":[0,50,0]})")));
  ASSERT_EQ(r.components.size(), 2u);
  ASSERT_TRUE(r.components[0].source);
  EXPECT_EQ(r.components[0].source, r.components[1].source);
  EXPECT_EQ(r.components[0].source->bodies.size(), 2u);
  EXPECT_EQ(r.components[0].source->bodies[0].mesh, r.components[1].source->bodies[0].mesh);
}

// Ten instances of one part, and three instances of that sub-assembly, hold
// the part's one loaded body: every flattened body shares it (never another
// shared body) under its own placement.
TEST(LoadComponentSource, InstancesOfOnePartHoldOneLoadedBody) {
  // Like the helper for three components, but with a count and a spacing. `std::to_string` writes
  // a double with six decimals, so 20 becomes 20.000000, which is still a valid JSON number.
  const auto many = [](const std::string& name, const std::string& path, int count, double pitch) {
    std::string components;
    for (int i = 0; i < count; ++i)
      components += (i > 0 ? "," : "") + path_component("c" + std::to_string(i), path,
                                                          R"(,"transform":{"position":[)" +
                                                              std::to_string(pitch * i) + R"(,0,0]})");
    return assembly_of(name, components);
  };
  Loading l;
  l.temp.write("block.vtpt", box_part("block"));
  l.temp.write("row.vtasm", many("row", "block.vtpt", 10, 20));
  l.temp.write("rows.vtasm", many("rows", "row.vtasm", 3, 300));
  // Loaded on its own through the same store, to get the handle that the bodies inside the nested
  // assemblies must point back to.
  auto block = l.load(ComponentSource::of_path("block.vtpt"));
  auto rows = l.load(ComponentSource::of_path("rows.vtasm"));
  ASSERT_TRUE(block && rows) << (rows ? "" : rows.error());
  const SourceHandle& part = *block;
  ASSERT_EQ((*rows)->bodies.size(), 30u);
  // Bodies come in component order, outer level first: body i belongs to row i / 10 and is block i
  // % 10 in it. Rows are 300 mm apart and blocks 20 mm, so body 29 lies at 300 * 2 + 20 * 9 = 780.
  for (std::size_t i = 0; i < 30; ++i) {
    const assembly::regen::SourceBody& body = (*rows)->bodies[i];
    ASSERT_TRUE(body.placed) << body.id;
    // The origin is the part itself, even two levels up. A body that pointed to the row's body
    // instead would build a chain, with one placement to apply for each level.
    EXPECT_EQ(body.placed->origin(), part) << body.id;
    // Compares addresses, so an equal copy of the part's body would not pass.
    EXPECT_EQ(&body.placed->origin_body(), &part->bodies[0]) << body.id;
    const double x = 300.0 * static_cast<double>(i / 10) + 20.0 * static_cast<double>(i % 10);
    EXPECT_NEAR(body.placed->placement().translation.x, x, 1e-12) << body.id;
    EXPECT_NEAR(body.bounds.min.x, x, 1e-4) << body.id;
    EXPECT_NEAR(body.bounds.max.x, x + 10, 1e-4) << body.id;
  }
  EXPECT_EQ((*rows)->bodies[29].id, "c2.c9.b0");
  // Placed on demand, the mesh is the part's moved into place.
  const kernel::meshing::DisplayMesh& placed = *(*rows)->bodies[29].mesh;
  const kernel::meshing::DisplayMesh& own = *part->bodies[0].mesh;
  ASSERT_EQ(placed.positions.size(), own.positions.size());
  // Positions are x, y, z triples, so a step of 3 visits the x values, and y and z are not
  // compared. The shift is that of body 29, and the sums must match exactly, not within a
  // tolerance.
  for (std::size_t i = 0; i < own.positions.size(); i += 3)
    EXPECT_EQ(placed.positions[i], own.positions[i] + 780.0f);
  EXPECT_EQ(placed.indices, own.indices);
}

// A source with every body held in full, placed as the shared ones are:
// what flattening used to copy.
SourceHandle copied_form(const SourceHandle& shared) {
  assembly::regen::LoadedSourceParts parts;
  parts.id = shared->id + "-copy";
  parts.key = shared->key;
  parts.label = shared->label;
  parts.name = shared->name;
  parts.messages = shared->messages;
  parts.source_path = shared->source_path;
  parts.kind = shared->kind;
  parts.members = shared->members;
  for (const assembly::regen::SourceBody& b : shared->bodies) {
    assembly::regen::SourceBody body;
    body.id = b.id;
    body.name = b.name;
    // A body without exact geometry, such as one from a STEP file, has no solid to copy and stays
    // that way.
    if (b.solid) body.solid = *b.solid;
    body.kdm = b.kdm.shared();
    body.mesh = b.mesh.shared();
    body.bounds = b.bounds;
    body.face_count = b.face_count;
    body.edge_count = b.edge_count;
    body.triangle_count = b.triangle_count;
    body.volume = b.volume;
    body.appearance = b.appearance;
    parts.bodies.push_back(std::move(body));
  }
  return assembly::regen::build_loaded_source(std::move(parts)).value();
}

// Gives an empty vector when the file cannot be read. Two failed reads would then compare equal,
// but the EXPECT has already failed the test by that point.
std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  auto bytes = read_file_capped(path);
  EXPECT_TRUE(bytes) << path;
  return bytes ? std::move(bytes).value() : std::vector<std::uint8_t>{};
}

// The file's bytes with the STEP header's time stamp (the second field of
// FILE_NAME) left out.
std::string without_time(const std::vector<std::uint8_t>& bytes) {
  // Finds the second quoted field by its leading `, '` and cuts from there up to its closing
  // quote, which stays: `FILE_NAME('a', 'T', ...` becomes `FILE_NAME('a'', ...`. A text without
  // these marks, such as an STL file, is returned whole.
  std::string text(bytes.begin(), bytes.end());
  const std::size_t name = text.find("FILE_NAME(");
  if (name == std::string::npos) return text;
  const std::size_t open = text.find(", '", name);
  const std::size_t close = open == std::string::npos ? open : text.find('\'', open + 3);
  if (close == std::string::npos) return text;
  return text.erase(open, close - open);
}

// Two levels of turned sub-assemblies, opened twice: with the bodies shared
// as loading makes them, and with every body copied. Mass, boxes, exports,
// interference, entity geometry and drawing sources are the same.
TEST(LoadComponentSource, SharedBodiesShowEveryConsumerTheirPlacedGeometry) {
  Loading l;
  // With 10 mm blocks, a pair covers x 0..10 and 20..30, since the quarter turn about z swings the
  // second block back from x = 30. The turn about x brings the second pair to y 30..40. A quad is
  // thus four separate blocks, all at z 0..10. No mates are given, so the placements compared are
  // the ones written here.
  l.temp.write("block.vtpt", box_part("block"));
  l.temp.write("pair.vtasm",
               assembly_of("pair", path_component("c1", "block.vtpt", R"(,"fixed":true)") + "," +
                                       path_component("c2", "block.vtpt",
                                                      R"(,"fixed":true,"transform":{"position":[30,0,0],"rotation":[0,0,90]})")));
  l.temp.write("quad.vtasm",
               assembly_of("quad", path_component("p1", "pair.vtasm", R"(,"fixed":true)") + "," +
                                       path_component("p2", "pair.vtasm",
                                                      R"(,"fixed":true,"transform":{"position":[0,40,0],"rotation":[90,0,0]})")));
  const std::string top = assembly_of(
      "top", path_component("q1", "quad.vtasm", R"(,"fixed":true)") + "," +
                 path_component("q2", "quad.vtasm", R"(,"fixed":true,"transform":{"position":[9.95,0.5,0.5]})"));
  auto shared_result = std::make_shared<AssemblyRegenResult>(l.regenerate(top));
  ASSERT_EQ(shared_result->components.size(), 2u);
  ASSERT_TRUE(shared_result->components[0].source);
  // Makes sure that the first result really holds shared bodies. If it did not, the test would
  // compare copies with copies and pass without showing anything.
  ASSERT_TRUE(shared_result->components[0].source->bodies.at(3).placed);
  // Copies the result first and then replaces the sources, so transforms, ids and states are the
  // same in both and the form of the bodies is the one difference.
  auto copied_result = std::make_shared<AssemblyRegenResult>(*shared_result);
  for (auto& c : copied_result->components) c.source = copied_form(c.source);

  std::string ids[2];
  const std::shared_ptr<const AssemblyRegenResult> results[2] = {shared_result, copied_result};
  // Puts both results into one store as two open assemblies with the same document, so that each
  // consumer below can be asked twice, changing nothing but the model id.
  for (int k = 0; k < 2; ++k) {
    auto open = std::make_shared<OpenAssembly>();
    open->document = assembly::AssemblyDocument::deserialize(top).value();
    open->result = results[k];
    ids[k] = l.store->next_model_id();
    l.store->add_model({ids[k], open});
  }
  const auto open_of = [&](int k) { return l.store->find_assembly(ids[k]).value(); };

  // Mass: eight blocks, the second quad 9.95 mm along x (and 0.5 along y
  // and z, so that no faces of overlapping blocks lie in one plane).
  const auto mass_shared = assembly_mass_properties(*l.store, *open_of(0), ids[0], std::nullopt);
  const auto mass_copied = assembly_mass_properties(*l.store, *open_of(1), ids[1], std::nullopt);
  ASSERT_TRUE(mass_shared && mass_copied) << (mass_shared ? "" : mass_shared.error().message);
  // Eight blocks of 10 * 10 * 10. The thin overlaps between the quads are counted in both blocks,
  // because the volumes are summed and not merged.
  EXPECT_NEAR(mass_shared->volume, 8000.0, 1e-6);
  EXPECT_NEAR(mass_shared->volume, mass_copied->volume, 1e-9);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(mass_shared->center_of_mass[i], mass_copied->center_of_mass[i], 1e-9);
    EXPECT_EQ(mass_shared->bbox.min[i], mass_copied->bbox.min[i]);
    EXPECT_EQ(mass_shared->bbox.max[i], mass_copied->bbox.max[i]);
  }
  // A quad reaches x = 30 and y = 40, and the second one is moved by 9.95 and 0.5, which gives
  // 39.95 and 40.5.
  EXPECT_NEAR(mass_shared->bbox.min.x, 0.0, 1e-4);
  EXPECT_NEAR(mass_shared->bbox.max.x, 39.95, 1e-4);
  EXPECT_NEAR(mass_shared->bbox.max.y, 40.5, 1e-4);

  // The body reports: same boxes and triangle counts.
  const auto reports_shared = assembly::assembly_body_reports(ids[0], shared_result->components);
  const auto reports_copied = assembly::assembly_body_reports(ids[1], copied_result->components);
  ASSERT_EQ(reports_shared.size(), 8u);
  ASSERT_EQ(reports_copied.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(reports_shared[i].body_id, reports_copied[i].body_id);
    EXPECT_EQ(reports_shared[i].bbox.min, reports_copied[i].bbox.min) << reports_shared[i].body_id;
    EXPECT_EQ(reports_shared[i].bbox.max, reports_copied[i].bbox.max) << reports_shared[i].body_id;
    EXPECT_EQ(reports_shared[i].triangle_count, reports_copied[i].triangle_count);
    EXPECT_TRUE(reports_shared[i].exact);
  }

  // Exports: the same STL and STEP bytes (but the STEP file's time).
  for (const MeshExportFormat format : {MeshExportFormat::kStl, MeshExportFormat::kStep}) {
    const char* ext = format == MeshExportFormat::kStl ? ".stl" : ".step";
    // The two files have different names, so equal bytes also mean that the output name does not
    // find its way into the compared content.
    const auto a = export_model(*l.store, ids[0], (l.temp.path / (std::string("shared") + ext)).string(), format);
    const auto b = export_model(*l.store, ids[1], (l.temp.path / (std::string("copied") + ext)).string(), format);
    ASSERT_TRUE(a && b) << (a ? "" : a.error().message);
    EXPECT_TRUE(a->warnings.empty());
    EXPECT_EQ(without_time(bytes_of(a->path)), without_time(bytes_of(b->path)));
  }

  // Interference: each block of the second quad overlaps one of the first by
  // 0.05 mm, little enough for the exact stage to measure it on the solids.
  const auto clash_shared = check_interference(*l.store, ids[0], std::nullopt);
  const auto clash_copied = check_interference(*l.store, ids[1], std::nullopt);
  ASSERT_TRUE(clash_shared && clash_copied) << (clash_shared ? "" : clash_shared.error().message);
  // Each block meets its own counterpart and no other: moved by 9.95, the block at x 0..10 covers
  // 9.95..19.95 and stops 0.05 short of the next one at 20. Four blocks in a quad give four pairs.
  ASSERT_EQ(clash_shared->pairs.size(), 4u);
  ASSERT_EQ(clash_copied->pairs.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(clash_shared->pairs[i].a, clash_copied->pairs[i].a);
    EXPECT_EQ(clash_shared->pairs[i].b, clash_copied->pairs[i].b);
    EXPECT_TRUE(clash_shared->pairs[i].exact);
    // The overlap is 0.05 along x and 10 - 0.5 = 9.5 along y and z, which makes 4.5125 cubic
    // millimetres.
    EXPECT_NEAR(clash_shared->pairs[i].volume, 0.05 * 9.5 * 9.5, 1e-6);
    EXPECT_NEAR(clash_shared->pairs[i].volume, clash_copied->pairs[i].volume, 1e-9);
  }

  // A face of a body two levels down, resolved in assembly space.
  const EntityRef face{check::EntityKind::kFace, std::nullopt, "q2/p2.c2.b0", 0, std::nullopt};
  const auto face_shared = resolve_entity(*l.store, ids[0], face);
  const auto face_copied = resolve_entity(*l.store, ids[1], face);
  ASSERT_TRUE(face_shared && face_copied) << (face_shared ? "" : face_shared.error().message);
  ASSERT_TRUE(face_shared->geometry.normal && face_copied->geometry.normal);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR((*face_shared->geometry.normal)[i], (*face_copied->geometry.normal)[i], 1e-9);

  // Drawing sources: the same projected bodies and scene box.
  const DrawingSource* drawn[2] = {};
  // Owns the two sources, so that the plain pointers in `drawn` stay valid after the loop has
  // dropped its results.
  std::shared_ptr<const DrawingSource> keep[2];
  for (int k = 0; k < 2; ++k) {
    // A drawing gets its source through the store, so each of the two assemblies needs an open
    // drawing that names it by model id.
    auto d = std::make_shared<OpenDrawing>();
    d->id = l.store->next_model_id();
    d->source_model_id = ids[k];
    d->source_kind = drawing::SourceKind::kAssembly;
    l.store->add_model(OpenModel{d->id, d});
    auto r = resolve_drawing_source(*l.store, d);
    ASSERT_TRUE(r) << r.error().message;
    keep[k] = r.value().source;
    drawn[k] = keep[k].get();
  }
  ASSERT_EQ(drawn[0]->projection.bodies.size(), 8u);
  ASSERT_EQ(drawn[1]->projection.bodies.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(drawn[0]->projection.bodies[i].id, drawn[1]->projection.bodies[i].id);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(drawn[0]->bbox_min[i], drawn[1]->bbox_min[i], 1e-9);
    EXPECT_NEAR(drawn[0]->bbox_max[i], drawn[1]->bbox_max[i], 1e-9);
  }
}
}  // namespace
}  // namespace vantorel::core::document

namespace vantorel::core::document {
namespace {

// The real kernel with imports answered from a fixed list of meshes, or a
// crash.
class ImportingKernel final : public kernel::api::Kernel {
 public:
  // Public so that a test can change the answer between loads. The position in this list decides
  // the body id: the first mesh becomes b0, the second b1.
  std::vector<kernel::meshing::DisplayMesh> meshes;
  bool crash = false;
  std::string_view name() const override { return testing::real_kernel()->name(); }
  // Ignores the file's bytes, which is why the STEP files written for this kernel can hold a bare
  // header word. The empty first field of each body means that no exact geometry comes with the
  // mesh.
  kernel::api::KernelResult<kernel::api::ModelImport> import_model_file(
      std::span<const std::uint8_t>, double tolerance) const override {
    EXPECT_EQ(tolerance, 0.05);
    // Thrown as an ordinary exception, which the loader has to turn into an error sentence instead
    // of letting it reach the caller.
    if (crash) throw std::runtime_error("boom");
    kernel::api::ModelImport model;
    for (const auto& m : meshes) model.bodies.push_back({std::nullopt, "Shell", m});
    return model;
  }
  // Part modeling goes to the real kernel; the scripted answer replaces file import alone.
  const kernel::api::KernelOperations* operations() const override {
    return testing::real_kernel()->operations();
  }
  void release() const override { testing::real_kernel()->release(); }
  void release_at_rest() const override { testing::real_kernel()->release_at_rest(); }
};

// The smallest mesh that loads: three vertices with a normal each, and one triangle. Its box goes
// from the origin to (1, 1, 0).
kernel::meshing::DisplayMesh triangle() {
  kernel::meshing::DisplayMesh m;
  m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  m.indices = {0, 1, 2};
  m.face_ranges = {{0, 3}};
  m.face_ids = {0};
  return m;
}

TEST(LoadComponentSource, StepBodiesLeaveBrokenMeshesOutAndStayMeshOnlyWhenFlattened) {
  testing::LoadingFolder temp;
  temp.write("bracket.rev.step", "ISO-10303-21;");
  auto kernel = std::make_shared<ImportingKernel>();
  kernel::meshing::DisplayMesh broken = triangle();
  // Two indices cannot form a triangle. The vertices are left intact, so the index count is the
  // one thing wrong with this mesh.
  broken.indices = {0, 1};
  kernel->meshes = {triangle(), broken, triangle()};
  auto store = std::make_shared<ModelStore>(kernel);
  const ComponentLoadContext context{*store, temp.path, kFlattenTriangleBudget, nullptr};

  auto loaded =
      load_component_source(context, assembly::ComponentSource::of_step("bracket.rev.step"));
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ((*loaded)->name, "bracket.rev");
  ASSERT_EQ((*loaded)->bodies.size(), 2u);
  EXPECT_EQ((*loaded)->bodies[0].id, "b0");
  // Ids follow the position in the imported file and are not renumbered after the broken body is
  // dropped, so the third body is b2 and the message can name b1 without doubt.
  EXPECT_EQ((*loaded)->bodies[1].id, "b2");
  EXPECT_EQ((*loaded)->messages,
            (std::vector<std::string>{"body b1 left out: index count not a multiple of 3"}));
  EXPECT_EQ((*loaded)->bodies[0].bounds.max, (kernel::core::Point3{1, 1, 0}));

  // A new file name for each case, since loading the earlier one again could be answered from the
  // cache without asking the kernel.
  temp.write("void.step", "ISO-10303-21;");
  kernel->meshes = {broken};
  // With no body left, the reason for each dropped one moves from the messages into the error, as
  // there is no source to carry it.
  EXPECT_EQ(load_component_source(context, assembly::ComponentSource::of_step("void.step")).error(),
            "'void' has no bodies (body b0 left out: index count not a multiple of 3)");
  // Flattened into a sub-assembly at the identity placement, a STEP body
  // keeps its mesh as it was and still has no exact geometry.
  kernel->meshes = {triangle()};
  temp.write("one.step", "ISO-10303-21;");
  temp.write("holder.vtasm", testing::assembly_of("holder", testing::path_component("c1", "one.step")));
  auto holder = load_component_source(context, assembly::ComponentSource::of_path("holder.vtasm"));
  ASSERT_TRUE(holder) << holder.error();
  ASSERT_EQ((*holder)->bodies.size(), 1u);
  EXPECT_EQ((*holder)->bodies[0].id, "c1.b0");
  EXPECT_FALSE((*holder)->bodies[0].solid);
  // Compares the meshes by value, not by handle: the identity placement must leave every
  // coordinate, normal and index as it was.
  EXPECT_EQ(*(*holder)->bodies[0].mesh, triangle());

  kernel->crash = true;
  temp.write("crash.stp", "x");
  EXPECT_EQ(load_component_source(context, assembly::ComponentSource::of_step("crash.stp")).error(),
            "kernel crashed while importing: boom");
}

}  // namespace
}  // namespace vantorel::core::document

namespace vantorel::core::document {
namespace {

// Takes one part through three steps: stored geometry ignored while checks are off, used and
// queued for a check while they are on, and dropped again when they are turned off before the
// check has run.
TEST(LoadComponentSource, StoredGeometryCachesOnlyWhileBackgroundChecksRun) {
  testing::LoadingFolder temp;
  auto store = std::make_shared<ModelStore>(testing::real_kernel());
  const auto& ops = *store->kernel()->operations();
  // A part file holding a valid cache entry.
  part::PartDocument document =
      part::read_part_document(base::json::parse(testing::box_part("block")).value()).value();
  ASSERT_TRUE(part::PartDocument::validate(document));
  // Fixed before the file exists, because the part's file access and the cache key depend on it;
  // the file itself is written last, once the blob is ready.
  const fs::path path = temp.path / "block.vtpt";
  const regen::PartFiles files = make_part_files(path, {}, store->imports());
  // Calls the driver directly and not through the loader, so it does not add to the store's
  // regeneration counter, and the count of 1 below is the loader's own work.
  const regen::RegenResult result = regen::regenerate_part(ops, document, {}, files);
  const GeometryCacheBlob blob =
      write_geometry_cache(ops, part_geometry_cache_key(store->kernel()->name(), document, files),
                           result)
          .value();
  temp.write("block.vtpt", write_part_file(document, {}, &blob).value());

  assembly::regen::ComponentLoading& loading = store->component_loading();
  // The file holds a valid entry, but nothing would check it, so the load must regenerate the part
  // and queue no check.
  loading.geometry_caches_allowed = false;
  const ComponentLoadContext context{*store, temp.path, kFlattenTriangleBudget, nullptr};
  auto off = load_component_source(context, assembly::ComponentSource::of_path("block.vtpt"));
  ASSERT_TRUE(off) << off.error();
  EXPECT_EQ(loading.regenerations.load(), 1u);
  EXPECT_TRUE(loading.take_checks().empty());

  // With checks running, the next load (after the entry went stale) is the
  // cache's, and its check waits in the queue.
  (*off)->stale = true;
  loading.geometry_caches_allowed = true;
  auto on = load_component_source(context, assembly::ComponentSource::of_path("block.vtpt"));
  ASSERT_TRUE(on) << on.error();
  // The stale source is not handed out again. The counters then tell how the new one came about:
  // one load from stored geometry and no further regeneration.
  EXPECT_NE(*on, *off);
  EXPECT_EQ(loading.loads_from_cache.load(), 1u);
  EXPECT_EQ(loading.regenerations.load(), 1u);

  // Once checks stop, the guarded regeneration drops the waiting check and
  // its source, so that the part regenerates when it is loaded again.
  loading.geometry_caches_allowed = false;
  // An empty assembly loads no components, so what the next lines see is the cleanup done by the
  // guarded regeneration itself.
  ASSERT_TRUE(regenerate_assembly_guarded(*store, assembly::AssemblyDocument{}, std::nullopt,
                                          std::nullopt));
  EXPECT_TRUE((*on)->stale.load());
  EXPECT_EQ(loading.cache.size(), 0u);
}

}  // namespace
}  // namespace vantorel::core::document
