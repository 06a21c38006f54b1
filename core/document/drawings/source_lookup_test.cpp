// Finding a drawing's source: open model ids first, then file paths by
// extension, reusing a model already open from the same file.
#include "core/document/drawings/source_lookup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/document/drawings/testing/drawings_test_support.hpp"

namespace vantorel::core::document {
namespace {

using namespace testing;
using operation::ErrorCode;
namespace fs = std::filesystem;

// Gives each test its own store and a fresh folder, with an opener that records the paths it is
// asked for. The length of that record shows whether a lookup reached the opener or was answered
// before it.
struct LookupFixture : ::testing::Test {
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(drawing_kernel());
  // The process id keeps test processes running at the same time out of each other's files.
  fs::path folder = fs::temp_directory_path() / ("drawing_lookup_" + std::to_string(::getpid()));
  std::vector<fs::path> opened;
  SourceFileOpener opener = [this](ModelStore& s, const fs::path& path) -> base::Result<std::string, operation::OpError> {
    // Recorded before the open is tried, so a failed open would count too.
    opened.push_back(path);
    // The file's content is not read: the holed block is opened under the given path, which is why
    // "{}" will do as a file below.
    auto id = open_part_file(s, holed_block_part(), path, false, {}, std::nullopt);
    if (!id) return base::Err(std::move(id.error()));
    return std::move(id).value();
  };
  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(folder / "parts");
    // The temporary stream closes at the end of the statement, so the file is on disk before a
    // test looks for it.
    std::ofstream(folder / "parts" / "Bracket.VTPT") << "{}";
  }
  void TearDown() override { fs::remove_all(folder); }
  base::Result<LocatedSource, operation::OpError> locate(std::string_view text,
                                                         std::optional<fs::path> base = std::nullopt) {
    return locate_drawing_source(*store, text, base, opener);
  }
};

TEST_F(LookupFixture, RefusalsByTable) {
  const std::string part = open_holed_block(*store);
  // A bare drawing with an id is enough, as the lookup refuses it by its type alone.
  auto drawing = std::make_shared<OpenDrawing>();
  drawing->id = store->next_model_id();
  store->add_model(OpenModel{drawing->id, drawing});
  const std::string missing = (folder / "nope.vtpt").native();
  struct Case {
    std::string text;
    ErrorCode code;
    std::string message;
    std::optional<std::string> hint;
  };
  const std::string unsupported_hint = "open or create a Vantorel part or assembly";
  // The third row swaps the first character of a real id for "M". Ids match exactly, so the text
  // is taken as a path; it has no dot, the absent extension is shown as empty, and the message
  // reads "not . files".
  const std::vector<Case> cases = {
      {" \t", ErrorCode::kBadRequest, "missing 'source' (a part, assembly or STEP model id, or a file path)", {}},
      {drawing->id, ErrorCode::kBadRequest, "model '" + drawing->id + "' is a drawing; draw its source model instead", {}},
      {"M" + part.substr(1), ErrorCode::kUnsupported,
       "drawings are made from parts (.vtpt), assemblies (.vtasm) or STEP files, not . files", unsupported_hint},
      {"plan.VTDRW", ErrorCode::kUnsupported,
       "drawings are made from parts (.vtpt), assemblies (.vtasm) or STEP files, not .vtdrw files", unsupported_hint},
      {missing, ErrorCode::kNotFound, "no open model '" + missing + "' and no file at " + missing,
       "pass the modelId of an open part / assembly / STEP model, or a file path"},
  };
  for (const Case& c : cases) {
    auto r = locate(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().code, c.code) << c.text;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().hint, c.hint);
  }
  // No refusal got as far as the opener, not even the missing file, which is turned away by the
  // check that it exists.
  EXPECT_TRUE(opened.empty());
}

TEST_F(LookupFixture, IdsAreFoundExactlyAndFilesOpenOnceHoweverSpelled) {
  const std::string part = open_holed_block(*store);
  EXPECT_EQ(locate("  " + part + " ").value(), (LocatedSource{part, drawing::SourceKind::kPart}));

  // A relative name against the base folder opens the file as a new part.
  auto first = locate("Bracket.VTPT", folder / "parts");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first.value().kind, drawing::SourceKind::kPart);
  // The block opened first has no file, so it cannot be taken for Bracket.VTPT.
  EXPECT_NE(first.value().model_id, part);
  ASSERT_EQ(opened.size(), 1u);
  // The same file spelled another way reuses it.
  auto again = locate((folder / "parts" / ".." / "parts" / "Bracket.VTPT").native());
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again.value(), first.value());
  EXPECT_EQ(opened.size(), 1u);

  // Without an opener of its own the lookup opens any kind by its extension,
  // and the opener's refusal passes on unchanged.
  std::ofstream(folder / "parts" / "rig.vtasm") << R"({"schema":"vantorel.assembly/1","name":"rig","components":[]})";
  // Called directly, since the fixture's locate would pass the recording opener in place of the
  // default one.
  auto rig = locate_drawing_source(*store, (folder / "parts" / "rig.vtasm").native(), std::nullopt);
  ASSERT_TRUE(rig) << rig.error().message;
  EXPECT_EQ(rig.value().kind, drawing::SourceKind::kAssembly);
  // Compared with the canonical path because the temporary folder may itself be reached through a
  // symbolic link.
  EXPECT_EQ(assembly_path(*store, rig.value().model_id), fs::canonical(folder / "parts" / "rig.vtasm"));
  std::ofstream(folder / "parts" / "bought.step") << "ISO-10303-21;";
  // The name passes the extension check and the file exists, so the parse error comes from the
  // opener.
  auto step = locate_drawing_source(*store, (folder / "parts" / "bought.step").native(), std::nullopt);
  ASSERT_FALSE(step);
  EXPECT_EQ(step.error().code, ErrorCode::kParse);
  EXPECT_NE(step.error().message.find("not a valid STEP file"), std::string::npos) << step.error().message;

  EXPECT_FALSE(assembly_path(*store, part));
  EXPECT_FALSE(assembly_path(*store, "m404"));
}

TEST(LoweredExtensions, FollowTheNameAfterItsLastDot) {
  // The rows keep an empty extension ("x.") apart from none (".step", "a/"), and "x.tar.GZ" shows
  // that the last dot counts.
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"a/Bracket.VTPT", "vtpt"}, {"a.b/plan", std::nullopt}, {".step", std::nullopt}, {"x.", ""},
      {"..", std::nullopt},       {"a/", std::nullopt},        {"m.St\xff", std::nullopt}, {"x.tar.GZ", "gz"}};
  for (const auto& [path, ext] : rows) EXPECT_EQ(lowered_extension(path), ext) << path;
  // The literals are split because "b" is a hex digit and would be read as part of the escape. The
  // byte FF is never valid in UTF-8 and becomes U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(path_display_text(fs::path("a\xff" "b")), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace vantorel::core::document
