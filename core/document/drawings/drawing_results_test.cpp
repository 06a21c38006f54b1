// Drawings of a real part end to end: made, read again, edited through their
// source, and the refusals of finding a drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/document/drawings/drawing_results.hpp"
#include "core/document/drawings/drawings_test_support.hpp"
#include "core/document/drawings/new_drawing.hpp"
#include "core/document/store/part_edits.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;

std::vector<std::string> view_ids(const DrawingState& s) {
  std::vector<std::string> ids;
  for (const auto& v : s.document.views) ids.push_back(v.id);
  return ids;
}

std::shared_ptr<const DrawingSource> cached_source(const ModelStore& store, const std::string& id) {
  auto drawing = store.find_drawing(id).value();
  std::lock_guard lock(drawing->source_lock);
  return drawing->source;
}

TEST(DrawingResults, AHoledBlockGetsFourViewsOnA4WithItsSizesAndIsReadAgainFromTheCaches) {
  auto store = std::make_shared<ModelStore>(drawing_kernel());
  const std::string part = open_holed_block(*store);
  NewDrawingRequest request;
  request.source = "  " + part + " ";
  request.auto_dimension = true;
  auto made = new_drawing(*store, request);
  ASSERT_TRUE(made) << made.error().message;
  const DrawingState& s = made.value();
  EXPECT_EQ(view_ids(s), (std::vector<std::string>{"v1", "v2", "v3", "v4"}));
  EXPECT_EQ(s.document.sheet.size, drawing::SheetSize::kA4);
  EXPECT_EQ(s.revision, 1u);
  EXPECT_TRUE(s.dirty);
  EXPECT_EQ(s.source_model_id, part);
  EXPECT_EQ(s.document.source.model, part);  // never saved: the id
  EXPECT_FALSE(s.document.source.kind);
  EXPECT_EQ(s.document.name, "block drawing");
  ASSERT_EQ(s.sheets.size(), 1u);
  EXPECT_EQ(s.views.size(), 4u);

  std::vector<double> values;
  for (const auto& d : s.document.dimensions) {
    ASSERT_TRUE(d.value) << d.id;
    values.push_back(std::round(*d.value * 1000) / 1000);
  }
  for (double expected : {40.0, 30.0, 10.0})
    EXPECT_NE(std::find(values.begin(), values.end(), expected), values.end()) << expected;
  std::string texts;
  for (const auto& item : s.sheets[0].items)
    if (const auto* t = std::get_if<drawing::SheetText>(&item.shape)) texts += t->text + "|";
  EXPECT_NE(texts.find("\u00D810"), std::string::npos) << texts;

  // Read again: the same source, and every projection the very one cached
  // before, so nothing was projected.
  const auto source = cached_source(*store, s.model_id);
  const auto before = source->projection.projected;
  auto again = get_drawing(*store, s.model_id);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(cached_source(*store, s.model_id), source);
  EXPECT_EQ(source->projection.projected, before);
  EXPECT_EQ(again.value().sheets, s.sheets);
}

}  // namespace
}  // namespace vantorel::core::document
