#pragma once
// The DXF results of the control methods as value trees (objects print
// sorted by key): the inspection report, the import's summary and the whole
// import_dxf result. Coordinates and factors are floats, not finite: null.
#include "base/json/value.hpp"
#include "core/document/exchange/dxf_import.hpp"
#include "core/document/exchange/dxf_inspection.hpp"

namespace vantorel::shell::control {

// The core has a text writer of the same name: call this one qualified.
base::json::Value dxf_report_json(const core::document::DxfReport& report);
// The "import" member: entities, units, scaleToMm, counts, skipped?,
// mergedPoints, duplicates, warnings?.
base::json::Value dxf_import_summary_json(const core::document::DxfImportOutcome& outcome);
// {document, import, modelId, newPart, report, sketchId}.
base::json::Value dxf_import_result_json(const core::document::DxfImportOutcome& outcome);

}  // namespace vantorel::shell::control
