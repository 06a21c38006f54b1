#pragma once
// The root record of a drawing: its source model, the drawing-wide page
// settings and projection method, the title block, and its views,
// dimensions, annotations and sheet records, all owned by value (a copy is a
// deep copy). Keys outside the root's nine and Source's two are skipped.
//
// The file form has two schema texts; the reader accepts both alike and the
// document keeps the text it was read with until a store replaces it by
// storage_schema.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/drawing/records/annotation.hpp"
#include "core/drawing/records/dimension.hpp"
#include "core/drawing/records/reading.hpp"
#include "core/drawing/records/sheet.hpp"
#include "core/drawing/records/view.hpp"
#include "core/drawing/records/vocabularies.hpp"

namespace vantorel::core::drawing {

inline constexpr std::string_view kDrawingSchemaV1 = "vantorel.drawing/1";
inline constexpr std::string_view kDrawingSchemaV2 = "vantorel.drawing/2";

struct Source {
  std::string model;               // path of the source model's file
  std::optional<SourceKind> kind;  // given as null: refused

  friend bool operator==(const Source&, const Source&) = default;
};

// One edit operation (core/drawing/edit/drawing_op.hpp).
struct DrawingOp;
// What an applied operation answers: the id of the record it concerned,
// when it has one, or the sentence that refused it.
using OpAnswer = base::Result<std::optional<std::string>, std::string>;

struct DrawingDocument {
  std::string schema = std::string(kDrawingSchemaV1);
  std::string name = "Drawing";
  SheetDef sheet;
  TitleBlock title_block;
  Source source;
  std::vector<View> views;
  std::vector<Dimension> dimensions;
  std::vector<Annotation> annotations;
  std::vector<Sheet> sheets;  // empty: the one implicit sheet "s1"

  friend bool operator==(const DrawingDocument&, const DrawingDocument&) = default;

  // The file's text read into a document: the form only (schema text not
  // judged), refusals with line and column.
  static base::Result<DrawingDocument, json::Error> deserialize(std::string_view text);
  // The file's text, pretty with two-space indentation.
  static std::string write_json(const DrawingDocument& document);
  // The schema text the document is stored with: version 2 when it uses
  // sheet records, an assembly or STEP source, views on a sheet or
  // exploded, dimension tolerances, axes or ordinates, or annotations of
  // the newer kinds or placed on a sheet; version 1 otherwise.
  static std::string storage_schema(const DrawingDocument& document);
  // Gives a drawing without sheet records its implicit "s1" as a record.
  static void ensure_default_sheet(DrawingDocument& document);
  static std::vector<std::string> sheet_ids(const DrawingDocument& document);

  // Which sheet an item is on, and with which settings a view is drawn
  // (sheet_membership.cpp). Ids compare as exact bytes; the first match wins.
  // The position of `id` among sheet_ids, or none.
  static std::optional<std::size_t> sheet_index(const std::vector<Sheet>& sheets, std::string_view id);
  // The first view whose id is exactly `id`, or null.
  static const View* find_view(const std::vector<View>& views, std::string_view id);
  // The view's own sheet when set (existing or not), else the first sheet id.
  static std::string view_sheet(const std::vector<Sheet>& sheets, const View& view);
  // The drawing's settings with the size, orientation and scale that the
  // view's sheet sets laid over them; a sheet id that names no record takes
  // the first record's settings.
  static SheetDef view_sheet_settings(const DrawingDocument& document, const View& view);
  // The sheet of the annotation's view when that view exists, else its own
  // sheet, else the first sheet id.
  static std::string item_sheet(const DrawingDocument& document, const Annotation& annotation);

  // Applies one operation (core/drawing/edit/apply_op.cpp); a refusal
  // leaves the document as it was.
  static OpAnswer apply_op(DrawingDocument& document, const DrawingOp& op);

  // The first rule the document breaks, or nothing (core/drawing/edit/
  // validation.cpp; fit classes and datum texts checked as validate_drawing
  // is told).
  static std::optional<std::string> validate(const DrawingDocument& document);

  // The edit routines that work on a whole document (defined with the other
  // edit routines, core/drawing/edit).
  // The ids of the views that lie on `sheet_id` (a view without `sheet`
  // lies on the first sheet), in view order.
  static std::vector<std::string> views_on_sheet(const DrawingDocument& document, std::string_view sheet_id);
  // Removes the views named, every view derived from them (through
  // `parent`, to any depth), their dimensions, and the annotations on those
  // views or attached to those dimensions. Ids naming no view remove nothing.
  static void remove_views(DrawingDocument& document, const std::vector<std::string>& ids);
  // Removes the view-less annotations lying on `sheet_id`: by their `sheet`,
  // or as `default_sheet` when they have none.
  static void remove_sheet_annotations(std::vector<Annotation>& annotations, std::string_view default_sheet,
                                       std::string_view sheet_id);
};

// Why a drawing file does not open: the sentence and, where one helps, a
// hint for the user.
struct DrawingFileError {
  std::string message;
  std::string hint;
  friend bool operator==(const DrawingFileError&, const DrawingFileError&) = default;
};

// A drawing file read and its schema judged: "<path> is not a valid
// Vantorel drawing: <reason>", or "unsupported drawing schema '<schema>'"
// with the newer-version hint.
base::Result<DrawingDocument, DrawingFileError> read_drawing_file(std::string_view path, std::string_view text);

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

template <>
struct Mapping<core::drawing::Source> : RecordMapping<core::drawing::Source> {
  static const Record<core::drawing::Source>& record();
};
// A source's kind may be left out but not given as null.
template <>
struct Mapping<std::optional<core::drawing::SourceKind>> {
  static void read(Deserializer& d, std::optional<core::drawing::SourceKind>& out);
  static void write(Writer& w, const std::optional<core::drawing::SourceKind>& v);
};
template <>
struct Mapping<core::drawing::DrawingDocument> : RecordMapping<core::drawing::DrawingDocument> {
  static const Record<core::drawing::DrawingDocument>& record();
};

}  // namespace vantorel::base::json
