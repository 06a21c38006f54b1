/*
 * Tests the geometry cache container by round trips, by payloads assembled byte by byte, and by
 * comparing exact error texts. The helpers at the top build a header, wrap it in the payload
 * layout and deflate it, so that a test can spoil one detail and leave the rest valid. Further
 * tests cover the inflate limit at its exact boundary, the choice of an entry in the embedded
 * object, and the inputs of the key. The cases share the constant key and the helpers but no
 * changing state.
 */
#include "core/document/geometry_cache/container.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/codec/base64.hpp"
#include "base/codec/deflate.hpp"
#include "base/codec/sha256.hpp"
#include "base/json/json.hpp"

namespace vantorel::core::document {
namespace {

// It has the length of a real key, so swapping it for another 64 characters leaves the header's
// length unchanged.
const std::string kKey(64, 'a');

// Fills in just enough for a valid header: one report per feature id, one sketch, and `bodies`
// box-like bodies with 6 faces, 12 edges, 12 triangles and volume 8. The key matches the one
// blob_of uses, so both key comparisons pass unless a test alters one.
GeometryCacheHeader header_with(std::vector<std::string> feature_ids, std::size_t bodies) {
  GeometryCacheHeader h;
  h.key = kKey;
  for (const std::string& id : feature_ids) h.features.push_back({id, regen::FeatureStatus::kOk, std::nullopt, 1.5});
  h.sketches.push_back({"s1", regen::FrameReport{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1, std::nullopt});
  for (std::size_t i = 0; i < bodies; ++i)
    h.bodies.push_back({"b" + std::to_string(i), "Body " + std::to_string(i + 1), std::nullopt, {6}, {12}, {12}, 8.0, std::nullopt});
  return h;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The container's own writer has internal linkage and cannot be called from here. A separate one
// also holds the byte order to the stored format, as a change on one side shows up as a failure.
void append_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A blob of a hand-made inflated payload.
GeometryCacheBlob blob_of(const std::vector<std::uint8_t>& payload) {
  // The outer key stays kKey whatever the payload holds, so opening with kKey gets past the first
  // comparison and reaches the payload checks.
  return {kKey, std::make_shared<const std::vector<std::uint8_t>>(base::codec::deflate_raw(payload).value())};
}

// The blocks are written as given, without pairing texts with meshes or comparing them with the
// header. This lets a test leave out a mesh block or all of a body's blocks.
std::vector<std::uint8_t> payload_of(const std::string& header, const std::vector<std::string>& blocks) {
  std::vector<std::uint8_t> p = bytes_of("VTPTGC01");
  append_u64(p, header.size());
  p.insert(p.end(), header.begin(), header.end());
  for (const std::string& b : blocks) {
    append_u64(p, b.size());
    p.insert(p.end(), b.begin(), b.end());
  }
  return p;
}

std::string header_text(std::vector<std::string> ids, std::size_t bodies) {
  return base::json::to_text(header_with(std::move(ids), bodies));
}

TEST(GeometryCacheContainer, EncodesAndOpens) {
  const GeometryCacheHeader header = header_with({"f1", "f2"}, 2);
  const std::vector<std::string> texts = {"{\"body\":0}", "{\"body\":1}"};
  const auto blob = encode_geometry_cache(header, texts);
  ASSERT_TRUE(blob.has_value());
  EXPECT_EQ(blob.value().key, kKey);
  const std::vector<std::string> ids = {"f1", "f2"};
  const auto opened = open_geometry_cache(blob.value(), kKey, ids);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(opened.value().header, header);
  ASSERT_EQ(opened.value().blocks.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& b = opened.value().blocks[i];
    EXPECT_EQ(std::string(b.body_text.begin(), b.body_text.end()), texts[i]);
    // The encoder writes a zero length for the mesh, which reads back as an empty block rather
    // than a missing one.
    EXPECT_TRUE(b.mesh.empty());
  }
  // The header is compact JSON with its members in the written order.
  const std::string text = base::json::to_text(header);
  // Cutting the text at the features member leaves the format and key alone at the front, which
  // proves both their order and the absence of spaces.
  EXPECT_EQ(text.substr(0, text.find("\"features\"")), "{\"format\":3,\"key\":\"" + kKey + "\",");
  EXPECT_LT(text.find("\"threads\""), text.find("\"bodies\""));

  // No bodies: magic, length and header only.
  const auto empty = encode_geometry_cache(header_with({}, 0), {});
  const auto inflated = base::codec::inflate_raw(*empty.value().data, 1 << 20).value().bytes;
  // The 16 bytes are the 8-byte magic and the 8-byte header length.
  EXPECT_EQ(inflated.size(), 16 + header_text({}, 0).size());
  const auto opened_empty = open_geometry_cache(empty.value(), kKey, {});
  ASSERT_TRUE(opened_empty.has_value());
  EXPECT_TRUE(opened_empty.value().blocks.empty());

  // A mesh block that carries bytes is handed on as it is.
  const auto with_mesh = open_geometry_cache(blob_of(payload_of(header_text({}, 1), {"{}", "KDM!"})), kKey, {});
  // The header promises one body, so the two blocks are its text and its mesh. Neither is decoded
  // at this level, and the mesh is judged by its four bytes' presence alone.
  ASSERT_TRUE(with_mesh.has_value()) << with_mesh.error();
  EXPECT_EQ(with_mesh.value().blocks[0].mesh.size(), 4u);
}

TEST(GeometryCacheContainer, RefusalsByteForByte) {
  const std::vector<std::string> ids = {"f1", "f2"};
  const std::string good = header_text(ids, 1);
  std::string format4 = good;
  // The text `"format":3` is ten characters long, and its replacement has the same length.
  format4.replace(format4.find("\"format\":3"), 10, "\"format\":4");
  std::string other_key = header_text(ids, 1);
  other_key.replace(other_key.find(kKey), 64, std::string(64, 'b'));
  std::vector<std::uint8_t> long_header = bytes_of("VTPTGC01");
  // The length announces 1000 header bytes, and none follow.
  append_u64(long_header, 1000);
  std::vector<std::uint8_t> huge_block = payload_of(good, {});
  // The length is 2^64 - 5. Adding the 8 bytes of the length field would wrap it to 3, which a
  // comparison by sum would accept; comparing with the bytes left refuses it.
  append_u64(huge_block, ~std::uint64_t{0} - 4);
  std::vector<std::uint8_t> trailing = payload_of(good, {"{}", ""});
  // One zero byte after a complete body must be refused as well, so padding is not tolerated.
  trailing.push_back(0);
  struct Row {
    const char* what;
    std::vector<std::uint8_t> payload;
    std::vector<std::string> ids;
    const char* message;
  };
  // The order of the checks shows in the messages. A broken header is reported although its body
  // blocks are missing too, since the header is parsed first. With "one body block" the text is
  // read and the failure comes at the mesh's length.
  const Row rows[] = {
      {"seven bytes", bytes_of("VTPTGC0"), ids, "not a geometry cache (bad magic)"},
      {"other magic", payload_of(good, {"{}", ""}), ids, nullptr},
      {"header too long", long_header, ids, "truncated geometry cache"},
      {"no body blocks", payload_of(good, {}), ids, "truncated geometry cache"},
      {"one body block", payload_of(good, {"{}"}), ids, "truncated geometry cache"},
      {"block past the end", huge_block, ids, "truncated geometry cache"},
      {"trailing byte", trailing, ids, "geometry cache has trailing data"},
      {"format 4", payload_of(format4, {"{}", ""}), ids, "geometry cache format or key mismatch"},
      {"header key", payload_of(other_key, {"{}", ""}), ids, "geometry cache format or key mismatch"},
      {"one feature more", payload_of(good, {"{}", ""}), {"f1", "f2", "f3"}, "geometry cache features do not match the document"},
      {"one fewer", payload_of(good, {"{}", ""}), {"f1"}, "geometry cache features do not match the document"},
      {"swapped", payload_of(good, {"{}", ""}), {"f2", "f1"}, "geometry cache features do not match the document"},
      {"changed", payload_of(good, {"{}", ""}), {"f1", "g2"}, "geometry cache features do not match the document"},
      {"missing member", payload_of(R"({"format":3})", {}), ids,
       "damaged geometry cache: missing field `key` at line 1 column 12"},
      {"not JSON", payload_of("{\"format\":3,", {}), ids, "damaged geometry cache: EOF while parsing a value at line 1 column 12"},
  };
  // The row is copied so that the marked case can change its payload; the table itself is const.
  for (Row row : rows) {
    if (row.message == nullptr) {  // the good payload with its magic spoilt
      // Index 7 is the last byte of the magic, so "VTPTGC01" becomes "VTPTGC02" and the rest stays
      // valid.
      row.payload[7] = '2';
      row.message = "not a geometry cache (bad magic)";
    }
    const auto opened = open_geometry_cache(blob_of(row.payload), kKey, row.ids);
    ASSERT_FALSE(opened.has_value()) << row.what;
    EXPECT_EQ(opened.error(), row.message) << row.what;
  }

  // The blob's own key is checked first, before anything is inflated.
  GeometryCacheBlob stale{std::string(64, 'c'), std::make_shared<const std::vector<std::uint8_t>>(bytes_of("junk"))};
  EXPECT_EQ(open_geometry_cache(stale, kKey, ids).error(), "the geometry cache is for another version of this part");
  // In raw deflate the low three bits of FF announce a final block of the reserved type, so
  // decoding fails at once.
  GeometryCacheBlob junk{kKey, std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0xFF, 0xFF})};
  EXPECT_EQ(open_geometry_cache(junk, kKey, ids).error(), "damaged geometry cache: corrupt deflate stream");
  const auto whole = base::codec::deflate_raw(payload_of(good, {"{}", ""})).value();
  // Dropping four bytes from a valid stream ends it early, which must be told apart from corrupt
  // data.
  GeometryCacheBlob cut{kKey, std::make_shared<const std::vector<std::uint8_t>>(whole.begin(), whole.end() - 4)};
  EXPECT_EQ(open_geometry_cache(cut, kKey, ids).error(), "damaged geometry cache: incomplete deflate stream");
}

TEST(GeometryCacheContainer, InflateCap) {
  struct Row {
    std::uint64_t compressed, cap;
  };
  // 262144 bytes times 256 is exactly 64 MiB, the point where the floor stops mattering. 4 MiB
  // would give 1 GiB and is held to 512 MiB, and the largest 64-bit value would overflow if simply
  // multiplied.
  for (const Row& row : {Row{0, 64 << 20}, Row{1024, 64 << 20}, Row{262144, 64 << 20}, Row{1 << 20, 256 << 20},
                         Row{4 << 20, 512 << 20}, Row{~std::uint64_t{0}, 512 << 20}}) {
    EXPECT_EQ(geometry_cache_inflate_cap(row.compressed), row.cap) << row.compressed;
  }
  // A small payload expanding to exactly 64 MiB passes the cap; one byte more does not.
  const std::string header = header_text({}, 0);
  // Magic, length field, header and padding add up to exactly 64 MiB. The zeros compress so well
  // that 256 times the compressed size stays under the floor, so the limit in force is 64 MiB.
  const std::size_t pad = (64u << 20) - 16 - header.size();
  std::vector<std::uint8_t> exact = payload_of(header, {});
  exact.resize(exact.size() + pad, 0);
  const auto at_cap = open_geometry_cache(blob_of(exact), kKey, {});
  ASSERT_FALSE(at_cap.has_value());
  EXPECT_EQ(at_cap.error(), "geometry cache has trailing data");  // read in full, then judged
  exact.push_back(0);
  EXPECT_EQ(open_geometry_cache(blob_of(exact), kKey, {}).error(), "damaged geometry cache: it expands to more than 64 MB");
}

TEST(GeometryCacheEntry, FoundInTheEmbeddedObject) {
  const GeometryCacheBlob blob{kKey, std::make_shared<const std::vector<std::uint8_t>>(bytes_of("payload bytes"))};
  const base::json::Value entry = geometry_cache_entry(blob);
  // The members come out in name order, base64 first, so the entry's text does not depend on the
  // order of insertion.
  EXPECT_EQ(base::json::to_text(entry), R"({"base64":"cGF5bG9hZCBieXRlcw==","format":"vtpt-geometry-cache","key":")" + kKey +
                                            R"(","name":"geometry cache"})");
  const auto parse = [](const std::string& text) { return base::json::parse(text).value(); };
  // The entry sits under "zz" beside an unrelated object: it is recognized by its format member,
  // not by the name it is stored under.
  const auto found = find_geometry_cache_entry(parse(R"({"other":{"name":"x"},"zz":)" + base::json::to_text(entry) + "}"));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->key, kKey);
  EXPECT_EQ(*found->data, bytes_of("payload bytes"));

  const std::string entry_key = R"("format":"vtpt-geometry-cache","key":")" + kKey + "\"";
  struct Row {
    std::string embedded;
    std::optional<std::string> bytes;
  };
  // The first row shows that line breaks and spaces inside the base64 text are skipped, while "*"
  // makes the decoding fail. A failing row yields no blob at all, not a blob with empty data.
  const Row rows[] = {
      {"{\"a\":{" + entry_key + ",\"base64\":\"cGF5\\nbG9h ZA==\"}}", "payload"},
      {"{\"a\":{" + entry_key + ",\"base64\":\"cGF5*\"}}", std::nullopt},
      {"{\"a\":{" + entry_key + "}}", std::nullopt},
      {R"({"a":{"format":"vtpt-geometry-cache","key":7,"base64":"cGF5"}})", std::nullopt},
      {"{\"a\":{" + entry_key + ",\"base64\":5}}", std::nullopt},
      {R"({"a":{"format":"other","key":"k","base64":"cGF5"}})", std::nullopt},
      // Visited in name order, the last qualifying member decides, valid or not.
      {"{\"a\":{" + entry_key + ",\"base64\":\"cGF5\"},\"b\":{" + entry_key + ",\"base64\":\"!\"}}", std::nullopt},
      {"{\"b\":{" + entry_key + ",\"base64\":\"cGF5\"},\"a\":{" + entry_key + ",\"base64\":\"!\"}}", "pay"},
      {"[1]", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto got = find_geometry_cache_entry(parse(row.embedded));
    EXPECT_EQ(got.has_value(), row.bytes.has_value()) << row.embedded;
    if (got && row.bytes) {
      EXPECT_EQ(*got->data, bytes_of(*row.bytes)) << row.embedded;
    }
  }
}

TEST(GeometryCacheKey, FollowsTheDocumentTheKernelAndLinkedFiles) {
  auto document = [](const std::string& text) {
    return part::read_part_document(base::json::parse(text).value()).value();
  };
  // The first import is suppressed and linked by path alone; the second has both an embedded
  // source and a path. Together they cover the two sides of the rule for which files enter the
  // key.
  const std::string base_doc = R"({"schema":"vantorel.part/1","name":"p","parameters":[{"name":"w","value":10}],"features":[)"
                               R"({"id":"i1","suppressed":true,"type":"import","source":{"path":"parts/a.step"}},)"
                               R"({"id":"i2","type":"import","source":{"embedded":"e1","path":"b.step"}}]})";
  // The summary function records its calls, so the list must be compared before a second key
  // computation appends to it.
  std::vector<std::string> asked;
  const LinkedFileSummary summary = [&](const std::string& path) {
    asked.push_back(path);
    return std::string("step-0000");
  };
  const part::PartDocument doc = document(base_doc);
  const std::string key = geometry_cache_key("vantorel-kernel", doc, summary);
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Only the path-linked import (suppressed too) is asked for; by its text as written.
  EXPECT_EQ(asked, std::vector<std::string>{"parts/a.step"});
  EXPECT_EQ(geometry_cache_key("vantorel-kernel", doc, summary), key);

  // From here on one input changes at a time: the name, a parameter from 10 to 11, the kernel, and
  // the linked file's summary. A key that stayed equal would let a stale cache be opened.
  part::PartDocument renamed = doc;
  renamed.name = "q";
  EXPECT_NE(geometry_cache_key("vantorel-kernel", renamed, summary), key);
  part::PartDocument edited = doc;
  edited.parameters[0].value = part::Expr(11.0);
  EXPECT_NE(geometry_cache_key("vantorel-kernel", edited, summary), key);
  EXPECT_NE(geometry_cache_key("other-kernel", doc, summary), key);
  EXPECT_NE(geometry_cache_key("vantorel-kernel", doc, [](const std::string&) { return std::string("step-0001"); }), key);
  const auto unreadable = [](const std::string&) { return std::string("unreadable: No such file or directory"); };
  // A file that cannot be read still gives a repeatable key, because its error text stands in for
  // the content.
  EXPECT_EQ(geometry_cache_key("vantorel-kernel", doc, unreadable), geometry_cache_key("vantorel-kernel", doc, unreadable));

  // The key's input is fixed: marker, signature version, kernel name,
  // compact JSON, linked files.
  std::string input = "vtpt-geometry-cache 3\nsignature 4\nvantorel-kernel\n";
  part::PartDocument::write_compact_json(doc, input);
  // The explicit length keeps both NULs: 8 for the marker, 12 for the path, 1 for the NUL and 9
  // for the summary make 30.
  input += std::string("\nlinked\0parts/a.step\0step-0000", 30);
  EXPECT_EQ(key, base::codec::sha256_hex(input));
}

}  // namespace
}  // namespace vantorel::core::document
