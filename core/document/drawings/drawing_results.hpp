#pragma once
// The record every drawing command answers with: the document as shown
// (dimension values measured afresh), its sheets laid out, the projected
// edges of its views, the source's bill of materials and the warnings of the
// way. Nothing is tracked as stale: every call resolves the source, projects
// the views (from the source's caches where the keys are unchanged) and lays
// out every sheet.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/document/drawings/drawing_source.hpp"
#include "core/drawing/ops/auto_balloon.hpp"
#include "core/document/drawings/view_projection.hpp"
#include "core/document/store/model_store.hpp"
#include "core/drawing/layout/sheet_items.hpp"
#include "core/drawing/sheets/layout_sheet.hpp"
#include "core/operation/op_error.hpp"

namespace vantorel::core::document {

// One projected view: its own id, the box, the drawn edges and every circle.
struct ViewResult {
  std::string id;
  std::shared_ptr<const drawing::projection::ProjectedView> projection;
};

struct DrawingBomRow {
  std::string item;
  std::string name;
  std::uint64_t quantity = 0;
  std::vector<std::string> components;
};

struct DrawingState {
  std::string model_id;
  std::uint64_t revision = 0;
  bool dirty = false;
  drawing::DrawingDocument document;
  std::vector<drawing::RenderedSheet> sheets;
  std::vector<ViewResult> views;
  std::optional<std::string> source_model_id;
  std::optional<std::uint64_t> source_revision;  // only while it belongs to source_model_id
  drawing::SourceKind source_kind = drawing::SourceKind::kPart;
  std::vector<DrawingBomRow> bom;
  std::vector<std::string> warnings;  // source, then dimensions, then sheets
};

// {"modelId", "revision", "dirty", "document", "sheets", "views",
// "sourceModelId"?, "sourceRevision"?, "sourceKind", "bom"?, "warnings"}.
std::string drawing_state_json(const DrawingState& state);
base::json::Value drawing_state_value(const DrawingState& state);

base::Result<DrawingState, operation::OpError> get_drawing(const ModelStore& store, const std::string& model_id);

// The state of `document` (which need not be the stored one) for the
// drawing, with the revision and dirty flag given. A crash in the sheet
// layout gives "drawing layout crashed: <text>" (panic).
base::Result<DrawingState, operation::OpError> reproject_drawing(const ModelStore& store,
                                                                 const std::shared_ptr<OpenDrawing>& drawing,
                                                                 drawing::DrawingDocument document,
                                                                 std::uint64_t revision, bool dirty);

// The sheets `layout` lays out, or "drawing layout crashed: <text>" (panic)
// when it throws: the fault's own text, "unknown panic" for one without.
base::Result<std::vector<drawing::RenderedSheet>, operation::OpError> guarded_sheet_layout(
    const std::function<std::vector<drawing::RenderedSheet>()>& layout);

// What the sheet layout reads of a source: holes, threads, BOM rows and the
// default balloon settings.
drawing::LayoutSources layout_sources(const DrawingSource& source);

// What automatic balloons read of a source (which must outlive them): its
// projections, its BOM rows (none for a source that is not an assembly)
// and the sheet layout that places the new balloons.
drawing::BalloonSources balloon_sources(const std::shared_ptr<const DrawingSource>& source);

// Undo or redo one drawing step, answering the re-projected state's JSON.
base::Result<base::json::Value, operation::OpError> undo_redo_drawing(const ModelStore& store,
                                                                      const std::string& model_id, bool undo);

}  // namespace vantorel::core::document
