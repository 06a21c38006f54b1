#pragma once
// Fixtures of the tests that regenerate whole parts with body-editing
// features: the real kernel, one behind which faces cannot be edited
// directly, documents from feature texts, and the last feature's report.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json/json.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/forwarding_operations.hpp"

namespace vantorel::core::regen::edit_testing {

namespace api = kernel::api;

inline const api::KernelOperations& real_operations() {
  static const auto kernel = kernel::adapter::make_kernel();
  return *kernel->operations();
}

class NoDirectEditKernel : public api::ForwardingOperations {
 public:
  NoDirectEditKernel() : ForwardingOperations(real_operations()) {}
  const api::DirectEditOperations* direct_edit() const override { return nullptr; }
};

inline part::PartDocument part_document(const std::string& features) {
  const std::string text = R"({"schema":"vantorel.part/1","name":"p","features":[)" + features + "]}";
  auto value = base::json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  if (!value) return {};
  auto doc = part::read_part_document(value.value());
  EXPECT_TRUE(doc.has_value()) << text << ": " << (doc.has_value() ? "" : doc.error());
  return doc.has_value() ? std::move(doc.value()) : part::PartDocument{};
}

inline RegenResult regenerate(const std::string& features, const PartFiles& files = PartFiles{},
                              const api::KernelOperations& kernel = real_operations()) {
  return regenerate_part(kernel, part_document(features), {}, files);
}

// The report of the last feature: its note or error.
inline const FeatureReport& last_report(const RegenResult& r) { return r.features.back(); }

inline std::string last_message(const RegenResult& r) {
  return r.features.empty() ? "<no features>" : r.features.back().message.value_or("<none>");
}

inline double body_volume(const RegenResult& r, std::size_t i) {
  return i < r.bodies.size() ? r.bodies[i].volume.value_or(std::nan("")) : std::nan("");
}

// The id of the face of a fresh box with this corner and opposite corner
// whose outward normal is `normal`: face ids depend only on the topology.
inline std::uint32_t box_face(const api::Point3& a, const api::Point3& b, const api::Vector3& normal) {
  auto box = real_operations().box(a, b);
  EXPECT_TRUE(box.has_value());
  auto faces = real_operations().face_listing(box.value());
  EXPECT_TRUE(faces.has_value());
  for (const api::ListedFace& f : faces.value())
    if (f.normal && kernel::core::dot(*f.normal, normal) > 0.999) return f.index;
  ADD_FAILURE() << "no such face";
  return 0;
}

}  // namespace vantorel::core::regen::edit_testing
