/*
 * Makes a drawing from a part, an assembly or a STEP model, and gives drawings names that follow
 * their source. A request is first turned into a complete document with sheet, title block, views
 * and parts list, and checked. Then the source is resolved and the views are projected, fitted on
 * the sheet, dimensioned and ballooned. Only after that does the drawing join the store, where it
 * is projected again for the answer. The naming functions take the open drawings from the store
 * first and lock them afterwards, one at a time.
 */
#include "core/document/drawings/new_drawing.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "core/document/drawings/drawing_services.hpp"
#include "core/drawing/annotations/bom_table.hpp"
#include "core/drawing/edit/drawing_op.hpp"
#include "core/drawing/ops/auto_dimension.hpp"
#include "core/drawing/records/free_id.hpp"
#include "core/part/checks/document_checks.hpp"
#include "core/part/material/white_space.hpp"

namespace vantorel::core::document {

namespace {

using operation::ErrorCode;
using operation::OpError;
using drawing::View;
using drawing::ViewOrientation;

OpError bad_request(std::string message) { return OpError::make(ErrorCode::kBadRequest, std::move(message)); }

// Blanks around the name and the case of ASCII letters do not matter, so " ISO " is the isometric
// view. An unknown name gives nothing, and the caller words the refusal.
std::optional<ViewOrientation> named_view(std::string_view text) {
  std::string name(part::trim_white_space(text));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (name == "front") return ViewOrientation::kFront;
  if (name == "back") return ViewOrientation::kBack;
  if (name == "left") return ViewOrientation::kLeft;
  if (name == "right") return ViewOrientation::kRight;
  if (name == "top") return ViewOrientation::kTop;
  if (name == "bottom") return ViewOrientation::kBottom;
  if (name == "iso" || name == "isometric") return ViewOrientation::kIso;
  return std::nullopt;
}

View standard_view(ViewOrientation orientation) {
  View v;
  v.type = drawing::ViewKind::kStandard;
  v.orientation = orientation;
  return v;
}

// Without a list, or with null, the drawing gets front, top, right and iso. An empty array is
// taken at its word and gives no views. Names and view objects may be mixed; the first bad item
// refuses the whole list and is named by its index, counted from 0. Views made from names have no
// id yet.
base::Result<std::vector<View>, OpError> requested_views(const std::optional<base::json::Value>& views) {
  if (!views || views->is_null())
    return std::vector<View>{standard_view(ViewOrientation::kFront), standard_view(ViewOrientation::kTop),
                             standard_view(ViewOrientation::kRight), standard_view(ViewOrientation::kIso)};
  if (!views->is_array()) return base::Err(bad_request("'views' must be an array of view names or view objects"));
  std::vector<View> out;
  const auto& items = views->as_array();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].is_string()) {
      const auto orientation = named_view(items[i].as_string());
      if (!orientation)
        return base::Err(bad_request("views[" + std::to_string(i) + "]: unknown view '" +
                                     base::quoted_head(items[i].as_string()) +
                                     "' (front, back, left, right, top, bottom, iso)"));
      out.push_back(standard_view(*orientation));
      continue;
    }
    auto view = View::from_json_value(items[i], "views[" + std::to_string(i) + "]");
    if (!view) return base::Err(bad_request(std::move(view.error())));
    out.push_back(std::move(view).value());
  }
  return out;
}

// What the new drawing takes over from its source. Without a path the source has no file, and the
// drawing refers to it by its model id instead.
struct SourceFacts {
  std::string name;
  std::optional<std::filesystem::path> path;
};

// Looks the model up again by id, since locating it and reading it are separate steps. A model
// that is itself a drawing matches none of the branches and is refused at the end.
base::Result<SourceFacts, OpError> source_facts(const ModelStore& store, const LocatedSource& located) {
  const auto model = store.find_model(located.model_id);
  if (!model) return base::Err(OpError::make(ErrorCode::kNotFound, "no open model with id '" + located.model_id + "'"));
  if (located.kind == drawing::SourceKind::kPart) {
    auto part = store.find_part(located.model_id);
    if (!part) return base::Err(std::move(part.error()));
    // The name and the path are both copied while the lock is held, so they belong to the same
    // state of the part.
    std::shared_lock lock(part.value()->state_lock());
    return SourceFacts{part.value()->state().document.name, part.value()->state().path};
  }
  if (const auto* import = std::get_if<std::shared_ptr<OpenImport>>(&model->model)) {
    SourceFacts facts{(*import)->name, std::nullopt};
    if (!(*import)->source.empty()) facts.path = (*import)->source;
    return facts;
  }
  if (const auto* assembly = std::get_if<std::shared_ptr<OpenAssembly>>(&model->model))
    return SourceFacts{(*assembly)->document.name, assembly_path(store, located.model_id)};
  return base::Err(bad_request("model '" + located.model_id + "' is a drawing; draw its source model instead"));
}

// Fits the views on the document's sheet; the fitting's warnings.
std::vector<std::string> fit(drawing::DrawingDocument& document, const drawing::SceneSet& scenes, double reserve) {
  return drawing::fit_views_on_sheet(document, scenes, reserve, arrangement_services());
}

}  // namespace

// Turns seconds since 1970 into year-month-day in UTC; times before 1970 count as 1970-01-01. For
// 0 seconds, z is 719468, era 4, doe 135080, yoe 369 and doy 306, which gives mp 10, day 1 and
// month 1; the year 1969 then goes up to 1970.
std::string utc_date_text(std::int64_t seconds) {
  std::int64_t z = seconds < 0 ? 0 : seconds / 86400;
  // Days to the proleptic Gregorian calendar (eras of 400 years).
  z += 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days passed so far in the era, so that dividing by 365 gives whole years.
  // For doe 135080 that is 135080 - 92 + 3 - 0 = 134991, hence year 369.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  // Years are counted from 1 March, which puts the leap day at the very end of a year, where it
  // shifts no other date.
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months from March on repeat in groups of five with 153 days (31, 30, 31, 30, 31), so a
  // division finds the month, with March as 0.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the year that began in March, so by the calendar they belong to the
  // next one.
  if (m <= 2) ++y;
  // Room for three full 64-bit numbers, whatever the clock says.
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                static_cast<long long>(d));
  return text;
}

namespace {

// The open drawings, taken from the store before any of them is locked.
std::vector<std::shared_ptr<OpenDrawing>> open_drawings(const ModelStore& store) {
  // The copied pointers keep each drawing alive while the callers work on it, even if it is closed
  // in the meantime.
  std::vector<std::shared_ptr<OpenDrawing>> out;
  store.visit_models([&](const OpenModel& m) {
    if (const auto* d = std::get_if<std::shared_ptr<OpenDrawing>>(&m.model)) out.push_back(*d);
  });
  return out;
}

// The first name has no number: "Block drawing", then "Block drawing 2".
std::string numbered_drawing_name(const std::string& source_name, std::size_t n) {
  return source_name + " drawing" + (n > 1 ? " " + std::to_string(n) : std::string());
}

// The number of the automatic name made from `source_name` that `name` is (1
// for "<name> drawing"), or none.
std::optional<std::size_t> automatic_name_number(const std::string& name,
                                                 const std::string& source_name) {
  const std::string stem = source_name + " drawing";
  if (name == stem) return 1;
  // Beyond the stem there must be a space and at least one more character, so the digits below are
  // never empty and reading their first character is allowed.
  if (name.size() < stem.size() + 2 || name.compare(0, stem.size() + 1, stem + " ") != 0)
    return std::nullopt;
  const std::string digits = name.substr(stem.size() + 1);
  // Nine digits fit any unsigned long, so the conversion cannot throw. A leading zero is refused
  // because the automatic names never have one.
  if (digits.size() > 9 || digits.front() == '0' ||
      !std::ranges::all_of(digits, [](unsigned char c) { return std::isdigit(c) != 0; }))
    return std::nullopt;
  const std::size_t n = std::stoul(digits);
  // "Block drawing 1" is not an automatic name, since the first one is written without a number;
  // someone typed it.
  return n >= 2 ? std::optional(n) : std::nullopt;
}

// Finds the lowest free number: with "Block drawing" and "Block drawing 3" taken, the result is
// "Block drawing 2". The drawing in `except` is passed over, so its own present name does not
// stand in its way. Each document lock is held just long enough to copy one name.
std::string free_drawing_name(const std::vector<std::shared_ptr<OpenDrawing>>& drawings,
                              const std::string& source_name, const OpenDrawing* except) {
  std::vector<std::string> taken;
  for (const auto& d : drawings) {
    if (d.get() == except) continue;
    std::shared_lock lock(d->document_lock);
    taken.push_back(d->document.name);
  }
  // The loop ends, because the finite list of taken names cannot cover every number.
  for (std::size_t n = 1;; ++n) {
    std::string name = numbered_drawing_name(source_name, n);
    if (std::ranges::find(taken, name) == taken.end()) return name;
  }
}

}  // namespace

std::string automatic_drawing_name(const ModelStore& store, const std::string& source_name) {
  return free_drawing_name(open_drawings(store), source_name, nullptr);
}

// Renames the drawings of a renamed source, but only those never saved that still have an
// automatic name; a saved drawing or one named by hand keeps its name. The number is chosen
// afresh: "Block drawing 2" becomes "Plate drawing" if that is free. Drawings are renamed one
// after another, so a later one sees the names already given.
void follow_source_name(ModelStore& store, const std::string& source_model_id,
                        const std::string& previous, const std::string& renamed) {
  if (previous == renamed) return;
  const std::vector<std::shared_ptr<OpenDrawing>> drawings = open_drawings(store);
  for (const auto& d : drawings) {
    // Held across the check and the renaming, because the document lock is let go in between and
    // another operation could otherwise change the drawing there.
    std::lock_guard operation(d->operation_lock);
    {
      // This shared lock must end with the braces: taking the exclusive lock on the same mutex
      // while still holding it would block forever.
      std::shared_lock lock(d->document_lock);
      if (d->path || d->source_model_id != source_model_id ||
          !automatic_name_number(d->document.name, previous))
        continue;
    }
    const std::string name = free_drawing_name(drawings, renamed, d.get());
    std::unique_lock lock(d->document_lock);
    d->document.name = name;
    d->revision += 1;
    // Undo and redo steps are whole documents, so without this an undo would bring the old
    // source's name back.
    for (drawing::DrawingDocument& step : d->undo) step.name = name;
    for (drawing::DrawingDocument& step : d->redo) step.name = name;
  }
}

base::Result<DrawingState, OpError> new_drawing(ModelStore& store, NewDrawingRequest request,
                                                const SourceFileOpener& opener) {
  // Checked before the source is located, so a name that is too long is refused without a file
  // being opened for it.
  if (request.name) {
    if (auto long_name = part::check_document_name_length(*request.name, "the drawing name"))
      return base::Err(bad_request(std::move(*long_name)));
  }
  auto located = locate_drawing_source(store, request.source, std::nullopt, opener);
  if (!located) return base::Err(std::move(located.error()));
  auto facts = source_facts(store, located.value());
  if (!facts) return base::Err(std::move(facts.error()));
  const drawing::SourceKind kind = located.value().kind;

  drawing::DrawingDocument document;
  document.schema = std::string(drawing::kDrawingSchemaV1);
  // A name of blanks counts as none. A real name is kept as given, blanks around it included.
  document.name = request.name && !part::trim_white_space(*request.name).empty()
                      ? *request.name
                      : automatic_drawing_name(store, facts.value().name);
  document.sheet = drawing::SheetDef{};
  document.title_block = drawing::TitleBlock{};
  document.title_block.title = facts.value().name;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  document.title_block.date = utc_date_text(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  document.title_block.revision = "A";
  document.source.model =
      facts.value().path ? path_display_text(*facts.value().path) : located.value().model_id;
  if (kind != drawing::SourceKind::kPart) document.source.kind = kind;

  // Tells whether the caller chose the sheet size. A sheet patch without a size, or with a null
  // one, still leaves the choice to the fitting below.
  bool size_given = false;
  if (request.sheet && !request.sheet->is_null()) {
    if (request.sheet->is_object()) {
      const base::json::Value* size = request.sheet->find("size");
      size_given = size != nullptr && !size->is_null();
    }
    auto applied = drawing::DrawingDocument::apply_op(
        document, drawing::DrawingOp{drawing::op::UpdateSheet{*request.sheet, std::nullopt}});
    if (!applied) return base::Err(bad_request("sheet: " + applied.error()));
  }
  if (request.title_block && !request.title_block->is_null()) {
    auto applied = drawing::DrawingDocument::apply_op(
        document, drawing::DrawingOp{drawing::op::UpdateTitleBlock{*request.title_block}});
    if (!applied) return base::Err(bad_request("titleBlock: " + applied.error()));
  }
  auto views = requested_views(request.views);
  if (!views) return base::Err(std::move(views.error()));
  document.views = std::move(views).value();
  for (View& view : document.views) {
    // Ids the caller gave are all in the list already, and each new id is written into it at once,
    // so neither can be handed out twice.
    if (view.id.empty()) view.id = drawing::next_free_id('v', document.views, [](const View& v) { return v.id; });
  }
  if (kind == drawing::SourceKind::kAssembly && request.bom_table.value_or(true)) {
    drawing::Annotation table;
    table.id = drawing::next_free_id('n', document.annotations, [](const drawing::Annotation& a) { return a.id; });
    table.type = drawing::AnnotationKind::kBomTable;
    document.annotations.push_back(std::move(table));
  }
  // Comes before the source is resolved, so a document that breaks the rules costs no projection
  // work.
  if (auto refusal = drawing::DrawingDocument::validate(document)) return base::Err(bad_request(std::move(*refusal)));

  auto entry = std::make_shared<OpenDrawing>();
  entry->id = store.next_model_id();
  // A first copy, needed while the source is resolved. The steps below change only the local
  // document, which is copied over again before the drawing joins the store.
  entry->document = document;
  entry->source_model_id = located.value().model_id;
  entry->source_kind = kind;

  // The entry keeps the source it gets here, so the projections made for fitting can serve the
  // later projection too.
  auto resolved = resolve_drawing_source(store, entry);
  if (!resolved) return base::Err(std::move(resolved.error()));
  const std::shared_ptr<const DrawingSource> source = resolved.value().source;
  auto scenes = drawing::build_scene_set(document.views, source->projection);
  if (!scenes) return base::Err(OpError::make(ErrorCode::kPanic, scenes.error().message));

  // The first BOM table keeps room on the right for the table it will draw.
  double reserve = 0.0;
  // The table is laid out in its own structure, or the top-level one if none is set, only to learn
  // its width. Columns of 10, 40 and 20 reserve 6 + 70 = 76; a table without a header reserves
  // just the 6.
  const auto table = std::ranges::find(document.annotations, drawing::AnnotationKind::kBomTable,
                                       &drawing::Annotation::type);
  if (table != document.annotations.end() && source->bom) {
    const drawing::BomTable laid_out =
        drawing::layout_bom_table(*source->bom, table->structure.value_or(drawing::BomStructure::kTop), *table);
    reserve = 6.0;
    if (!laid_out.header.empty())
      for (const double width : drawing::table_column_widths(laid_out.header, laid_out.rows)) reserve += width;
  }
  std::vector<std::string> fit_warnings;
  // A size the caller chose is kept, however small the scale that results.
  if (size_given) {
    fit_warnings = fit(document, scenes.value(), reserve);
  } else {
    // Takes the first size on which the views fit at full scale or larger, and otherwise the last
    // one whatever its scale. A part that gets 1:2 on A4 therefore goes to A3, even if it is 1:2
    // there as well. Assemblies have A3 as their only candidate.
    std::vector<drawing::SheetSize> candidates{drawing::SheetSize::kA4, drawing::SheetSize::kA3};
    if (kind == drawing::SourceKind::kAssembly) candidates = {drawing::SheetSize::kA3};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      // Each size is tried on a copy, so the view positions and warnings of a rejected size vanish
      // with it.
      drawing::DrawingDocument copy = document;
      copy.sheet.size = candidates[i];
      std::vector<std::string> warnings = fit(copy, scenes.value(), reserve);
      const bool last = i + 1 == candidates.size();
      // The limit lies just under 1 so that a rounding error in the scale does not reject a
      // full-size fit. A missing scale counts as not full size.
      const bool full_size = copy.sheet.scale && copy.sheet.scale->value >= 0.999999999;
      if (last || full_size) {
        document = std::move(copy);
        fit_warnings = std::move(warnings);
        break;
      }
    }
  }
  // Follows the fitting, when sheet size and scale are settled. Unlike missing balloons, a failure
  // here refuses the whole drawing.
  if (request.auto_dimension) {
    auto added = drawing::run_auto_dimension(document, source_services(source), std::nullopt, false,
                                             kind == drawing::SourceKind::kAssembly);
    if (!added) return base::Err(bad_request(std::move(added.error())));
  }
  // Balloons are on for assemblies unless switched off. They go on the first isometric view, or on
  // the first view if there is none, which is why an empty view list has to be ruled out here.
  if (kind == drawing::SourceKind::kAssembly && request.balloons.value_or(true) && !document.views.empty()) {
    const auto iso = std::ranges::find(document.views, std::optional(drawing::ViewOrientation::kIso),
                                       &View::orientation);
    drawing::op::AutoBalloon balloons;
    balloons.view = iso != document.views.end() ? iso->id : document.views.front().id;
    // A view without projection makes no balloons; the drawing is made all the same.
    (void)drawing::run_auto_balloon(document, balloon_sources(source), balloons);
  }

  {
    // The finished document has to be in the entry before it joins the store, since from then on
    // others can find the drawing and read it.
    std::unique_lock lock(entry->document_lock);
    entry->document = document;
  }
  store.add_model(OpenModel{entry->id, entry});
  auto state = reproject_drawing(store, entry, std::move(document), 1, true);
  if (!state) return base::Err(std::move(state.error()));
  // The fitting ran before this projection, which knows nothing of its warnings, so they reach the
  // caller only by being added here.
  state.value().warnings.insert(state.value().warnings.end(), fit_warnings.begin(), fit_warnings.end());
  return state;
}

}  // namespace vantorel::core::document
