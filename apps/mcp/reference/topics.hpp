#pragma once
// The reference texts as stored (UTF-8, CR LF on every line), the topic
// split of the modeling reference, its `full` text, and the two reference
// resources served to AI clients.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::apps::mcp::reference {

// The stored texts, byte for byte.
std::string_view modeling_reference_document();
std::string_view assemblies_reference_document();
std::string_view materials_reference_document();
std::string_view drawings_reference_document();

// One topic of a text divided by "<!-- topic: name -->" marker lines.
struct TopicText {
  std::string name;  // trimmed of white space
  std::string body;  // from the line after the marker, trailing white space removed
  friend bool operator==(const TopicText&, const TopicText&) = default;
};

inline constexpr std::string_view kTopicMarker = "<!-- topic: ";

// The topics of `text` in text order. Text before the first marker belongs
// to no topic; a marker without its closing "-->" ends the split there.
std::vector<TopicText> split_reference_topics(std::string_view text);

// Every topic of the modeling reference joined by "\n\n", then the closing
// pointer to the drawings and materials topics.
std::string modeling_reference_full_text();
inline constexpr std::string_view kFullTextClosing =
    "\n\n(2D drawings of parts: call modeling_reference with topic \"drawings\"; materials, appearances and "
    "renders: topic \"materials\".)";

struct ReferenceResource {
  std::string_view uri;
  std::string_view name;
  std::string_view title;
  std::string_view description;
  std::string_view mime_type;
};

// The resources in their listed order: the modeling reference, then the
// drawing reference.
std::span<const ReferenceResource> reference_resources();
// The text a resources/read of `uri` answers; none unless the uri is one of
// the listed ones exactly (case-sensitive, no normalisation).
std::optional<std::string> read_reference_resource(std::string_view uri);
// What a read announces its text as: plain text, although the listing says
// Markdown (clients render both the same; kept as the served behaviour).
inline constexpr std::string_view kReadMimeType = "text/plain";

}  // namespace vantorel::apps::mcp::reference
