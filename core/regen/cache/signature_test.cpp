#include "core/regen/cache/signature.hpp"

#include "core/regen/imports/import_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "base/codec/siphash.hpp"
#include "base/json/json.hpp"
#include "core/part/expr/expression.hpp"

namespace vantorel::core::regen {
namespace {

part::Feature feature(const std::string& text) {
  auto read = part::read_feature(base::json::parse(text).value());
  EXPECT_TRUE(read.has_value()) << text;
  return read.has_value() ? std::move(read.value()) : part::Feature{};
}

TEST(FeatureSignature, FixedFeed) {
  // The bytes fed, hashed independently (Python's bytes hash is SipHash-1-3
  // under zero keys with PYTHONHASHSEED=0).
  part::ParameterScope params;
  params.values["w"] = 10.0;
  params.values["unused"] = 3.0;
  params.errors["h"] = "bad";
  const part::Feature f = feature(R"({"id":"e1","type":"extrude","sketch":"s1","distance":"w*2+h"})");
  EXPECT_EQ(feature_signature(7, f, params), 11193588390600470551ULL);
}

TEST(FeatureSignature, WhatChangesIt) {
  part::ParameterScope params;
  params.values["w"] = 10.0;
  params.values["d"] = 4.0;
  const part::Feature box = feature(R"({"id":"b1","type":"box","size":["w",2,3]})");
  const std::uint64_t s = feature_signature(0, box, params);
  // The chain: the same text at another position hashes apart.
  EXPECT_NE(feature_signature(s, box, params), s);
  // A referenced parameter changes it (the elements of "size" are expressions) ...
  part::ParameterScope changed = params;
  changed.values["w"] = 11.0;
  EXPECT_NE(feature_signature(0, box, changed), s);
  // ... an unreferenced one does not.
  changed = params;
  changed.values["d"] = 5.0;
  EXPECT_EQ(feature_signature(0, box, changed), s);
  // A referenced name failing to evaluate is part of it.
  changed = params;
  changed.values.erase("w");
  changed.errors["w"] = "unknown parameter 'x'";
  EXPECT_NE(feature_signature(0, box, changed), s);
  // Renaming and suppressing change the text.
  part::Feature renamed = box;
  renamed.name = "Block";
  EXPECT_NE(feature_signature(0, renamed, params), s);
  part::Feature suppressed = box;
  suppressed.suppressed = true;
  EXPECT_NE(feature_signature(0, suppressed, params), s);
}

TEST(FeatureSignature, ExpressionTexts) {
  const auto texts_of = [](const std::string& feature_text) {
    return expression_texts(feature(feature_text));
  };
  // Ids, keywords and names are never expressions; every Expr field is,
  // whatever member holds it: a cylinder's "base" as much as a box's "size".
  EXPECT_EQ(texts_of(R"({"id":"e1","type":"extrude","sketch":"s1","distance":"d","operation":"cut","target":"w"})"),
            std::vector<std::string>{"d"});
  EXPECT_EQ(
      texts_of(
          R"({"id":"c","type":"cylinder","radius":"r","height":2,"base":["bx",0,"bz"],"axis":"X"})"),
      (std::vector<std::string>{"r", "bx", "bz"}));
  EXPECT_EQ(
      texts_of(R"({"id":"s","type":"sketch","plane":{"base":"XY","offset":"z0"},)"
               R"("entities":[{"type":"text","id":"t","at":[0,0],"text":"w+h","height":2}]})"),
      std::vector<std::string>{"z0"});
  // A text that does not parse names nothing: two such features hash alike
  // whatever the parameters hold.
  part::ParameterScope a, b;
  b.values["x"] = 1.0;
  const part::Feature odd = feature(R"({"id":"c","type":"cylinder","radius":"(x","height":1})");
  EXPECT_EQ(feature_signature(0, odd, a), feature_signature(0, odd, b));
}

}  // namespace
}  // namespace vantorel::core::regen

namespace vantorel::core::regen {
namespace {

// The signature as the whole feature value gives it: its text, then the
// names of its expression texts with their values and errors.
std::uint64_t whole_value_signature(std::uint64_t previous, const part::Feature& feature,
                                    const part::ParameterScope& parameters) {
  base::codec::SipHasher13 hash;
  hash.write_u64(previous);
  const base::json::Value value = feature.to_value();
  hash.write(base::json::to_text(value));
  hash.write_u8(0xFF);
  const std::vector<std::string> texts = expression_texts(feature);
  std::vector<std::string> names;
  for (const std::string& text : texts)
    if (auto tree = part::parse_expression(text)) part::collect_expression_names(tree.value(), names);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    hash.write(name);
    hash.write_u8(0xFF);
    const auto v = parameters.values.find(name);
    hash.write_u64(v != parameters.values.end() ? 1 : 0);
    if (v != parameters.values.end()) hash.write_u64(std::bit_cast<std::uint64_t>(v->second));
    const auto e = parameters.errors.find(name);
    hash.write_u64(e != parameters.errors.end() ? 1 : 0);
    if (e != parameters.errors.end()) {
      hash.write(e->second);
      hash.write_u8(0xFF);
    }
  }
  return hash.finish();
}

// A feature's text, written once with its members in key order, is the
// text of its whole value (read from its text and written again): a
// sketch's entities and a plain-rule number among them, nested records,
// selectors, an envelope whose members come before the body's.
TEST(FeatureSignature, AFeatureHashesAsItsWholeValue) {
  part::ParameterScope params;
  params.values["w"] = 10.0;
  params.errors["h"] = "bad";
  const char* const features[] = {
      R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"entities":[{"type":"line","id":"a","start":[0,0],"end":[2.5,1e-7]}]})",
      R"({"id":"s2","name":"entities [x] \"q\"","suppressed":true,"type":"sketch","plane":{"base":"XZ","offset":"w"},)"
      R"("entities":[{"type":"circle","id":"c","center":[1,2],"radius":3},{"type":"point","id":"entities stand-in","at":[0,0]},)"
      R"({"type":"arc","id":"b","center":[0,0],"start":[1,0],"end":[0,1],"construction":true},)"
      R"({"type":"text","id":"t","at":[0,0],"text":"w+h","height":2}],)"
      R"("constraints":[{"type":"fix","refs":["c.center"]}],"dimensions":[{"type":"radius","refs":["c"],"value":"w/2+h"}]})",
      R"({"id":"s3","type":"sketch","plane":{"base":"YZ"},"profiles":[{"kind":"circle","center":["w",0],"radius":"h"}],)"
      R"("entities":[{"type":"spline","id":"s","points":[[0,0],[1,1],[2,0]],"kind":"control","degree":2},)"
      R"({"type":"point","id":"p","at":[1,2],"projected":{"edge":[1,0,2.5],"body":"b0"}}]})",
      R"({"id":"h1","name":"Bore","type":"hole","plane":{"face":{"normal":"+Z"}},"points":[[0,0],[10,5]],)"
      R"("diameter":6.6,"depth":"w-0.5","counterbore":{"diameter":11,"depth":6.5}})",
      R"({"id":"f1","type":"fillet","edges":{"parallel":"Z","near":[[1,2,3]],"ids":[4,2]},"radius":1.5,"target":"b0"})",
      R"({"id":"l1","type":"loft","sections":["s1","s2"],"ruled":false,"startCondition":{"type":"normal","weight":1.5}})",
      R"({"id":"i1","type":"import","source":{"embedded":"a.step","name":"a.step"},"bodies":[0,2],)"
      R"("transform":{"translate":[0,-0.25,1e20]}})",
  };
  for (const char* text : features) {
    const part::Feature f = feature(text);
    EXPECT_EQ(feature_signature(3, f, params), whole_value_signature(3, f, params)) << text;
  }
}

TEST(FeatureSignature, LinkedImportsCarryTheirFileStamp) {
  PartFiles files;
  files.folder = "/parts";
  std::uint64_t size = 100;
  files.read_stamp = [&](const std::filesystem::path&) -> base::Result<FileStamp, std::string> {
    return FileStamp{size, 7};
  };
  const part::ParameterScope params;
  const part::Feature linked = feature(R"({"id":"i1","type":"import","source":{"path":"a.step"}})");
  const std::uint64_t s = feature_signature(0, linked, params, &files);
  EXPECT_EQ(feature_signature(0, linked, params, &files), s);
  size = 101;  // the file was rewritten
  EXPECT_NE(feature_signature(0, linked, params, &files), s);
  // Stored sources enter only through their id.
  const part::Feature stored = feature(R"({"id":"i1","type":"import","source":{"embedded":"step-1"}})");
  EXPECT_EQ(feature_signature(0, stored, params, &files), feature_signature(0, stored, params, nullptr));
  EXPECT_EQ(linked_file_stamp(files, "a.step"), "path:/parts/a.step:101:7");
  EXPECT_EQ(linked_file_stamp(files, "../a.step"),
            "relative source path '../a.step' points outside the part's folder; use an absolute path");
}

}  // namespace
}  // namespace vantorel::core::regen
