// The drawing edit operations. Each runs on a working copy of the document
// that replaces the caller's only when the operation succeeds, so a refusal
// never leaves a half-applied edit (a move to another sheet with a bad
// position, an update of the implicit sheet whose patch is refused).
#include <algorithm>
#include <cmath>

#include "core/drawing/edit/drawing_op.hpp"
#include "core/drawing/edit/edit_routines.hpp"
#include "core/drawing/edit/validation.hpp"
#include "core/drawing/records/free_id.hpp"
#include "core/part/checks/document_checks.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::drawing {

namespace {

using Answer = OpAnswer;

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

Answer done(std::string id) { return std::optional<std::string>(std::move(id)); }
// Success without an id, for operations on the drawing's own settings. The answer still tests
// true; only the optional inside it is empty.
Answer done() { return std::optional<std::string>(); }
Answer refused(std::string message) { return base::Err(std::move(message)); }

// How the three record lists are read, named and numbered.
struct ViewKindOps {
  static constexpr std::string_view kName = "view";
  static constexpr std::string_view kArticle = "a";
  static std::vector<View>& list(DrawingDocument& d) { return d.views; }
  static base::Result<View, std::string> read(const json::Value& v) { return View::from_json_value(v, "view"); }
  static json::Value write(const View& v) { return View::to_json_value(v); }
  static std::string next_id(const std::vector<View>& l) { return next_view_id(l); }
};
struct DimensionKindOps {
  static constexpr std::string_view kName = "dimension";
  static constexpr std::string_view kArticle = "a";
  static std::vector<Dimension>& list(DrawingDocument& d) { return d.dimensions; }
  static base::Result<Dimension, std::string> read(const json::Value& v) { return Dimension::from_json_value(v); }
  static json::Value write(const Dimension& v) { return Dimension::to_json_value(v); }
  static std::string next_id(const std::vector<Dimension>& l) { return next_dimension_id(l); }
};
struct AnnotationKindOps {
  static constexpr std::string_view kName = "annotation";
  static constexpr std::string_view kArticle = "an";
  static std::vector<Annotation>& list(DrawingDocument& d) { return d.annotations; }
  static base::Result<Annotation, std::string> read(const json::Value& v) { return Annotation::from_json_value(v); }
  static json::Value write(const Annotation& v) { return Annotation::to_json_value(v); }
  static std::string next_id(const std::vector<Annotation>& l) { return next_annotation_id(l); }
};

// `K` is one of the three kind structs above and supplies the list, the reader, the id generator
// and the words for messages. References to other records are not checked here, so a view may name
// a sheet that does not exist.
template <class K>
Answer add_record(DrawingDocument& d, const json::Value& payload) {
  auto read = K::read(payload);
  if (!read) return refused(read.error());
  auto record = std::move(read).value();
  auto& list = K::list(d);
  // An empty id counts as no id and gets a generated one. A given id must be well formed and
  // unused within its own list; the other lists are not searched, so a view and a dimension may
  // share an id.
  if (!record.id.empty()) {
    if (auto bad = validate_item_id(record.id)) return refused(*bad);
    // The projection spells out its reference return type because a plain lambda would copy each
    // id.
    if (std::ranges::find(list, record.id, [](const auto& r) -> const std::string& { return r.id; }) != list.end()) {
      return refused(std::string(K::kArticle) + " " + std::string(K::kName) + " with id " + quoted(record.id) +
                     " already exists");
    }
  } else {
    record.id = K::next_id(list);
  }
  // The id is copied first because the record is moved into the list on the next step.
  std::string id = record.id;
  list.push_back(std::move(record));
  return done(std::move(id));
}

// The record is written to JSON, patched there and read back, so an update passes the same reader
// as an added record. A patch that removes a required member is therefore refused by the reader.
template <class K>
Answer update_record(DrawingDocument& d, const std::string& id, const json::Value& patch) {
  auto& list = K::list(d);
  const auto it = std::ranges::find(list, id, [](const auto& r) -> const std::string& { return r.id; });
  if (it == list.end()) return refused("no " + std::string(K::kName) + " with id " + quoted(id));
  json::Value form = K::write(*it);
  // Passing the id lets the merge refuse a patch that would change it; a patch repeating the same
  // id is accepted.
  if (auto merged = apply_patch(form, patch, id); !merged) return refused(merged.error());
  auto read = K::read(form);
  if (!read) return refused(read.error());
  *it = std::move(read).value();
  return done(id);
}

Answer move_view(DrawingDocument& d, const op::MoveView& o) {
  const auto it = std::ranges::find(d.views, o.id, &View::id);
  if (it == d.views.end()) return refused("no view with id " + quoted(o.id));
  if (!o.position && !o.sheet) return refused("move_view needs 'position' [x, y] and/or 'sheet'");
  if (o.sheet) {
    if (!DrawingDocument::sheet_index(d.sheets, *o.sheet)) return refused(no_sheet_error(d.sheets, *o.sheet));
    // The comparison uses the sheet the view is effectively on. With first sheet "s1", moving a
    // view that names no sheet to "s1" changes nothing, and its position stays.
    if (*o.sheet != DrawingDocument::view_sheet(d.sheets, *it)) {
      it->sheet = *o.sheet;
      // The old position belonged to the other sheet. It is dropped before the new one is applied,
      // so a request with both members ends up with the new position.
      it->position.reset();
    }
  }
  if (o.position) {
    // The sheet change may already be made when this refuses; that is harmless only because `d` is
    // the working copy.
    if (!std::isfinite((*o.position)[0]) || !std::isfinite((*o.position)[1])) {
      return refused("position must be finite numbers");
    }
    it->position = *o.position;
  }
  return done(o.id);
}

Answer remove_view(DrawingDocument& d, const std::string& id) {
  if (std::ranges::find(d.views, id, &View::id) == d.views.end()) return refused("no view with id " + quoted(id));
  // Views derived from this one go as well, along with the dimensions and annotations that hang on
  // any of them.
  DrawingDocument::remove_views(d, {id});
  return done(id);
}

Answer remove_dimension(DrawingDocument& d, const std::string& id) {
  // The number of erased records doubles as the existence test, so no separate search is needed.
  if (std::erase_if(d.dimensions, [&](const Dimension& x) { return x.id == id; }) == 0) {
    return refused("no dimension with id " + quoted(id));
  }
  // Annotations attached to the dimension go with it, or they would be left naming a dimension
  // that no longer exists.
  std::erase_if(d.annotations, [&](const Annotation& a) { return a.dimension == id; });
  return done(id);
}

Answer remove_annotation(DrawingDocument& d, const std::string& id) {
  if (std::erase_if(d.annotations, [&](const Annotation& x) { return x.id == id; }) == 0) {
    return refused("no annotation with id " + quoted(id));
  }
  return done(id);
}

// A settings record merged without an expected id and read back.
template <class T, class Read>
base::Result<T, std::string> patched(const json::Value& form_in, const json::Value& patch, Read read) {
  json::Value form = form_in;
  // With no expected id the merge has nothing to compare, so an "id" in the patch is left to the
  // reader of that record.
  if (auto merged = apply_patch(form, patch, std::nullopt); !merged) return base::Err(merged.error());
  return read(form);
}

Answer update_title_block(DrawingDocument& d, const json::Value& patch) {
  auto block = patched<TitleBlock>(TitleBlock::to_json_value(d.title_block), patch, TitleBlock::from_json_value);
  if (!block) return refused(block.error());
  d.title_block = std::move(block).value();
  return done();
}

Answer update_sheet(DrawingDocument& d, const op::UpdateSheet& o) {
  // Without a sheet name the patch goes to the drawing-wide settings in `d.sheet`, not to an entry
  // of `d.sheets`, and the answer carries no id.
  if (!o.sheet) {
    auto sheet = patched<SheetDef>(SheetDef::to_json_value(d.sheet), o.patch, SheetDef::from_json_value);
    if (!sheet) return refused(sheet.error());
    d.sheet = std::move(sheet).value();
    return done();
  }
  // The lookup also knows the implicit sheet: "s1" is found in a drawing that has no sheet records
  // yet.
  const auto index = DrawingDocument::sheet_index(d.sheets, *o.sheet);
  if (!index) return refused(no_sheet_error(d.sheets, *o.sheet));
  // This must come before the element access below: with an empty list, index 0 has no record
  // until the default sheet is created.
  DrawingDocument::ensure_default_sheet(d);
  Sheet& sheet = d.sheets[*index];
  json::Value form = Sheet::to_json_value(sheet);
  if (auto merged = apply_patch(form, o.patch, sheet.id); !merged) return refused(merged.error());
  auto read = Sheet::from_json_value(form);
  if (!read) return refused(read.error());
  sheet = std::move(read).value();
  return done(*o.sheet);
}

Answer add_sheet(DrawingDocument& d, const op::AddSheet& o) {
  Sheet sheet;
  // A missing payload and a JSON null both mean a sheet with default settings and a generated id.
  if (o.sheet && !o.sheet->is_null()) {
    auto read = Sheet::from_json_value(*o.sheet);
    if (!read) return refused(read.error());
    sheet = std::move(read).value();
  }
  // The list includes the implicit sheet's id, so in a drawing without records a new "s1" is
  // refused and the generated id is "s2".
  const std::vector<std::string> ids = DrawingDocument::sheet_ids(d);
  if (!sheet.id.empty()) {
    if (auto bad = validate_item_id(sheet.id)) return refused(*bad);
    if (std::ranges::find(ids, sheet.id) != ids.end()) {
      return refused("a sheet with id " + quoted(sheet.id) + " already exists");
    }
  } else {
    sheet.id = next_free_id('s', ids, [](const std::string& id) -> const std::string& { return id; });
  }
  // The implicit sheet becomes a real record first; otherwise the new sheet would take its place
  // instead of joining it.
  DrawingDocument::ensure_default_sheet(d);
  std::string id = sheet.id;
  // An index equal to the list's size is still a valid insertion point, and a larger one appends:
  // index 7 with one sheet gives the second place.
  if (o.index && o.index->value <= d.sheets.size()) {
    d.sheets.insert(d.sheets.begin() + static_cast<std::ptrdiff_t>(o.index->value), std::move(sheet));
  } else {
    d.sheets.push_back(std::move(sheet));
  }
  return done(std::move(id));
}

Answer remove_sheet(DrawingDocument& d, const std::string& id) {
  const std::vector<std::string> ids = DrawingDocument::sheet_ids(d);
  const auto at = std::ranges::find(ids, id);
  if (at == ids.end()) return refused("no sheet " + quoted(id));
  // Besides keeping one sheet, this guarantees that a record is left for `front()` after the erase
  // below.
  if (ids.size() < 2) return refused("a drawing keeps at least one sheet");
  const std::string first = ids.front();
  // Contents are removed while the sheet's record is still in the list. An item that names no
  // sheet belongs to the first one, so after the erase it would count as being on the next sheet.
  DrawingDocument::remove_views(d, DrawingDocument::views_on_sheet(d, id));
  // The first id is passed too, because annotations without a sheet are on that one.
  DrawingDocument::remove_sheet_annotations(d.annotations, first, id);
  // Two or more ids mean real records, so the id's position is a record's.
  const std::size_t index = static_cast<std::size_t>(at - ids.begin());
  d.sheets.erase(d.sheets.begin() + static_cast<std::ptrdiff_t>(index));
  // Only removing the first sheet changes which one is the default. Items that named no sheet went
  // with it, so those left all name their sheet.
  if (index == 0) {
    // The next record is now the default sheet: naming it is redundant.
    const std::string& now_first = d.sheets.front().id;
    for (View& v : d.views) {
      if (v.sheet == now_first) v.sheet.reset();
    }
    for (Annotation& a : d.annotations) {
      if (a.sheet == now_first) a.sheet.reset();
    }
  }
  return done(id);
}

Answer move_sheet(DrawingDocument& d, const op::MoveSheet& o) {
  if (!DrawingDocument::sheet_index(d.sheets, o.id)) return refused("no sheet " + quoted(o.id));
  // Creates the record that the `front()` and the search below rely on when the drawing had only
  // its implicit sheet.
  DrawingDocument::ensure_default_sheet(d);
  // Whatever names no sheet is pinned to the first one, so that no view or
  // free annotation changes its sheet because the order changed.
  const std::string first = d.sheets.front().id;
  for (View& v : d.views) {
    if (!v.sheet) v.sheet = first;
  }
  for (Annotation& a : d.annotations) {
    // An annotation that names a view is not pinned and keeps its sheet member empty.
    if (!a.view && !a.sheet) a.sheet = first;
  }
  const auto it = std::ranges::find(d.sheets, o.id, &Sheet::id);
  Sheet moved = std::move(*it);
  d.sheets.erase(it);
  // The bound is taken after the erase, so the index means the place in the final order: moving
  // "a" of a, b, c to 99 clamps to 2 and gives b, c, a.
  const std::size_t index = static_cast<std::size_t>(std::min<std::uint64_t>(o.index.value, d.sheets.size()));
  d.sheets.insert(d.sheets.begin() + static_cast<std::ptrdiff_t>(index), std::move(moved));
  return done(o.id);
}

Answer rename_drawing(DrawingDocument& d, const std::string& name) {
  const std::string_view trimmed = part::trim_white_space(name);
  if (trimmed.empty()) return refused("the drawing name cannot be empty");
  // The limit applies to the trimmed name, so surrounding blanks do not count towards it.
  if (auto long_name = part::check_document_name_length(trimmed, "the drawing name"))
    return refused(std::move(*long_name));
  d.name = std::string(trimmed);
  return done();
}

// One overload for each operation. `std::visit` needs a match for every alternative of the
// variant, so an operation added there without an overload here does not compile.
struct Dispatch {
  DrawingDocument& d;
  Answer operator()(const op::AddView& o) const { return add_record<ViewKindOps>(d, o.view); }
  Answer operator()(const op::UpdateView& o) const { return update_record<ViewKindOps>(d, o.id, o.patch); }
  Answer operator()(const op::MoveView& o) const { return move_view(d, o); }
  Answer operator()(const op::RemoveView& o) const { return remove_view(d, o.id); }
  Answer operator()(const op::AddDimension& o) const { return add_record<DimensionKindOps>(d, o.dimension); }
  Answer operator()(const op::UpdateDimension& o) const {
    return update_record<DimensionKindOps>(d, o.id, o.patch);
  }
  Answer operator()(const op::RemoveDimension& o) const { return remove_dimension(d, o.id); }
  Answer operator()(const op::AddAnnotation& o) const { return add_record<AnnotationKindOps>(d, o.annotation); }
  Answer operator()(const op::UpdateAnnotation& o) const {
    return update_record<AnnotationKindOps>(d, o.id, o.patch);
  }
  Answer operator()(const op::RemoveAnnotation& o) const { return remove_annotation(d, o.id); }
  Answer operator()(const op::UpdateTitleBlock& o) const { return update_title_block(d, o.patch); }
  Answer operator()(const op::UpdateSheet& o) const { return update_sheet(d, o); }
  Answer operator()(const op::AddSheet& o) const { return add_sheet(d, o); }
  Answer operator()(const op::RemoveSheet& o) const { return remove_sheet(d, o.id); }
  Answer operator()(const op::MoveSheet& o) const { return move_sheet(d, o); }
  Answer operator()(const op::RenameDrawing& o) const { return rename_drawing(d, o.name); }
  Answer operator()(const op::AddDimensionSet&) const { return batch_only(); }
  Answer operator()(const op::AutoBalloon&) const { return batch_only(); }
  Answer operator()(const op::AutoDimension&) const { return batch_only(); }
  // These operations expand into several edits elsewhere; reaching this point with one is answered
  // as an internal error and changes nothing.
  static Answer batch_only() { return refused("internal: this op is applied by the document"); }
};

}  // namespace

// The routines above may therefore change `work` step by step and refuse midway. The price is a
// copy of the whole drawing for each operation.
OpAnswer DrawingDocument::apply_op(DrawingDocument& document, const DrawingOp& op) {
  DrawingDocument work = document;
  Answer answer = std::visit(Dispatch{work}, op.kind);
  if (answer) document = std::move(work);
  return answer;
}

}  // namespace vantorel::core::drawing
