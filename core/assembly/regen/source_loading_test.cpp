/*
 * Checks that source keys are compact and tell embedded documents apart, and that the parallel
 * load gives each key the outcome of its own source. The load tests share a fixture that numbers
 * paths and keys alike, so a loader can work out from a path which entry it is serving. Loaders
 * may run on several threads at once, which is why their counters are atomic.
 */
#include "core/assembly/regen/source_loading.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "core/assembly/regen/testing/regen_test_support.hpp"
#include "core/operation/registry.hpp"
#include "core/operation/scope.hpp"
#include "core/operation/scoped_thread.hpp"

namespace vantorel::core::assembly::regen {
namespace {

TEST(ComponentSourceKey, CompactSourceTextsThatTellEmbeddedDocumentsApart) {
  EXPECT_EQ(component_source_key(ComponentSource::of_path("parts/a b.vtpt")).value(),
            R"({"path":"parts/a b.vtpt"})");
  EXPECT_EQ(component_source_key(ComponentSource::of_step("x.step")).value(),
            R"({"step":"x.step"})");
  EXPECT_EQ(component_source_key(ComponentSource::of_model("m3")).value(), R"({"model":"m3"})");
  part::PartDocument doc;
  doc.schema = "vantorel.part/1";
  doc.name = "plate";
  const std::string key = component_source_key(ComponentSource::of_part(doc)).value();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(key.rfind(R"({"part":{)", 0), 0u) << key;
  EXPECT_EQ(component_source_key(ComponentSource::of_part(doc)).value(), key);
  // The name is the only change, so a key that left out the document's contents would fail here.
  doc.name = "plate2";
  EXPECT_NE(component_source_key(ComponentSource::of_part(doc)).value(), key);
}

// The pointers in sources refer to elements of this object's own vector, so owned must not grow
// after construction, and a copied fixture would still point into the original.
struct Fixture {
  std::vector<std::string> keys;
  std::vector<ComponentSource> owned;
  std::vector<const ComponentSource*> sources;
  explicit Fixture(int n) {
    for (int i = 0; i < n; ++i) {
      owned.push_back(ComponentSource::of_path("p" + std::to_string(i)));
      keys.push_back("k" + std::to_string(i));
    }
    // Addresses are taken only once owned is complete, since an earlier push_back could reallocate
    // and leave them dangling.
    for (const ComponentSource& s : owned) sources.push_back(&s);
  }
};

TEST(LoadComponentSources, EverySourceOnceWithItsOwnOutcomeUnderItsKey) {
  // Covers an empty list, a single source, and enough sources to include the failing index 3.
  for (int n : {0, 1, 8}) {
    SCOPED_TRACE(n);
    Fixture f(n);
    const SourceHandle shared = testing::box_source("block");
    std::vector<std::atomic<int>> calls(n);
    const LoadMap map =
        load_component_sources(f.keys, f.sources, [&](const ComponentSource& s) -> LoadOutcome {
          // Drops the leading letter to recover the index: "p3" gives 3, which belongs to key
          // "k3".
          const int i = std::stoi(s.text().substr(1));
          ++calls[i];
          if (i == 3) return base::Err(std::string("cannot read p3: gone"));
          return shared;
        });
    ASSERT_EQ(map.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(calls[i].load(), 1);
      const LoadOutcome& o = map.at("k" + std::to_string(i));
      if (i == 3) {
        EXPECT_EQ(o.error(), "cannot read p3: gone");
      } else {
        EXPECT_EQ(o.value(), shared);
      }
    }
  }
}

TEST(LoadComponentSources, WorkersRunInsideTheCallersOperationAndCrashesReachIt) {
  operation::OperationRecord record;
  record.operation_id = "op1";
  const auto op =
      std::make_shared<operation::OperationState>(std::move(record), kernel::CancelToken::make());
  const operation::OperationScope scope = operation::OperationScope::enter(op);
  Fixture f(6);
  std::atomic<int> inside{0};
  std::atomic<int> done{0};
  auto loader = [&](const ComponentSource& s) -> LoadOutcome {
    if (operation::current_operation() == op) ++inside;
    operation::set_operation_stage("loading " + s.text());
    // Counted before the throw, so the crashing source is part of the total of six.
    ++done;
    if (s.text() == "p2") throw std::runtime_error("boom");
    return base::Err(std::string("no"));
  };
  EXPECT_THROW(load_component_sources(f.keys, f.sources, loader), std::runtime_error);
  // Every source was still loaded, each inside the caller's operation.
  EXPECT_EQ(done.load(), 6);
  EXPECT_EQ(inside.load(), 6);
  EXPECT_TRUE(op->snapshot().stage.has_value());
  EXPECT_EQ(operation::live_scoped_workers(), 0u);
}

}  // namespace
}  // namespace vantorel::core::assembly::regen
