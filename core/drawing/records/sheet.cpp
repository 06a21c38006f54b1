/*
 * Connects the page records to JSON and answers basic questions about sheets: paper dimensions,
 * the list of ids and the message for an unknown id. The reading entries pass through the shared
 * helpers of reading.hpp, which rely on the record descriptions at the end of the file for keys
 * and omission rules. Those descriptions serve reading and writing alike, so a change there
 * affects both directions.
 */
#include "core/drawing/records/sheet.hpp"

#include <array>
#include <utility>

namespace vantorel::core::drawing {

// The word "sheet" is also used for Sheet below, so refusals of both records start with "invalid
// sheet: ".
base::Result<SheetDef, std::string> SheetDef::from_json_value(const json::Value& value) {
  return read_record_value<SheetDef>(value, "sheet");
}
base::Result<SheetDef, json::Error> SheetDef::deserialize(std::string_view text) {
  return read_record_text<SheetDef>(text);
}
json::Value SheetDef::to_json_value(const SheetDef& sheet) { return json::to_value(sheet); }

base::Result<Sheet, std::string> Sheet::from_json_value(const json::Value& value) {
  return read_record_value<Sheet>(value, "sheet");
}
base::Result<Sheet, json::Error> Sheet::deserialize(std::string_view text) { return read_record_text<Sheet>(text); }
json::Value Sheet::to_json_value(const Sheet& sheet) { return json::to_value(sheet); }

base::Result<TitleBlock, std::string> TitleBlock::from_json_value(const json::Value& value) {
  return read_record_value<TitleBlock>(value, "title block");
}
base::Result<TitleBlock, json::Error> TitleBlock::deserialize(std::string_view text) {
  return read_record_text<TitleBlock>(text);
}
json::Value TitleBlock::to_json_value(const TitleBlock& block) { return json::to_value(block); }

json::Value to_json_value(SheetSize size) { return json::Value(spelling(size)); }

PaperSize sheet_paper_size(SheetSize size, SheetOrientation orientation) {
  // Short side, long side in millimetres, by SheetSize.
  static constexpr std::array<std::pair<double, double>, 7> kPaper = {{
      {210.0, 297.0}, {297.0, 420.0}, {420.0, 594.0}, {594.0, 841.0}, {841.0, 1189.0},
      {215.9, 279.4}, {279.4, 431.8},
  }};
  // The enumerator's number is the index, so the rows must stay in the order of SheetSize and a
  // new size needs a row here. For the row {297, 420}, landscape gives a width of 420 and a height
  // of 297, portrait the reverse.
  const auto [short_side, long_side] = kPaper[static_cast<std::size_t>(size)];
  if (orientation == SheetOrientation::kLandscape) return {long_side, short_side};
  return {short_side, long_side};
}

std::vector<std::string> sheet_ids(const std::vector<Sheet>& sheets) {
  // This keeps the result from ever being empty, so callers may take front() without a check.
  if (sheets.empty()) return {std::string(kImplicitSheetId)};
  std::vector<std::string> ids;
  ids.reserve(sheets.size());
  // Ids are copied as they stand, duplicates included, so position i in the result is position i
  // in sheets.
  for (const Sheet& s : sheets) ids.push_back(s.id);
  return ids;
}

std::string no_sheet_error(const std::vector<Sheet>& sheets, std::string_view id) {
  std::string out = "no sheet '" + std::string(id) + "' (sheets: ";
  // Going through sheet_ids makes the message name the implicit sheet too: without records, asking
  // for "s9" gives "no sheet 's9' (sheets: s1)".
  const auto ids = sheet_ids(sheets);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    out += ids[i];
  }
  out += ")";
  return out;
}

}  // namespace vantorel::core::drawing

namespace vantorel::base::json {

using namespace core::drawing;  // NOLINT: the record descriptions below name many members

// The description is built on the first call and kept for the rest of the run, so the returned
// reference stays valid. The quoted names are the keys in stored drawings; renaming one would stop
// older texts from filling that member.
const Record<SheetDef>& Mapping<SheetDef>::record() {
  static const auto r = Record<SheetDef>("SheetDef")
                            .field("size", &SheetDef::size, kAlways)
                            .field("orientation", &SheetDef::orientation, kAlways)
                            .field("scale", &SheetDef::scale, kWhenSet)
                            .field("projection", &SheetDef::projection, kAlways);
  return r;
}

// The optional settings are left out when unset, which keeps "take the drawing's value" distinct
// from a sheet that sets the same value itself. An absent id is not refused here; it reads as an
// empty string.
const Record<Sheet>& Mapping<Sheet>::record() {
  static const auto r = Record<Sheet>("Sheet")
                            .field("id", &Sheet::id, kAlways)
                            .field("name", &Sheet::name, kWhenSet)
                            .field("size", &Sheet::size, kWhenSet)
                            .field("orientation", &Sheet::orientation, kWhenSet)
                            .field("scale", &Sheet::scale, kWhenSet)
                            .deny_unknown();
  return r;
}

// The first six texts are written even when empty, the last three only when set. The key
// "partNumber" differs in spelling from its member part_number.
const Record<TitleBlock>& Mapping<TitleBlock>::record() {
  static const auto r = Record<TitleBlock>("TitleBlock")
                            .field("title", &TitleBlock::title, kAlways)
                            .field("partNumber", &TitleBlock::part_number, kAlways)
                            .field("material", &TitleBlock::material, kAlways)
                            .field("author", &TitleBlock::author, kAlways)
                            .field("date", &TitleBlock::date, kAlways)
                            .field("revision", &TitleBlock::revision, kAlways)
                            .field("company", &TitleBlock::company, kWhenSet)
                            .field("checked", &TitleBlock::checked, kWhenSet)
                            .field("tolerance", &TitleBlock::tolerance, kWhenSet);
  return r;
}

}  // namespace vantorel::base::json
