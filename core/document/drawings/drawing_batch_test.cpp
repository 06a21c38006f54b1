// Drawing edit batches: dimension sets and view placement on small fixtures,
// and whole batches on a real part's drawing (all or nothing, dry runs,
// dimension checks, the undo limit).
#include "core/document/drawings/drawing_batch.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/drawings/testing/drawings_test_support.hpp"

namespace vantorel::core::document {
namespace {

namespace pj = drawing::projection;
using namespace testing;

// The members are spliced in after a fixed source entry, so callers pass comma-separated members
// without the outer braces. A text that does not read is recorded as a failure and yields an empty
// document, so the value of a failed result is never taken.
drawing::DrawingDocument doc(std::string_view members) {
  auto r = drawing::read_drawing_file("x.vtdrw", std::string(R"({"source":{"model":"p.vtpt"},)") +
                                                     std::string(members) + "}");
  EXPECT_TRUE(r) << r.error().message;
  return r ? std::move(r).value() : drawing::DrawingDocument{};
}

// Point edges along x at the given coordinates, each named after its x.
Projections points_view(const std::vector<double>& xs) {
  auto view = std::make_shared<pj::ProjectedView>();
  for (double x : xs) {
    pj::ProjectedEdge e;
    // The cast drops any fraction, so the ids are distinct only for coordinates with distinct
    // whole parts: -20 becomes "p-20".
    e.id = "p" + std::to_string(static_cast<int>(x));
    e.shape = pj::SummaryShape::Point;
    e.a = e.b = {x, 5};
    view->edges.push_back(e);
  }
  // The bounds are fixed and do not follow the points. The expected positions below count down
  // from the lower edge at y = -10.
  view->min = {-30, -10};
  view->max = {40, 10};
  return {{"v1", view}};
}

// Fixes the view, the axis and the origin p0, leaving the layout and the refs to vary. A test that
// needs another view overwrites that field afterwards.
drawing::op::AddDimensionSet set_op(drawing::op::DimensionSetLayout type, std::vector<std::string> refs) {
  drawing::op::AddDimensionSet o;
  o.view = "v1";
  o.type = type;
  o.axis = drawing::DimensionAxis::kX;
  o.origin = "p0";
  o.refs = std::move(refs);
  return o;
}

// Keeps the order of the dimensions, so one comparison checks both which points are paired and in
// what sequence.
std::vector<std::vector<std::string>> refs_of(const std::vector<drawing::Dimension>& dims) {
  std::vector<std::vector<std::string>> out;
  for (const auto& d : dims) out.push_back(d.refs);
  return out;
}

// Holds one dimension already, so that a new set has a taken id to step over.
const drawing::DrawingDocument kOneView = doc(R"("views":[{"id":"v1","type":"standard","orientation":"front"}],)"
                                              R"("dimensions":[{"id":"d1","view":"v1","kind":"horizontal","refs":["p0","p10"]}])");

TEST(DimensionSets, ChainsRunOutwardOnEachSideAndBaselinesStepFromTheBounds) {
  using L = drawing::op::DimensionSetLayout;
  const Projections p = points_view({0, -20, -10, 10, 30});
  // The refs on the left are listed far point first, yet the expected links start at the origin:
  // p0 to p-10, then p-10 to p-20. The order given does not decide the chain.
  auto chain = make_dimension_set(kOneView, set_op(L::kChain, {"p-20", "p-10", "p10", "p30"}), p);
  ASSERT_TRUE(chain) << chain.error();
  EXPECT_EQ(refs_of(chain.value()), (std::vector<std::vector<std::string>>{
                                        {"p0", "p-10"}, {"p-10", "p-20"}, {"p0", "p10"}, {"p10", "p30"}}));
  // d1 is taken: the new ids start at d2; positions sit under the box.
  EXPECT_EQ(chain.value()[0].id, "d2");
  // The second link spans -10 to -20, so its middle is x = -15, and y = -10 - 10 = -20.
  EXPECT_EQ(chain.value()[1].position, (drawing::Pair{-15, -20}));

  // The point on the origin is skipped but keeps its offset: 17 mm, then 24.
  auto baseline = make_dimension_set(kOneView, set_op(L::kBaseline, {"p0", "p10", "p30"}), p);
  ASSERT_TRUE(baseline) << baseline.error();
  ASSERT_EQ(baseline.value().size(), 2u);
  // x is midway between p0 and p10, and y = -10 - 17 = -27. The next one is midway between 0 and
  // 30, at -10 - 24 = -34.
  EXPECT_EQ(baseline.value()[0].position, (drawing::Pair{5, -27}));
  EXPECT_EQ(baseline.value()[1].position, (drawing::Pair{15, -34}));
  EXPECT_EQ(baseline.value()[0].kind, drawing::DrawingDimensionKind::kHorizontal);

  auto ordinate = make_dimension_set(kOneView, set_op(L::kOrdinate, {"p0", "p10"}), p);
  ASSERT_TRUE(ordinate) << ordinate.error();
  // An ordinate set keeps the point on the origin, which the baseline set dropped, so two refs
  // give two dimensions.
  EXPECT_EQ(ordinate.value().size(), 2u);
  EXPECT_EQ(ordinate.value()[0].axis, drawing::DimensionAxis::kX);
}

TEST(DimensionSets, RefusalsNameWhatIsMissing) {
  using L = drawing::op::DimensionSetLayout;
  const Projections p = points_view({0, 10});
  struct Case {
    drawing::op::AddDimensionSet op;
    Projections projections;
    std::string expected;
  };
  auto other_view = set_op(L::kChain, {"p10"});
  other_view.view = "v9";
  // Every row spoils one input and leaves the rest usable, so the message can be compared whole.
  // The last row fails because its only point is the origin, which a baseline skips.
  const std::vector<Case> cases = {
      {other_view, p, "no view 'v9'"},
      {set_op(L::kChain, {}), p, "refs must list at least one point"},
      {set_op(L::kChain, {"p10"}), {}, "view 'v1' has no projection"},
      {set_op(L::kChain, {"p99"}), p, "no projected edge 'p99' in this view"},
      {set_op(L::kBaseline, {"p0"}), p, "every point lies on the origin along that axis"},
  };
  for (const Case& c : cases) {
    auto r = make_dimension_set(kOneView, c.op, c.projections);
    ASSERT_FALSE(r) << c.expected;
    EXPECT_EQ(r.error(), c.expected);
  }
}

// The expected centres follow from the extents. Third-angle puts the top view above: 150 + 5 + 28
// + 15 = 198. First-angle puts it below: 150 - 5 - 28 - 15 = 102. The back view lies 136 to the
// right of the front, which is twice 40 + 28.
TEST(ViewPlacement, OrthographicViewsTakeTheirGridCellAroundThePlacedFront) {
  auto box = std::make_shared<pj::ProjectionScene>();
  box->min = {0, 0, 0};
  box->max = {40, 30, 10};
  const drawing::SceneSet scenes{box, {}};
  struct Case {
    std::string angle;
    std::string orientation;
    drawing::Pair expected;
  };
  // Front 40 × 10 at (100, 150); top 40 × 30; 28 mm between extents.
  for (const Case& c : std::vector<Case>{{"third-angle", "top", {100, 198}},
                                         {"first-angle", "top", {100, 102}},
                                         {"first-angle", "back", {236, 150}}}) {
    // Built anew for each case because placement changes the document in place. v1 has a position
    // and serves as the reference; v2 has none and is the one to be placed.
    auto d = doc(R"("sheet":{"size":"A3","projection":")" + c.angle + R"("},"views":[)"
                 R"({"id":"v1","type":"standard","orientation":"front","position":[100,150]},)"
                 R"({"id":"v2","type":"standard","orientation":")" + c.orientation + R"("}])");
    place_unplaced_views(d, scenes);
    EXPECT_EQ(d.views[1].position, c.expected) << c.angle << " " << c.orientation;
  }
}

// GoogleTest makes a new fixture object for each test, so every test starts from its own store and
// a fresh drawing at revision 1.
struct BatchFixture : ::testing::Test {
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(drawing_kernel());
  std::string drawing;
  void SetUp() override {
    NewDrawingRequest request;
    request.source = open_holed_block(*store);
    request.views = base::json::parse(R"(["front"])").value();
    auto made = new_drawing(*store, request);
    // A fatal failure here keeps the test body from running, so the tests can rely on the drawing
    // id being set.
    ASSERT_TRUE(made) << made.error().message;
    drawing = made.value().model_id;
  }
  base::Result<DrawingBatchResult, operation::OpError> run(std::string_view ops, bool dry_run = false) {
    // The parsed JSON is a temporary that lives until the end of this full expression, so its
    // array has to be used within the call.
    return apply_drawing_operations(*store, drawing, base::json::parse(ops).value().as_array(), dry_run);
  }
  // Looks the drawing up again on each call, so a check after a batch sees what the store holds
  // then and not an earlier entry.
  std::shared_ptr<OpenDrawing> entry() { return store->find_drawing(drawing).value(); }
};

TEST_F(BatchFixture, AFailingOpLeavesNothingAndNamesItsIndex) {
  const drawing::DrawingDocument before = entry()->document;
  // The first two ops are valid and would rename the drawing. The third has no op name, so the
  // index reported is 2, counted from zero.
  auto r = run(R"([{"op":"rename_drawing","name":"A"},{"op":"rename_drawing","name":"B"},{"id":"x"}])");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "op 2: invalid op: missing field `op`");
  EXPECT_EQ(r.error().op_index, 2u);
  EXPECT_EQ(r.error().hint, "nothing was applied; fix this op and resend the whole batch");
  EXPECT_EQ(entry()->document, before);
  EXPECT_EQ(entry()->revision, 1u);

  // This op is well formed and fails later than the one above, because its refs name edges that
  // the view's projection does not have.
  auto broken = run(R"([{"op":"add_dimension","dimension":{"id":"d9","view":"v1","kind":"horizontal","refs":["b0:e999","b0:e998"]}}])");
  ASSERT_FALSE(broken);
  // Finding the text at position 0 is a prefix test, which leaves the rest of the message open.
  EXPECT_EQ(broken.error().message.rfind("dimension 'd9': no projected edge 'b0:e999'", 0), 0u) << broken.error().message;
  EXPECT_EQ(broken.error().op_index, 0u);
  EXPECT_TRUE(entry()->undo.empty());
}

TEST_F(BatchFixture, EmptyBatchesAndDryRunsCommitNothing) {
  // A batch without ops succeeds, but it makes no revision and does not count as committed.
  auto empty = run("[]");
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_EQ(empty.value().applied, 0u);
  EXPECT_FALSE(empty.value().committed);
  EXPECT_EQ(empty.value().state.revision, 1u);
  EXPECT_TRUE(empty.value().state.dirty);  // never saved

  auto dry = run(R"([{"op":"rename_drawing","name":"Plan"}])", true);
  ASSERT_TRUE(dry) << dry.error().message;
  // The returned state shows the drawing as the batch would leave it, while the lookup further
  // down still finds the old name in the store.
  EXPECT_EQ(dry.value().state.document.name, "Plan");
  EXPECT_EQ(dry.value().state.revision, 1u);
  EXPECT_FALSE(dry.value().committed);
  EXPECT_TRUE(dry.value().dry_run);
  EXPECT_EQ(get_drawing(*store, drawing).value().document.name, "block drawing");
  const std::string json = drawing_batch_json(dry.value());
  // The closing brace in the searched text pins these three members to the end of their object.
  EXPECT_NE(json.find(R"("applied":1,"committed":false,"dryRun":true})"), std::string::npos);
}

TEST_F(BatchFixture, EachCommitIsOneUndoStepAndTheHundredAndFirstDropsTheOldest) {
  // One commit more than the undo list holds, each with its own name so that the entries can be
  // told apart.
  for (int i = 1; i <= 101; ++i) {
    auto r = run(R"([{"op":"rename_drawing","name":"n)" + std::to_string(i) + R"("}])");
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_TRUE(r.value().committed);
  }
  // A new drawing is at revision 1, and 101 commits bring it to 102.
  EXPECT_EQ(entry()->revision, 102u);
  // Each commit stores the document as it was before. That makes 101 entries, from the original
  // name to n100; the limit of 100 drops the first, and n101 is the current document.
  ASSERT_EQ(entry()->undo.size(), 100u);
  EXPECT_EQ(entry()->undo.front().name, "n1");  // the original name went first
  EXPECT_EQ(entry()->document.name, "n101");
}

}  // namespace
}  // namespace vantorel::core::document
