#pragma once
// Loaded sources for the regeneration tests: boxes made by the real kernel
// (exact, or mesh-only like a STEP body), and a loader over a table of
// them that counts its calls.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "core/assembly/mates/testing/mates_test_support.hpp"
#include "core/assembly/records/assembly_document.hpp"
#include "core/assembly/regen/loaded_source.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::assembly::regen::testing {

using assembly::testing::ops;
using assembly::testing::test_kernel;
using kernel::core::Point3;

inline SourceBody box_body(std::string id, Point3 lo, Point3 hi, bool exact) {
  const kernel::api::ShapeHandle shape = ops().box(lo, hi).value();
  SourceBody body;
  body.id = std::move(id);
  body.name = "Box";
  if (exact) body.solid = shape;
  auto mesh = ops().tessellation(shape, 0.05).value();
  body.kdm = std::make_shared<const std::vector<std::uint8_t>>(
      kernel::api::encode_kdm_buffer(mesh).value());
  body.mesh = std::make_shared<const kernel::meshing::DisplayMesh>(std::move(mesh));
  body.bounds = ops().bounding_box(shape).value();
  return body;
}

inline SourceHandle box_source(std::string name, Point3 lo = {0, 0, 0}, Point3 hi = {10, 10, 10},
                               bool exact = true, std::vector<std::string> messages = {}) {
  LoadedSourceParts parts;
  parts.id = "d-" + name;
  parts.key = name;
  parts.name = std::move(name);
  parts.bodies.push_back(box_body("b0", lo, hi, exact));
  parts.messages = std::move(messages);
  parts.kind = exact ? ComponentSourceKind::kPart : ComponentSourceKind::kStep;
  return build_loaded_source(std::move(parts)).value();
}

// Answers each path from its table (a missing path: "file not found:
// <path>") and counts the calls per path.
struct TableLoader {
  std::map<std::string, SourceHandle> sources;
  std::shared_ptr<std::map<std::string, std::atomic<int>>> calls =
      std::make_shared<std::map<std::string, std::atomic<int>>>();

  ComponentLoader loader() {
    for (const auto& [path, _] : sources) (*calls)[path];
    (*calls)["missing.vtpt"];
    return [sources = sources, calls = calls](const ComponentSource& source) -> LoadOutcome {
      const std::string& path = source.text();
      if (auto c = calls->find(path); c != calls->end()) ++c->second;
      const auto found = sources.find(path);
      if (found == sources.end()) return base::Err("file not found: " + path);
      return found->second;
    };
  }
  int count(const std::string& path) const { return (*calls)[path].load(); }
};

inline AssemblyDocument parse(const std::string& text) {
  auto document = AssemblyDocument::deserialize(text);
  EXPECT_TRUE(document) << document.error().message;
  return document.value();
}

}  // namespace vantorel::core::assembly::regen::testing
