/*
 * Checks the assembly writer from both ends: the exact text it prints, and the document that comes
 * back when that text is read. The tests start from empty_assembly, add components or mates, and
 * go through written and read, which report a failure without ending the test. Cases that depend
 * on folders work with real files under a TempFolder, because path resolution asks the file
 * system. The rest need no disk.
 */
#include "core/document/files/assembly_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using assembly::AssemblyDocument;
using assembly::Component;
using assembly::ComponentSource;

// A parse failure is recorded as a test failure and an empty document is returned, so the caller's
// later expectations still run.
AssemblyDocument read(std::string_view text) {
  auto doc = AssemblyDocument::deserialize(text);
  EXPECT_TRUE(doc) << doc.error().text();
  return doc ? doc.value() : AssemblyDocument{};
}

// Leaves units unset on purpose or not, the expected "mm" in the tests comes from the record's
// default.
AssemblyDocument empty_assembly() {
  AssemblyDocument doc;
  doc.schema = "vantorel.assembly/1";
  doc.name = "A";
  return doc;
}

// Without a folder the sources are written as held; passing one turns on the shortening that a
// save does.
std::string written(const AssemblyDocument& doc, const std::optional<fs::path>& folder = std::nullopt) {
  auto text = write_assembly_file(doc, folder);
  EXPECT_TRUE(text) << text.error().message;
  return text ? text.value() : std::string();
}

Component component(std::string id, ComponentSource source) {
  Component c;
  c.id = std::move(id);
  c.source = std::move(source);
  return c;
}

// The five entries are schema, name, units, components and mates. The two lists stay although
// empty, while "parameters" is gone.
TEST(AssemblyFile, EmptyAssemblyIsFiveEntries) {
  EXPECT_EQ(written(empty_assembly()),
            "{\n  \"schema\": \"vantorel.assembly/1\",\n  \"name\": \"A\",\n  \"units\": \"mm\",\n"
            "  \"components\": [],\n  \"mates\": []\n}\n");
}

// Compares the full text, so a change in member order, indentation or number form fails here even
// if the file would still read back equal.
TEST(AssemblyFile, WholeDocumentByteForByteAndReadBack) {
  AssemblyDocument doc = empty_assembly();
  doc.parameters.push_back(part::Parameter{"d", part::Expr(1.0), std::nullopt, 1.0, std::nullopt, std::nullopt});
  Component c = component("c1", ComponentSource::of_path("parts/a.vtpt"));
  c.transform.position = {10.0, 0.0, -2.5};
  // A zero rotation would count as identity on its own. It is printed here because the non-zero
  // position keeps the transform, and a rotation that is set is then written whatever its values.
  c.transform.rotation = std::array<double, 3>{0.0, 0.0, 0.0};
  c.fixed = true;
  doc.components.push_back(c);
  Component embedded = component("c2", ComponentSource::of_part(part::PartDocument::create("inner")));
  // Set but empty, so "name": "" must appear; an unset name, as on c1, must not.
  embedded.name = "";
  doc.components.push_back(embedded);
  assembly::Mate m;
  m.id = "m1";
  m.type = assembly::MateType::kDistance;
  m.a.component = "c1";
  m.a.plane = part::BasePlane::kXY;
  // An expression held as text is printed as a JSON string, unlike the parameter's numeric value,
  // which is printed as 1.
  m.value = part::Expr(std::string("d*2"));
  m.flip = true;
  doc.mates.push_back(m);
  const std::string expected = R"({
  "schema": "vantorel.assembly/1",
  "name": "A",
  "units": "mm",
  "parameters": [
    {
      "name": "d",
      "value": 1,
      "min": 1.0
    }
  ],
  "components": [
    {
      "id": "c1",
      "source": {
        "path": "parts/a.vtpt"
      },
      "transform": {
        "position": [
          10,
          0,
          -2.5
        ],
        "rotation": [
          0,
          0,
          0
        ]
      },
      "fixed": true
    },
    {
      "id": "c2",
      "name": "",
      "source": {
        "part": {
          "schema": "vantorel.part/1",
          "name": "inner",
          "units": "mm",
          "parameters": [],
          "features": []
        }
      }
    }
  ],
  "mates": [
    {
      "id": "m1",
      "type": "distance",
      "a": {
        "component": "c1",
        "plane": "XY"
      },
      "value": "d*2",
      "flip": true
    }
  ]
}
)";
  const std::string text = written(doc);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(read(text), doc);

  // An empty parameter list takes the member away; the embedded part keeps its own.
  doc.parameters.clear();
  // The line feed and exactly two spaces match only a top-level member. The embedded part's
  // "parameters" is indented deeper, so it is not found by this search but by the next one.
  EXPECT_EQ(written(doc).find("\n  \"parameters\""), std::string::npos);
  EXPECT_NE(written(doc).find("\"parameters\": [],"), std::string::npos);
}

TEST(AssemblyFile, IdentityPlacementsHaveNoTransform) {
  using Q = std::array<double, 4>;
  using R = std::array<double, 3>;
  // One placement and whether the writer should print a "transform" for it. The middle position
  // value is 0 in the whole table, which the zero check in the loop relies on.
  struct Row {
    R position;
    std::optional<R> rotation;
    std::optional<Q> quaternion;
    bool has_transform;
  };
  // The quaternion rows change the scalar part through 1, 5 and 0 without effect, whereas 1e-300
  // in the vector part is enough to keep the transform: there is no tolerance. The -0.0 row shows
  // that a negative zero still counts as zero.
  const Row rows[] = {
      {{0, 0, 0}, std::nullopt, std::nullopt, false},
      {{0, 0, 0}, R{0, 0, 0}, std::nullopt, false},
      {{-0.0, 0, 0}, std::nullopt, Q{0, 0, 0, 1}, false},
      {{0, 0, 0}, std::nullopt, Q{0, 0, 0, 5}, false},
      {{0, 0, 0}, std::nullopt, Q{0, 0, 0, 0}, false},
      {{0, 0, 0}, std::nullopt, Q{0, 0, 1e-300, 1}, true},
      {{0, 0, 0}, R{0, 90, 0}, std::nullopt, true},
      {{0, 0, 1}, std::nullopt, std::nullopt, true},
      // NaN is no zero (the save refuses it; the layout alone is shown here).
      {{std::nan(""), 0, 0}, std::nullopt, std::nullopt, true},
  };
  for (const Row& row : rows) {
    AssemblyDocument doc = empty_assembly();
    Component c = component("c1", ComponentSource::of_step("/a.step"));
    c.transform = {row.position, row.rotation, row.quaternion};
    doc.components.push_back(c);
    std::string text;
    // Calls the JSON writer directly, since write_assembly_file would refuse the NaN row before
    // printing anything.
    write_assembly_json(text, doc);
    EXPECT_EQ(text.find("\"transform\"") != std::string::npos, row.has_transform) << text;
    // A transform with a zero position leaves "position" out.
    const bool zero_position = row.position[0] == 0 && row.position[2] == 0;
    // The rows with 1e-300 and with 90 degrees have a transform but a zero position, so they must
    // print "transform" without "position". For the NaN row the comparison with 0 is false, so
    // "position" is expected.
    EXPECT_EQ(text.find("\"position\"") != std::string::npos, row.has_transform && !zero_position) << text;
  }
}

TEST(AssemblyFile, NonFiniteNumbersAreRefusedWithTheirPath) {
  AssemblyDocument doc = empty_assembly();
  doc.components.push_back(component("c0", ComponentSource::of_path("/a.vtpt")));
  doc.components.push_back(component("c1", ComponentSource::of_path("/b.vtpt")));
  doc.components.push_back(component("c2", ComponentSource::of_path("/c.vtpt")));
  // Placed in the third component so that the index in the message is tested as well:
  // components[2] counts from 0.
  doc.components[2].transform.position[0] = std::numeric_limits<double>::infinity();
  auto refused = write_assembly_file(doc, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, operation::ErrorCode::kBadRequest);
  EXPECT_EQ(refused.error().message,
            "cannot save: components[2].transform.position[0] is not a finite number; give it a value and save again");

  // Put back to a finite value, so that the next refusal can only come from the embedded part.
  doc.components[2].transform.position[0] = 0;
  part::PartDocument inner = part::PartDocument::create("p");
  inner.appearance.emplace();
  // The check has to descend through the component's source into the part's own records, and the
  // message has to name that whole route.
  inner.appearance->opacity = std::nan("");
  doc.components[1].source = ComponentSource::of_part(inner);
  EXPECT_EQ(write_assembly_file(doc, std::nullopt).error().message,
            "cannot save: components[1].source.part.appearance.opacity is not a finite number; give it a value and "
            "save again");
}

struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp overwrites the X characters with the name it picks, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/vantorel-asm-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// Runs nine sources through one save: files inside and outside the folder, an already relative
// path, a model, an embedded part, a missing file, a backslash in a name, and the folder itself.
TEST(AssemblyFile, SavedSourcesInsideTheFolderBecomeRelative) {
  TempFolder temp;
  const fs::path folder = temp.path / "asm";
  fs::create_directories(folder / "parts");
  fs::create_directories(folder / "in");
  fs::create_directories(temp.path / "other");
  // These files have to exist for canonical to resolve them; gone.vtpt is left out to take the
  // fallback.
  for (const fs::path& p : {folder / "parts/bracket.vtpt", folder / "in/housing.step", temp.path / "other/x.vtpt",
                            folder / "parts/back\\slash.vtpt"}) {
    std::ofstream(p) << "x";
  }
  // The save below is given "link" while the sources say "asm". Their components differ as
  // written, so they match only after the symlink is resolved.
  fs::create_symlink(folder, temp.path / "link");

  AssemblyDocument doc = empty_assembly();
  doc.components = {
      component("c1", ComponentSource::of_path((folder / "parts/bracket.vtpt").string())),
      component("c2", ComponentSource::of_step((folder / "in/housing.step").string())),
      component("c3", ComponentSource::of_path((temp.path / "other/x.vtpt").string())),
      component("c4", ComponentSource::of_path("parts/rel.vtpt")),
      component("c5", ComponentSource::of_model((folder / "parts/bracket.vtpt").string())),
      component("c6", ComponentSource::of_part(part::PartDocument::create("p"))),
      // Not there: compared as written, inside the folder all the same.
      component("c7", ComponentSource::of_path((folder / "parts/../parts/gone.vtpt").string())),
      component("c8", ComponentSource::of_path((folder / "parts/back\\slash.vtpt").string())),
      component("c9", ComponentSource::of_path((folder).string())),
  };
  // Kept to show that shortening the sources did not reach the caller's document.
  const AssemblyDocument before = doc;
  const AssemblyDocument saved = read(written(doc, temp.path / "link"));
  EXPECT_EQ(doc, before);
  // Index 5 is the embedded part, whose entry here is not used; the loop compares its whole source
  // instead.
  const std::string expected[] = {"parts/bracket.vtpt",
                                  "in/housing.step",
                                  (temp.path / "other/x.vtpt").string(),
                                  "parts/rel.vtpt",
                                  (folder / "parts/bracket.vtpt").string(),
                                  "",
                                  "parts/../parts/gone.vtpt",
                                  "parts/back\\slash.vtpt",
                                  folder.string()};
  // Fatal on purpose of the loop below, which indexes nine components and must not run on a
  // shorter list.
  ASSERT_EQ(saved.components.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    if (i == 5) {
      EXPECT_EQ(saved.components[i].source, before.components[i].source);
      continue;
    }
    EXPECT_EQ(saved.components[i].source.text(), expected[i]) << i;
    EXPECT_EQ(saved.components[i].source.kind(), before.components[i].source.kind()) << i;
  }
  // A snapshot keeps every source as held.
  EXPECT_EQ(read(written(doc)), doc);
}

TEST(AssemblyFile, SaveWritesTheFileOrLeavesTheOldOne) {
  TempFolder temp;
  std::ofstream(temp.path / "b.vtpt") << "x";
  const fs::path target = temp.path / "a.vtasm";
  AssemblyDocument doc = empty_assembly();
  doc.components.push_back(component("c1", ComponentSource::of_path((temp.path / "b.vtpt").string())));
  ASSERT_TRUE(save_assembly_file(target, doc));
  std::ifstream in(target, std::ios::binary);
  // The exact bytes of the first save, kept for comparison after the refused one.
  const std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(read(saved).components[0].source.text(), "b.vtpt");
  // The second save must now fail in the number check, before the atomic write begins, so the
  // first file's bytes stay and no temporary file is left beside it.
  doc.components[0].transform.position[1] = std::nan("");
  EXPECT_FALSE(save_assembly_file(target, doc));
  std::ifstream again(target, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), saved);
  EXPECT_FALSE(fs::exists(temp.path / "a.vtasm.tmp"));
}

}  // namespace
}  // namespace vantorel::core::document
