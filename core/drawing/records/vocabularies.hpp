#pragma once
// The closed vocabularies of the drawing records. Each value is one byte,
// its position in its table. A value reads from a JSON string holding one of
// its spellings (the written one or an alias, compared byte for byte), or
// from an object whose single member is such a spelling with a null value;
// it is always written as its one written spelling.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/mapping.hpp"

namespace vantorel::core::drawing {

// What a drawing is made from.
enum class SourceKind : std::uint8_t { kPart, kAssembly, kStep };
// How the views of the whole drawing are arranged.
enum class ProjectionAngle : std::uint8_t { kFirstAngle, kThirdAngle };
enum class SheetSize : std::uint8_t { kA4, kA3, kA2, kA1, kA0, kLetter, kTabloid };
enum class SheetOrientation : std::uint8_t { kLandscape, kPortrait };
enum class ViewKind : std::uint8_t { kStandard, kDetail, kSection };
enum class ViewOrientation : std::uint8_t { kFront, kBack, kLeft, kRight, kTop, kBottom, kIso };
// Direction of a section's cut line in its parent view.
enum class SectionDirection : std::uint8_t { kVertical, kHorizontal };
enum class DrawingDimensionKind : std::uint8_t { kLinear, kHorizontal, kVertical, kRadius, kDiameter, kAngle, kOrdinate };
enum class DimensionAxis : std::uint8_t { kX, kY };
enum class ToleranceKind : std::uint8_t { kSymmetric, kDeviation, kLimits, kFit, kBasic, kReference };
// What accompanies a fit designation where its dimension is drawn.
enum class FitDisplay : std::uint8_t { kClass, kDeviations, kLimits };
enum class AnnotationKind : std::uint8_t {
  kNote, kHoleCallout, kCenterline, kCenterMark, kDatum, kFeatureControlFrame, kSurfaceFinish, kBomTable, kBalloon,
};
// Geometric characteristics of a feature control frame.
enum class GdtCharacteristic : std::uint8_t {
  kStraightness, kFlatness, kCircularity, kCylindricity, kProfileLine, kProfileSurface, kPerpendicularity,
  kParallelism, kAngularity, kPosition, kConcentricity, kSymmetry, kRunout, kTotalRunout,
};
// Material-condition modifier: maximum (M) or least (L).
enum class MaterialCondition : std::uint8_t { kMaximum, kLeast };
// Manufacturing requirement of a surface texture symbol.
enum class FinishProcess : std::uint8_t { kAny, kRemoval, kNoRemoval };
// Which structure of an assembly's bill of materials is listed.
enum class BomStructure : std::uint8_t { kTop, kIndented, kFlat };
enum class BomColumn : std::uint8_t { kItem, kName, kQuantity, kFile, kVolume, kMass, kMaterial };

// One vocabulary: the written spelling of every value (by value), the
// aliases accepted on reading, and the accepted names as refusals list them.
class Vocabulary {
 public:
  Vocabulary(std::string_view type_name, std::vector<std::string_view> spellings,
             std::vector<std::pair<std::string_view, std::size_t>> aliases = {});

  std::string_view type_name() const { return type_name_; }
  std::string_view spelling(std::size_t value) const { return spellings_[value]; }
  // The value a spelling names (aliases included), exactly as written.
  std::optional<std::size_t> lookup(std::string_view text) const;
  // Reads one value in either accepted form.
  std::size_t read(base::json::Deserializer& d) const;

 private:
  std::string_view type_name_;
  std::vector<std::string_view> spellings_;
  std::vector<std::string_view> names_;  // spellings and aliases, value by value
  std::vector<std::size_t> value_of_name_;
};

template <class E>
const Vocabulary& vocabulary();

#define VANTOREL_DRAWING_VOCABULARY(E) \
  template <>                          \
  const Vocabulary& vocabulary<E>();
VANTOREL_DRAWING_VOCABULARY(SourceKind)
VANTOREL_DRAWING_VOCABULARY(ProjectionAngle)
VANTOREL_DRAWING_VOCABULARY(SheetSize)
VANTOREL_DRAWING_VOCABULARY(SheetOrientation)
VANTOREL_DRAWING_VOCABULARY(ViewKind)
VANTOREL_DRAWING_VOCABULARY(ViewOrientation)
VANTOREL_DRAWING_VOCABULARY(SectionDirection)
VANTOREL_DRAWING_VOCABULARY(DrawingDimensionKind)
VANTOREL_DRAWING_VOCABULARY(DimensionAxis)
VANTOREL_DRAWING_VOCABULARY(ToleranceKind)
VANTOREL_DRAWING_VOCABULARY(FitDisplay)
VANTOREL_DRAWING_VOCABULARY(AnnotationKind)
VANTOREL_DRAWING_VOCABULARY(GdtCharacteristic)
VANTOREL_DRAWING_VOCABULARY(MaterialCondition)
VANTOREL_DRAWING_VOCABULARY(FinishProcess)
VANTOREL_DRAWING_VOCABULARY(BomStructure)
VANTOREL_DRAWING_VOCABULARY(BomColumn)
#undef VANTOREL_DRAWING_VOCABULARY

// The written spelling of a value.
template <class E>
std::string_view spelling(E value) {
  return vocabulary<E>().spelling(static_cast<std::size_t>(value));
}

// The value that a spelling or alias names, or none.
template <class E>
std::optional<E> lookup(std::string_view text) {
  if (auto v = vocabulary<E>().lookup(text)) return static_cast<E>(*v);
  return std::nullopt;
}

// Heading of a BOM table column ("QTY" for quantity).
std::string_view bom_column_heading(BomColumn column);

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

template <class E>
struct DrawingVocabularyMapping {
  static void read(Deserializer& d, E& out) { out = static_cast<E>(core::drawing::vocabulary<E>().read(d)); }
  static void write(Writer& w, E v) { w.string(core::drawing::spelling(v)); }
};

#define VANTOREL_DRAWING_VOCABULARY_MAPPING(E) \
  template <>                                  \
  struct Mapping<core::drawing::E> : DrawingVocabularyMapping<core::drawing::E> {};
VANTOREL_DRAWING_VOCABULARY_MAPPING(SourceKind)
VANTOREL_DRAWING_VOCABULARY_MAPPING(ProjectionAngle)
VANTOREL_DRAWING_VOCABULARY_MAPPING(SheetSize)
VANTOREL_DRAWING_VOCABULARY_MAPPING(SheetOrientation)
VANTOREL_DRAWING_VOCABULARY_MAPPING(ViewKind)
VANTOREL_DRAWING_VOCABULARY_MAPPING(ViewOrientation)
VANTOREL_DRAWING_VOCABULARY_MAPPING(SectionDirection)
VANTOREL_DRAWING_VOCABULARY_MAPPING(DrawingDimensionKind)
VANTOREL_DRAWING_VOCABULARY_MAPPING(DimensionAxis)
VANTOREL_DRAWING_VOCABULARY_MAPPING(ToleranceKind)
VANTOREL_DRAWING_VOCABULARY_MAPPING(FitDisplay)
VANTOREL_DRAWING_VOCABULARY_MAPPING(AnnotationKind)
VANTOREL_DRAWING_VOCABULARY_MAPPING(GdtCharacteristic)
VANTOREL_DRAWING_VOCABULARY_MAPPING(MaterialCondition)
VANTOREL_DRAWING_VOCABULARY_MAPPING(FinishProcess)
VANTOREL_DRAWING_VOCABULARY_MAPPING(BomStructure)
VANTOREL_DRAWING_VOCABULARY_MAPPING(BomColumn)
#undef VANTOREL_DRAWING_VOCABULARY_MAPPING

}  // namespace vantorel::base::json
