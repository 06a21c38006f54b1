/*
 * Builds input for the tests of the drawing writers and reads their output back. sheet and item
 * make a RenderedSheet from plain values, and random_sheet combines them with the caller's
 * generator to reach odd numbers and texts. The two readers report differently: parse_pdf raises
 * gtest expectations as it goes and returns the streams, while xml_problem returns a message and
 * leaves the verdict to the test, so a test can also demand a failure.
 */
#pragma once
// Sheets built by hand for the drawing writers' tests, and two small readers
// that check what the writers produce: the PDF's cross-reference table and
// stream lengths, and XML well-formedness.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "core/drawing/layout/sheet_items.hpp"

namespace vantorel::core::exchange::testing {

inline drawing::RenderedSheet sheet(double w, double h, std::vector<drawing::SheetItem> items = {}) {
  drawing::RenderedSheet s;
  s.id = "s1";
  s.width = w;
  s.height = h;
  s.items = std::move(items);
  return s;
}

// Wraps one of the shapes that SheetShape can hold; a test that names no layer gets a visible
// item.
template <class Shape>
drawing::SheetItem item(Shape shape, drawing::SheetLayer layer = drawing::SheetLayer::kVisible) {
  drawing::SheetItem i;
  i.shape = std::move(shape);
  i.layer = layer;
  return i;
}

// Reads digits from `at` up to the first other character, so a padded offset such as 0000000015
// gives 15. Without a digit at that place the result is 0.
inline std::uint64_t read_count(const std::string& s, std::size_t at) {
  std::uint64_t v = 0;
  std::from_chars(s.data() + at, s.data() + s.size(), v);
  return v;
}

// Checks the file the way a reader finds its objects: "startxref" names the
// table, every 20-byte entry names the offset of "{n} 0 obj", and every
// stream holds exactly /Length bytes. Returns the content streams.
inline std::vector<std::string> parse_pdf(const std::string& pdf) {
  std::vector<std::string> streams;
  EXPECT_EQ(pdf.substr(0, 15), std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
  // Searching from the end finds the final mark even if a stream holds the same word.
  const std::size_t tail = pdf.rfind("startxref\n");
  EXPECT_NE(tail, std::string::npos);
  EXPECT_TRUE(pdf.ends_with("\n%%EOF\n"));
  // 10 is the length of the keyword with its line feed.
  const std::uint64_t xref = read_count(pdf, tail + 10);
  EXPECT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0);
  const std::uint64_t size = read_count(pdf, xref + 7);
  // Skips the rest of the table's header line. `at` then stays on the first entry, and entry n
  // begins 20 * n bytes after it.
  std::size_t at = pdf.find('\n', xref + 7) + 1;
  EXPECT_EQ(pdf.substr(at, 20), "0000000000 65535 f \n");
  // Entry 0 is the head of the free list, compared above, so the real objects start at 1.
  for (std::uint64_t n = 1; n < size; ++n) {
    const std::string entry = pdf.substr(at + 20 * n, 20);
    // The first ten bytes are the offset; the other ten hold the generation, the in-use mark and
    // the line end.
    EXPECT_EQ(entry.substr(10), " 00000 n \n");
    const std::uint64_t offset = read_count(entry, 0);
    const std::string head = std::to_string(n) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << n;
    const std::size_t end = pdf.find("\nendobj\n", offset);
    const std::string body = pdf.substr(offset + head.size(), end - offset - head.size());
    // An object that starts otherwise is checked for its offset only and adds nothing to the
    // result.
    if (body.starts_with("<< /Length ")) {
      const std::uint64_t length = read_count(body, 11);
      // The stream data starts after the 11 bytes searched for here. With a /Length of 5 it starts
      // at 11 + 1 + 11 = 23, and the body must have 23 + 5 + 10 = 38 bytes, the last 10 being the
      // end mark with its line feed.
      const std::size_t data = body.find(" >>\nstream\n") + 11;
      EXPECT_EQ(body.size(), data + length + 10) << "object " << n;
      EXPECT_EQ(body.substr(data + length), "\nendstream");
      streams.push_back(body.substr(data, length));
    }
  }
  // The catalog and the info object are expected under the fixed numbers 1 and 5.
  const std::string trailer = "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R /Info 5 0 R >>\n";
  EXPECT_EQ(pdf.substr(at + 20 * size, trailer.size()), trailer);
  return streams;
}

// Empty when `xml` is a well-formed document (one root, balanced tags,
// quoted and unique attributes, known references, characters XML allows),
// else what is wrong.
inline std::string xml_problem(std::string_view xml) {
  // Accepts a narrow form of XML: attributes in double quotes, and no declaration, comment, CDATA
  // section or numeric reference. A comment, for example, is refused as a tag without a name.
  if (!base::is_valid_utf8(xml)) return "not UTF-8";
  for (const char c : xml) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return "control character";
  }
  const auto name_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
  };
  const auto reference_ok = [&](std::size_t at) {
    for (const std::string_view r : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
      if (xml.substr(at, r.size()) == r) return true;
    }
    return false;
  };
  // Names of the elements still open, innermost last. The views point into `xml`, so nothing is
  // copied.
  std::vector<std::string_view> open;
  bool had_root = false;
  std::size_t at = 0;
  while (at < xml.size()) {
    if (xml[at] != '<') {
      if (xml[at] == '&' && !reference_ok(at)) return "bad reference at " + std::to_string(at);
      // White space is the only text that may stand before or after the root.
      if (open.empty() && !std::isspace(static_cast<unsigned char>(xml[at]))) return "text outside the root";
      ++at;
      continue;
    }
    const bool closing = at + 1 < xml.size() && xml[at + 1] == '/';
    std::size_t p = at + (closing ? 2 : 1);
    const std::size_t name_start = p;
    while (p < xml.size() && name_char(xml[p])) ++p;
    const std::string_view name = xml.substr(name_start, p - name_start);
    if (name.empty()) return "tag without a name at " + std::to_string(at);
    if (closing) {
      // Stricter than XML, which allows white space before this bracket.
      if (p >= xml.size() || xml[p] != '>') return "bad end tag";
      if (open.empty() || open.back() != name) return "unbalanced </" + std::string(name) + ">";
      open.pop_back();
      at = p + 1;
      continue;
    }
    if (open.empty() && had_root) return "second root";
    // Made anew for each tag, since a name has to be unique only within its own tag.
    std::set<std::string_view> attributes;
    for (;;) {
      // If p does not move over white space, the next attribute touches what came before it, as in
      // x="1"y="2".
      const std::size_t before = p;
      while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p]))) ++p;
      if (p >= xml.size()) return "unterminated tag";
      if (xml[p] == '>' || xml.substr(p, 2) == "/>") break;
      if (p == before) return "attributes need white space";
      const std::size_t a = p;
      while (p < xml.size() && name_char(xml[p])) ++p;
      if (p == a || p + 1 >= xml.size() || xml[p] != '=' || xml[p + 1] != '"') return "bad attribute";
      if (!attributes.insert(xml.substr(a, p - a)).second) return "duplicate attribute";
      p += 2;
      while (p < xml.size() && xml[p] != '"') {
        if (xml[p] == '<') return "'<' in an attribute";
        if (xml[p] == '&' && !reference_ok(p)) return "bad reference in an attribute";
        ++p;
      }
      if (p >= xml.size()) return "unterminated attribute";
      ++p;
    }
    // A self-closing root leaves `open` empty, so this flag is what lets a later tag be seen as a
    // second root.
    had_root = true;
    if (xml[p] == '>') {
      open.push_back(name);
      at = p + 1;
    } else {
      // A self-closing tag ends with two characters and opens nothing, so no end tag is awaited.
      at = p + 2;
    }
  }
  if (!open.empty()) return "unclosed <" + std::string(open.back()) + ">";
  if (!had_root) return "no root";
  return {};
}

// A sheet of random items whose numbers are ordinary, zero of either sign,
// huge enough to overflow when combined, or not finite, and whose texts hold
// what XML, PDF strings and DXF groups must escape or replace.
inline drawing::RenderedSheet random_sheet(std::mt19937_64& rng) {
  const double inf = std::numeric_limits<double>::infinity();
  // 1e308 and -1.7e308 are finite but overflow once doubled, and 1e-320 is below the normal range
  // of a double.
  const double specials[] = {0.0, -0.0, 1e308, -1.7e308, 1e-320, inf, -inf, std::numeric_limits<double>::quiet_NaN()};
  const char* texts[] = {"", "\xC3\x98" "25 \xC2\xB1" "0.1\xC2\xB0", "\x01\x7F\x1B", "(a)\\ <&>\"'",
                         "\xFF\xFE\xC3", "\xE2\x82\xAC\xEF\xBF\xBF", "line\nfeed\ttab\r", "]]>--"};
  std::uniform_int_distribution<int> pick(0, 15);
  const auto number = [&]() -> double {
    // 0 to 7 out of 16 values pick a special, so about half of the numbers are unusual ones.
    const int k = pick(rng);
    if (k < 8) return specials[k];
    return std::uniform_real_distribution<double>(-500.0, 500.0)(rng);
  };
  const auto point = [&] { return drawing::PlanePoint{number(), number()}; };
  const auto points = [&] {
    // Gives 0 to 5 points, so empty lists occur as well.
    std::vector<drawing::PlanePoint> pts(static_cast<std::size_t>(pick(rng) % 6));
    for (drawing::PlanePoint& p : pts) p = point();
    return pts;
  };
  // Each side has a chance of 2 in 16 to come from number(), which can make it zero, negative or
  // not finite; otherwise the sheet measures 297 by 210.
  drawing::RenderedSheet s = sheet(pick(rng) < 2 ? number() : 297.0, pick(rng) < 2 ? number() : 210.0);
  const int count = pick(rng) * 2;
  for (int i = 0; i < count; ++i) {
    // The remainders 0 to 8 stay within the nine layers that have a pen, so the fallback for other
    // values is not reached from here.
    const auto layer = static_cast<drawing::SheetLayer>(pick(rng) % 9);
    // Remainder 5 goes to the default case and makes a fill.
    switch (pick(rng) % 6) {
      case 0: s.items.push_back(item(drawing::SheetLine{point(), point()}, layer)); break;
      case 1: s.items.push_back(item(drawing::SheetPolyline{points(), pick(rng) % 2 == 0}, layer)); break;
      case 2: s.items.push_back(item(drawing::SheetArc{point(), number(), number(), number()}, layer)); break;
      case 3: s.items.push_back(item(drawing::SheetCircle{point(), number()}, layer)); break;
      case 4:
        s.items.push_back(item(drawing::SheetText{texts[pick(rng) % 8], point(), number(), number(),
                                                  pick(rng) % 2 == 0,
                                                  static_cast<drawing::TextAnchor>(pick(rng) % 3)},
                               layer));
        break;
      default: s.items.push_back(item(drawing::SheetFill{points()}, layer)); break;
    }
  }
  return s;
}

}  // namespace vantorel::core::exchange::testing
