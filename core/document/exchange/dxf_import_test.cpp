/*
 * Runs import_dxf and new_part on a real model store, with drawings written to a temporary folder,
 * and checks the parts, the reports and the refusals that come out. Small helpers build drawing
 * text and count JSON values the way the import does, so that expected limits are worked out from
 * real saves and conversions instead of being written down. Many refusal tests aim at a feature id
 * that is already taken: a drawing that passes the size checks then ends in the part operation's
 * cheap refusal, and the message tells which stage stopped it. Model ids such as m1 and m2 follow
 * from the order of the imports within a test.
 */
#include "core/document/exchange/dxf_import.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/loading/testing/store_test_support.hpp"
#include "core/document/recovery/testing/recovery_test_support.hpp"
#include "core/document/saving/save_part.hpp"
#include "core/exchange/dxf/dxf_import_params.hpp"
#include "core/exchange/dxf/testing/dxf_test_support.hpp"
#include "core/exchange/exchange_limits.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;
using operation::ErrorCode;
using testing::TempFolder;
using testing::write_file;
using exchange::testing::generated_dxf;

// An R12 file holding one 30 × 20 rectangle of lines, in millimetres.
std::string rectangle_dxf() {
  // The text has no header section and so states no units, which is why the report of this drawing
  // is expected to carry the warning about assumed millimetres.
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  // The first corner is repeated at the end so that corners[i + 1] exists for the last line: i = 3
  // draws from (0, 20) back to (0, 0).
  const double corners[5][2] = {{0, 0}, {30, 0}, {30, 20}, {0, 20}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    text += "0\nLINE\n8\n0\n10\n" + std::to_string(corners[i][0]) + "\n20\n" +
            std::to_string(corners[i][1]) + "\n11\n" + std::to_string(corners[i + 1][0]) +
            "\n21\n" + std::to_string(corners[i + 1][1]) + "\n";
  }
  return text + "0\nENDSEC\n0\nEOF\n";
}

// The text has to be valid JSON, since the result is unwrapped without looking for an error.
json::Value params(const char* text) { return json::parse(text).value(); }

// `count` generated entities of `kind`, then `copies` more of the first of
// them and `zero_length` lines of no length.
std::string drawing(const std::string& kind, std::size_t count, std::size_t copies = 0, std::size_t zero_length = 0) {
  // The lengths of these two strings decide what is cut from a generated file, so they have to
  // match what generated_dxf writes around its records. If they differ, the cut leaves broken
  // records in the joined text.
  const std::string head = "0\nSECTION\n2\nENTITIES\n", tail = "0\nENDSEC\n0\nEOF\n";
  const auto records = [&](const std::string& text) {
    return text.substr(head.size(), text.size() - head.size() - tail.size());
  };
  std::string text = head + records(generated_dxf(kind, count));
  const std::string first = records(generated_dxf(kind, 1));
  for (std::size_t i = 0; i < copies; ++i) text += first;
  for (std::size_t i = 0; i < zero_length; ++i) {
    // Start and end are the same point, which gives the line no length. The coordinate runs from 3
    // to 9 and then repeats, so i = 0 and i = 7 both lie at (3, 3) and are copies of each other as
    // well.
    const std::string at = std::to_string(3 + i % 7);
    text += "0\nLINE\n8\n0\n10\n" + at + "\n20\n" + at + "\n11\n" + at + "\n21\n" + at + "\n";
  }
  return text + tail;
}

std::uint64_t entity_values(const part::SketchEntity& entity) {
  // With SIZE_MAX as the limit the count is never cut short, so the sums and bounds built on it
  // are exact.
  return count_json_values(part::to_compact_text(entity), SIZE_MAX);
}

// The folder is declared first because the file path is built from it. The file name has two dots
// on purpose: only the last extension may be dropped, leaving "bracket.rev" as the name of the
// part.
struct Fixture {
  TempFolder temp;
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(testing::real_kernel());
  std::string file = (temp.path() / "bracket.rev.dxf").string();
  Fixture() { write_file(file, rectangle_dxf()); }
};

// The imported part's document as the part holds it. The outcome carries
// none, only its records text, which must be that document's.
part::PartDocument imported_document(const ModelStore& store, const DxfImportOutcome& o) {
  const auto part = testing::part_of(store, o.model_id);
  // The shared lock covers both the comparison and the copy made by the return, since the returned
  // document is built before the lock is released.
  std::shared_lock lock(part->state_lock());
  const part::PartDocument& held = part->state().document;
  std::string records;
  part::PartDocument::write_compact_json(held, records);
  // EXPECT is used here because the ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_EQ(o.document_records, records);
  EXPECT_TRUE(o.state.document.features.empty());
  return held;
}

// With no options given, every default is in play: the file's stem names the part and the sketch,
// and the first feature id is dxf1. The report has no "skipped" member because nothing was
// skipped.
TEST(ImportDxfTest, ANewPartGetsTheSketchNamedAfterTheFile) {
  Fixture f;
  auto done = import_dxf(*f.store, f.file, params("{}"));
  ASSERT_TRUE(done) << done.error().message;
  const DxfImportOutcome& o = done.value();
  EXPECT_TRUE(o.new_part);
  EXPECT_EQ(o.model_id, "m1");
  EXPECT_EQ(o.sketch_id, "dxf1");
  EXPECT_EQ(o.entities, 4u);
  EXPECT_TRUE(o.state.committed);
  const part::PartDocument document = imported_document(*f.store, o);
  EXPECT_EQ(document.name, "bracket.rev");
  ASSERT_EQ(document.features.size(), 1u);
  EXPECT_EQ(document.features[0].id, "dxf1");
  EXPECT_EQ(document.features[0].name, "DXF bracket.rev");
  json::Writer w;
  write_dxf_import_report(w, o);
  EXPECT_EQ(
      w.text(),
      R"({"entities":4,"units":"mm","scaleToMm":1.0,"counts":{"line":4},"mergedPoints":0,"duplicates":0,)"
      R"("warnings":["the file does not state its units ($INSUNITS); millimetres are assumed"]})");
  EXPECT_EQ(testing::part_of(*f.store, "m1")->state().path, std::nullopt);  // nothing saved
}

TEST(ImportDxfTest, AnOpenPartGetsTheFirstFreeDxfId) {
  Fixture f;
  // Makes m1 with only dxf3 in it, leaving the lower numbers free. The next import fills dxf1, and
  // its name option must not rename the part, because a name is used only when a new part is made.
  ASSERT_TRUE(import_dxf(*f.store, f.file, params(R"({"featureId": "dxf3", "name": "kept"})")));
  ASSERT_TRUE(import_dxf(*f.store, f.file,
                         params(R"({"modelId": "m1", "featureId": "dxf1", "name": "ignored"})")));
  // With dxf1 and dxf3 taken, the id must be dxf2, the first gap, and not dxf4 after the highest.
  // The number given as path and the null scale must both be accepted without a refusal.
  auto done =
      import_dxf(*f.store, f.file, params(R"({"modelId": "m1", "path": 5, "scale": null})"));
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_FALSE(done.value().new_part);
  EXPECT_EQ(done.value().sketch_id, "dxf2");
  const part::PartDocument document = imported_document(*f.store, done.value());
  EXPECT_EQ(document.name, "kept");
  EXPECT_EQ(document.features.size(), 3u);
  // A feature id in use is refused by the strict batch and changes nothing.
  auto taken = import_dxf(*f.store, f.file, params(R"({"modelId": "m1", "featureId": "dxf2"})"));
  ASSERT_FALSE(taken);
  EXPECT_EQ(testing::part_of(*f.store, "m1")->state().document.features.size(), 3u);
}

// Each row gets a store of its own, so an empty list of models afterwards proves that the refused
// import either made no part or closed the one it made. The row "string" also names a missing file
// and still expects the complaint about the params, which fixes the order: options are read before
// the file.
TEST(ImportDxfTest, RefusalsComeBeforeThePartIsMadeOrCloseIt) {
  struct Row {
    const char* name;
    const char* params;
    bool missing_file;
    ErrorCode code;
    std::string message;  // a prefix when it ends in a space
  };
  const Row rows[] = {
      {"array", "[]", false, ErrorCode::kBadRequest, "import_dxf params must be an object"},
      {"string", "\"x\"", true, ErrorCode::kBadRequest, "import_dxf params must be an object"},
      {"unknown", R"({"zeta": 1, "alpha": 2})", false, ErrorCode::kBadRequest,
       "import_dxf: unknown field 'alpha'"},
      {"scale text", R"({"scale": "2"})", false, ErrorCode::kBadRequest, "import_dxf: "},
      {"missing file", "{}", true, ErrorCode::kNotFound, "cannot read "},
      {"no open part", R"({"modelId": "m9"})", false, ErrorCode::kNotFound,
       "no open model with id 'm9'"},
      {"bad plane", R"({"plane": {"base": "QQ"}})", false, ErrorCode::kBadRequest, ""},
  };
  for (const Row& row : rows) {
    Fixture f;
    const std::string file = row.missing_file ? (f.temp.path() / "none.dxf").string() : f.file;
    auto done = import_dxf(*f.store, file, params(row.params));
    ASSERT_FALSE(done) << row.name;
    EXPECT_EQ(done.error().code, row.code) << row.name << ": " << done.error().message;
    // An empty message makes the row check the code alone, as every text begins with the empty
    // one. A message ending in a space is compared as a prefix, for refusals whose rest varies,
    // such as a path.
    if (row.message.empty() || row.message.ends_with(' '))
      EXPECT_EQ(done.error().message.rfind(row.message, 0), 0u)
          << row.name << ": " << done.error().message;
    else
      EXPECT_EQ(done.error().message, row.message) << row.name;
    EXPECT_TRUE(f.store->model_ids().empty()) << row.name;
  }
  Fixture f;
  auto unknown = import_dxf(*f.store, f.file, params(R"({"zeta": 1})"));
  EXPECT_EQ(unknown.error().hint,
            "known fields: path, modelId, featureId, name, plane, layers, units, scale, origin, "
            "tolerance, text, points, constructionLayers");
  // A drawing without entities has to be refused by the conversion, because check_saveable copies
  // the first entity and relies on there being one.
  write_file(f.temp.path() / "empty.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  auto empty = import_dxf(*f.store, (f.temp.path() / "empty.dxf").string(), params("{}"));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code, ErrorCode::kBadRequest);
  EXPECT_TRUE(f.store->model_ids().empty());
}

// The values and member names of the part's saved file.
std::size_t saved_values(ModelStore& store, const std::string& model_id, const fs::path& path) {
  // The count is taken from the text of the file as written, independent of the counting the
  // import does on the document in memory.
  auto saved = save_part(store, model_id, path.string());
  EXPECT_TRUE(saved) << saved.error().message;
  return count_json_values(testing::read_file(path), SIZE_MAX);
}

TEST(ImportDxfTest, TheSketchOfEveryKindOfEntityIsCountedAsItsSaveCountsIt) {
  for (const char* kind : {"LINE", "ARC", "CIRCLE", "LWPOLYLINE", "SPLINE", "mixed"}) {
    Fixture f;
    write_file(f.file, generated_dxf(kind, 7));
    auto done = import_dxf(*f.store, f.file, params("{}"));
    ASSERT_TRUE(done) << kind << ": " << done.error().message;
    // A sketch alone makes no body, so the save carries no geometry cache.
    auto counted = count_part_file_values(imported_document(*f.store, done.value()), {});
    ASSERT_TRUE(counted);
    // The count made in memory includes an allowance for the geometry cache that this file does
    // not contain, so the two must differ by exactly that constant. Any other difference would
    // make the import's limit disagree with what a save really writes.
    EXPECT_EQ(counted.value(), saved_values(*f.store, "m1", f.temp.path() / "p.vtpt") + kGeometryCacheEntryValues)
        << kind;
  }
}

// The sketch the import adds is the feature its add operation's value reads
// as, whatever the kind of entity, the plane, or the part it goes into.
TEST(ImportDxfTest, TheSketchIsTheFeatureItsOperationValueReadsAs) {
  struct Row {
    const char* kind;
    std::size_t count;
    const char* params;
  };
  for (const Row& row : {Row{"LINE", 40, R"({"modelId":"m1"})"},
                         Row{"ARC", 25, R"({"modelId":"m1","plane":{"base":"XZ"}})"},
                         Row{"CIRCLE", 9, R"({"modelId":"m1"})"},
                         Row{"LWPOLYLINE", 12, R"({"modelId":"m1","scale":2.5})"},
                         Row{"SPLINE", 6, R"({"modelId":"m1","units":"in"})"},
                         Row{"mixed", 60, R"({"modelId":"m1","plane":{"base":"YZ"}})"}}) {
    Fixture f;
    const std::string text = generated_dxf(row.kind, row.count);
    write_file(f.file, text);
    ASSERT_TRUE(import_dxf(*f.store, f.file, params("{}")));  // a second sketch goes after a first
    const json::Value given = params(row.params);
    auto done = import_dxf(*f.store, f.file, given);
    ASSERT_TRUE(done) << row.kind << ": " << done.error().message;
    auto options = exchange::read_dxf_import_params(given);
    ASSERT_TRUE(options);
    // The span only points into the text, which therefore has to stay alive and unchanged through
    // the conversion.
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    auto converted = exchange::dxf_to_sketch(bytes, options.value().options);
    ASSERT_TRUE(converted);
    // Builds the whole sketch as one operation value, while the import reads its entities back one
    // at a time and moves them into the working copy. Equal text at the end shows that both ways
    // give the same feature. The id is dxf2 because the first import took dxf1.
    const json::Value op = exchange::dxf_sketch_operation("dxf2", "bracket.rev", options.value().plane,
                                                          converted.value().entities);
    auto expected = part::read_feature(*op.find("feature"));
    ASSERT_TRUE(expected) << expected.error();
    const part::PartDocument document = imported_document(*f.store, done.value());
    ASSERT_EQ(document.features.size(), 2u) << row.kind;
    EXPECT_EQ(json::to_text(document.features[1]), json::to_text(expected.value())) << row.kind;
  }
}

// The bounds a conversion offers before measuring its curves hold what its
// sketch writes, and are exact for drawings without duplicate or
// zero-length curves, whatever the kind, scale, origin and tolerance.
TEST(ImportDxfTest, TheBoundsOfASketchBeforeItsCurvesAreMeasuredHoldItsValues) {
  struct Row {
    std::string text;
    const char* params;
    bool exact;
  };
  // The rows marked false hold copies, lines without length or a coarse tolerance. Such curves can
  // drop out once they are measured, so for them the lower bound only has to stay at or below the
  // real count.
  const Row rows[] = {
      {drawing("SPLINE", 50), "{}", true},
      {drawing("ARC", 50), R"({"origin":"center"})", true},
      {drawing("CIRCLE", 30), R"({"scale":0.001})", true},
      {drawing("mixed", 60), R"({"origin":"min","units":"in"})", true},
      {drawing("LWPOLYLINE", 20), R"({"tolerance":0.5})", true},
      {drawing("SPLINE", 10, 40), "{}", false},
      {drawing("ARC", 10, 40, 30), "{}", false},
      {drawing("mixed", 25, 0, 60), R"({"points":true})", false},
      {drawing("mixed", 20), R"({"tolerance":5})", false},  // lines shorter than twice the tolerance
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(&row - rows) + " " + row.params);
    auto options = exchange::read_dxf_import_params(params(row.params));
    ASSERT_TRUE(options);
    std::uint64_t at_least = 0, at_most = 0;
    bool asked = false;
    // The second callback answers false each time, so the conversion is never stopped and only its
    // bounds are recorded.
    const exchange::DxfEarlyStop probe{entity_values, [&](std::uint64_t least, std::uint64_t most) {
                                         asked = true;
                                         at_least = least;
                                         at_most = most;
                                         return false;
                                       }};
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(row.text.data()),
                                               row.text.size());
    auto probed = exchange::dxf_to_sketch(bytes, options.value().options, &probe);
    auto plain = exchange::dxf_to_sketch(bytes, options.value().options);
    ASSERT_TRUE(probed && plain);
    // Without this check a callback that was never reached would leave the lower bound at 0, which
    // passes the comparison below without proving anything.
    ASSERT_TRUE(asked);
    std::uint64_t values = 0;
    for (const part::SketchEntity& e : plain.value().entities) values += entity_values(e);
    EXPECT_LE(at_least, values);
    EXPECT_GE(at_most, values);
    if (row.exact) {
      EXPECT_EQ(at_least, values);
    }
    // Asking for the bounds must not change the outcome: the probed conversion has to yield the
    // same entities in the same order as the plain one.
    EXPECT_FALSE(probed.value().stopped);
    ASSERT_EQ(probed.value().entities.size(), plain.value().entities.size());
    for (std::size_t i = 0; i < plain.value().entities.size(); ++i)
      EXPECT_EQ(part::to_compact_text(probed.value().entities[i]), part::to_compact_text(plain.value().entities[i]));
  }
}

// Each row imports a drawing of about four million values: the rows run as
// tests of their own so that they can run side by side.
class ImportDxfLimitTest : public ::testing::TestWithParam<int> {};

// Finds the largest sketch that still fits by measuring real saves, then imports drawings of
// exactly that size and of one curve more. Both sides of the limit are tested, so a count that is
// off by a single curve fails a row.
TEST_P(ImportDxfLimitTest, ADrawingThePartCouldNotSaveIsRefusedBeforeItIsBuilt) {
  const std::string refusal =
      "cannot import: with this drawing's sketch the part holds more than 4194304 values and member names, "
      "more than any part document needs, so the part could never be saved; import fewer layers or a part of "
      "the drawing";
  const std::string taken = "op 0: a feature with id 'dxf1' already exists";
  // (Arcs cost too little to reach the limit within the drawing's entity cap.)
  const char* kind = "SPLINE";
  // What one curve of the kind costs the saved part, from the saves of an
  // empty part and of sketches of one and of two.
  Fixture f;
  // The order fixes the ids used below: this empty part is m1, and the imports of one and two
  // curves make m2 and m3.
  ASSERT_TRUE(new_part(*f.store, std::nullopt, std::nullopt));
  const std::size_t empty = saved_values(*f.store, "m1", f.temp.path() / "empty.vtpt");
  // Indexed by the number of curves, with the empty part at 0.
  std::size_t with[3] = {empty, 0, 0};
  for (std::size_t n : {1, 2}) {
    write_file(f.file, generated_dxf(kind, n));
    auto done = import_dxf(*f.store, f.file, params("{}"));
    ASSERT_TRUE(done) << done.error().message;
    with[n] = saved_values(*f.store, done.value().model_id,
                           f.temp.path() / (std::to_string(n) + ".vtpt"));
  }
  // The two saves differ only by one curve, so everything fixed in the sketch cancels out. The
  // next line gives the cost of the sketch feature together with its first curve.
  const std::size_t curve = with[2] - with[1];
  const std::size_t sketch_of_one = with[1] - empty;
  // The most curves whose sketch a part holding `values` could save with
  // its geometry cache.
  const auto most = [&](std::size_t values) {
    // The first curve is already paid for in sketch_of_one, hence the + 1 after the division,
    // which rounds down. If 100 values were left and a curve cost 30, 100 / 30 gives 3 further
    // curves, 4 in all.
    return (kMaxPartFileValues - kGeometryCacheEntryValues - values - sketch_of_one) / curve + 1;
  };
  const std::size_t fits = most(with[1]);
  // Confirms the arithmetic before the costly imports: the existing part, the new sketch with its
  // further curves and the cache allowance must together stay within the limit.
  ASSERT_LE(with[1] + sketch_of_one + (fits - 1) * curve + kGeometryCacheEntryValues,
            kMaxPartFileValues);
  struct Row {
    std::string text;
    const char* params;
    std::string message;
  };
  // Into m2 under the id of its sketch: a drawing that fits passes the
  // count and is refused only by the part operation, without being built,
  // however many duplicate and zero-length curves beside it take it past
  // the limit before they are dropped. A new part made for a drawing that
  // does not fit is closed again.
  const auto row_of = [&](int i) -> Row {
    switch (i) {
      case 0:
        return {drawing(kind, fits), R"({"modelId": "m2", "featureId": "dxf1"})", taken};
      case 1:
        return {drawing(kind, fits + 1), R"({"modelId": "m2", "featureId": "dxf1"})", refusal};
      case 2:
        return {drawing(kind, fits, fits / 4, fits / 3),
                R"({"modelId": "m2", "featureId": "dxf1"})", taken};
      case 3:
        return {drawing(kind, fits + 1, fits / 4, fits / 3),
                R"({"modelId": "m2", "featureId": "dxf1"})", refusal};
      default:
        return {drawing(kind, most(empty) + 1), "{}", refusal};
    }
  };
  const Row row = row_of(GetParam());
  // Taken after the three parts above exist and before the import, so an equal number afterwards
  // shows that no part made for the refused drawing was left open.
  const std::size_t models = f.store->model_ids().size();
  SCOPED_TRACE(row.text.size());
  write_file(f.file, row.text);
  auto done = import_dxf(*f.store, f.file, params(row.params));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, ErrorCode::kBadRequest);
  EXPECT_EQ(done.error().message, row.message);
  EXPECT_EQ(f.store->model_ids().size(), models);
  EXPECT_EQ(testing::part_of(*f.store, "m2")->state().document.features.size(), 1u);
}

// The range leaves out its end, so the values are 0 to 4, and 4 reaches the default case, the
// import into a new part.
INSTANTIATE_TEST_SUITE_P(Rows, ImportDxfLimitTest, ::testing::Range(0, 5));

TEST(ImportDxfTest, ASketchLargerThanItsFileAllowsIsRefusedBeforeItIsBuilt) {
  using exchange::testing::block;
  using exchange::testing::dxf_file;
  // A line repeated 100 x 100 times by a block, that block `copies` times:
  // a file of a few hundred bytes making copies x 10000 lines of thirteen
  // values each.
  const auto repeated = [](int copies) {
    // Block R spans 99 x 10 + 6 = 996 units across, so a step of 1010 keeps its copies apart and
    // no line is dropped as a duplicate of another.
    const exchange::testing::Pairs blocks = exchange::testing::concat(
        {block("L", 0, 0, {{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "6"}, {21, "3"}}),
         block("R", 0, 0, {{0, "INSERT"}, {2, "L"}, {70, "100"}, {71, "100"}, {44, "10"}, {45, "10"}})});
    return dxf_file({{0, "INSERT"}, {2, "R"}, {70, std::to_string(copies)}, {44, "1010"}}, {}, {}, blocks);
  };
  const std::string budget_refusal_start = "cannot import: the drawing's sketch would hold more than ";
  struct Row {
    const char* what;
    std::string file;
    bool refused;  // by the budget; otherwise only by the part operation, without being built
  };
  // Eight copies make 8 x 10000 x 13 = 1040000 values and nine make 1170000, so the budget of so
  // small a file has to lie between them. The last row has as many lines as the refused one but
  // spells each out, and its larger file earns the larger budget.
  const Row rows[] = {
      {"80000 repeated lines", repeated(8), false},
      {"90000 repeated lines", repeated(9), true},
      {"90000 lines of their own", generated_dxf("LINE", 90000), false},
  };
  Fixture f;
  // Takes the id dxf1 in m1, so that a drawing within its budget is refused by the part operation
  // and its sketch never gets added.
  ASSERT_TRUE(import_dxf(*f.store, f.file, params("{}")));
  for (const Row& row : rows) {
    write_file(f.file, row.file);
    auto done = import_dxf(*f.store, f.file, params(R"({"modelId": "m1", "featureId": "dxf1"})"));
    ASSERT_FALSE(done) << row.what;
    EXPECT_EQ(done.error().code, ErrorCode::kBadRequest) << row.what;
    if (!row.refused) {
      EXPECT_EQ(done.error().message, "op 0: a feature with id 'dxf1' already exists") << row.what;
      continue;
    }
    // Adds one value for each byte of the file, so the expected text holds only while
    // kDxfSketchValuesPerFileByte is 1.
    const std::string budget = std::to_string(exchange::kDxfSketchValuesFloor + row.file.size());
    EXPECT_EQ(done.error().message, budget_refusal_start + budget + " values and member names, more than a file of " +
                                        std::to_string(row.file.size()) +
                                        " bytes may make; import fewer layers or a part of the drawing")
        << row.what;
    // Into a new part too, which is not kept.
    auto alone = import_dxf(*f.store, f.file, params("{}"));
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().message.rfind(budget_refusal_start, 0), 0u) << alone.error().message;
  }
  EXPECT_EQ(f.store->model_ids(), std::vector<std::string>{"m1"});
  EXPECT_EQ(testing::part_of(*f.store, "m1")->state().document.features.size(), 1u);
}

// Carries the unit conversion through to a solid: 4 x 2 inches become 101.6 x 50.8 mm, and a
// distance of 10 gives 51612.8 cubic millimetres. The tolerance is a millionth of that volume.
TEST(ImportDxfTest, AnInchRectangleExtrudesToTheComputedVolume) {
  Fixture f;
  const std::string inch =
      std::string(VANTOREL_SOURCE_DIR) + "/core/exchange/dxf/testdata/inch_rectangle.dxf";
  auto done = import_dxf(*f.store, inch, params("{}"));
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done.value().report.units, "in");
  auto extruded = apply_part_operations(
      *f.store, done.value().model_id,
      testing::ops_from(
          R"([{"op":"add_feature","feature":{"id":"e1","type":"extrude","sketch":"dxf1","distance":10}}])"),
      false, true);
  ASSERT_TRUE(extruded) << extruded.error().message;
  ASSERT_EQ(extruded.value().report.bodies.size(), 1u);
  ASSERT_TRUE(extruded.value().report.bodies[0].volume);
  EXPECT_NEAR(*extruded.value().report.bodies[0].volume, 101.6 * 50.8 * 10, 1e-6 * 51612.8);
}

TEST(NewPartTest, NamesAndDocuments) {
  ModelStore store(testing::real_kernel());
  struct Row {
    std::optional<std::string> name;
    std::optional<const char*> document;
    std::string expected;
  };
  // A blank name counts as none given, so the default stays, while a name with text in it is kept
  // with its spaces. A given name wins over the one in the document.
  const Row rows[] = {
      {std::nullopt, std::nullopt, "Part"},
      {std::string("  padded  "), std::nullopt, "  padded  "},
      {std::string("   "), std::nullopt, "Part"},
      {std::string("named"), R"({"schema":"vantorel.part/1","name":"doc","features":[]})", "named"},
      {std::nullopt, R"({"schema":"vantorel.part/1","name":"doc","features":[]})", "doc"},
  };
  for (const Row& row : rows) {
    std::optional<json::Value> document;
    if (row.document) document = json::parse(*row.document).value();
    auto made = new_part(store, row.name, document);
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(made.value().document.name, row.expected);
    EXPECT_EQ(made.value().document.schema, "vantorel.part/1");
  }
  auto bad = new_part(store, std::nullopt, json::parse(R"({"name": 5})").value());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, ErrorCode::kBadRequest);
  EXPECT_EQ(bad.error().message.rfind("invalid document: ", 0), 0u) << bad.error().message;
  // A name past the bound, given or the document's own, is refused with
  // nothing opened.
  const std::string huge(10'000'000, 'n');
  // The same long name is tried as the document's own. Both ways must give the same sentence,
  // because the length is checked on the name finally chosen, wherever it came from.
  const json::Value huge_document =
      json::parse(R"({"schema":"vantorel.part/1","name":")" + huge + R"(","features":[]})").value();
  for (auto refused :
       {new_part(store, huge, std::nullopt), new_part(store, std::nullopt, huge_document)}) {
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::kBadRequest);
    EXPECT_EQ(refused.error().message,
              "the part name is 10000000 bytes long; names are limited to 1024 bytes");
  }
  // All the calls share one store: the five rows each opened a part, and the three refused calls
  // added none.
  EXPECT_EQ(store.model_ids().size(), 5u);
}

}  // namespace
}  // namespace vantorel::core::document
