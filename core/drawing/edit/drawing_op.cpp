/*
 * Describes drawing operations to the JSON mapping layer and builds the reader and writer of a
 * whole operation on those descriptions. A value given to read_drawing_op is matched by its "op"
 * tag against the description of DrawingOp::Kind, and the record of the chosen body then takes the
 * other members. Enum members of a body go through word lists whose order stands for the enum's
 * order. Writing follows the same descriptions the other way, so changing a tag or member name
 * changes both the accepted input and the output.
 */
#include "core/drawing/edit/drawing_op.hpp"

#include "base/json/json.hpp"

namespace vantorel::base::json {

namespace op = core::drawing::op;
using core::drawing::DrawingOp;
using core::drawing::Vocabulary;

namespace {

// Optional members of a body: absent or null reads as none.
constexpr unsigned kOptional = json::kDefault | json::kSkipIfNone;

// The words stand in the order of the BalloonSide enumerators, because the mapping below casts
// between position and enumerator: "around" is 0 and kAround, "bottom" is 4 and kBottom. A new
// side has to take the same place in both lists.
const Vocabulary& balloon_sides() {
  static const Vocabulary v("BalloonSide", {"around", "left", "right", "top", "bottom"});
  return v;
}

// Same rule as for the sides: position equals enumerator value, so "ordinate" is 0 and kOrdinate.
// Swapping two words here would still compile but would silently swap their meaning in documents
// that are read.
const Vocabulary& dimension_set_layouts() {
  static const Vocabulary v("DimensionSetLayout", {"ordinate", "baseline", "chain"});
  return v;
}

}  // namespace

template <>
struct Mapping<op::DimensionSetLayout> {
  // The vocabulary accepts the plain string "chain" as well as the one-member map {"chain":null};
  // both give position 2, which the cast turns into kChain.
  static void read(Deserializer& d, op::DimensionSetLayout& out) {
    out = static_cast<op::DimensionSetLayout>(dimension_set_layouts().read(d));
  }
  // The enumerator's value is used as an index into the word list, so kBaseline, value 1, is
  // written as "baseline". Output is a plain string whichever form was read.
  static void write(Writer& w, op::DimensionSetLayout v) {
    w.string(dimension_set_layouts().spelling(static_cast<std::size_t>(v)));
  }
};

template <>
struct Mapping<op::BalloonSide> {
  static void read(Deserializer& d, op::BalloonSide& out) {
    out = static_cast<op::BalloonSide>(balloon_sides().read(d));
  }
  // Requires one of the declared enumerators, since the value indexes five words; kTop, value 3,
  // gives "top".
  static void write(Writer& w, op::BalloonSide v) { w.string(balloon_sides().spelling(static_cast<std::size_t>(v))); }
};

// One record description per operation body; `Body` names the struct.
#define VANTOREL_DRAWING_OP_RECORD(Body, ...)                               \
  template <>                                                                \
  struct Mapping<op::Body> : RecordMapping<op::Body> {                       \
    static const Record<op::Body>& record() {                                \
      static const auto r = Record<op::Body>(#Body) __VA_ARGS__.deny_unknown(); \
      return r;                                                              \
    }                                                                        \
  };

// The flags decide what a missing member does. A kRequired one is refused, as in "missing field
// `view`"; a kOptional one may be absent or null and stays none. Plain kDefault, used for the two
// `replace` flags, lets the member be absent, which leaves false, but still refuses null. The
// order of the fields matters too: it is the order of the positional array form, so
// ["move_sheet","s2",1] fills id and then index, and the order in which refusals list the expected
// members.
VANTOREL_DRAWING_OP_RECORD(AddView, .field("view", &op::AddView::view, kRequired))
VANTOREL_DRAWING_OP_RECORD(UpdateView, .field("id", &op::UpdateView::id, kRequired)
                                           .field("patch", &op::UpdateView::patch, kRequired))
VANTOREL_DRAWING_OP_RECORD(MoveView, .field("id", &op::MoveView::id, kRequired)
                                         .field("position", &op::MoveView::position, kOptional)
                                         .field("sheet", &op::MoveView::sheet, kOptional))
VANTOREL_DRAWING_OP_RECORD(RemoveView, .field("id", &op::RemoveView::id, kRequired))
VANTOREL_DRAWING_OP_RECORD(AddDimension, .field("dimension", &op::AddDimension::dimension, kRequired))
VANTOREL_DRAWING_OP_RECORD(UpdateDimension, .field("id", &op::UpdateDimension::id, kRequired)
                                                .field("patch", &op::UpdateDimension::patch, kRequired))
VANTOREL_DRAWING_OP_RECORD(RemoveDimension, .field("id", &op::RemoveDimension::id, kRequired))
VANTOREL_DRAWING_OP_RECORD(AddAnnotation, .field("annotation", &op::AddAnnotation::annotation, kRequired))
VANTOREL_DRAWING_OP_RECORD(UpdateAnnotation, .field("id", &op::UpdateAnnotation::id, kRequired)
                                                 .field("patch", &op::UpdateAnnotation::patch, kRequired))
VANTOREL_DRAWING_OP_RECORD(RemoveAnnotation, .field("id", &op::RemoveAnnotation::id, kRequired))
VANTOREL_DRAWING_OP_RECORD(UpdateTitleBlock, .field("patch", &op::UpdateTitleBlock::patch, kRequired))
VANTOREL_DRAWING_OP_RECORD(UpdateSheet, .field("patch", &op::UpdateSheet::patch, kRequired)
                                            .field("sheet", &op::UpdateSheet::sheet, kOptional))
VANTOREL_DRAWING_OP_RECORD(AddSheet, .field("sheet", &op::AddSheet::sheet, kOptional)
                                         .field("index", &op::AddSheet::index, kOptional))
VANTOREL_DRAWING_OP_RECORD(RemoveSheet, .field("id", &op::RemoveSheet::id, kRequired))
VANTOREL_DRAWING_OP_RECORD(MoveSheet, .field("id", &op::MoveSheet::id, kRequired)
                                          .field("index", &op::MoveSheet::index, kRequired))
VANTOREL_DRAWING_OP_RECORD(AddDimensionSet, .field("view", &op::AddDimensionSet::view, kRequired)
                                                .field("type", &op::AddDimensionSet::type, kRequired)
                                                .field("axis", &op::AddDimensionSet::axis, kRequired)
                                                .field("origin", &op::AddDimensionSet::origin, kRequired)
                                                .field("refs", &op::AddDimensionSet::refs, kRequired)
                                                .field("position", &op::AddDimensionSet::position, kOptional)
                                                .field("decimals", &op::AddDimensionSet::decimals, kOptional))
VANTOREL_DRAWING_OP_RECORD(AutoBalloon, .field("view", &op::AutoBalloon::view, kOptional)
                                            .field("replace", &op::AutoBalloon::replace, json::kDefault)
                                            .field("spacing", &op::AutoBalloon::spacing, kOptional)
                                            .field("side", &op::AutoBalloon::side, kOptional))
VANTOREL_DRAWING_OP_RECORD(AutoDimension, .field("views", &op::AutoDimension::views, kOptional)
                                              .field("replace", &op::AutoDimension::replace, json::kDefault))
VANTOREL_DRAWING_OP_RECORD(RenameDrawing, .field("name", &op::RenameDrawing::name, kRequired))
#undef VANTOREL_DRAWING_OP_RECORD

template <>
struct Mapping<DrawingOp::Kind> : EnumMapping<DrawingOp::Kind> {
  // Each entry pairs the tag found in JSON with the body's name used in refusals, such as "struct
  // variant DrawingOp::MoveSheet". The entries carry no C++ type and run in the same order as the
  // alternatives of DrawingOp::Kind, so add or move an operation in both places together. The
  // order also shows in the refusal of an unknown tag, which lists every tag.
  static const Enum<DrawingOp::Kind>& description() {
    static const Enum<DrawingOp::Kind> e(
        "DrawingOp", internally_tagged("op"),
        {struct_variant("add_view", "AddView"), struct_variant("update_view", "UpdateView"),
         struct_variant("move_view", "MoveView"), struct_variant("remove_view", "RemoveView"),
         struct_variant("add_dimension", "AddDimension"), struct_variant("update_dimension", "UpdateDimension"),
         struct_variant("remove_dimension", "RemoveDimension"), struct_variant("add_annotation", "AddAnnotation"),
         struct_variant("update_annotation", "UpdateAnnotation"),
         struct_variant("remove_annotation", "RemoveAnnotation"),
         struct_variant("update_title_block", "UpdateTitleBlock"), struct_variant("update_sheet", "UpdateSheet"),
         struct_variant("add_sheet", "AddSheet"), struct_variant("remove_sheet", "RemoveSheet"),
         struct_variant("move_sheet", "MoveSheet"), struct_variant("add_dimension_set", "AddDimensionSet"),
         struct_variant("auto_balloon", "AutoBalloon"), struct_variant("auto_dimension", "AutoDimension"),
         struct_variant("rename_drawing", "RenameDrawing")});
    return e;
  }
};

}  // namespace vantorel::base::json

namespace vantorel::core::drawing {

// Reads the variant first and wraps it in DrawingOp afterwards, so the mapping layer deals only
// with Kind. On failure just the message text is passed on. Success says the shape is right, not
// that ids exist or that a patch is an object.
base::Result<DrawingOp, std::string> read_drawing_op(const json::Value& value) {
  auto r = json::from_value<DrawingOp::Kind>(value);
  if (!r) return base::Err(std::move(r.error().message));
  return DrawingOp{std::move(r).value()};
}

// Writes the variant alone, as DrawingOp has no other member; the "op" tag comes from the
// description above.
std::string drawing_op_to_text(const DrawingOp& op) { return json::to_text(op.kind); }

}  // namespace vantorel::core::drawing
