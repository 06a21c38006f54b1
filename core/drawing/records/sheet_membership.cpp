/*
 * Works out which sheet a view or annotation belongs to and which page settings a view gets. Ids
 * come from the sheet list, where a drawing without records still has its implicit sheet, and
 * view_sheet_settings lays a sheet's own values over the drawing's.
 */
#include <algorithm>

#include "core/drawing/records/drawing_document.hpp"

namespace vantorel::core::drawing {

std::optional<std::size_t> DrawingDocument::sheet_index(const std::vector<Sheet>& sheets, std::string_view id) {
  const std::vector<std::string> ids = drawing::sheet_ids(sheets);
  const auto it = std::ranges::find(ids, id);
  if (it == ids.end()) return std::nullopt;
  return static_cast<std::size_t>(it - ids.begin());
}

std::string DrawingDocument::view_sheet(const std::vector<Sheet>& sheets, const View& view) {
  if (view.sheet) return *view.sheet;
  return drawing::sheet_ids(sheets).front();
}

SheetDef DrawingDocument::view_sheet_settings(const DrawingDocument& document, const View& view) {
  SheetDef settings = document.sheet;
  // Needed before indexing: the implicit sheet has index 0 but no record in document.sheets.
  if (document.sheets.empty()) return settings;
  // An id that matches no record falls back to the first sheet.
  const std::size_t index =
      sheet_index(document.sheets, view_sheet(document.sheets, view)).value_or(0);
  const Sheet& sheet = document.sheets[index];
  if (sheet.size) settings.size = *sheet.size;
  if (sheet.orientation) settings.orientation = *sheet.orientation;
  if (sheet.scale) settings.scale = sheet.scale;
  return settings;
}

std::string DrawingDocument::item_sheet(const DrawingDocument& document, const Annotation& annotation) {
  // A view id that matches nothing falls through to the annotation's own sheet.
  if (annotation.view) {
    const auto it = std::ranges::find(document.views, *annotation.view, &View::id);
    if (it != document.views.end()) return view_sheet(document.sheets, *it);
  }
  if (annotation.sheet) return *annotation.sheet;
  return drawing::sheet_ids(document.sheets).front();
}

}  // namespace vantorel::core::drawing
