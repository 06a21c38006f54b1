/*
 * Rounds and spells the JSON that answers show. round_result_numbers changes a value in place,
 * bbox_with_size completes a box, and write_result_json walks a value recursively, appending to
 * one string. The walk keeps short scalar arrays on one line and orders object members by
 * result_key_rank. Rounding and writing are separate steps: the writer spells numbers as they
 * stand, so a caller that wants four decimals must round first.
 */
#include "apps/mcp/tools/answer/result_json.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "base/json/writer.hpp"

namespace vantorel::apps::mcp::tools {

namespace json = base::json;

namespace {

// A name's position is its rank, so moving an entry changes the member order in the written text.
// The size must match the list: too small does not compile, and too large leaves empty names at
// the end that an empty key would match.
constexpr std::array<std::string_view, 54> kRankedKeys = {
    "running",    "appVersion", "kernel",       "uiReady",       "mcpServerVersion", "note",
    "count",      "openModelCount", "modelId",  "bodyId",        "bodyName",         "id",
    "op",         "type",       "name",         "value",         "unit",             "kind",
    "revision",   "applied",    "errors",       "status",        "message",          "path",
    "bytes",      "format",     "sourcePath",   "units",         "bodyCount",        "totals",
    "bbox",       "min",        "max",          "size",          "faceCount",        "edgeCount",
    "triangleCount", "volume",  "volumeCm3",    "volumeNote",    "area",             "centerOfMass",
    "material",   "density",    "density_g_cm3", "mass",         "mass_g",           "mass_kg",
    "appearance", "length",     "loadMs",       "warnings",      "warningsOmitted",  "notices",
};

constexpr std::array<std::string_view, 9> kListKeys = {
    "parameters", "features", "featureStatus", "changes", "models", "items", "bodies", "bodiesOmitted", "document",
};

// Lies between the two groups, so an unlisted member comes after the ranked keys and before the
// long lists. The ranked list has to stay shorter than this number.
constexpr int kUnlistedRank = 500;
constexpr int kFirstListRank = 1000;
// A scalar array stays on one line while its "[" + elements joined by
// ", " + "]" is at most this long.
constexpr std::size_t kOneLineWidth = 100;
// round(x * kDecimalScale) / kDecimalScale keeps four decimals.
constexpr double kDecimalScale = 10000.0;

bool is_scalar(const json::Value& v) { return !v.is_array() && !v.is_object(); }

void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

// Scalars through the JSON layer's writer, appending to `out` in place.
void write_scalar(const json::Value& v, std::string& out, json::FloatSpelling floats) {
  // The text is moved into the writer and taken back afterwards, which appends without copying
  // what is already there. `out` must be assigned again before anyone uses it.
  json::Writer w(json::WriteOptions{false, floats}, std::move(out));
  w.value(v);
  out = std::move(w).text();
}

void write_key(std::string_view key, std::string& out) {
  json::Writer w(json::WriteOptions{}, std::move(out));
  w.string(key);
  out = std::move(w).text();
}

// Returns false with `out` unchanged if an element is an array or object or the line is too long;
// the caller then writes the array over several lines. Key and indentation do not count: 33
// one-digit numbers take 99 characters and fit, 34 take 102 and do not.
bool write_one_line(const json::Value::Array& items, std::string& out, json::FloatSpelling floats) {
  for (const json::Value& item : items) {
    if (!is_scalar(item)) return false;
  }
  const std::size_t start = out.size();
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(", ");
    write_scalar(items[i], out, floats);
  }
  out.push_back(']');
  // The line's length is exactly the sum of (element text + 2).
  if (out.size() - start <= kOneLineWidth) return true;
  // Takes back the attempt, leaving just the text that was there before.
  out.resize(start);
  return false;
}

// Accepts a null pointer, so the result of a failed find can be passed straight in.
std::optional<std::array<double, 3>> three_numbers(const json::Value* v) {
  if (v == nullptr || !v->is_array() || v->as_array().size() != 3) return std::nullopt;
  std::array<double, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const json::Value& e = v->as_array()[i];
    if (!e.is_number()) return std::nullopt;
    out[i] = e.as_number().as_f64();
  }
  return out;
}

}  // namespace

int result_key_rank(std::string_view name) {
  for (std::size_t i = 0; i < kRankedKeys.size(); ++i) {
    if (kRankedKeys[i] == name) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < kListKeys.size(); ++i) {
    if (kListKeys[i] == name) return kFirstListRank + static_cast<int>(i);
  }
  return kUnlistedRank;
}

void round_result_numbers(json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::kNumber: {
      const json::Number& n = value.as_number();
      // Integers keep their kind, so 40 is not turned into 40.0.
      if (!n.is_f64()) return;
      const double x = n.f64();
      double r = std::round(x * kDecimalScale) / kDecimalScale;
      // Scaling can overflow: 1e305 times 10000 is infinite, and the value is then kept as it was.
      if (!std::isfinite(r)) return;
      if (r == 0.0) r = 0.0;  // -0 becomes +0
      value = json::Value(r);
      return;
    }
    case json::Value::Kind::kArray:
      for (json::Value& e : value.as_array()) round_result_numbers(e);
      return;
    case json::Value::Kind::kObject: {
      // Keys stay; only the values are rewritten in place.
      json::Map& m = value.as_object();
      // The members are only read here, so each value is looked up again by key to be changed; the
      // key comes from the same map, so the lookup cannot miss.
      for (const json::Member& member : m.members()) round_result_numbers(*m.find(member.key));
      return;
    }
    default:
      return;
  }
}

json::Value rounded_json_copy(const json::Value& value) {
  json::Value copy = value;
  round_result_numbers(copy);
  return copy;
}

json::Value bbox_with_size(const json::Value& value) {
  if (value.is_null()) return nullptr;
  if (!value.is_object()) return value;
  const json::Value* min = value.find("min");
  const json::Value* max = value.find("max");
  // With neither corner the object is not taken for a box and comes back unchanged, whereas a
  // single or malformed corner gives null below.
  if (min == nullptr && max == nullptr) return value;
  const auto lo = three_numbers(min);
  const auto hi = three_numbers(max);
  if (!lo || !hi) return nullptr;
  json::Value::Array size;
  for (std::size_t i = 0; i < 3; ++i) {
    // Equal corners pass, so a flat box gets a size of 0 on that axis.
    if ((*lo)[i] > (*hi)[i]) return nullptr;
    const double d = (*hi)[i] - (*lo)[i];
    // Finite corners can still differ by more than a double holds, as with -1e308 and 1e308; that
    // axis becomes null.
    size.emplace_back(std::isfinite(d) ? json::Value(d) : json::Value(nullptr));
  }
  json::Value out = value;
  out.as_object().insert_or_assign("size", std::move(size));
  return out;
}

// The caller has already written the indentation or the key in front of the first line; `depth` is
// used only for the lines after it. Only scalar arrays and empty containers stay on one line.
void write_result_json(const json::Value& value, int depth, std::string& out, json::FloatSpelling floats) {
  if (value.is_array()) {
    const json::Value::Array& items = value.as_array();
    if (items.empty()) {
      out.append("[]");
      return;
    }
    if (write_one_line(items, out, floats)) return;
    out.append("[\n");
    for (std::size_t i = 0; i < items.size(); ++i) {
      indent(out, depth + 1);
      write_result_json(items[i], depth + 1, out, floats);
      if (i + 1 < items.size()) out.push_back(',');
      out.push_back('\n');
    }
    indent(out, depth);
    out.push_back(']');
    return;
  }
  if (value.is_object()) {
    const json::Map& m = value.as_object();
    if (m.empty()) {
      out.append("{}");
      return;
    }
    // The members are held in byte order already, so a stable sort by rank
    // gives (rank, bytes).
    std::vector<const json::Member*> order;
    order.reserve(m.size());
    for (const json::Member& member : m.members()) order.push_back(&member);
    // Stability matters for the unlisted keys, which share one rank and so stay in byte order. For
    // example "name" (14) comes first, an unlisted key (500) next and "bodies" (1006) last.
    std::stable_sort(order.begin(), order.end(), [](const json::Member* a, const json::Member* b) {
      return result_key_rank(a->key) < result_key_rank(b->key);
    });
    out.append("{\n");
    for (std::size_t i = 0; i < order.size(); ++i) {
      indent(out, depth + 1);
      write_key(order[i]->key, out);
      out.append(": ");
      write_result_json(order[i]->value, depth + 1, out, floats);
      if (i + 1 < order.size()) out.push_back(',');
      out.push_back('\n');
    }
    indent(out, depth);
    out.push_back('}');
    return;
  }
  write_scalar(value, out, floats);
}

std::string result_json_text(const json::Value& value) {
  std::string out;
  write_result_json(value, 0, out);
  return out;
}

}  // namespace vantorel::apps::mcp::tools
