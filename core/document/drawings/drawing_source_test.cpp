// Drawing sources and their projection: cached while the source model keeps
// its revision, kept with a warning when it closes, built from display meshes
// for STEP models; projection jobs that crash, and runs that project nothing.
#include "core/document/drawings/drawing_source.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <stdexcept>

#include "base/json/json.hpp"
#include "core/document/drawings/testing/drawings_test_support.hpp"
#include "core/document/drawings/view_projection.hpp"
#include "core/document/store/part_edits.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::document {
namespace {

namespace pj = drawing::projection;
using namespace testing;
using operation::ErrorCode;

// The drawing has no document, only the id, the source id and the source kind that the tests need
// to find a source. It joins the store under its own id, so that id can also serve as a source id
// that names a drawing.
std::shared_ptr<OpenDrawing> drawing_of(ModelStore& store, std::optional<std::string> source,
                                        drawing::SourceKind kind = drawing::SourceKind::kPart) {
  auto d = std::make_shared<OpenDrawing>();
  d->id = store.next_model_id();
  d->source_model_id = std::move(source);
  d->source_kind = kind;
  store.add_model(OpenModel{d->id, d});
  return d;
}

// Follows one drawing through the life of its part: first use, repeated use, an edit, the part
// being closed, and then drawings that never had a source to fall back on.
TEST(DrawingSources, CachedPerRevisionKeptWhenTheSourceClosesRefusedWhenNeverLoaded) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  const std::string part = open_holed_block(*store);
  auto drawing = drawing_of(*store, part);

  // The first use finds an empty cache and builds the source. The holder keeps its pointer to the
  // end of the test, so no later source can get the same address and the pointer comparisons below
  // stay meaningful.
  auto first = resolve_drawing_source(*store, drawing);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_TRUE(first.value().warnings.empty());
  ASSERT_EQ(first.value().source->projection.bodies.size(), 1u);
  EXPECT_EQ(first.value().source->projection.bodies[0].id, "b0");
  EXPECT_EQ(first.value().source->holes.size(), 1u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(first.value().source->bbox_max[i], (std::array<double, 3>{40, 30, 10})[i], 1e-6);
  // Pointers are compared, not contents: the same object means that the projections already made
  // come along with it.
  EXPECT_EQ(resolve_drawing_source(*store, drawing).value().source, first.value().source);

  // An edit raises the part's revision: a new source with empty caches.
  const auto ops = base::json::parse(R"([{"op":"update_feature","id":"e1","patch":{"distance":12}}])").value().as_array();
  ASSERT_TRUE(apply_part_operations(*store, part, ops, false, true));
  auto rebuilt = resolve_drawing_source(*store, drawing);
  ASSERT_TRUE(rebuilt) << rebuilt.error().message;
  EXPECT_NE(rebuilt.value().source, first.value().source);
  // The block was 10 high and its distance is patched to 12, so the upper z of the box shows that
  // the new source was measured from the edited part.
  EXPECT_NEAR(rebuilt.value().source->bbox_max[2], 12.0, 1e-6);

  ASSERT_TRUE(store->close_model(part));
  auto closed = resolve_drawing_source(*store, drawing);
  ASSERT_TRUE(closed) << closed.error().message;
  // What is kept is the source of the last revision used, with height 12, not the first one.
  EXPECT_EQ(closed.value().source, rebuilt.value().source);
  EXPECT_EQ(closed.value().warnings,
            std::vector<std::string>{"the source model is not open; the drawing shows its last known state"});

  // Never loaded, and a source id that names a drawing: not open.
  for (const auto& never : {drawing_of(*store, "m99"), drawing_of(*store, drawing->id), drawing_of(*store, std::nullopt)}) {
    // Each of the three drawings is fresh and holds no cached source, so the closed-model fallback
    // cannot help. They cover an id the store does not know, an id that belongs to a drawing, and
    // no id at all.
    auto refused = resolve_drawing_source(*store, never);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::kNotFound);
    EXPECT_EQ(refused.error().message, "the drawing's source model is not open");
    EXPECT_EQ(refused.error().hint, "open the part, assembly or STEP file the drawing was made from");
  }
}

TEST(DrawingSources, StepModelsWithoutTheirSourceFileAreProjectedFromTheirDisplayMeshesAndSayItEveryTime) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  const auto& ops = *drawing_kernel()->operations();
  const auto box = ops.box({0, 0, 0}, {20, 10, 5}).value();
  const auto mesh = ops.tessellation(box, 0.05).value();
  // The import gets no source path, so there is no file to read exact solids from and its display
  // buffers are all it has. The first buffer, three bytes long, does not decode; the second is a
  // proper mesh of the box.
  auto import = std::make_shared<OpenImport>();
  import->id = store->next_model_id();
  import->name = "bought";
  import->bodies.push_back({"s0", "broken", std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3})});
  import->bodies.push_back({"s1", "box", std::make_shared<const std::vector<std::uint8_t>>(kernel::api::encode_kdm_buffer(mesh).value())});
  store->add_model(OpenModel{import->id, import});
  auto drawing = drawing_of(*store, import->id, drawing::SourceKind::kStep);

  const std::vector<std::string> warning{
      "the STEP model's exact solids could not be read; views are projected from its display mesh"};
  auto resolved = resolve_drawing_source(*store, drawing);
  ASSERT_TRUE(resolved) << resolved.error().message;
  EXPECT_EQ(resolved.value().warnings, warning);
  // A STEP model has no revision of its own to raise, so its cached source stays valid for that
  // drawing even when the test changes the body list further down.
  EXPECT_EQ(resolved.value().source->revision, 1u);
  ASSERT_EQ(resolved.value().source->projection.bodies.size(), 1u);
  // On the mesh path the id is made from the position in the import's list, not from the record's
  // own id "s1". The undecodable body at position 0 still uses up its number, so the box at
  // position 1 stays b1.
  EXPECT_EQ(resolved.value().source->projection.bodies[0].id, "b1");  // b0 did not decode
  // The comparison is exact, without tolerance: the box's corners are vertices of its mesh, so
  // meshing does not shrink the box.
  EXPECT_EQ(resolved.value().source->bbox_max, (std::array<double, 3>{20, 10, 5}));
  auto again = resolve_drawing_source(*store, drawing);
  EXPECT_EQ(again.value().source, resolved.value().source);
  // Warnings are stored with the source, so a use that builds nothing still returns them.
  EXPECT_EQ(again.value().warnings, warning);  // the cached source keeps saying so

  // The projection of a mesh body shows its outline.
  auto d = drawing::read_drawing_file("x.vtdrw", R"({"source":{"model":"x.step"},"views":[{"id":"v1","type":"standard","orientation":"top"}]})").value();
  auto projected = project_views_parallel(d, *resolved.value().source);
  ASSERT_TRUE(projected) << projected.error().message;
  // Seen from the top, the 20 by 10 by 5 box shows its x length as the width, so 20 is expected
  // between the smallest and largest x.
  EXPECT_NEAR(projected.value().at("v1")->max.x - projected.value().at("v1")->min.x, 20, 1e-6);

  import->bodies.erase(import->bodies.begin() + 1);
  // Only the undecodable body is left. A new drawing is needed here, because the earlier one would
  // be handed its cached source again, the revision still being 1.
  auto empty = resolve_drawing_source(*store, drawing_of(*store, import->id, drawing::SourceKind::kStep));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code, ErrorCode::kGeometry);
  EXPECT_EQ(empty.error().message, "the STEP model has no bodies to project");
}

// A STEP model whose file can be read again is projected from its exact
// solids: ids from its display records, edge kinds, hidden edges, no warning.
TEST(DrawingSources, StepModelsWithTheirSourceFileAreProjectedFromTheirExactSolids) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  const auto& ops = *drawing_kernel()->operations();
  // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
  // array and not a pointer to a literal.
  char pattern[] = "/tmp/vantorel-step-source-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  const auto box = ops.box({0, 0, 0}, {20, 10, 5}).value();
  const std::string text = ops.step_export(std::span(&box, 1), "block").value();
  // The stream is a temporary and closes at the end of this statement, so the whole file is on
  // disk before the drawing source reads it.
  std::ofstream(folder / "block.step", std::ios::binary) << text;
  // The file's text is imported once here to learn the name the kernel gives the solid; the
  // display record below carries that same name.
  const auto imported = ops.direct_edit()->import_step(std::vector<std::uint8_t>(text.begin(), text.end())).value();
  const auto mesh = ops.tessellation(box, 0.05).value();
  auto import = std::make_shared<OpenImport>();
  import->id = store->next_model_id();
  import->name = "block";
  import->source = folder / "block.step";
  import->bodies.push_back({"b3", imported.bodies.at(0).name,
                            std::make_shared<const std::vector<std::uint8_t>>(kernel::api::encode_kdm_buffer(mesh).value())});
  // The only record sits at position 0 but has the id b3, so the body id tells which way was
  // taken: b3 comes from the exact solids with the record's id, b0 from the display mesh with its
  // position.
  store->add_model(OpenModel{import->id, import});

  auto resolved = resolve_drawing_source(*store, drawing_of(*store, import->id, drawing::SourceKind::kStep));
  ASSERT_TRUE(resolved) << resolved.error().message;
  EXPECT_TRUE(resolved.value().warnings.empty());
  ASSERT_EQ(resolved.value().source->projection.bodies.size(), 1u);
  const pj::SceneBody& body = resolved.value().source->projection.bodies[0];
  EXPECT_EQ(body.id, "b3");
  // One flag per edge, and a box has 12. A body made from a mesh has no such flags, which the
  // assembly test with mesh-only components checks.
  EXPECT_EQ(body.tangent_flags.size(), 12u);  // a box's edges, listed by the kernel
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(resolved.value().source->bbox_max[i], (std::array<double, 3>{20, 10, 5})[i], 1e-6);

  // The file gone, a new drawing falls back to the display mesh and says so.
  std::filesystem::remove_all(folder);
  // The import itself is unchanged, so a drawing that already holds the exact source would go on
  // using it. Only a drawing with an empty cache notices that the file is gone.
  auto fallback = resolve_drawing_source(*store, drawing_of(*store, import->id, drawing::SourceKind::kStep));
  ASSERT_TRUE(fallback) << fallback.error().message;
  EXPECT_EQ(fallback.value().warnings,
            std::vector<std::string>{
                "the STEP model's exact solids could not be read; views are projected from its display mesh"});
  EXPECT_EQ(fallback.value().source->projection.bodies.at(0).id, "b0");
}

TEST(DrawingSources, AssemblyComponentsArePlacedByTheirSolvedTransforms) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  // Each entry gives a component id and its x position; the third value of c3 marks it as
  // suppressed.
  const std::string id = open_block_assembly(*store, {{"c1", 0}, {"c2", 100}, {"c3", 500, true}});
  auto drawing = drawing_of(*store, id, drawing::SourceKind::kAssembly);
  auto r = resolve_drawing_source(*store, drawing);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r.value().warnings.empty());
  const DrawingSource& source = *r.value().source;
  ASSERT_EQ(source.projection.bodies.size(), 2u);  // the suppressed block is not drawn
  // A body's id in an assembly is the component's id, a slash and the body's id in its own source,
  // so two components of the same part stay apart.
  EXPECT_EQ(source.projection.bodies[0].id, "c1/b0");
  EXPECT_EQ(source.projection.bodies[1].id, "c2/b0");
  EXPECT_FALSE(source.projection.bodies[1].tangent_flags.empty());
  // The second block sits 100 mm along x; each moves apart from the common centre (70).
  EXPECT_NEAR(source.bbox_min[0], 0, 1e-6);
  EXPECT_NEAR(source.bbox_max[0], 140, 1e-6);
  // The blocks are 40 long and span 0 to 40 and 100 to 140, so the whole spans 0 to 140 with its
  // centre at 70. Their own centres are 20 and 120, which gives offsets of 20 - 70 = -50 and 120 -
  // 70 = 50. The suppressed block at 500 would have moved that centre.
  EXPECT_NEAR(source.projection.bodies[0].explode_offset.x, -50, 1e-6);
  EXPECT_NEAR(source.projection.bodies[1].explode_offset.x, 50, 1e-6);
  EXPECT_TRUE(source.holes.empty());
  ASSERT_TRUE(source.bom);
  ASSERT_EQ(source.bom->top.size(), 1u);
  EXPECT_EQ(source.bom->top[0].item, "1");
  EXPECT_EQ(source.bom->top[0].name, "block");
  // Both components use the same source and so share one row with quantity 2; the suppressed c3 is
  // neither counted nor listed.
  EXPECT_EQ(source.bom->top[0].quantity, 2u);
  EXPECT_EQ(source.bom->top[0].components, (std::vector<std::string>{"c1", "c2"}));
  ASSERT_EQ(source.bom->flat.size(), 1u);
  EXPECT_EQ(source.bom->flat[0].components, source.bom->top[0].components);
  EXPECT_EQ(resolve_drawing_source(*store, drawing).value().source, r.value().source);  // same revision

  // A new revision rebuilds; with every component hidden there is nothing to draw.
  {
    auto open = store->find_assembly(id).value();
    // The document, result and revision are replaced under the exclusive lock, and the braces
    // release it before the next resolve reads the assembly.
    std::unique_lock lock(open->state_lock);
    // As a regeneration of the suppressed components would record them.
    for (auto& c : open->document.components) c.suppressed = true;
    // A changed copy takes the place of the old result, so whoever still holds the old pointer
    // sees it unchanged.
    auto result = std::make_shared<assembly::regen::AssemblyRegenResult>(*open->result);
    for (auto& c : result->components) c.state = assembly::refs::ComponentLoadState::kSuppressed;
    open->result = std::move(result);
    // Nothing raises the revision when the fields are written directly. Without this line the
    // drawing would get its cached source back and the hidden components would still be drawn.
    open->revision = 2;
  }
  auto hidden = resolve_drawing_source(*store, drawing);
  ASSERT_TRUE(hidden) << hidden.error().message;
  EXPECT_NE(hidden.value().source, r.value().source);
  EXPECT_EQ(hidden.value().source->revision, 2u);
  EXPECT_TRUE(hidden.value().source->projection.bodies.empty());
  // An assembly with nothing visible still resolves, with a warning and an empty list of rows,
  // while a STEP model without bodies is refused.
  EXPECT_EQ(hidden.value().warnings, std::vector<std::string>{"the assembly has no visible components"});
  ASSERT_TRUE(hidden.value().source->bom);
  EXPECT_TRUE(hidden.value().source->bom->top.empty());
}

TEST(DrawingSources, AssemblyComponentsWithoutExactGeometryAreDrawnFromTheirMeshesAndNamedOnce) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  const std::string id = open_block_assembly(*store, {{"c1", 0}});
  // A STEP component of two mesh-only bodies, placed 100 mm up.
  const auto& ops = *drawing_kernel()->operations();
  // Both bodies share this mesh, which lies at the origin; only the component's placement lifts
  // it.
  const auto mesh = std::make_shared<const kernel::meshing::DisplayMesh>(
      ops.tessellation(ops.box({0, 0, 0}, {20, 10, 5}).value(), 0.05).value());
  auto bought = std::make_shared<assembly::regen::LoadedSource>();
  bought->key = "step:bought";
  bought->name = "bought";
  bought->kind = assembly::ComponentSourceKind::kStep;
  for (const char* body : {"s0", "s1"}) {
    // Only the id and the mesh are filled in. The exact shape is left out, and that is what sends
    // the component down the display mesh path.
    assembly::regen::SourceBody b;
    b.id = body;
    b.mesh = mesh;
    bought->bodies.push_back(std::move(b));
  }
  {
    auto open = store->find_assembly(id).value();
    std::unique_lock lock(open->state_lock);
    auto result = std::make_shared<assembly::regen::AssemblyRegenResult>(*open->result);
    assembly::regen::ComponentState step;
    step.id = "c2";
    step.source = bought;
    // Placement and bounds have to agree: the box is 5 high, so raised by 100 it reaches from 100
    // to 105.
    step.placement.translation = {0, 0, 100};
    step.bounds.min = {0, 0, 100};
    step.bounds.max = {20, 10, 105};
    result->components.push_back(std::move(step));
    // The document's entry is a copy of c1's under another id, so the row name "bought" expected
    // below has to come from the loaded source in the result.
    open->document.components.push_back(open->document.components.front());
    open->document.components.back().id = "c2";
    open->result = std::move(result);
  }
  // The revision was not raised after the change, which does no harm here because this drawing is
  // new and has nothing cached.
  auto r = resolve_drawing_source(*store, drawing_of(*store, id, drawing::SourceKind::kAssembly));
  ASSERT_TRUE(r) << r.error().message;
  // Both bodies of c2 lack exact geometry, yet the component is named once.
  EXPECT_EQ(r.value().warnings, std::vector<std::string>{"components c2 have no exact geometry (STEP); they are "
                                                         "projected from their display meshes"});
  const auto& bodies = r.value().source->projection.bodies;
  ASSERT_EQ(bodies.size(), 3u);
  // The bodies follow the components' order: c1/b0, c2/s0, c2/s1.
  EXPECT_EQ(bodies[2].id, "c2/s1");
  EXPECT_TRUE(bodies[2].tangent_flags.empty());
  EXPECT_NEAR(r.value().source->bbox_max[2], 105, 1e-3);  // moved by its placement
  ASSERT_EQ(r.value().source->bom->top.size(), 2u);
  EXPECT_EQ(r.value().source->bom->top[1].name, "bought");
  EXPECT_EQ(r.value().source->bom->top[1].item, "2");
}

// One nested assembly is read in three ways: outer components only, every level with its depth,
// and single parts counted over all levels.
TEST(DrawingSources, SubAssembliesOpenUpInTheIndentedAndFlatBoms) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  const std::string id = open_block_assembly(*store, {{"c1", 0}});
  // c2 is a sub-assembly of a bracket (b1) and a sub-sub-assembly (s1) of two more blocks.
  const auto source_named = [](std::string name) {
    auto s = std::make_shared<assembly::regen::LoadedSource>();
    // The key differs for each name, so the bracket, the inner and the outer assembly cannot be
    // taken for one another when rows are merged.
    s->key = "key:" + name;
    s->name = std::move(name);
    return s;
  };
  auto open = store->find_assembly(id).value();
  // The sub-assembly's two blocks reuse the very source of c1, which lets the flat list count them
  // together with it.
  const auto block = open->result->components[0].source;
  auto inner = source_named("inner");
  inner->kind = assembly::ComponentSourceKind::kAssembly;
  inner->members = {{"k1", "k1", block, {}}, {"k2", "k2", block, {}}};
  auto outer = source_named("outer");
  outer->kind = assembly::ComponentSourceKind::kAssembly;
  outer->members = {{"b1", "b1", source_named("bracket"), {}}, {"s1", "s1", inner, {}}};
  {
    std::unique_lock lock(open->state_lock);
    auto result = std::make_shared<assembly::regen::AssemblyRegenResult>(*open->result);
    assembly::regen::ComponentState sub;
    sub.id = "c2";
    sub.source = outer;
    result->components.push_back(std::move(sub));
    open->document.components.push_back(open->document.components.front());
    open->document.components.back().id = "c2";
    open->result = std::move(result);
  }
  auto r = resolve_drawing_source(*store, drawing_of(*store, id, drawing::SourceKind::kAssembly));
  ASSERT_TRUE(r) << r.error().message;
  // Writes a row as one line of text, for example "2.2.1 block x2 L2 c2/s1/k1 c2/s1/k2": item,
  // name, quantity, level, then the component paths, each after a space.
  const auto rows_of = [](const std::vector<drawing::BomRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
      std::string components;
      for (const auto& c : row.components) components += " " + c;
      out.push_back(row.item + " " + row.name + " x" + std::to_string(row.quantity) + " L" +
                    std::to_string(row.level) + components);
    }
    return out;
  };
  const auto& bom = *r.value().source->bom;
  // The sub-assembly counts as one thing here; its bracket and blocks do not appear.
  EXPECT_EQ(rows_of(bom.top), (std::vector<std::string>{"1 block x1 L0 c1", "2 outer x1 L0 c2"}));
  // Item numbers grow by one part per level: inner is the second member of item 2, so it is 2.2,
  // and its blocks are 2.2.1. Equal members of the same parent merge, which is why k1 and k2 make
  // one row of quantity 2.
  EXPECT_EQ(rows_of(bom.indented),
            (std::vector<std::string>{"1 block x1 L0 c1", "2 outer x1 L0 c2", "2.1 bracket x1 L1 c2/b1",
                                      "2.2 inner x1 L1 c2/s1", "2.2.1 block x2 L2 c2/s1/k1 c2/s1/k2"}));
  // Outer and inner have no rows of their own, only what they contain. The block is counted over
  // all levels, c1 plus k1 plus k2 = 3, and the rows are numbered afresh.
  EXPECT_EQ(rows_of(bom.flat), (std::vector<std::string>{"1 block x3 L0 c1 c2/s1/k1 c2/s1/k2",
                                                         "2 bracket x1 L0 c2/b1"}));
}

// A source of no bodies: enough for the projection's bookkeeping.
std::shared_ptr<DrawingSource> empty_source() {
  auto s = std::make_shared<DrawingSource>();
  s->projection.base_scene = std::make_shared<pj::ProjectionScene>();
  return s;
}

// Five views that need only three projections: v1 and v4 share the front, v2 is the top, v3 the
// right, and the detail v5 draws on its parent v1. The text is parsed before any test runs.
const drawing::DrawingDocument kThreeViews =
    drawing::read_drawing_file("x.vtdrw", R"({"source":{"model":"p.vtpt"},"views":[
      {"id":"v1","type":"standard","orientation":"front"},{"id":"v2","type":"standard","orientation":"top"},
      {"id":"v3","type":"standard","orientation":"right"},{"id":"v4","type":"standard","orientation":"front"},
      {"id":"v5","type":"detail","parent":"v1","center":[0,0],"radius":3}]})")
        .value();

TEST(ViewProjections, OneJobPerKeyAndNoneOnceCached) {
  auto source = empty_source();
  ProjectionRunStats stats;
  auto first = project_views_parallel(kThreeViews, *source, &stats);
  ASSERT_TRUE(first) << first.error().message;
  // Jobs are counted per orientation, not per view, so the second front view adds none.
  EXPECT_EQ(stats.jobs, 3u);
  EXPECT_EQ(first.value().size(), 4u);  // the detail view has none of its own
  // Equal pointers show that v1 and v4 share one projection instead of holding two equal ones.
  EXPECT_EQ(first.value().at("v1"), first.value().at("v4"));
  // The projection carries the key it was made under, "top", and not the id of the view that asked
  // for it, since several views may share it.
  EXPECT_EQ(first.value().at("v2")->id, "top");
  ProjectionRunStats second;
  ASSERT_TRUE(project_views_parallel(kThreeViews, *source, &second));
  EXPECT_EQ(second.jobs, 0u);
  // With all three keys cached no worker is started at all.
  EXPECT_EQ(second.threads, 0u);
  ProjectionRunStats none;
  EXPECT_TRUE(project_views_parallel(drawing::DrawingDocument{}, *source, &none).value().empty());
  EXPECT_EQ(none.jobs, 0u);
}

TEST(ViewProjections, TheFirstCrashedJobFailsTheCallAndEarlierResultsStayCached) {
  struct Case {
    std::string failing;  // key of the job that fails
    bool throws;           // outside the job's own guard
    std::string message;
  };
  // Two ways for a job to fail: it returns an error, whose text ends up in the message, or an
  // exception escapes it, in which case the exception's own text "outside" is not passed on.
  for (const Case& c : std::vector<Case>{{"top", false, "projection crashed: boom"},
                                         {"top", true, "projection crashed: thread panicked"}}) {
    auto source = empty_source();
    // Fails only for the case's key and hands the other jobs to the real projection, so front and
    // right would succeed by themselves.
    const ProjectionJobRunner runner = [&](const pj::ViewJob& job) {
      if (job.view_id == c.failing) {
        if (c.throws) throw std::runtime_error("outside");
        return pj::GuardedView{job.view_id, base::Err(std::string("boom"))};
      }
      return pj::project_body_edges_guarded(job);
    };
    auto r = project_views_parallel(kThreeViews, *source, nullptr, runner);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, ErrorCode::kPanic);
    EXPECT_EQ(r.error().message, c.message);
    // Results are taken over in view order up to the first failure. Front comes before top and is
    // kept; right comes after it and is not cached, even though its own job does not fail.
    EXPECT_TRUE(source->projection.projected.contains("front"));
    EXPECT_FALSE(source->projection.projected.contains("top"));
    EXPECT_FALSE(source->projection.projected.contains("right"));
  }
}

}  // namespace
}  // namespace vantorel::core::document
