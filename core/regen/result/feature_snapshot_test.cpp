#include "core/regen/result/feature_snapshot.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "core/operation/scoped_thread.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "core/regen/result/regen_result.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::core::regen {
namespace {

const kernel::api::KernelOperations& real() {
  static const auto kernel = kernel::adapter::make_kernel();
  return *kernel->operations();
}

const PartFiles kNoFiles;

part::PartDocument document(const std::string& features, const std::string& parameters = "",
                            const std::string& extra = "") {
  const std::string text = R"({"schema":"vantorel.part/1","name":"p",)" + extra + R"("parameters":[)" + parameters +
                           R"(],"features":[)" + features + "]}";
  auto value = base::json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  auto doc = part::read_part_document(value.value());
  EXPECT_TRUE(doc.has_value()) << text << ": " << (doc.has_value() ? "" : doc.error());
  return doc.has_value() ? std::move(doc.value()) : part::PartDocument{};
}

std::string rectangle_sketch(int k, const std::string& plane = R"({"base":"XY"})") {
  return R"({"id":"s)" + std::to_string(k) + R"(","type":"sketch","plane":)" + plane +
         R"(,"entities":[{"type":"line","id":"a","start":[0,0],"end":[20,0]},)"
         R"({"type":"line","id":"b","start":[20,0],"end":[20,10]},)"
         R"({"type":"line","id":"c","start":[20,10],"end":[0,10]},)"
         R"({"type":"line","id":"d","start":[0,10],"end":[0,0]}]})";
}

// Parts of n features that grow in different places of the context.
std::string rectangles_then_extrude(int n) {
  std::string out;
  for (int k = 0; k + 1 < n; ++k) out += rectangle_sketch(k) + ",";
  return out + R"({"id":"e","type":"extrude","sketch":"s)" + std::to_string(n - 2) + R"(","distance":5})";
}

std::string boxes_in_one_body(int n) {
  std::string out;
  for (int k = 0; k < n; ++k)
    out += (k ? "," : "") + std::string(R"({"id":"f)") + std::to_string(k) + R"(","type":"box","size":[1,1,1],"corner":[)" +
           std::to_string(3 * k) + R"(,0,0])" + (k ? R"(,"operation":"add","target":"b0")" : "") + "}";
  return out;
}

std::string planes_with_sketches(int n) {
  std::string out;
  for (int k = 0; k < n / 2; ++k) {
    const std::string p = "p" + std::to_string(k);
    out += (k ? "," : "") + std::string(R"({"id":")") + p + R"(","type":"plane","base":"XY","offset":)" +
           std::to_string(k) + "}," + rectangle_sketch(k, R"({"ref":")" + p + R"("})");
  }
  return out;
}

std::string holes_in_a_plate(int n) {
  std::string out = R"({"id":"plate","type":"box","size":[)" + std::to_string(4 * n) + R"(,10,5]})";
  for (int k = 1; k < n; ++k)
    out += R"(,{"id":"h)" + std::to_string(k) + R"(","type":"hole","plane":{"base":"XY","offset":5},"points":[[)" +
           std::to_string(4 * k) + R"(,5]],"kind":"simple","diameter":2,"depth":3})";
  return out;
}

// Twice the features hold at most two and a half times the records, however
// the part grows: each snapshot holds what its feature changed and shares
// the rest with the snapshots before it.
TEST(FeatureSnapshot, TwiceTheFeaturesHoldAboutTwiceTheRecords) {
  const struct {
    const char* name;
    std::function<std::string(int)> features;
    int n;  // features of the smaller part
  } cases[] = {
      {"sketches, then an extrude", rectangles_then_extrude, 24},
      {"boxes added to one body", boxes_in_one_body, 24},
      {"plane features with a sketch on each", planes_with_sketches, 24},
      {"holes drilled one by one", holes_in_a_plate, 4},
  };
  for (const auto& c : cases) {
    std::size_t records[2] = {};
    for (int twice = 0; twice < 2; ++twice) {
      const int n = c.n << twice;
      const RegenResult r = regenerate_part(real(), document(c.features(n)), {}, kNoFiles);
      ASSERT_EQ(r.features.size(), static_cast<std::size_t>(n)) << c.name;
      for (const FeatureReport& f : r.features)
        ASSERT_EQ(f.status, FeatureStatus::kOk) << c.name << ": " << f.id << ": " << f.message.value_or("");
      EXPECT_EQ(r.regen_cache->snapshots.size(), static_cast<std::size_t>(n)) << c.name;
      records[twice] = snapshot_records(*r.regen_cache);
    }
    EXPECT_GT(records[0], 0u) << c.name;
    EXPECT_LE(records[1] * 2, records[0] * 5) << c.name << ": " << records[0] << " then " << records[1];
  }
}

void expect_same_part(const RegenResult& got, const RegenResult& want, const std::string& label) {
  ASSERT_EQ(got.features.size(), want.features.size()) << label;
  for (std::size_t i = 0; i < want.features.size(); ++i) {
    EXPECT_EQ(got.features[i].status, want.features[i].status) << label << ": " << want.features[i].id;
    EXPECT_EQ(got.features[i].message, want.features[i].message) << label << ": " << want.features[i].id;
  }
  EXPECT_EQ(got.sketches, want.sketches) << label;
  EXPECT_EQ(got.planes, want.planes) << label;
  EXPECT_EQ(got.holes, want.holes) << label;
  EXPECT_EQ(got.threads, want.threads) << label;
  EXPECT_EQ(got.references, want.references) << label;
  ASSERT_EQ(got.bodies.size(), want.bodies.size()) << label;
  for (std::size_t i = 0; i < want.bodies.size(); ++i) {
    EXPECT_EQ(got.bodies[i].id, want.bodies[i].id) << label;
    EXPECT_EQ(got.bodies[i].name, want.bodies[i].name) << label;
    EXPECT_EQ(real().serialize_body(got.bodies[i].solid).value(), real().serialize_body(want.bodies[i].solid).value())
        << label << ": " << want.bodies[i].id;
  }
}

// A part that uses every list and table of the context: a plate (b0) with a
// block added on a plane feature's sketch, a tapped and a plain hole, a
// second body from a sketch of lines, a notch cut into the first body while
// the second stands after it, a second plane off the first and a reference
// image on it. Each parameter is first named further down the part.
std::string mixed_part() {
  return R"({"id":"plate","type":"box","size":[60,20,10]},)"
         R"({"id":"p1","type":"plane","base":"XY","offset":10},)"
         R"({"id":"s1","type":"sketch","plane":{"ref":"p1"},"profiles":[{"kind":"rect","center":[50,10],"width":8,"height":8}]},)"
         R"({"id":"e1","type":"extrude","sketch":"s1","distance":"a","operation":"add","target":"b0"},)"
         R"({"id":"h1","type":"hole","plane":{"base":"XY","offset":10},"points":[[10,10]],"kind":"tapped","size":"M6","endCondition":"through_all"},)"
         R"({"id":"h2","type":"hole","plane":{"base":"XY","offset":10},"points":[[25,10]],"kind":"simple","diameter":"b","depth":4},)" +
         rectangle_sketch(2, R"({"base":"XY","offset":-10})") + "," +
         R"({"id":"e2","type":"extrude","sketch":"s2","distance":3,"operation":"new"},)"
         R"({"id":"notch","type":"box","size":[2,2,20],"corner":[55,2,-5],"operation":"cut","target":"b0"},)"
         R"({"id":"p2","type":"plane","ref":"p1","offset":"c"})";
}

std::string mixed_parameters(double a, double b, double c) {
  const auto one = [](const char* name, double v) {
    return R"({"name":")" + std::string(name) + R"(","value":)" + std::to_string(v) + "}";
  };
  return one("a", a) + "," + one("b", b) + "," + one("c", c);
}

part::PartDocument mixed_document(double a, double b, double c) {
  return document(mixed_part(), mixed_parameters(a, b, c),
                  R"("references":[{"id":"ref1","image":{"path":"/a/b.png"},"plane":{"ref":"p2"},)"
                  R"("placement":{"origin":[0,0],"width":10,"rotation":0}}],)");
}

// An edit anywhere in the part regenerates from the snapshots of the
// features before it into the part a fresh regeneration gives, and going
// back restores every feature from the two caches: the lists in the same
// order, the tables with the same entries, the same bodies.
TEST(FeatureSnapshot, RestoredStatesRegenerateAsAFreshPartDoes) {
  const struct {
    const char* name;
    double a, b, c;
    int first_evaluated;
    FeatureStatus status;  // of that feature
  } edits[] = {
      {"block height", 7, 3, 20, 3, FeatureStatus::kOk},
      {"plain hole diameter", 5, 4, 20, 5, FeatureStatus::kOk},
      {"a failing plain hole", 5, -1, 20, 5, FeatureStatus::kError},
      {"last plane only", 5, 3, 25, 9, FeatureStatus::kOk},
  };
  const part::PartDocument base_doc = mixed_document(5, 3, 20);
  const RegenResult first = regenerate_part(real(), base_doc, {}, kNoFiles);
  for (const FeatureReport& f : first.features)
    ASSERT_EQ(f.status, FeatureStatus::kOk) << f.id << ": " << f.message.value_or("");
  ASSERT_EQ(first.holes.size(), 2u);
  ASSERT_EQ(first.threads.size(), 1u);
  ASSERT_EQ(first.bodies.size(), 2u);
  ASSERT_TRUE(first.references.at(0).frame.has_value());

  for (const auto& e : edits) {
    const part::PartDocument edited = mixed_document(e.a, e.b, e.c);
    const RegenResult fresh = regenerate_part(real(), edited, {}, kNoFiles);
    const RegenResult again = regenerate_part(real(), edited, {first.regen_cache}, kNoFiles);
    expect_same_part(again, fresh, e.name);
    for (int i = 0; i < e.first_evaluated; ++i) EXPECT_EQ(again.features[i].ms, 0.0) << e.name << ": " << i;
    EXPECT_GT(again.features.at(e.first_evaluated).ms, 0.0) << e.name;
    EXPECT_EQ(again.features[e.first_evaluated].status, e.status) << e.name;

    const RegenResult back = regenerate_part(real(), base_doc, {again.regen_cache, first.regen_cache}, kNoFiles);
    expect_same_part(back, first, std::string(e.name) + ", undone");
    for (const FeatureReport& f : back.features) EXPECT_EQ(f.ms, 0.0) << e.name << ": " << f.id;
    const RegenResult redo = regenerate_part(real(), edited, {back.regen_cache, again.regen_cache}, kNoFiles);
    expect_same_part(redo, fresh, std::string(e.name) + ", redone");
  }
}

// A stack of layers as deep as a part of many thousand features is released
// on a worker's stack (where background regenerations run) without a
// recursion as deep as the stack.
TEST(FeatureSnapshot, ADeepStackIsReleasedOnAWorkerStack) {
  const part::PartDocument doc;
  const part::ParameterScope params;
  ContextState state;
  {
    RegenContext context(real(), doc, params);
    for (int k = 0; k < 50000; ++k) {
      ++context.next_body_number;
      state = capture_context(state, context.bodies, context, "f");
    }
    RegenContext restored(real(), doc, params);
    restore_context(restored, state);
    EXPECT_EQ(restored.next_body_number, 50000u);
  }
  auto worker = operation::ScopedThread::start([&] { state.reset(); });
  ASSERT_TRUE(worker.has_value());
  EXPECT_EQ(worker->join(), nullptr);
  EXPECT_EQ(state, nullptr);
}

}  // namespace
}  // namespace vantorel::core::regen
