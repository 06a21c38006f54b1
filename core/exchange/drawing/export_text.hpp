#pragma once
// The number and text forms shared by the exchange writers: the four-decimal
// number of the drawing writers, the integer form of DXF, the PDF literal
// string, XML escaping for SVG and 3MF, and the DXF group with its text
// encoding.
#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel::core::exchange {

// Four decimals (exact, ties to even), trailing zeros and point removed,
// "-0" written "0"; "NaN", "inf", "-inf" for the non-finite values.
std::string format_export_number(double value);
// The same text appended to `out`; false when the value is not finite.
bool append_export_number(std::string& out, double value);

std::string format_int(std::int32_t value);

// "(" + the text as WinAnsi bytes with "(", ")" and "\" escaped and bytes
// outside 32…126 as three-digit octal escapes + ")". Printable ASCII stays,
// the symbols of the drawing glyph table take their WinAnsi code, every
// other character (controls included) becomes "?".
std::string pdf_string_literal(std::string_view text);
void append_pdf_string_literal(std::string& out, std::string_view text);

// "&" then "<", ">" and the double quote replaced by their entities; the
// apostrophe is kept.
std::string escape_xml(std::string_view text);

// Character data for an XML document that every parser accepts: escaped
// like `escape_xml`, bytes that are not UTF-8 taken as Latin-1 characters,
// and the characters XML 1.0 cannot hold at all (controls other than tab,
// line feed and carriage return; U+FFFE, U+FFFF) written as "?".
void append_xml_text(std::string& out, std::string_view text);

// Appends one group: the code right-aligned in three columns, a line feed,
// the value, a line feed.
void write_dxf_group(std::string& out, std::int32_t code, std::string_view value);

// A TEXT value in printable ASCII: "°" → "%%d", "±" → "%%p", "Ø"/"ø" →
// "%%c", every other character outside U+0020…U+007E → "?".
std::string encode_dxf_text(std::string_view text);
void append_dxf_text(std::string& out, std::string_view text);

// Reads one character of UTF-8 at `at` and moves past it; a byte that does
// not start a valid sequence reads as itself.
char32_t next_code_point(std::string_view text, std::size_t& at);

}  // namespace vantorel::core::exchange
