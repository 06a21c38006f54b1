#pragma once
// Shared by the recognition and measurement tests of the store: parts
// opened from a few features with the real kernel, and imported models
// whose display meshes are the kernel's tessellations of boxes.
#include <memory>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/store/part_opening.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::document::testing {

inline std::shared_ptr<const kernel::api::Kernel> analysis_kernel() {
  static const auto kernel = kernel::adapter::make_kernel();
  return kernel;
}

// A part of these features (a JSON list's items) and top-level members.
inline std::string open_features(ModelStore& store, const std::string& features, const std::string& members = "") {
  const std::string text = R"({"schema":"vantorel.part/1","name":"p",)" + members + R"("features":[)" + features + "]}";
  auto document = part::read_part_document(base::json::parse(text).value());
  return open_part_file(store, std::move(document).value(), std::nullopt, true, {}, std::nullopt).value();
}

// The display record of a box from `corner` to `opposite`, as an imported
// model keeps it.
inline ImportedBody box_display_body(const ModelStore& store, std::string id, std::string name,
                                     const kernel::core::Point3& corner, const kernel::core::Point3& opposite) {
  const auto& ops = *store.kernel()->operations();
  const auto mesh = ops.tessellation(ops.box(corner, opposite).value(), 0.05).value();
  return {std::move(id), std::move(name),
          std::make_shared<const std::vector<std::uint8_t>>(kernel::api::encode_kdm_buffer(mesh).value())};
}

inline std::string add_import(ModelStore& store, std::vector<ImportedBody> bodies,
                              std::filesystem::path source = "/nonexistent/model.step") {
  auto import = std::make_shared<OpenImport>();
  import->id = store.next_model_id();
  import->name = "model";
  import->source = std::move(source);
  import->bodies = std::move(bodies);
  store.add_model({import->id, import});
  return import->id;
}

inline std::string add_drawing(ModelStore& store) {
  auto drawing = std::make_shared<OpenDrawing>();
  drawing->id = store.next_model_id();
  store.add_model({drawing->id, drawing});
  return drawing->id;
}

}  // namespace vantorel::core::document::testing
