/*
 * Condenses a part document and its regeneration report into one JSON object. Parameters come from
 * the document, bodies and the error count from the report, and feature lines are joined from the
 * two by id. The report's bodies pass through summarize_body, and totals and mesh-only labels are
 * computed from those summaries, whereas change lines compare the raw body records of two reports.
 * Small lookup helpers absorb absent or mistyped members by returning null, none or a fallback,
 * which is why the callers rarely check types themselves.
 */
#include "apps/mcp/tools/answer/part_summary.hpp"

#include <cmath>
#include <string_view>

#include "apps/mcp/control/text.hpp"
#include "apps/mcp/tools/answer/result_json.hpp"
#include "apps/mcp/tools/answer/sweep_accuracy.hpp"
#include "base/json/json.hpp"
#include "base/number_text.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// Four decimals, the same precision round_result_numbers applies, so numbers inside text lines
// agree with the JSON numbers beside them.
constexpr double kDecimalScale = 10000.0;
// Whole display values below this magnitude are written as integers.
constexpr double kWholeLimit = 1e15;

// The tests pin the length of this text at 177 characters, so a rewording must update them too.
constexpr std::string_view kMeshOnlyNote =
    "mesh-only bodies could not be converted to exact solids (see each body's warning); they are shown, measured and "
    "exported like the others but every operation targeting them fails";
constexpr std::string_view kNoChange = "no change in body sizes, volumes or face counts";

// Gives null both for a value that is no object and for an absent key, so array elements of any
// kind can be passed in unchecked.
const json::Value* member(const json::Value& v, std::string_view key) { return v.is_object() ? v.find(key) : nullptr; }

// The pointer refers into `v` and is good only while that value lives unchanged.
const std::string* text_member(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  return m != nullptr && m->is_string() ? &m->as_string() : nullptr;
}

const json::Value::Array* array_member(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  return m != nullptr && m->is_array() ? &m->as_array() : nullptr;
}

// Takes only numbers held as unsigned integers: 3 is a count, while -1, 3.0 and "3" give none.
std::optional<std::uint64_t> count_member(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  if (m == nullptr || !m->is_number() || !m->as_number().is_u64()) return std::nullopt;
  return m->as_number().u64();
}

std::string text_or(const json::Value& v, std::string_view key, std::string_view fallback) {
  const std::string* t = text_member(v, key);
  return t != nullptr ? *t : std::string(fallback);
}

// Kept at namespace scope because items_of returns a reference; a local empty array would be gone
// before the caller's loop began.
const json::Value::Array kNoItems;

const json::Value::Array& items_of(const json::Value& v, std::string_view key) {
  const json::Value::Array* a = array_member(v, key);
  return a != nullptr ? *a : kNoItems;
}

// A missing unit is read as mm, while an empty one means the value has none: the unit "" gives
// "count = 4", and an expression without a unit gives "w2 = 2*width mm". An entry that is no
// object becomes "? = ? mm".
std::string parameter_line(const json::Value& entry) {
  std::string line = text_or(entry, "name", "?") + " = ";
  const json::Value* value = member(entry, "value");
  if (value == nullptr) {
    line += "?";
  } else if (value->is_number()) {
    line += format_number(*value);
  } else if (value->is_string()) {
    line += value->as_string();
  } else {
    line += json::to_text(*value);
  }
  const std::string unit = text_or(entry, "unit", "mm");
  if (!unit.empty()) line += " " + unit;
  return line;
}

// The first report entry with the id wins; entries without a text id are passed over.
const json::Value* feature_report(const json::Value::Array& reports, const std::string& id) {
  for (const json::Value& r : reports) {
    const std::string* rid = text_member(r, "id");
    if (rid != nullptr && *rid == id) return &r;
  }
  return nullptr;
}

// Lines follow the document's feature order, and entries known only to the report come after them.
json::Value::Array feature_lines(const json::Value& document, const json::Value& report) {
  const json::Value::Array& reports = items_of(report, "features");
  json::Value::Array lines;
  std::vector<std::string> document_ids;
  for (const json::Value& f : items_of(document, "features")) {
    const std::string id = text_or(f, "id", "?");
    document_ids.push_back(id);
    const json::Value* r = feature_report(reports, id);
    const std::string* status = r != nullptr ? text_member(*r, "status") : nullptr;
    std::string shown;
    // A reported status takes precedence over the document's "suppressed" flag, which is read only
    // when the report has no status text for the feature. With neither, the line says "unknown".
    if (status != nullptr) {
      shown = *status == "error" ? "ERROR" : *status;
    } else {
      const json::Value* suppressed = member(f, "suppressed");
      shown = suppressed != nullptr && suppressed->is_bool() && suppressed->as_bool() ? "suppressed" : "unknown";
    }
    std::string line = id + " (" + text_or(f, "type", "?") + ") " + shown;
    if (r != nullptr) {
      if (const std::string* message = text_member(*r, "message")) {
        const std::string_view trimmed = control::trim_unicode(*message);
        // A message of blanks alone adds nothing, so no line ends in a bare colon.
        if (!trimmed.empty()) line += ": " + std::string(trimmed);
      }
    }
    lines.emplace_back(std::move(line));
  }
  // The report may name features the document does not hold; they still get a short line without a
  // type, such as "f9 skipped".
  for (const json::Value& r : reports) {
    const std::string id = text_or(r, "id", "?");
    bool known = false;
    for (const std::string& d : document_ids) known = known || d == id;
    if (!known) lines.emplace_back(id + " " + text_or(r, "status", "?"));
  }
  return lines;
}

std::string body_id(const json::Value& body) { return text_or(body, "bodyId", "?"); }

// Pairs bodies by id: the first pass walks the new bodies and reports new or changed ones, the
// second walks the old bodies and reports those that are gone. Lines therefore come in new-body
// order with removals last.
json::Value::Array change_lines(const json::Value::Array& old_bodies, const json::Value::Array& new_bodies) {
  json::Value::Array lines;
  auto find_old = [&](const std::string& id) -> const json::Value* {
    for (const json::Value& b : old_bodies) {
      if (body_id(b) == id) return &b;
    }
    return nullptr;
  };
  for (const json::Value& body : new_bodies) {
    const std::string id = body_id(body);
    const json::Value* old = find_old(id);
    const auto new_size = bbox_size(body);
    if (old == nullptr) {
      std::string line = id + ": new body";
      if (new_size) line += ", size " + format_size(*new_size);
      const json::Value* volume = member(body, "volume");
      if (volume != nullptr && volume->is_number()) line += ", volume " + format_number(*volume);
      lines.emplace_back(std::move(line));
      continue;
    }
    std::vector<std::string> parts;
    const auto old_size = bbox_size(*old);
    if (old_size && new_size) {
      // Values are compared as they would be written, not as doubles, so a line like "volume 10 ->
      // 10" cannot appear: 10.00001 and 10.00002 both read "10" and count as equal.
      const std::string a = format_size(*old_size);
      const std::string b = format_size(*new_size);
      if (a != b) parts.push_back("size " + a + " -> " + b);
    }
    const json::Value* old_volume = member(*old, "volume");
    const json::Value* new_volume = member(body, "volume");
    if (old_volume != nullptr && new_volume != nullptr) {
      const std::string a = format_number(*old_volume);
      const std::string b = format_number(*new_volume);
      if (a != b) parts.push_back("volume " + a + " -> " + b);
    }
    for (const auto& [key, word] : {std::pair<std::string_view, std::string_view>{"faceCount", "faces"},
                                    std::pair<std::string_view, std::string_view>{"edgeCount", "edges"}}) {
      const auto a = count_member(*old, key);
      const auto b = count_member(body, key);
      // A count missing on either side is not treated as a change.
      if (a && b && *a != *b) parts.push_back(std::string(word) + " " + std::to_string(*a) + " -> " + std::to_string(*b));
    }
    if (parts.empty()) continue;
    std::string line = id + ": ";
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i > 0 ? ", " : "") + parts[i];
    lines.emplace_back(std::move(line));
  }
  for (const json::Value& old : old_bodies) {
    const std::string id = body_id(old);
    bool kept = false;
    for (const json::Value& b : new_bodies) kept = kept || body_id(b) == id;
    if (!kept) lines.emplace_back(id + ": removed");
  }
  // The list is never empty, so a reader can tell "compared and equal" from a summary that had no
  // earlier report and has no "changes" at all.
  if (lines.empty()) lines.emplace_back(std::string(kNoChange));
  return lines;
}

// JSON has no spelling for infinity or NaN, so such results are shown as null.
json::Value finite_or_null(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(nullptr); }

}  // namespace

json::Value summarize_body(const json::Value& record) {
  // Other values go back untouched, without rounding: [1.23456] stays [1.23456].
  if (!record.is_object()) return record;
  json::Map out;
  for (std::string_view key : {"bodyId", "name", "volume", "faceCount", "edgeCount"}) {
    if (const json::Value* v = record.find(key)) out.insert_or_assign(std::string(key), *v);
  }
  // Only a false "exact" is shown. mesh_only_body_labels relies on this, because
  // format_part_summary hands it these summaries and not the raw records.
  if (const json::Value* exact = record.find("exact"); exact != nullptr && exact->is_bool() && !exact->as_bool()) {
    out.insert_or_assign("exact", false);
  }
  if (const std::string* warning = text_member(record, "warning")) out.insert_or_assign("warning", *warning);
  if (const json::Value* bbox = record.find("bbox")) out.insert_or_assign("bbox", bbox_with_size(*bbox));
  if (const json::Value* material = record.find("material"); material != nullptr && material->is_object()) {
    std::string text = text_or(*material, "name", "?");
    const std::string* id = text_member(*material, "id");
    // The id is added only when it tells more than the name: "Steel (steel)", but plain "Steel"
    // when both are equal.
    if (id != nullptr && !id->empty() && *id != text) text += " (" + *id + ")";
    out.insert_or_assign("material", std::move(text));
  }
  if (const json::Value* mass = record.find("mass"); mass != nullptr && mass->is_number()) {
    // The mass goes out under a name that carries its unit and as a double, so an integer 12 is
    // written 12.0. A non-finite mass becomes null, which later keeps the part's total mass out.
    out.insert_or_assign("mass_g", finite_or_null(mass->as_number().as_f64()));
  }
  if (const json::Value* appearance = record.find("appearance"); appearance != nullptr && appearance->is_object()) {
    json::Map kept;
    // Only these members are passed on; others, such as "clearcoat", are dropped.
    for (std::string_view key : {"name", "color", "finish", "metalness", "roughness", "opacity"}) {
      if (const json::Value* v = appearance->find(key)) kept.insert_or_assign(std::string(key), *v);
    }
    out.insert_or_assign("appearance", std::move(kept));
  }
  if (const json::Value::Array* faces = array_member(record, "faceAppearances"); faces != nullptr && !faces->empty()) {
    json::Value::Array rows;
    // Every entry yields a row with all three keys, even one that is no object, whose row is all
    // null.
    for (const json::Value& entry : *faces) {
      const json::Value* ids = member(entry, "faceIds");
      const json::Value* appearance = member(entry, "appearance");
      const json::Value* color = appearance != nullptr ? member(*appearance, "color") : nullptr;
      const json::Value* finish = appearance != nullptr ? member(*appearance, "finish") : nullptr;
      rows.emplace_back(json::Map{{"color", color != nullptr ? *color : json::Value(nullptr)},
                                  {"faceIds", ids != nullptr ? *ids : json::Value(nullptr)},
                                  {"finish", finish != nullptr ? *finish : json::Value(nullptr)}});
    }
    out.insert_or_assign("faceAppearances", std::move(rows));
  }
  json::Value summary(std::move(out));
  round_result_numbers(summary);
  // Written after the rounding, which would make a bound of 2e-5 read 0: a
  // body whose faces were fitted is measured on those fits, not exact ones.
  if (const json::Value* fit = record.find("fit"); fit != nullptr && fit->is_number()) {
    const double bound = fit->as_number().as_f64();
    // A bound of 0 or a non-finite one says nothing; 2e-5 reads "within 2.0e-5 mm".
    if (std::isfinite(bound) && bound > 0.0)
      summary.as_object().insert_or_assign("fit", "curved faces fitted as B-splines within " +
                                                      base::scientific_number(bound, 1) + " mm");
  }
  return summary;
}

// A missing or non-boolean "exact" counts as exact, so only an explicit false gives a label.
std::vector<std::string> mesh_only_body_labels(const json::Value::Array& bodies) {
  std::vector<std::string> labels;
  for (const json::Value& b : bodies) {
    const json::Value* exact = member(b, "exact");
    if (exact == nullptr || !exact->is_bool() || exact->as_bool()) continue;
    labels.push_back(text_or(b, "name", "?") + " (" + text_or(b, "bodyId", "?") + ")");
  }
  return labels;
}

// Both corners must be arrays of exactly three numbers; anything less gives none, and change_lines
// then leaves the size out.
std::optional<std::array<double, 3>> bbox_size(const json::Value& record) {
  const json::Value* bbox = member(record, "bbox");
  if (bbox == nullptr || !bbox->is_object()) return std::nullopt;
  std::array<double, 3> lo{};
  std::array<double, 3> hi{};
  for (auto [key, out] : {std::pair<std::string_view, std::array<double, 3>*>{"min", &lo}, {"max", &hi}}) {
    const json::Value::Array* a = array_member(*bbox, key);
    if (a == nullptr || a->size() != 3) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
      if (!(*a)[i].is_number()) return std::nullopt;
      (*out)[i] = (*a)[i].as_number().as_f64();
    }
  }
  return std::array<double, 3>{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
}

std::string format_size(const std::array<double, 3>& extent) {
  return format_number(finite_or_null(extent[0])) + " x " + format_number(finite_or_null(extent[1])) + " x " +
         format_number(finite_or_null(extent[2]));
}

// Rounds to four decimals first and picks the spelling from the rounded value, so 2.99996 becomes
// 3 and is written without a point.
std::string format_number(const json::Value& value) {
  if (!value.is_number()) return json::to_text(value);
  const double v = value.as_number().as_f64();
  double r = std::round(v * kDecimalScale) / kDecimalScale;
  // Also catches negative zero: -0.00001 rounds to -0 and must not be written with a sign.
  if (r == 0.0) return "0";
  // The limit keeps the cast within the range of a 64-bit integer; larger whole values go to
  // plain_number.
  if (std::isfinite(r) && r == std::trunc(r) && std::fabs(r) < kWholeLimit) {
    return std::to_string(static_cast<std::int64_t>(r));
  }
  return base::plain_number(r);
}

// Either input may be null JSON; the result then still has bodies, bodyCount, errors, features and
// parameters. `previous_report` is the one optional pointer, and passing it is what adds
// "changes".
json::Value format_part_summary(const json::Value& document, const json::Value& report,
                                const json::Value* previous_report) {
  json::Map out;
  if (const json::Value* revision = member(report, "revision")) out.insert_or_assign("revision", *revision);
  if (const json::Value* name = member(document, "name")) out.insert_or_assign("name", *name);
  out.insert_or_assign("errors", count_member(report, "errors").value_or(0));

  json::Value::Array parameters;
  for (const json::Value& p : items_of(document, "parameters")) parameters.emplace_back(parameter_line(p));
  out.insert_or_assign("parameters", std::move(parameters));
  out.insert_or_assign("features", feature_lines(document, report));

  json::Value::Array bodies;
  for (const json::Value& b : items_of(report, "bodies")) bodies.push_back(summarize_body(b));
  out.insert_or_assign("bodyCount", static_cast<std::uint64_t>(bodies.size()));
  if (!bodies.empty()) {
    // Negative zero is the exact identity of floating-point addition; if no body has a volume, the
    // final rounding turns the remaining -0 into 0.
    double volume = -0.0;
    double mass = -0.0;
    bool every_mass = true;
    // Sums run over the summaries, whose numbers are already rounded, so the total matches the
    // body figures shown. Two volumes of 0.00004 each show as 0 and add up to 0.
    for (const json::Value& b : bodies) {
      const json::Value* v = member(b, "volume");
      if (v != nullptr && v->is_number()) volume += v->as_number().as_f64();
      const json::Value* m = member(b, "mass_g");
      if (m != nullptr && m->is_number()) {
        mass += m->as_number().as_f64();
      } else {
        every_mass = false;
      }
    }
    json::Map totals{{"volume", finite_or_null(volume)}};
    // One body without a usable mass would make the sum too low, so the total mass is left out
    // altogether.
    if (every_mass) totals.insert_or_assign("mass_g", finite_or_null(mass));
    out.insert_or_assign("totals", std::move(totals));
  }
  if (const json::Value* material = member(document, "material"); material != nullptr && !material->is_null()) {
    out.insert_or_assign("material", *material);
  }
  if (const json::Value::Array* warnings = array_member(report, "appearanceWarnings");
      warnings != nullptr && !warnings->empty()) {
    out.insert_or_assign("appearanceWarnings", *warnings);
  }
  const std::vector<std::string> labels = mesh_only_body_labels(bodies);
  if (!labels.empty()) {
    json::Value::Array list(labels.begin(), labels.end());
    out.insert_or_assign("meshOnlyBodies", std::move(list));
    out.insert_or_assign("meshOnlyNote", std::string(kMeshOnlyNote));
  }
  if (const std::vector<std::string> notes = sweep_accuracy_notes(document, report); !notes.empty()) {
    out.insert_or_assign("accuracy", json::Value::Array(notes.begin(), notes.end()));
  }
  if (previous_report != nullptr) {
    // Uses the raw records of both reports, so both sides of each comparison have the same form.
    out.insert_or_assign("changes", change_lines(items_of(*previous_report, "bodies"), items_of(report, "bodies")));
  }
  // Has to stay after the totals and the labels, since the move empties `bodies`.
  out.insert_or_assign("bodies", std::move(bodies));
  json::Value summary(std::move(out));
  // The summaries were rounded one by one; this pass is for the totals and the members copied
  // straight from the inputs.
  round_result_numbers(summary);
  return summary;
}

}  // namespace vantorel::apps::mcp::tools
