/*
 * Serves the embedded reference documents, cuts the modeling reference into topics and answers
 * reads of the two listed resources. A modeling read goes from the stored document through the
 * splitter and is joined again without markers, while the drawing reference is returned as stored.
 * Trimming works on UTF-8 bytes and also removes Unicode white space.
 */
#include "apps/mcp/reference/topics.hpp"

#include <array>

#include "apps/mcp/reference/embedded.hpp"

namespace vantorel::apps::mcp::reference {

namespace {

// The UTF-8 forms of the Unicode White_Space characters beyond ASCII.
constexpr std::array<std::string_view, 18> kWideSpaces = {
    "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
    "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f",
};
constexpr std::string_view kIdeographicSpace = "\u3000";

// The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the white-space character `text` ends with, 0 for none.
std::size_t trailing_space(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_space(text.back())) return 1;
  for (std::string_view s : kWideSpaces) {
    // Compares the whole encoded character, not its last byte: "à" (C3 A0) ends in the same byte
    // as U+00A0 (C2 A0) and must not be cut.
    if (text.ends_with(s)) return s.size();
  }
  return text.ends_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

std::size_t leading_space(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_space(text.front())) return 1;
  for (std::string_view s : kWideSpaces) {
    if (text.starts_with(s)) return s.size();
  }
  return text.starts_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

std::string_view trim_end(std::string_view text) {
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

std::string_view trim(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  return trim_end(text);
}

std::string_view stored(std::string_view file) { return find_embedded(reference_text_files(), file); }

// read_reference_resource() picks the text by position in this array, so reordering the entries
// means changing it as well.
constexpr std::array<ReferenceResource, 2> kResources = {{
    {"vantorel://reference/modeling", "vantorel-modeling-reference", "Vantorel modeling reference",
     "Part model v1: operations, expressions, sketch planes and profiles, every feature type, edge selectors and "
     "worked examples.",
     "text/markdown"},
    {"vantorel://reference/drawing", "vantorel-drawing-reference", "Vantorel drawing reference",
     "2D drawings: views, projection, edge ids, dimensions, annotations, operations and examples.", "text/markdown"},
}};

}  // namespace

std::string_view find_embedded(std::span<const EmbeddedFile> files, std::string_view name) {
  for (const EmbeddedFile& f : files) {
    if (f.name == name) return f.bytes;
  }
  // An unknown name gives an empty view, which looks the same as an empty file.
  return {};
}

std::string_view modeling_reference_document() { return stored("modeling.md"); }
std::string_view assemblies_reference_document() { return stored("assemblies.md"); }
std::string_view materials_reference_document() { return stored("materials.md"); }
std::string_view drawings_reference_document() { return stored("drawings.md"); }

// Copies names and bodies into strings, so the result does not depend on the lifetime of the text.
// Repeated and empty names are kept as separate topics.
std::vector<TopicText> split_reference_topics(std::string_view text) {
  std::vector<TopicText> topics;
  std::size_t at = text.find(kTopicMarker);
  while (at != std::string_view::npos) {
    const std::size_t name_start = at + kTopicMarker.size();
    const std::size_t close = text.find("-->", name_start);
    if (close == std::string_view::npos) break;
    // Steps over the three characters of "-->"; the loop below then skips all line breaks, blank
    // lines included, but no spaces. For "<!-- topic: a -->\r\nx" the name starts at 12, the close
    // is at 14, and the body moves from 17 to 19.
    std::size_t body_start = close + 3;
    while (body_start < text.size() && (text[body_start] == '\r' || text[body_start] == '\n')) ++body_start;
    const std::size_t next = text.find(kTopicMarker, body_start);
    const std::size_t body_end = next == std::string_view::npos ? text.size() : next;
    // The body is trimmed only at its end, because leading spaces may be indentation.
    topics.push_back({std::string(trim(text.substr(name_start, close - name_start))),
                      std::string(trim_end(text.substr(body_start, body_end - body_start)))});
    at = next;
  }
  return topics;
}

std::string modeling_reference_full_text() {
  std::string out;
  bool first = true;
  for (const TopicText& t : split_reference_topics(modeling_reference_document())) {
    if (!first) out += "\n\n";
    out += t.body;
    first = false;
  }
  // Added even when there are no topics.
  out += kFullTextClosing;
  return out;
}

std::span<const ReferenceResource> reference_resources() { return kResources; }

std::optional<std::string> read_reference_resource(std::string_view uri) {
  if (uri == kResources[0].uri) return modeling_reference_full_text();
  if (uri == kResources[1].uri) return std::string(drawings_reference_document());
  return std::nullopt;
}

}  // namespace vantorel::apps::mcp::reference
