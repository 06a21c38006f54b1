/*
 * Turns the laid-out sheets of an open drawing into PDF, DXF or SVG bytes and writes them to disk.
 * export_drawing settles the target name, takes the state from get_drawing and narrows it to one
 * sheet if asked. Several sheets in DXF or SVG then go out as a set of numbered files, and
 * everything else as a single file. A missing path, an unknown drawing or an unknown sheet is
 * refused before any bytes are made. Both ways out collect a warning for each sheet that lost
 * items, but a failed write returns the error alone.
 */
#include "core/document/drawings/drawing_export.hpp"
#include "core/document/files/path_names.hpp"

#include <span>

#include "core/document/drawings/drawing_results.hpp"
#include "core/document/drawings/source_lookup.hpp"
#include "core/document/io/atomic_write.hpp"
#include "core/exchange/drawing/drawing_export.hpp"

namespace vantorel::core::document {

namespace {

using operation::ErrorCode;
using operation::OpError;

std::string_view extension_of(DrawingExportFormat format) {
  // Without a default label, a compiler that checks enum switches can point out a format added
  // later. PDF leaves the switch so that the function ends in a return.
  switch (format) {
    case DrawingExportFormat::kDxf: return "dxf";
    case DrawingExportFormat::kSvg: return "svg";
    case DrawingExportFormat::kPdf: break;
  }
  return "pdf";
}

std::string file_stem(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty()) return "drawing";
  const std::size_t dot = name.rfind('.');
  // Cuts at the last dot: "plan.v2.svg" gives "plan.v2". A name whose only dot comes first, such
  // as ".plan", is kept whole, since cutting it would leave nothing.
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return path_display_text(std::filesystem::path(stem));
}

std::string left_out_warning(const std::string& sheet, std::uint64_t count) {
  return "sheet " + sheet + ": " + std::to_string(count) + " drawing items with non-finite coordinates were left out";
}

// The title is not passed on for DXF. For PDF the single sheet is wrapped in a span of one, which
// gives a file of one page.
exchange::DrawingExport write_one(DrawingExportFormat format, const drawing::RenderedSheet& sheet,
                                  std::string_view title) {
  if (format == DrawingExportFormat::kSvg) return exchange::write_drawing_svg(sheet, title);
  if (format == DrawingExportFormat::kDxf) return exchange::write_drawing_dxf(sheet);
  return exchange::write_drawing_pdf(std::span(&sheet, 1), title);
}

}  // namespace

base::Result<DrawingExportResult, OpError> export_drawing(const ModelStore& store, const std::string& model_id,
                                                          const std::optional<std::string>& path,
                                                          DrawingExportFormat format,
                                                          const std::optional<std::string>& sheet) {
  if (!path || path->empty())
    return base::Err(OpError::with_hint(OpError::make(ErrorCode::kBadRequest, "export_drawing needs a path"),
                                        "the UI shows a Save dialog when no path is given"));
  const std::filesystem::path target = path_with_extension(std::filesystem::path(*path), extension_of(format));
  auto state = get_drawing(store, model_id);
  if (!state) return base::Err(std::move(state.error()));
  // A reference into the result above, which therefore has to live until the export is done.
  const DrawingState& s = state.value();
  // The title block's title wins; the drawing's name stands in when that is empty.
  const std::string title = s.document.title_block.title.empty() ? s.document.name : s.document.title_block.title;

  std::vector<drawing::RenderedSheet> sheets;
  if (sheet) {
    for (const drawing::RenderedSheet& laid_out : s.sheets) {
      if (laid_out.id == *sheet) {
        sheets.push_back(laid_out);
        break;
      }
    }
    if (sheets.empty()) {
      std::string ids;
      // Lists the ids the caller could have used, as in "s1, s2, s3".
      for (const std::string& id : drawing::DrawingDocument::sheet_ids(s.document)) ids += (ids.empty() ? "" : ", ") + id;
      return base::Err(OpError::make(ErrorCode::kBadRequest, "no sheet '" + *sheet + "' (sheets: " + ids + ")"));
    }
  } else {
    sheets = s.sheets;
  }

  DrawingExportResult result;
  // One sheet, whether picked or the only one, skips this branch and keeps the plain file name.
  if (format != DrawingExportFormat::kPdf && sheets.size() > 1) {
    const std::string stem = file_stem(target);
    const std::string ext(extension_of(format));
    // The sheets are one export: all are written before any is put in
    // place, so a failure leaves no part of the set on disk.
    std::vector<exchange::DrawingExport> written;
    std::vector<FileToWrite> files;
    written.reserve(sheets.size());
    for (std::size_t n = 0; n < sheets.size(); ++n) {
      written.push_back(write_one(format, sheets[n], title));
      if (written.back().left_out > 0) result.warnings.push_back(left_out_warning(sheets[n].id, written.back().left_out));
    }
    // A second loop, so that the bytes are taken only once the vector of exports is complete and
    // no longer changes.
    for (std::size_t n = 0; n < sheets.size(); ++n) {
      // The number is the sheet's place in the list, not its id. With the target "out/plan.dxf"
      // the first file is "out/plan-1.dxf", and "out/plan.dxf" itself is not written.
      const std::filesystem::path file = target.parent_path() / (stem + "-" + std::to_string(n + 1) + "." + ext);
      files.push_back({file, written[n].bytes});
      result.files.push_back(path_display_text(file));
      result.bytes += written[n].bytes.size();
    }
    if (auto ok = write_atomic_files(files); !ok) return base::Err(std::move(ok.error()));
    result.path = result.files.front();
    return result;
  }

  const exchange::DrawingExport written = format == DrawingExportFormat::kPdf
                                              ? exchange::write_drawing_pdf(sheets, title)
                                              : write_one(format, sheets.front(), title);
  if (written.left_out > 0) {
    // The count per sheet, so the warning names where the items were.
    for (const drawing::RenderedSheet& one : sheets) {
      // The PDF gives one total for all pages. With one sheet that is the answer; with more, each
      // sheet is written again just for its count and the bytes are dropped. This extra work is
      // done only when something was left out.
      const std::uint64_t n = sheets.size() == 1 ? written.left_out : write_one(format, one, title).left_out;
      if (n > 0) result.warnings.push_back(left_out_warning(one.id, n));
    }
  }
  if (auto ok = write_atomic(target, written.bytes); !ok) return base::Err(std::move(ok.error()));
  result.path = path_display_text(target);
  result.bytes = written.bytes.size();
  return result;
}

}  // namespace vantorel::core::document
