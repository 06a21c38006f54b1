#pragma once
// The JSON text every tool answer shows a reply or a summary in: floats
// rounded to four decimals, boxes completed by their size, and objects
// written indented with their members in one fixed order (the telling keys
// first, long lists last), so an AI reader finds the same member in the
// same place in every answer.
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"

namespace vantorel::apps::mcp::tools {

// Every double at any depth becomes round(x * 10000) / 10000 (halves away
// from zero; a zero result is +0; a non-finite product keeps x). Integers,
// strings, booleans and null are left alone.
void round_result_numbers(base::json::Value& value);

// A copy of `value` with round_result_numbers applied.
base::json::Value rounded_json_copy(const base::json::Value& value);

// {"min": [x,y,z], "max": [x,y,z]} gets "size" = max - min (doubles; a
// non-finite difference is null); an inverted or half-given box is null;
// null is null; any other value is copied.
base::json::Value bbox_with_size(const base::json::Value& value);

// The sort rank of a member name: 0-53 for the listed keys, 1000-1008 for
// the long lists, 500 for everything else.
int result_key_rank(std::string_view name);

// Appends the text of `value`, whose first line sits at indentation level
// `depth` (two blanks a level). Nothing follows the closing bracket. Floats
// are spelled by `floats` (nullptr: the JSON layer's default, "1e16"); the
// quality tools pass base::json::append_plain_float ("1e+16", "2.0").
void write_result_json(const base::json::Value& value, int depth, std::string& out,
                       base::json::FloatSpelling floats = nullptr);
std::string result_json_text(const base::json::Value& value);

}  // namespace vantorel::apps::mcp::tools
