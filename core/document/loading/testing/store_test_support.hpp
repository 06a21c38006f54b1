#pragma once
// Shared by the store's change tests: the real kernel, a small part (a
// sketch and an extrusion) opened in a store, and the real kernel with its
// extrusions held back so that a test can act while a regeneration runs.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json/json.hpp"
#include "core/document/loading/component_loader.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/store/part_opening.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/forwarding_operations.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document::testing {

namespace api = kernel::api;

inline std::shared_ptr<const api::Kernel> real_kernel() {
  static const auto kernel = kernel::adapter::make_kernel();
  return kernel;
}

inline part::PartDocument small_part() {
  const char* text = R"({"schema":"vantorel.part/1","name":"p","features":[)"
                     R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":20,"height":10}]},)"
                     R"({"id":"e1","type":"extrude","sketch":"s1","distance":5}]})";
  // Saved files hold documents as validation left them (names filled in),
  // which is what opening compares its geometry cache against.
  part::PartDocument doc = part::read_part_document(base::json::parse(text).value()).value();
  EXPECT_TRUE(part::PartDocument::validate(doc));
  return doc;
}

inline std::vector<base::json::Value> ops_from(const char* text) {
  return base::json::parse(text).value().as_array();
}

inline std::string open_small_part(ModelStore& store) {
  return open_part_file(store, small_part(), std::nullopt, true, {}, std::nullopt).value();
}

// The assembly document `text`, its components' files read from `folder`,
// regenerated and opened in the store: its model id, or none (a failure
// recorded) when it does not regenerate.
inline std::string open_assembly_text(ModelStore& store, const std::string& text,
                                      const std::filesystem::path& folder) {
  auto open = std::make_shared<OpenAssembly>();
  open->document = assembly::AssemblyDocument::deserialize(text).value();
  auto regenerated = regenerate_assembly_guarded(store, open->document, folder, std::nullopt);
  if (!regenerated) {
    ADD_FAILURE() << regenerated.error();
    return {};
  }
  open->result =
      std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(regenerated).value());
  const std::string id = store.next_model_id();
  store.add_model({id, open});
  return id;
}

inline std::shared_ptr<OpenPart> part_of(const ModelStore& store, const std::string& id) {
  return store.find_part(id).value();
}

// Extrusions wait while `hold` is set, checking for a cancel request.
struct HeldOps : api::ForwardingOperations {
  explicit HeldOps(const api::KernelOperations& inner) : api::ForwardingOperations(inner) {}
  mutable std::atomic<int> waiting{0};
  std::atomic<bool> hold{false};
  void pause() const {
    if (!hold.load()) return;
    ++waiting;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hold.load() && std::chrono::steady_clock::now() < give_up) {
      kernel::cancel_checkpoint();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  api::KernelResult<api::ShapeHandle> extrude_profile(const api::PlanarProfile& p, double s, double e,
                                                      double d) const override {
    pause();
    return inner_.extrude_profile(p, s, e, d);
  }
  api::KernelResult<api::ShapeHandle> extrude(const api::ShapeHandle& b, const api::Vector3& v) const override {
    pause();
    return inner_.extrude(b, v);
  }
};
struct HeldKernel : api::Kernel {
  HeldKernel() : ops(*real_kernel()->operations()) {}
  HeldOps ops;
  std::string_view name() const override { return real_kernel()->name(); }
  api::KernelResult<api::ModelImport> import_model_file(std::span<const std::uint8_t> b, double t) const override {
    return real_kernel()->import_model_file(b, t);
  }
  const api::KernelOperations* operations() const override { return &ops; }
  void release() const override { real_kernel()->release(); }
  void release_at_rest() const override { real_kernel()->release_at_rest(); }
};

// A kernel without parametric operations.
struct ViewerKernel : api::Kernel {
  std::string_view name() const override { return "viewer"; }
  api::KernelResult<api::ModelImport> import_model_file(std::span<const std::uint8_t> b, double t) const override {
    return real_kernel()->import_model_file(b, t);
  }
  const api::KernelOperations* operations() const override { return nullptr; }
  void release() const override { real_kernel()->release(); }
  void release_at_rest() const override { real_kernel()->release_at_rest(); }
};

}  // namespace vantorel::core::document::testing
