/*
 * Writes DXF inspection reports and import results as JSON. The report and the summary are built
 * as value trees, while the import result goes straight to text through a builder, since it
 * carries a whole document. dxf_import_result takes the document text out of the outcome, writes
 * it first, and then adds the smaller members, among them the summary built by
 * dxf_import_summary_json.
 */
#include "shell/control/results/dxf_results.hpp"

#include "shell/control/results/part_results.hpp"

namespace vantorel::shell::control {

namespace json = base::json;
namespace doc = core::document;

namespace {

// An empty map becomes {}; the callers test "skipped" first to leave that key out, but let
// "counts" print empty.
json::Value counts_json(const std::map<std::string, std::uint64_t>& counts) {
  json::Map out;
  for (const auto& [word, n] : counts) out.insert_or_assign(word, json::Value(n));
  return json::Value(std::move(out));
}

json::Value texts_json(const std::vector<std::string>& texts) {
  // The parentheses select the constructor from an iterator range, which makes one value of each
  // text.
  return json::Value(json::Value::Array(texts.begin(), texts.end()));
}

json::Value point2_json(const std::array<double, 2>& p) {
  return json::Value(json::Value::Array{json::Value(p[0]), json::Value(p[1])});
}

// Room for the import result's members besides the document: the summary,
// the ids and the part's report, a few hundred bytes each for a part of a
// few features; a larger report grows the text once.
constexpr std::size_t kImportMembersBytes = 64 * 1024;

}  // namespace

json::Value dxf_report_json(const doc::DxfReport& r) {
  json::Map out;
  if (r.version) out.insert_or_assign("version", json::Value(*r.version));
  out.insert_or_assign("binary", json::Value(r.binary));
  if (r.units) out.insert_or_assign("units", json::Value(*r.units));
  json::Value::Array layers;
  for (const auto& layer : r.layers) {
    json::Map row;
    row.insert_or_assign("name", json::Value(layer.name));
    row.insert_or_assign("entities", json::Value(layer.entities));
    if (layer.color) row.insert_or_assign("color", json::Value(*layer.color));
    // The two flags are independent and written only when set, so an ordinary layer has neither
    // key and a layer can have both.
    if (layer.frozen) row.insert_or_assign("frozen", json::Value(true));
    if (layer.off) row.insert_or_assign("off", json::Value(true));
    layers.emplace_back(std::move(row));
  }
  out.insert_or_assign("layers", json::Value(std::move(layers)));
  out.insert_or_assign("counts", counts_json(r.counts));
  if (!r.skipped.empty()) out.insert_or_assign("skipped", counts_json(r.skipped));
  // Two points in one array, [[x, y], [x, y]], in the order the report holds them; without extents
  // the key is left out.
  if (r.extents) {
    out.insert_or_assign("extents",
                         json::Value(json::Value::Array{point2_json((*r.extents)[0]), point2_json((*r.extents)[1])}));
  }
  if (!r.warnings.empty()) out.insert_or_assign("warnings", texts_json(r.warnings));
  // Curves and their points keep the report's order, and the key is written even when there are no
  // curves, as [].
  json::Value::Array preview;
  preview.reserve(r.preview.size());
  for (const auto& curve : r.preview) {
    json::Value::Array points;
    points.reserve(curve.points.size());
    for (const auto& p : curve.points) points.push_back(point2_json(p));
    json::Map row;
    row.insert_or_assign("layer", json::Value(curve.layer));
    row.insert_or_assign("points", json::Value(std::move(points)));
    preview.emplace_back(std::move(row));
  }
  out.insert_or_assign("preview", json::Value(std::move(preview)));
  return json::Value(std::move(out));
}

json::Value dxf_import_summary_json(const doc::DxfImportOutcome& outcome) {
  const auto& c = outcome.report;
  json::Map out;
  out.insert_or_assign("entities", json::Value(outcome.entities));
  out.insert_or_assign("units", json::Value(c.units));
  out.insert_or_assign("scaleToMm", json::Value(c.scale_to_mm));
  out.insert_or_assign("counts", counts_json(c.counts));
  if (!c.skipped.empty()) out.insert_or_assign("skipped", counts_json(c.skipped));
  out.insert_or_assign("mergedPoints", json::Value(c.merged_points));
  out.insert_or_assign("duplicates", json::Value(c.duplicates));
  if (!c.warnings.empty()) out.insert_or_assign("warnings", texts_json(c.warnings));
  return json::Value(std::move(out));
}

// Texts of the file became text entities, whose letters are profiles: a
// client that extrudes the sketch as it is cuts them through the plate.
std::string text_note(std::uint64_t texts) {
  // The count comes first, so two texts give "2 text(s) of the file became ...".
  return std::to_string(texts) +
         " text(s) of the file became text entities of the sketch, and their letters are profiles: "
         "an extrude of the sketch cuts the letters through the plate, and the enclosed parts of "
         "letters (as in A, B, D, O, P, R) come out as loose pieces. Import with text: false to "
         "leave the text out, or put it in a sketch of its own to engrave or emboss it.";
}

// The outcome is not const because its document text is moved out: afterwards document_records
// must not be relied on, and a second call would not have the document to write. The other members
// are only read.
WrittenResult dxf_import_result(doc::DxfImportOutcome& outcome) {
  WrittenResult::Builder out;
  {
    // The block ends the life of this string, so its memory is released before the remaining
    // members are built and a large document is not held twice for longer than needed.
    const std::string records = std::move(outcome.document_records);
    // The value's text spells the same numbers and strings, in another order.
    out.reserve(records.size() + kImportMembersBytes);
    // For records of 1,000,000 bytes the reserve above asks for 1,065,536, so writing the document
    // should not make the text grow.
    append_value_text(records, out.begin_member("document"));
  }
  // Members go directly into the text and no map sorts them, so the calls have to follow key
  // order, from "document" to "textNote", to match what a tree would print. A new member belongs
  // at its sorted place.
  out.member("import", dxf_import_summary_json(outcome));
  out.member("modelId", json::Value(outcome.model_id));
  out.member("newPart", json::Value(outcome.new_part));
  out.member("report", core::regen::to_json_value(outcome.state.report));
  out.member("sketchId", json::Value(outcome.sketch_id));
  // Uses find because the map may have no "text" entry; a count of zero is treated like a missing
  // one, and neither gives a note.
  if (const auto texts = outcome.report.counts.find("text");
      texts != outcome.report.counts.end() && texts->second > 0)
    out.member("textNote", json::Value(text_note(texts->second)));
  return std::move(out).finish(outcome.state.report.revision);
}

}  // namespace vantorel::shell::control
