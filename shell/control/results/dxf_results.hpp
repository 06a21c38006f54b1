#pragma once
// The DXF results of the control methods as value trees (objects print
// sorted by key): the inspection report and the import's summary; the whole
// import_dxf result as the text its tree would print. Coordinates and
// factors are floats, not finite: null.
#include "base/json/value.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "core/document/exchange/dxf_inspection.hpp"
#include "shell/control/results/written_result.hpp"

namespace vantorel::shell::control {

// The core has a text writer of the same name: call this one qualified.
base::json::Value dxf_report_json(const core::document::DxfReport& report);
// The "import" member: entities, units, scaleToMm, counts, skipped?,
// mergedPoints, duplicates, warnings?.
base::json::Value dxf_import_summary_json(const core::document::DxfImportOutcome& outcome);
// {document, import, modelId, newPart, report, sketchId, textNote?}, the
// document written from the outcome's copy, which is let go meanwhile;
// textNote says what became of the file's texts, when it had any.
WrittenResult dxf_import_result(core::document::DxfImportOutcome& outcome);

}  // namespace vantorel::shell::control
