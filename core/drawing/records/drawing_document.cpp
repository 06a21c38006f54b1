/*
 * Reads and writes whole drawings, decides which of the two schema texts a document needs, and
 * offers small lookups on views and sheets. Opening a file takes two steps: deserialize checks the
 * form, then read_drawing_file judges the schema text. For saving, storage_schema works out the
 * text from the content, but neither it nor write_json stores it in the document, so the caller
 * assigns it to schema before writing. The record descriptions at the end set the keys and the
 * order they are written in.
 */
#include "core/drawing/records/drawing_document.hpp"

#include <algorithm>

namespace vantorel::core::drawing {

namespace {

// Presence is what counts, not the value: an explode of 0.0 still calls for version 2.
bool needs_v2(const View& v) { return v.sheet.has_value() || v.explode.has_value(); }

bool needs_v2(const Dimension& d) {
  return d.tolerance.has_value() || d.axis.has_value() || d.kind == DrawingDimensionKind::kOrdinate;
}

bool needs_v2(const Annotation& a) {
  switch (a.type) {
    case AnnotationKind::kNote:
    case AnnotationKind::kHoleCallout:
    case AnnotationKind::kCenterline:
    case AnnotationKind::kCenterMark:
      return a.sheet.has_value();
    // A kind not listed above counts as newer, so one added to the enum gives version 2 without a
    // change here.
    default:
      return true;
  }
}

}  // namespace

base::Result<DrawingDocument, json::Error> DrawingDocument::deserialize(std::string_view text) {
  return read_record_text<DrawingDocument>(text);
}

std::string DrawingDocument::write_json(const DrawingDocument& document) { return json::to_pretty_text(document); }

std::string DrawingDocument::storage_schema(const DrawingDocument& document) {
  // The document's current schema text plays no part, so a drawing goes back to version 1 once the
  // newer content is gone. A source without a kind counts like a part.
  const bool v2 = !document.sheets.empty() ||
                  (document.source.kind.has_value() && *document.source.kind != SourceKind::kPart) ||
                  std::ranges::any_of(document.views, [](const View& v) { return needs_v2(v); }) ||
                  std::ranges::any_of(document.dimensions, [](const Dimension& d) { return needs_v2(d); }) ||
                  std::ranges::any_of(document.annotations, [](const Annotation& a) { return needs_v2(a); });
  return std::string(v2 ? kDrawingSchemaV2 : kDrawingSchemaV1);
}

void DrawingDocument::ensure_default_sheet(DrawingDocument& document) {
  // A second call changes nothing. The first one adds a sheet record, which by itself moves
  // storage_schema to version 2.
  if (!document.sheets.empty()) return;
  Sheet s;
  s.id = std::string(kImplicitSheetId);
  document.sheets.push_back(std::move(s));
}

std::vector<std::string> DrawingDocument::sheet_ids(const DrawingDocument& document) {
  // The namespace is named because the member function of the same name would hide the free one.
  return drawing::sheet_ids(document.sheets);
}

base::Result<DrawingDocument, DrawingFileError> read_drawing_file(std::string_view path, std::string_view text) {
  auto r = DrawingDocument::deserialize(text);
  if (!r) {
    return base::Err(DrawingFileError{
        std::string(path) + " is not a valid Vantorel drawing: " + r.error().text(), {}});
  }
  // This reference points into r, so the schema is judged before the return below moves the
  // document out.
  const std::string& schema = r.value().schema;
  if (schema != kDrawingSchemaV1 && schema != kDrawingSchemaV2) {
    return base::Err(DrawingFileError{"unsupported drawing schema '" + schema + "'",
                                      "this drawing was made by a newer Vantorel version"});
  }
  return std::move(r).value();
}

// The pointer leads into the caller's vector and must not be used after that vector reallocates or
// is destroyed.
const View* DrawingDocument::find_view(const std::vector<View>& views, std::string_view id) {
  for (const View& v : views)
    if (v.id == id) return &v;
  return nullptr;
}

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

using namespace core::drawing;  // NOLINT: the record descriptions below name many members

void Mapping<std::optional<SourceKind>>::read(Deserializer& d, std::optional<SourceKind>& out) {
  // Reading into a plain SourceKind bypasses the handling that lets null stand for an unset
  // optional, so a null kind is refused.
  SourceKind kind{};
  Mapping<SourceKind>::read(d, kind);
  out = kind;
}

void Mapping<std::optional<SourceKind>>::write(Writer& w, const std::optional<SourceKind>& v) {
  if (v) {
    Mapping<SourceKind>::write(w, *v);
  } else {
    // read would refuse this null; the kWhenSet rule on the source's kind keeps it out of written
    // drawings.
    w.null();
  }
}

const Record<Source>& Mapping<Source>::record() {
  static const auto r = Record<Source>("Source")
                            .field("model", &Source::model, kRequired)
                            .field("kind", &Source::kind, kWhenSet);
  return r;
}

const Record<DrawingDocument>& Mapping<DrawingDocument>::record() {
  // An array form must reach source, the fifth field; the four after it may be left out. An empty
  // sheets list is not written, so version 1 files stay free of that key.
  static const auto r = Record<DrawingDocument>("DrawingDocument")
                            .field("schema", &DrawingDocument::schema, kAlways)
                            .field("name", &DrawingDocument::name, kAlways)
                            .field("sheet", &DrawingDocument::sheet, kAlways)
                            .field("titleBlock", &DrawingDocument::title_block, kAlways)
                            .field("source", &DrawingDocument::source, kRequired)
                            .field("views", &DrawingDocument::views, kAlways)
                            .field("dimensions", &DrawingDocument::dimensions, kAlways)
                            .field("annotations", &DrawingDocument::annotations, kAlways)
                            .field("sheets", &DrawingDocument::sheets, kWhenNotEmpty);
  return r;
}

}  // namespace vantorel::base::json
