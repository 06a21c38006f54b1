#include "core/document/store/model_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/document/store/testing/analysis_test_support.hpp"
#include "kernel/api/forwarding_operations.hpp"

namespace vantorel::core::document {
namespace {

namespace api = kernel::api;

// The real kernel, counting its measurements; it stops inside the
// measurement of a body named by `crash_on`.
struct CountingOps : api::ForwardingOperations {
  using api::ForwardingOperations::ForwardingOperations;
  mutable std::atomic<int> measured{0};
  const void* crash_on = nullptr;
  api::KernelResult<api::Measurement> measurement(const api::ShapeHandle& body) const override {
    ++measured;
    if (body.identity() == crash_on) throw std::runtime_error("lost a face");
    return inner_.measurement(body);
  }
};
// It counts, too, what the store asks it to let go of, and lets go of
// nothing.
struct CountingKernel : api::Kernel {
  CountingOps ops{*testing::analysis_kernel()->operations()};
  mutable std::atomic<int> releases{0};
  mutable std::atomic<int> rests{0};
  std::string_view name() const override { return "counting"; }
  api::KernelResult<api::ModelImport> import_model_file(std::span<const std::uint8_t> b, double t) const override {
    return testing::analysis_kernel()->import_model_file(b, t);
  }
  const api::KernelOperations* operations() const override { return &ops; }
  void release() const override { ++releases; }
  void release_at_rest() const override { ++rests; }
};
struct NoOpsKernel : CountingKernel {
  const api::KernelOperations* operations() const override { return nullptr; }
};

TEST(MeasuredBody, KeepsTheEightBodiesMeasuredLast) {
  auto kernel = std::make_shared<CountingKernel>();
  const ModelStore store(kernel);
  std::vector<api::ShapeHandle> bodies;
  for (int i = 0; i < 10; ++i) bodies.push_back(kernel->ops.box({0, 0, 0}, {1.0 + i, 1, 1}).value());
  std::vector<std::shared_ptr<const api::BodyMeasurement>> first;
  for (const auto& b : bodies) first.push_back(store.measured_body(b).value());
  EXPECT_EQ(kernel->ops.measured, 10);
  // Bodies 2 to 9 are cached; a hit hands out the same record and moves nothing.
  EXPECT_EQ(store.measured_body(bodies[9]).value(), first[9]);
  EXPECT_EQ(store.measured_body(bodies[2]).value(), first[2]);
  EXPECT_EQ(kernel->ops.measured, 10);
  // Body 0 was pushed out: measured again, which pushes out body 2.
  const auto again = store.measured_body(bodies[0]).value();
  EXPECT_NE(again, first[0]);
  EXPECT_EQ(*again, *first[0]);
  EXPECT_EQ(kernel->ops.measured, 11);
  (void)store.measured_body(bodies[2]);
  EXPECT_EQ(kernel->ops.measured, 12);
  (void)store.measured_body(bodies[4]);
  EXPECT_EQ(kernel->ops.measured, 12);
}

TEST(MeasuredBody, FailuresAreReportedAndNotCached) {
  auto kernel = std::make_shared<CountingKernel>();
  const ModelStore store(kernel);
  const auto body = kernel->ops.box({0, 0, 0}, {1, 1, 1}).value();
  kernel->ops.crash_on = body.identity();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto crashed = store.measured_body(body);
    ASSERT_FALSE(crashed.has_value());
    EXPECT_EQ(crashed.error().message, "kernel crashed while measuring: lost a face");
    EXPECT_EQ(crashed.error().kind, api::KernelErrorKind::Crashed);
  }
  EXPECT_EQ(kernel->ops.measured, 2);

  const ModelStore viewer(std::make_shared<NoOpsKernel>());
  const auto refused = viewer.measured_body(body);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "kernel 'counting' does not support parametric modeling");
  EXPECT_EQ(static_cast<int>(refused.error().kind), 4);
}

std::string open_box(ModelStore& store) {
  return testing::open_features(store, R"({"id":"b","type":"box","size":[1,1,1]})");
}

// The kernel's stores are released by the close that leaves no model open,
// once, and by no other close; a store not told to release them never does.
TEST(KernelStores, TheLastCloseReleasesThem) {
  struct Case {
    int parts;
    bool releases;
    std::vector<int> after_each_close;  // releases counted after the k-th close
  };
  const Case cases[] = {
      {1, true, {1}},
      {3, true, {0, 0, 1}},
      {2, false, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.parts << " parts, releasing " << c.releases);
    auto kernel = std::make_shared<CountingKernel>();
    ModelStore store(kernel);
    store.set_releases_kernel_stores(c.releases);
    std::vector<std::string> ids;
    for (int k = 0; k < c.parts; ++k) ids.push_back(open_box(store));
    for (int k = 0; k < c.parts; ++k) {
      ASSERT_TRUE(store.close_model(ids[k]));
      EXPECT_EQ(kernel->releases, c.after_each_close[k]) << "after close " << k + 1;
    }
    EXPECT_FALSE(store.close_model(ids[0]));
    EXPECT_EQ(kernel->releases, c.after_each_close.back());
    EXPECT_EQ(kernel->rests, 0);
  }
}

// Holds a mutex on a thread of its own (as a running change holds a part's
// edit lock) until it is dropped.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(std::mutex& mutex)
      : thread_([&mutex, this] {
          const std::lock_guard hold(mutex);
          locked_.set_value();
          done_.get_future().wait();
        }) {
    EXPECT_EQ(locked_.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }
  ~HeldElsewhere() {
    done_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> locked_;
  std::promise<void> done_;
  std::thread thread_;
};

// A pause lets the kernel rest only while every open model is a part that
// nothing changes or regenerates and that has a result; it never releases.
// A second pause comes once what the setup holds is let go.
TEST(KernelStores, APauseRestsThemOnlyWithEveryModelAPartAtRest) {
  using Setup = std::function<std::shared_ptr<void>(ModelStore&)>;
  const auto add = [](ModelStore& store, auto model) {
    const std::string id = store.next_model_id();
    store.add_model(OpenModel{id, std::move(model)});
  };
  const auto parts = [](int n) -> Setup {
    return [n](ModelStore& store) {
      for (int k = 0; k < n; ++k) open_box(store);
      return nullptr;
    };
  };
  struct Case {
    const char* name;
    bool releases;
    Setup setup;
    int rests;       // after the first pause
    int rests_then;  // after the second
  };
  const Case cases[] = {
      {"nothing open", true, parts(0), 1, 2},
      {"two parts at rest", true, parts(2), 1, 2},
      {"a part being changed beside one at rest", true,
       [](ModelStore& store) {
         open_box(store);
         return std::make_shared<HeldElsewhere>(
             store.find_part(open_box(store)).value()->edit_lock());
       },
       0, 1},
      {"a part regenerating in the background", true,
       [](ModelStore& store) {
         store.find_part(open_box(store)).value()->set_background_operation("op-1");
         return nullptr;
       },
       0, 0},
      {"a part without a result yet", true,
       [&](ModelStore& store) {
         open_box(store);
         add(store, std::make_shared<OpenPart>("unread"));
         return nullptr;
       },
       0, 0},
      {"an assembly beside a part", true,
       [&](ModelStore& store) {
         open_box(store);
         add(store, std::make_shared<OpenAssembly>());
         return nullptr;
       },
       0, 0},
      {"a drawing beside a part", true,
       [&](ModelStore& store) {
         open_box(store);
         add(store, std::make_shared<OpenDrawing>());
         return nullptr;
       },
       0, 0},
      {"an imported model", true,
       [&](ModelStore& store) {
         add(store, std::make_shared<OpenImport>());
         return nullptr;
       },
       0, 0},
      {"a part at rest in a store not told to release", false, parts(1), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto kernel = std::make_shared<CountingKernel>();
    ModelStore store(kernel);
    store.set_releases_kernel_stores(c.releases);
    {
      const std::shared_ptr<void> held = c.setup(store);
      store.changes_paused();
      EXPECT_EQ(kernel->rests, c.rests);
    }
    store.changes_paused();
    EXPECT_EQ(kernel->rests, c.rests_then);
    EXPECT_EQ(kernel->releases, 0);
  }
}

// A stamp read back from a recovery record is outside input: only the
// text the writer makes reads, and it reads as the stamp written.
TEST(FileStampTextTest, TheWrittenTextReadsBackAndNothingElseDoes) {
  const FileStamp stamp{2049, 7340033, 1234, 1767225600, 5};
  EXPECT_EQ(file_stamp_text(stamp), "2049:7340033:1234:1767225600.000000005");
  EXPECT_EQ(parse_file_stamp(file_stamp_text(stamp)), std::optional(stamp));
  for (const char* bad : {"", "2049:7340033:1234:1767225600", "2049:7340033:1234:1767225600.5x",
                          "2049:7340033:-1:1767225600.0", "2049:7340033:1234:1767225600.1000000000",
                          " 2049:7340033:1234:1767225600.0", "a:b:c:d.e", "1:2:3:4.5:6"}) {
    EXPECT_EQ(parse_file_stamp(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace vantorel::core::document
