#pragma once
// A kernel whose model import answers what a test scripts (a result, an
// error, a crash or a cancellation) and counts its calls; its part
// operations are the real kernel's, so parts open and regenerate.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "base/panic.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document::testing {

struct ScriptedKernel : api::Kernel {
  std::function<api::KernelResult<api::ModelImport>(std::span<const std::uint8_t>)> import;
  mutable std::atomic<int> imports{0};
  std::string_view name() const override { return real_kernel()->name(); }
  api::KernelResult<api::ModelImport> import_model_file(std::span<const std::uint8_t> bytes,
                                                        double) const override {
    ++imports;
    if (!import) return base::Err(api::KernelError::invalid("no import scripted"));
    return import(bytes);
  }
  const api::KernelOperations* operations() const override { return real_kernel()->operations(); }
  void release() const override { real_kernel()->release(); }
  void release_at_rest() const override { real_kernel()->release_at_rest(); }
};

// One triangle at `offset` along x, with one face and one edge.
inline api::DisplayMesh triangle_mesh(float offset = 0.0f) {
  api::DisplayMesh m;
  m.positions = {offset, 0, 0, offset + 1, 0, 0, offset, 2, 0};
  m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  m.indices = {0, 1, 2};
  m.face_ranges = {{0, 3}};
  m.face_ids = {0};
  m.edge_points = {offset, 0, 0, offset + 1, 0, 0};
  m.edge_ranges = {{0, 2}};
  m.edge_ids = {0};
  return m;
}

inline api::ImportedDisplayBody display_body(std::string name, api::DisplayMesh mesh,
                                             std::optional<double> volume = 1.0) {
  return api::ImportedDisplayBody{volume, std::move(name), std::move(mesh)};
}

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace vantorel::core::document::testing
