#include "core/document/store/model_store.hpp"

#include <gtest/gtest.h>

#include <atomic>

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
struct CountingKernel : api::Kernel {
  CountingOps ops{*testing::analysis_kernel()->operations()};
  std::string_view name() const override { return "counting"; }
  api::KernelResult<api::ModelImport> import_model_file(std::span<const std::uint8_t> b, double t) const override {
    return testing::analysis_kernel()->import_model_file(b, t);
  }
  const api::KernelOperations* operations() const override { return &ops; }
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

}  // namespace
}  // namespace vantorel::core::document
