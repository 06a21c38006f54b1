#pragma once
// The store of the drawing tests: the real kernel and a 40 × 30 × 10 block
// from the origin with a Ø10 hole through its middle, opened as a part.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "base/result.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/loading/component_loader.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/store/part_opening.hpp"
#include "kernel/adapter/kernel_object.hpp"

namespace vantorel::core::document::testing {

inline std::shared_ptr<const kernel::api::Kernel> drawing_kernel() {
  static const auto kernel = kernel::adapter::make_kernel();
  return kernel;
}

inline part::PartDocument holed_block_part(double width = 40, double depth = 30, double height = 10) {
  const std::string text =
      R"({"schema":"vantorel.part/1","name":"block","features":[)"
      R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","corner":[0,0],"width":)" +
      std::to_string(width) + R"(,"height":)" + std::to_string(depth) + R"(}]},)"
      R"({"id":"e1","type":"extrude","sketch":"s1","distance":)" + std::to_string(height) + R"(},)"
      R"({"id":"h1","type":"hole","plane":{"base":"XY","offset":)" + std::to_string(height) +
      R"(},"points":[[)" + std::to_string(width / 2) + "," + std::to_string(depth / 2) +
      R"(]],"kind":"simple","diameter":10,"through":true}]})";
  return part::read_part_document(base::json::parse(text).value()).value();
}

inline std::string open_holed_block(ModelStore& store, double width = 40, double depth = 30, double height = 10) {
  auto id = open_part_file(store, holed_block_part(width, depth, height), std::nullopt, true, {}, std::nullopt);
  EXPECT_TRUE(id) << id.error().message;
  return id ? id.value() : std::string();
}

// A new drawing of the part with automatic dimensions, made in a store of
// its own.
inline base::Result<DrawingState, std::string> auto_dimensioned_drawing(part::PartDocument part) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  auto id = open_part_file(*store, std::move(part), std::nullopt, true, {}, std::nullopt);
  if (!id) return base::Err(id.error().message);
  NewDrawingRequest request;
  request.source = id.value();
  request.auto_dimension = true;
  auto made = new_drawing(*store, request);
  if (!made) return base::Err(made.error().message);
  return std::move(made).value();
}

// One component of a test assembly: an embedded holed block placed at x.
struct BlockAt {
  std::string id;
  double x = 0;
  bool suppressed = false;
};

// An open assembly of fixed holed blocks (never saved), regenerated the way
// opening an assembly file does; answers its id.
inline std::string open_block_assembly(ModelStore& store, const std::vector<BlockAt>& blocks) {
  assembly::AssemblyDocument document;
  document.schema = "vantorel.assembly/1";
  document.name = "rig";
  for (const BlockAt& b : blocks) {
    assembly::Component c;
    c.id = b.id;
    c.source = assembly::ComponentSource::of_part(holed_block_part());
    c.transform.position = {b.x, 0, 0};
    c.fixed = true;
    c.suppressed = b.suppressed;
    document.components.push_back(std::move(c));
  }
  auto result = regenerate_assembly_guarded(store, document, std::nullopt, std::nullopt);
  EXPECT_TRUE(result) << result.error();
  auto open = std::make_shared<OpenAssembly>();
  open->id = store.next_model_id();
  open->document = std::move(document);
  if (result) open->result = std::make_shared<const assembly::regen::AssemblyRegenResult>(std::move(result).value());
  store.add_model(OpenModel{open->id, open});
  return open->id;
}

}  // namespace vantorel::core::document::testing
