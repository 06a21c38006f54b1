#pragma once
// A DXF file's 2-D geometry as one new sketch of a part: an open part named
// by the import's options, or a new part made for it. The sketch goes in
// through the ordinary part-operation path, so the part regenerates and the
// change is one undo step like any other edit. And the making of new parts.
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "base/result.hpp"
#include "core/document/store/model_store.hpp"
#include "core/document/store/part_access.hpp"
#include "core/document/store/part_edits.hpp"
#include "core/exchange/dxf/dxf_to_sketch.hpp"

namespace vantorel::core::document {

struct DxfImportOutcome {
  PartOpsResult state;  // as the part operation answered it, without the document
  // The committed document's compact records text (PartDocument's
  // write_compact_json): the part holds the document itself, and a copy of
  // a drawing's sketch beside it held several bytes for each byte of the file.
  std::string document_records;
  std::string model_id;
  std::string sketch_id;
  bool new_part = false;
  std::uint64_t entities = 0;
  exchange::DxfConversion report;  // its entities moved into the sketch
};

// A part made by the import is closed again when the sketch cannot be added;
// the import never saves. Refusals of the options, of the file and of the
// conversion are bad_request sentences (the unknown-key refusal with the
// list of known keys as hint), and so are, before the part is changed, a
// sketch writing more values and member names than its file's size allows
// (exchange_limits.hpp) and one its part could never save (more than
// kMaxPartFileValues with it, counted as the part writer counts); the
// part's own errors come back unchanged.
base::Result<DxfImportOutcome, operation::OpError> import_dxf(ModelStore& store,
                                                              const std::string& path,
                                                              const base::json::Value& params);

// A new open part from `document` (read as a part document: "invalid
// document: <reason>", bad_request) or, without one, an empty part named
// "Part"; a name that is not blank replaces the document's, untrimmed.
base::Result<PartSnapshot, operation::OpError> new_part(
    ModelStore& store, const std::optional<std::string>& name,
    const std::optional<base::json::Value>& document);

// The "import" object of the report as the commands write it, members in
// this order: entities, units, scaleToMm, counts, skipped (left out when
// empty), mergedPoints, duplicates, warnings (left out when empty).
void write_dxf_import_report(base::json::Writer& w, const DxfImportOutcome& outcome);

}  // namespace vantorel::core::document
