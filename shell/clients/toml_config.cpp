// The span editor for config.toml.
//
// Notation: an offset is a byte index into the original text; a span
// [start, end) is a run of whole lines that one TOML construct occupies.
//   * statement span: the line of a `key = value` statement (the key's line
//     start to the line end after the value, the value's own lines
//     included);
//   * section span: a [header] or [[header]] line and the lines after it up
//     to the end of its last line with content (trailing comments and blank
//     lines belong to whatever follows).
// toml++ gives each key and value its line and column (columns count code
// points); `Lines` turns them into offsets. Headers are found by `scan_headers`,
// a small scanner that knows strings, comments and brackets, so a "[" inside a
// string or an array is no header. Every edit is a list of non-overlapping
// replacements of spans of the original text.
#include "shell/clients/toml_config.hpp"

#include <algorithm>
#include <functional>
#include <sstream>

// This must stand before the include. With 0, toml++ gives declarations only, and its
// implementation has to be compiled once elsewhere in the program and linked.
#define TOML_HEADER_ONLY 0
#include <toml++/toml.h>

#include "shell/clients/limits.hpp"

namespace vantorel::shell::clients {

namespace fs = std::filesystem;

namespace {

constexpr const char* kServersTable = "mcp_servers";

using Path = std::vector<std::string>;

// Half-open byte range; start == end is an empty span.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

// One replacement of [start, end) in the original text. start == end makes it an insertion, and an
// empty text makes it a removal. Offsets refer to the unedited text, so edits can be gathered in
// any order before apply() runs them.
struct Edit {
  std::size_t start;
  std::size_t end;
  std::string text;
};

// Holds a view, not a copy, so the text must outlive it.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The line after each line feed gets an entry even when it is empty: "a\nb" gives starts 0
      // and 2, and so does "a\n".
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }
  std::size_t line_start(std::size_t line) const {
    // Lines count from 1, so 0 means a node without a position. A line past the last one maps to
    // the end of the text, which keeps every result a valid offset.
    if (line == 0) return 0;
    return line - 1 < starts_.size() ? starts_[line - 1] : text_.size();
  }
  // The offset of (line, column), both counted from 1, columns in code points.
  std::size_t offset(const toml::source_position& p) const {
    std::size_t at = line_start(p.line);
    // Each step passes one whole code point by skipping its UTF-8 continuation bytes (10xxxxxx).
    // In "é = 1" the "=" is column 3 but byte offset 3, since é takes offsets 0 and 1. The walk
    // stops at the line feed, so a column past the end of its line cannot run into the next line.
    for (std::size_t col = 1; col < p.column && at < text_.size() && text_[at] != '\n'; ++col) {
      ++at;
      while (at < text_.size() && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
  }
  // The offset after the line feed that ends the line holding `at`.
  std::size_t line_end(std::size_t at) const {
    const std::size_t nl = text_.find('\n', at);
    return nl == std::string_view::npos ? text_.size() : nl + 1;
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

// The section span is [start, content_end). A header that toml++ cannot read keeps an empty path,
// which matches no lookup, yet it still ends the section before it.
struct Header {
  std::size_t start = 0;        // line start
  std::size_t line_end = 0;     // after the header line
  std::size_t content_end = 0;  // after the section's last line with content
  bool array = false;
  Path path;
};

// The key path of one header line read by toml++ ("[a.\"b\"]" -> a, b).
std::optional<Path> header_path(std::string_view header, bool& array) {
  // The header is parsed as a document of its own, so quoted and escaped key parts are decoded
  // just as in the full parse and the paths compare equal.
  toml::table t;
  try {
    t = toml::parse(std::string(header) + "\n");
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  Path path;
  const toml::node* node = &t;
  array = false;
  while (node != nullptr) {
    if (const toml::table* table = node->as_table()) {
      // Each part of the path is a table with one member, so the walk goes down until it meets the
      // empty table that the header opens. "[[a.b]]" passes through a, b, then an array of one
      // empty table, giving the path a, b with array set.
      if (table->size() != 1) break;
      auto it = table->begin();
      path.emplace_back(it->first.str());
      node = &it->second;
    } else if (const toml::array* a = node->as_array()) {
      array = true;
      node = a->size() == 1 ? a->get(0) : nullptr;
    } else {
      break;
    }
  }
  return path;
}

// Skips a string starting at `i` (a quote); the offset after it.
std::size_t skip_string(std::string_view t, std::size_t i) {
  const char q = t[i];
  const bool escapes = q == '"';
  const std::size_t n = t.size();
  // Three quotes open a multi-line string. The empty string "" has two, so it goes to the
  // single-line branch below and ends after its second quote.
  if (i + 2 < n && t[i + 1] == q && t[i + 2] == q) {
    std::size_t j = i + 3;
    while (j < n) {
      if (escapes && t[j] == '\\') {
        j += 2;
        continue;
      }
      if (t[j] == q && j + 2 < n + 0 && t[j + 1] == q && t[j + 2] == q) {
        // TOML allows one or two quotes of content right before the closing three, so a closing
        // run may be up to five long. Stopping after three would leave quotes behind that look
        // like the start of a new string.
        std::size_t run = 0;
        while (j + run < n && t[j + run] == q && run < 5) ++run;
        return j + run;
      }
      ++j;
    }
    return n;
  }
  std::size_t j = i + 1;
  while (j < n && t[j] != q && t[j] != '\n') j += escapes && t[j] == '\\' ? 2 : 1;
  // An escape at the very end can push j past the text; the minimum keeps the result within it.
  return std::min(n, j + 1);
}

// One pass over the text. last_content is the offset of the latest byte that is neither blank nor
// comment, and a section is closed when the next header, or the end of the text, is reached. In
// "[a]\nx = 1\n\n# note\n[b]\n" the section of a ends at offset 10, after "x = 1", and the blank
// line and the note stay outside it.
std::vector<Header> scan_headers(std::string_view t, std::size_t& root_content_end) {
  std::vector<Header> headers;
  const Lines lines(t);
  const std::size_t n = t.size();
  std::size_t last_content = std::string_view::npos;
  std::size_t section_start = 0;
  int depth = 0;
  auto close_section = [&](std::size_t& end) {
    // The end is moved to the end of the line, so a comment behind the last value stays with that
    // value. Without content the section is empty and ends where it starts.
    end = last_content != std::string_view::npos && last_content >= section_start
              ? lines.line_end(last_content)
              : section_start;
  };
  root_content_end = 0;
  bool line_start = true;
  for (std::size_t i = 0; i < n;) {
    const char c = t[i];
    // A "[" opens a header only as the first mark on a line and outside all brackets. The depth
    // test keeps the rows of a multi-line array, such as "[1, 2],", from being taken for headers.
    if (line_start && depth == 0) {
      std::size_t j = i;
      while (j < n && (t[j] == ' ' || t[j] == '\t')) ++j;
      if (j < n && t[j] == '[') {
        Header h;
        h.start = i;
        // The header text ends at a comment outside its quoted keys.
        std::size_t k = j;
        std::size_t text_end = j;
        while (k < n && t[k] != '\n' && t[k] != '#') {
          if (t[k] == '"' || t[k] == '\'') {
            k = skip_string(t, k);
            text_end = k;
            continue;
          }
          if (t[k] != ' ' && t[k] != '\t' && t[k] != '\r') text_end = k + 1;
          ++k;
        }
        h.line_end = lines.line_end(j);
        // The previous section must be closed before section_start and last_content move on to
        // this header.
        if (headers.empty()) {
          close_section(root_content_end);
        } else {
          close_section(headers.back().content_end);
        }
        if (auto path = header_path(t.substr(j, text_end - j), h.array)) h.path = std::move(*path);
        section_start = h.start;
        // The header itself counts as content, so a section without statements still covers its
        // header line.
        last_content = text_end > 0 ? text_end - 1 : 0;
        headers.push_back(std::move(h));
        i = headers.back().line_end;
        line_start = true;
        continue;
      }
    }
    line_start = false;
    if (c == '\n') {
      line_start = true;
      ++i;
    } else if (c == '#') {
      const std::size_t nl = t.find('\n', i);
      i = nl == std::string_view::npos ? n : nl;
    } else if (c == '"' || c == '\'') {
      const std::size_t end = skip_string(t, i);
      // Strings are passed over whole: brackets, "#" and line feeds inside them change neither the
      // depth nor the line state.
      last_content = end - 1;
      i = end;
    } else {
      if (c == '[' || c == '{') ++depth;
      if ((c == ']' || c == '}') && depth > 0) --depth;
      if (c != ' ' && c != '\t' && c != '\r') last_content = i;
      ++i;
    }
  }
  if (headers.empty()) {
    close_section(root_content_end);
  } else {
    close_section(headers.back().content_end);
  }
  return headers;
}

// A TOML basic string.
std::string basic_string(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not negative; they then fail the
    // control character test and are copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out += '"';
  return out;
}

struct Parsed {
  toml::table root;
};

// The most parts of one dotted key or header in the text. toml++ bounds the
// nesting of values but builds one table per key part recursively, so a key
// of a hundred thousand parts would exhaust the stack.
std::size_t longest_key(std::string_view t) {
  // Works on raw text before any parse, so it has to cope with invalid TOML too. Dots count only
  // in key_mode: "a.b = { c.d.e = 1.5 }" gives 2 for the outer key and 3 for the inner one, and
  // the dot in 1.5 is ignored.
  std::vector<char> open;  // '{' or '[' per open bracket
  bool key_mode = true;    // reading a key: at a line start outside brackets, or in an inline table
  std::size_t parts = 1;
  std::size_t longest = 1;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '"' || c == '\'') {
      // The loop's own ++i follows, so i is left on the last byte of the string. Dots inside a
      // quoted key are thus not counted.
      i = skip_string(t, i) - 1;
    } else if (c == '#') {
      const std::size_t nl = t.find('\n', i);
      // Stops one byte short so that the next round sees the line feed, which resets the key
      // state.
      i = (nl == std::string_view::npos ? t.size() : nl) - 1;
    } else if (c == '\n') {
      // Inside open brackets a line feed does not start a new key, since an array may run over
      // several lines.
      if (open.empty()) {
        key_mode = true;
        parts = 1;
      }
    } else if (key_mode) {
      if (c == '.') {
        longest = std::max(longest, ++parts);
      } else if (c == '=') {
        key_mode = false;
        // An equals sign ends the key; what follows is a value until a "{", a comma in an inline
        // table or a new line outside brackets.
        parts = 1;
      } else if (c == '}' && !open.empty()) {
        open.pop_back();
        key_mode = false;
      }
    } else if (c == '{' || c == '[') {
      open.push_back(c);
      if (c == '{') {
        key_mode = true;
        parts = 1;
      }
    } else if ((c == '}' || c == ']') && !open.empty()) {
      open.pop_back();
    } else if (c == ',' && !open.empty() && open.back() == '{') {
      key_mode = true;
      parts = 1;
    }
  }
  return longest;
}

base::Result<toml::table, std::string> parse_toml(const std::string& text,
                                                  const std::string& display) {
  // The length check must come first: the parser itself is what would recurse too deeply.
  if (longest_key(text) > kMaxTomlKeyParts) {
    return base::Err("cannot read " + display + ": a key has more than " +
                     std::to_string(kMaxTomlKeyParts) + " dotted parts");
  }
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    std::ostringstream why;
    why << e;
    return base::Err(display + " is not valid TOML (" + why.str() + "); fix it, then try again");
  }
}

// True for tables spread over lines of their own: those with a [header], those implied by a deeper
// header and those built by dotted keys. An inline table { ... } is a single value and gives
// false.
bool is_section_table(const toml::node& node) {
  const toml::table* t = node.as_table();
  return t != nullptr && !t->is_inline();
}

// Tells [[header]] arrays from arrays written as a value. An empty array, or one holding an inline
// table, counts as a value and is edited as a statement.
bool is_table_array(const toml::node& node) {
  const toml::array* a = node.as_array();
  if (a == nullptr || a->empty()) return false;
  for (const toml::node& e : *a) {
    if (!is_section_table(e)) return false;
  }
  return true;
}

// The spans of one document, found once per edit.
class Document {
 public:
  // Keeps a reference to the text, which must outlive this object. The nodes passed to the methods
  // must come from a parse of this same text, or their positions point at the wrong bytes.
  Document(const std::string& text) : text_(text), lines_(text) {
    headers_ = scan_headers(text, root_content_end_);
  }

  const std::string& text() const { return text_; }
  const Lines& lines() const { return lines_; }
  const std::vector<Header>& headers() const { return headers_; }

  std::size_t begin(const toml::node& n) const { return lines_.offset(n.source().begin); }
  std::size_t end(const toml::node& n) const { return lines_.offset(n.source().end); }

  Span statement(const toml::key& key, const toml::node& value) const {
    // The line is looked up from the value's last byte, because end() is the offset just after it.
    // In "a = 1\nb = 2\n" the value of a is [4, 5), so its statement is [0, 6). The zero test
    // keeps the subtraction from wrapping around.
    return {lines_.line_start(key.source().begin.line),
            lines_.line_end(end(value) == 0 ? 0 : end(value) - 1)};
  }

  const Header* header(const Path& path, bool array) const {
    for (const Header& h : headers_) {
      if (h.path == path && h.array == array) return &h;
    }
    return nullptr;
  }

  // Every span that defines `node` (the member `key` at `path`).
  void collect(const toml::node& node, const toml::key& key, const Path& path, bool with_blank_line,
               std::vector<Span>& out) const {
    // A table has no single span: it may have a header, subsections elsewhere in the file and
    // dotted keys. So its own headers are taken first and then its members, recursively. An
    // implied table matches no header and is found through its members alone. The spans overlap,
    // as a statement lies inside its section, so callers that remove them pass them through
    // merged().
    if (is_section_table(node) || is_table_array(node)) {
      const bool array = !is_section_table(node);
      for (const Header& h : headers_) {
        if (h.path != path || h.array != array) continue;
        Span s{h.start, h.content_end};
        if (with_blank_line) s.start = before_blank_line(s.start);
        out.push_back(s);
      }
      auto members = [&](const toml::table& t) {
        for (auto&& [k, v] : t) {
          Path sub = path;
          sub.emplace_back(k.str());
          collect(v, k, sub, with_blank_line, out);
        }
      };
      if (array) {
        for (const toml::node& e : *node.as_array()) members(*e.as_table());
      } else {
        members(*node.as_table());
      }
      return;
    }
    out.push_back(statement(key, node));
  }

  // Where a new section placed after everything of `path` goes: after the
  // last section of it, when that is the last thing it defines; else none.
  std::optional<std::size_t> after_sections(const std::vector<Span>& spans) const {
    std::optional<std::size_t> best;
    std::size_t max_end = 0;
    // The furthest end must coincide with the end of a section. If the table's last part is a
    // dotted key in the middle of a section, a header put there would capture the statements after
    // it, so no place is given.
    for (const Span& s : spans) max_end = std::max(max_end, s.end);
    for (const Header& h : headers_) {
      if (h.content_end == max_end && h.start <= max_end) best = h.content_end;
    }
    return best;
  }

 private:
  // One blank line before a removed section goes with it.
  std::size_t before_blank_line(std::size_t start) const {
    // In "a\n\n[b]" the section starts at 3 and the result is 2, which takes the empty line but
    // leaves the line feed that ends "a". The second test does the same for CRLF line ends.
    if (start >= 2 && text_[start - 1] == '\n' && text_[start - 2] == '\n') return start - 1;
    if (start >= 3 && text_[start - 1] == '\n' && text_[start - 2] == '\r' &&
        text_[start - 3] == '\n') {
      return start - 2;
    }
    return start;
  }

  const std::string& text_;
  Lines lines_;
  std::vector<Header> headers_;
  std::size_t root_content_end_ = 0;
};

// Joins overlapping, touching and repeated spans: [0, 10), [4, 8) and [10, 15) become [0, 15). The
// result is sorted and free of overlaps, as apply() needs.
std::vector<Span> merged(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  std::vector<Span> out;
  for (const Span& s : spans) {
    if (!out.empty() && s.start <= out.back().end) {
      out.back().end = std::max(out.back().end, s.end);
    } else {
      out.push_back(s);
    }
  }
  return out;
}

std::string apply(const std::string& text, std::vector<Edit> edits) {
  // An insertion goes before a removal that starts at the same offset.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::string out;
  out.reserve(text.size() + 256);
  std::size_t at = 0;
  for (const Edit& e : edits) {
    if (e.start < at) continue;  // overlapping edits never come from the callers below
    // at is the first original byte not yet dealt with; everything between two edits is copied
    // byte for byte, which preserves the user's layout and comments.
    out.append(text, at, e.start - at);
    out += e.text;
    at = std::max(at, e.end);
  }
  out.append(text, at, std::string::npos);
  return out;
}

// The section text of a new entry placed at `at`.
std::string new_section(const std::string& text, std::size_t at, const std::string& server_path) {
  std::string lead;
  // The first line feed ends an unfinished last line, the second makes a blank line before the
  // header. After "a = 1" both are added, after "a = 1\n" just the second, and at offset 0
  // neither.
  if (at > 0 && text[at - 1] != '\n') lead += "\n";
  if (at > 0) lead += "\n";
  return lead + toml_entry_table(server_path);
}

bool entry_current(const toml::node& entry, const std::string& server_path) {
  const toml::table* t = entry.as_table();
  if (t == nullptr) return false;
  const auto* command = t->get_as<std::string>("command");
  if (command == nullptr || command->get() != server_path) return false;
  // Any other key, such as args, would change how the server is started, so an entry that has one
  // is rewritten even if its command is right. env is left to the user and does not count as a
  // difference.
  for (auto&& [k, v] : *t) {
    if (k.str() != "command" && k.str() != "env") return false;
  }
  return true;
}

// The env item as inline text: its own text when it is written as one
// value, else toml++'s inline form of it.
std::string env_text(const Document& doc, const toml::node& env) {
  if (!is_section_table(env)) {
    const std::size_t b = doc.begin(env);
    const std::size_t e = doc.end(env);
    if (b < e && e <= doc.text().size()) return doc.text().substr(b, e - b);
  }
  toml::table copy = *env.as_table();
  // Marks the table and its nested tables as inline, so that the formatter writes { ... } and no
  // [header] lines. Dotted keys such as env.A = 1 inside an inline entry have no single text to
  // copy and come out as { A = 1 }. The marks go on a copy, leaving the parsed tree as it was.
  std::function<void(toml::table&)> inline_all = [&](toml::table& t) {
    t.is_inline(true);
    for (auto&& [k, v] : t) {
      if (toml::table* sub = v.as_table()) inline_all(*sub);
    }
  };
  inline_all(copy);
  std::ostringstream out;
  out << toml::toml_formatter(copy);
  return out.str();
}

std::string inline_entry(const Document& doc, const std::string& server_path,
                         const toml::node* env) {
  std::string out = "{ command = " + basic_string(server_path);
  if (env != nullptr) out += ", env = " + env_text(doc, *env);
  return out + " }";
}

// The member `key` inserted into the inline table `table`.
Edit insert_inline_member(const Document& doc, const toml::table& table,
                          const std::string& member) {
  const std::size_t close = doc.end(table) - 1;  // the "}"
  std::size_t at = close;
  // Steps back over the blanks before the brace, but never past the opening one, so the comma
  // lands right after the last value.
  while (at > doc.begin(table) + 1 && (doc.text()[at - 1] == ' ' || doc.text()[at - 1] == '\t'))
    --at;
  const bool empty = table.empty();
  // "{ a = 1 }" becomes "{ a = 1, m }", reusing the blank already there. "{}" gets a blank on both
  // sides, while "{ }" supplies the closing one itself; both become "{ m }".
  return Edit{at, at, (empty ? " " : ", ") + member + (empty && at == close ? " " : "")};
}

// The member removed from an inline table, with one of its commas.
Edit remove_inline_member(const Document& doc, const toml::key& key, const toml::node& value) {
  const std::string& t = doc.text();
  std::size_t start = doc.lines().offset(key.source().begin);
  std::size_t end = doc.end(value);
  std::size_t after = end;
  while (after < t.size() && (t[after] == ' ' || t[after] == '\t')) ++after;
  // With a comma behind it, the member goes with that comma and the blanks after it: removing a
  // from "{ a = 1, b = 2 }" leaves "{ b = 2 }".
  if (after < t.size() && t[after] == ',') {
    ++after;
    while (after < t.size() && (t[after] == ' ' || t[after] == '\t')) ++after;
    return Edit{start, after, ""};
  }
  std::size_t before = start;
  while (before > 0 && (t[before - 1] == ' ' || t[before - 1] == '\t')) --before;
  // The last member takes the comma before it instead, since one left before the brace would be a
  // trailing comma: removing b leaves "{ a = 1 }". A sole member has neither.
  if (before > 0 && t[before - 1] == ',') return Edit{before - 1, end, ""};
  return Edit{start, end, ""};
}

// The last gate before a text is handed out. The edits work on bytes and the expected tree is
// built separately, so a misplaced edit shows up as a difference in keys or values and becomes an
// error instead of a damaged file.
base::Result<std::string, std::string> checked(const std::string& result,
                                               const toml::table& expected,
                                               const std::string& display) {
  auto reread = parse_toml(result, display);
  if (!reread || !(*reread == expected)) {
    // An emptied implicit [mcp_servers] has no line of its own to keep.
    if (reread) {
      // If [mcp_servers.vantorel] was the sole section, removing it also removes the implied
      // parent. The expected tree still holds that parent as an empty table, so the comparison is
      // repeated without it.
      toml::table relaxed = expected;
      if (const toml::table* s = relaxed.get_as<toml::table>(kServersTable);
          s != nullptr && s->empty()) {
        relaxed.erase(kServersTable);
        if (*reread == relaxed) return result;
      }
    }
    return base::Err("cannot edit " + display +
                     ": the edited file would not read back as intended");
  }
  return result;
}

}  // namespace

// The names in this literal must agree with kServersTable and kServerName, from which the expected
// tree is built; otherwise checked() refuses the edit.
std::string toml_entry_table(const std::string& server_path) {
  return "[mcp_servers.vantorel]\ncommand = " + basic_string(server_path) + "\n";
}

// Gives the whole new text, or an empty optional when the entry is already current and nothing
// needs writing. How the entry is spelled now decides which bytes are replaced; the rest of the
// text stays as it is.
base::Result<std::optional<std::string>, std::string> toml_with_entry(
    const std::string& text, const std::string& server_path, const std::string& display) {
  auto parsed = parse_toml(text, display);
  if (!parsed) return base::Err(std::move(parsed).error());
  const toml::table& root = *parsed;
  const Document doc(text);
  const Path servers_path{kServersTable};
  const Path entry_path{kServersTable, kServerName};

  // The tree the edited text must read back as: the old one with the entry reduced to the new
  // command and its old env, if any.
  toml::table expected = root;
  {
    toml::table entry;
    entry.insert("command", server_path);
    const toml::table* old_servers = root.get_as<toml::table>(kServersTable);
    const toml::node* old = old_servers != nullptr ? old_servers->get(kServerName) : nullptr;
    if (old != nullptr && old->is_table()) {
      if (const toml::node* env = old->as_table()->get("env")) entry.insert("env", *env);
    }
    if (expected.get(kServersTable) == nullptr) expected.insert(kServersTable, toml::table{});
    if (toml::table* s = expected.get_as<toml::table>(kServersTable))
      s->insert_or_assign(kServerName, std::move(entry));
  }

  std::vector<Edit> edits;
  auto servers_it = root.find(kServersTable);
  if (servers_it == root.end()) {
    // At the end of the text a new header has no statements after it to capture.
    edits.push_back({text.size(), text.size(), new_section(text, text.size(), server_path)});
  } else if (!servers_it->second.is_table()) {
    return base::Err("`mcp_servers` in " + display + " is not a table");
  } else {
    const toml::table& servers = *servers_it->second.as_table();
    auto entry_it = servers.find(kServerName);
    if (entry_it != servers.end() && entry_current(entry_it->second, server_path))
      return std::optional<std::string>();
    const toml::node* entry = entry_it != servers.end() ? &entry_it->second : nullptr;
    const toml::table* entry_table = entry != nullptr ? entry->as_table() : nullptr;
    const toml::node* env = entry_table != nullptr ? entry_table->get("env") : nullptr;

    // TOML does not let a later [header] extend an inline table, so the entry must be written
    // inside the braces.
    if (servers.is_inline()) {
      if (entry == nullptr) {
        edits.push_back(insert_inline_member(
            doc, servers, "vantorel = " + inline_entry(doc, server_path, nullptr)));
      } else {
        edits.push_back({doc.begin(*entry), doc.end(*entry), inline_entry(doc, server_path, env)});
      }
    } else if (entry == nullptr) {
      std::vector<Span> spans;
      doc.collect(servers_it->second, servers_it->first, servers_path, false, spans);
      // Places the entry right behind its sibling servers when a section ends there, else at the
      // end of the text.
      const std::size_t at = doc.after_sections(spans).value_or(text.size());
      edits.push_back({at, at, new_section(text, at, server_path)});
    } else if (!is_section_table(*entry) && !is_table_array(*entry)) {
      // `vantorel = <value>`: the value becomes the inline entry.
      edits.push_back({doc.begin(*entry), doc.end(*entry), inline_entry(doc, server_path, env)});
    } else if (is_table_array(*entry)) {
      std::vector<Span> spans;
      doc.collect(*entry, entry_it->first, entry_path, false, spans);
      const auto all = merged(spans);
      for (const Span& s : all) edits.push_back({s.start, s.end, ""});
      // The spans are sorted, so the plain table takes the place of the first [[...]] section and
      // the others vanish.
      edits.front().text = toml_entry_table(server_path);
    } else {
      const toml::node* command = entry_table->get("command");
      // A command written as a plain value of any type can be overwritten where it stands. One
      // written as a table has lines of its own and is removed with the other unwanted members
      // below.
      const bool command_in_place =
          command != nullptr && !is_section_table(*command) && !is_table_array(*command);
      std::vector<Span> spans;
      for (auto&& [k, v] : *entry_table) {
        if (k.str() == "env" || (k.str() == "command" && command_in_place)) continue;
        Path sub = entry_path;
        sub.emplace_back(k.str());
        doc.collect(v, k, sub, false, spans);
      }
      for (const Span& s : merged(spans)) edits.push_back({s.start, s.end, ""});
      const std::string command_value = basic_string(server_path);
      if (command_in_place) {
        // Replaces just the value, so the key, its spacing and a comment behind it survive.
        edits.push_back({doc.begin(*command), doc.end(*command), command_value});
      } else if (const Header* own = doc.header(entry_path, false)) {
        // Directly below the header the key belongs to the entry itself and not to a subsection. A
        // removal may begin at this same offset, as when args is the first line of the section;
        // apply() puts the insertion first.
        edits.push_back({own->line_end, own->line_end, "command = " + command_value + "\n"});
      } else if (env != nullptr &&
                 doc.header(Path{kServersTable, kServerName, "env"}, false) == nullptr) {
        // The entry is written with dotted keys: the command joins them,
        // with the same key prefix as the env statement.
        auto env_key = entry_table->find("env");
        // The text between the line start and the word env is the prefix to repeat. For
        // "vantorel.env.A = 1" under [mcp_servers] it is "vantorel.", so "vantorel.command = ..."
        // is inserted above that line.
        const std::size_t key_at = doc.lines().offset(env_key->first.source().begin);
        const std::size_t line_at = doc.lines().line_start(env_key->first.source().begin.line);
        edits.push_back(
            {line_at, line_at,
             text.substr(line_at, key_at - line_at) + "command = " + command_value + "\n"});
      } else {
        // Reached, for example, when the entry exists through [mcp_servers.vantorel.env] alone.
        // TOML lets the parent's header follow that of its subtable, so it can go at the end.
        edits.push_back({text.size(), text.size(), new_section(text, text.size(), server_path)});
      }
    }
  }
  auto result = checked(apply(text, std::move(edits)), expected, display);
  if (!result) return base::Err(std::move(result).error());
  return std::optional<std::string>(std::move(*result));
}

// An empty optional means there was nothing to remove, which includes an mcp_servers that is not a
// table.
base::Result<std::optional<std::string>, std::string> toml_without_entry(
    const std::string& text, const std::string& display) {
  auto parsed = parse_toml(text, display);
  if (!parsed) return base::Err(std::move(parsed).error());
  const toml::table& root = *parsed;
  const toml::table* servers = root.get_as<toml::table>(kServersTable);
  if (servers == nullptr) return std::optional<std::string>();
  auto entry_it = servers->find(kServerName);
  if (entry_it == servers->end()) return std::optional<std::string>();

  const Document doc(text);
  std::vector<Edit> edits;
  const toml::node& entry = entry_it->second;
  if (servers->is_inline()) {
    edits.push_back(remove_inline_member(doc, entry_it->first, entry));
  } else {
    std::vector<Span> spans;
    // Asks for the blank line before each section too, so that removal does not leave a double
    // gap.
    doc.collect(entry, entry_it->first, Path{kServersTable, kServerName}, true, spans);
    for (const Span& s : merged(spans)) edits.push_back({s.start, s.end, ""});
  }
  // Erased from a copy, because entry and servers still point into root.
  toml::table expected = root;
  expected.get_as<toml::table>(kServersTable)->erase(kServerName);
  auto result = checked(apply(text, std::move(edits)), expected, display);
  if (!result) return base::Err(std::move(result).error());
  return std::optional<std::string>(std::move(*result));
}

std::optional<JsonEntry> find_toml_entry(const std::string& text) {
  auto parsed = parse_toml(text, "");
  if (!parsed) return std::nullopt;
  const toml::table* servers = parsed->get_as<toml::table>(kServersTable);
  if (servers == nullptr) return std::nullopt;
  const toml::node* entry = servers->get(kServerName);
  if (entry == nullptr) return std::nullopt;
  // An entry that is no table, or whose command is no string, is still reported as found, with
  // command left at its default.
  JsonEntry out;
  if (const toml::table* t = entry->as_table()) {
    if (const auto* command = t->get_as<std::string>("command")) out.command = command->get();
  }
  return out;
}

base::Result<AddOutcome, std::string> add_toml_entry(
    const fs::path& path, const std::string& server_path,
    std::chrono::system_clock::time_point started) {
  auto read = read_config_text(path);
  if (!read) return base::Err(std::move(read).error());
  // A config without text is edited as an empty one, so the result is just the new section.
  auto edited = toml_with_entry(read->value_or(""), server_path, path.string());
  if (!edited) return base::Err(std::move(edited).error());
  // Returns before any write, so an entry that is already current leaves the file untouched.
  if (!edited->has_value()) return AddOutcome(Unchanged{});
  auto written = write_client_config(path, **edited, started);
  if (!written) return base::Err(std::move(written).error());
  return AddOutcome(std::move(*written));
}

base::Result<RemoveOutcome, std::string> remove_toml_entry(
    const fs::path& path, std::chrono::system_clock::time_point started) {
  // Checked before reading, so a missing file is reported as nothing to remove.
  if (!entry_exists(path)) return RemoveOutcome(NotPresent{});
  auto read = read_config_text(path);
  if (!read) return base::Err(std::move(read).error());
  auto edited = toml_without_entry(read->value_or(""), path.string());
  if (!edited) return base::Err(std::move(edited).error());
  if (!edited->has_value()) return RemoveOutcome(NotPresent{});
  auto written = write_client_config(path, **edited, started);
  if (!written) return base::Err(std::move(written).error());
  return RemoveOutcome(std::move(*written));
}

std::optional<JsonEntry> read_toml_entry(const fs::path& path) {
  auto read = read_config_text(path);
  // A file that cannot be read, one that is not valid TOML and one without the entry all give
  // none; callers cannot tell them apart here.
  if (!read) return std::nullopt;
  return find_toml_entry(read->value_or(""));
}

}  // namespace vantorel::shell::clients
