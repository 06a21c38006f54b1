/*
 * Checks how a component's source becomes a key, a label and a loadable form, using real files in
 * a temporary folder. The two helpers below resolve with no memo, so those tests see each file as
 * it is on disk at the call; the memo test passes its own memo to show which answers outlive a
 * change of file. Errors are compared by exact message and by kind, because the kind decides
 * whether a failure stays with one member or fails the sub-assemblies around it. Every resolution
 * made through a helper also checks that the list of ancestors comes back empty.
 */
#include "core/document/loading/source_resolution.hpp"

#include <gtest/gtest.h>

#include "core/document/loading/testing/loading_test_support.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using assembly::ComponentSource;
using testing::assembly_of;
using testing::box_part;
using testing::path_component;
using testing::LoadingFolder;

// Starts with no ancestors, as for a component placed directly in the assembly being regenerated.
// The list must be empty again after a refusal too: an entry left behind would count towards the
// depth and the cycle check of the next member.
base::Result<ResolvedSource, ResolveError> resolve(const ComponentSource& source,
                                                   const fs::path& base) {
  std::vector<fs::path> ancestors;
  auto r = resolve_component_source(source, base, ancestors);
  EXPECT_TRUE(ancestors.empty());
  return r;
}

// A failure is recorded and gives an empty key, so the calling test runs on instead of reading a
// value that is not there.
std::string key_of(const ComponentSource& source, const fs::path& base) {
  auto r = resolve(source, base);
  EXPECT_TRUE(r) << r.error().message;
  return r ? r->key : std::string();
}

// s1 holds s2, …, s8 holds s9, nine levels; t1 holds s3, eight levels.
void write_nested_chain(LoadingFolder& temp) {
  for (int i = 1; i <= 9; ++i) {
    // The ninth file gets an empty component list, which ends the chain.
    const std::string next =
        i < 9 ? path_component("c1", "s" + std::to_string(i + 1) + ".vtasm") : "";
    temp.write("s" + std::to_string(i) + ".vtasm", assembly_of("s", next));
  }
  temp.write("t1.vtasm", assembly_of("t", path_component("c1", "s3.vtasm")));
}

TEST(ResolveComponentSource, KindsByExtensionAndTheirRefusals) {
  LoadingFolder temp;
  temp.write("a.vtpt", box_part("a"));
  // A bare header is enough here: resolving succeeds without a complete STEP model. The upper-case
  // extensions of this file and the next show that case does not matter when the kind is chosen.
  temp.write("CUBE.STEP", "ISO-10303-21;");
  temp.write("sub.VTASM", assembly_of("sub", ""));
  temp.write("notes.txt", "x");
  temp.write("README", "x");
  const fs::path& base = temp.path;
  // LoadingFolder makes its path canonical, so whole labels and messages can be compared even
  // where the temporary directory is reached through a symbolic link.
  const std::string folder = base.string() + "/";

  auto part = resolve(ComponentSource::of_path("a.vtpt"), base);
  ASSERT_TRUE(part);
  EXPECT_TRUE(std::holds_alternative<PartPath>(part->loadable));
  EXPECT_EQ(part->label, "path:" + folder + "a.vtpt");
  // Searching backwards from position 0 can only match at the start, so this tests a prefix. The
  // signature after the "@" is left open.
  EXPECT_EQ(part->key.rfind(part->label + "@", 0), 0u);
  auto step = resolve(ComponentSource::of_path("CUBE.STEP"), base);
  ASSERT_TRUE(step);
  EXPECT_TRUE(std::holds_alternative<StepPath>(step->loadable));
  EXPECT_EQ(step->label, "step:" + folder + "CUBE.STEP");
  auto sub = resolve(ComponentSource::of_path("sub.VTASM"), base);
  ASSERT_TRUE(sub);
  EXPECT_TRUE(std::holds_alternative<SubAssembly>(sub->loadable));
  EXPECT_EQ(sub->label, "asm:" + folder + "sub.VTASM");

  struct Row {
    ComponentSource source;
    std::string message;
  };
  // Except for gone.vtpt and the empty path, the files named here exist, so they are refused for
  // their form and not for being absent. A name without an extension, README, is reported as '.'.
  const Row rows[] = {
      {ComponentSource::of_step("sub.VTASM"),
       "a .vtasm file is not a STEP file; use {\"path\": ...}"},
      {ComponentSource::of_step("a.vtpt"),
       "unsupported component file '.vtpt' ({\"step\": ...} needs a .step/.stp file)"},
      {ComponentSource::of_path("notes.txt"),
       "unsupported component file '.txt' (use a .vtpt part or a .step/.stp file)"},
      {ComponentSource::of_path("README"),
       "unsupported component file '.' (use a .vtpt part or a .step/.stp file)"},
      {ComponentSource::of_path("gone.vtpt"), "file not found: " + folder + "gone.vtpt"},
      {ComponentSource::of_model("m1"),
       "source {\"model\": \"m1\"} is only valid in add_component/update_component ops"},
      {ComponentSource::of_path(""), "empty file path"},
  };
  for (const Row& row : rows) {
    auto r = resolve(row.source, base);
    ASSERT_FALSE(r) << row.message;
    EXPECT_EQ(r.error().message, row.message);
    EXPECT_EQ(r.error().kind, ResolveError::Kind::kSource);
  }
  // Called directly because the helper always supplies a base. The file exists in the folder, yet
  // without a base a relative path has nothing to be resolved against.
  std::vector<fs::path> none;
  EXPECT_EQ(
      resolve_component_source(ComponentSource::of_path("a.vtpt"), std::nullopt, none)
          .error()
          .message,
      "relative path 'a.vtpt' needs a saved assembly (save it first, or use an absolute path)");
}

TEST(ResolveComponentSource, KeysFollowContentForPartsAndStampsForSubAssemblies) {
  LoadingFolder temp;
  const fs::path part = temp.write("a.vtpt", box_part("a"));
  const fs::path sub =
      temp.write("sub.vtasm", assembly_of("sub", path_component("c1", "a.vtpt") + "," +
                                                     path_component("c2", "missing.vtpt")));
  // Fixed stamps make the later ones, 2000 and 3000, certain to differ, however quickly the test
  // runs.
  testing::set_modified(part, 1000);
  testing::set_modified(sub, 1000);
  const std::string part_key = key_of(ComponentSource::of_path("a.vtpt"), temp.path);
  const std::string sub_key = key_of(ComponentSource::of_path("sub.vtasm"), temp.path);

  // Touching the part keeps its key, and so the sub-assembly's.
  testing::set_modified(part, 2000);
  EXPECT_EQ(key_of(ComponentSource::of_path("a.vtpt"), temp.path), part_key);
  EXPECT_EQ(key_of(ComponentSource::of_path("sub.vtasm"), temp.path), sub_key);
  // Creating the missing member changes the sub-assembly's key; so does
  // touching the sub-assembly file itself.
  temp.write("missing.vtpt", box_part("m"));
  // The sub-assembly file still bears stamp 1000, so the new key can only come from its member c2,
  // which now adds a part key in place of its error text.
  const std::string repaired = key_of(ComponentSource::of_path("sub.vtasm"), temp.path);
  EXPECT_NE(repaired, sub_key);
  testing::set_modified(sub, 3000);
  EXPECT_NE(key_of(ComponentSource::of_path("sub.vtasm"), temp.path), repaired);
  // Editing the part changes its key.
  temp.write("a.vtpt", box_part("a", 12));
  EXPECT_NE(key_of(ComponentSource::of_path("a.vtpt"), temp.path), part_key);

  // Embedded parts: equal documents share a key, a renamed one does not.
  part::PartDocument doc;
  doc.schema = "vantorel.part/1";
  doc.name = "p";
  const std::string embedded = key_of(ComponentSource::of_part(doc), temp.path);
  EXPECT_EQ(embedded.rfind("part:", 0), 0u);
  // Five characters of "part:" and the sixteen hex digits of the hash, 21 in all.
  EXPECT_EQ(embedded.size(), 5u + 16u);
  EXPECT_EQ(key_of(ComponentSource::of_part(doc), temp.path), embedded);
  doc.name = "q";
  EXPECT_NE(key_of(ComponentSource::of_part(doc), temp.path), embedded);
}

TEST(ResolveComponentSource, CyclesAndDepthFailEveryEnclosingSubAssembly) {
  LoadingFolder temp;
  const std::string dir = temp.path.string() + "/";
  temp.write("self.vtasm", assembly_of("self", path_component("c1", "self.vtasm")));
  temp.write("a.vtasm", assembly_of("a", path_component("c1", "b.vtasm")));
  temp.write("b.vtasm", assembly_of("b", path_component("c1", "a.vtasm")));
  // A folder whose name merely contains "cycle" holds a missing member:
  // that member is marked, and its sub-assembly still resolves.
  temp.write("bicycle/frame.vtasm", assembly_of("frame", path_component("c1", "nested more.vtpt")));
  write_nested_chain(temp);

  struct Row {
    const char* path;
    std::optional<std::string> message;  // none: resolves
  };
  // a.vtasm reaches itself through b.vtasm, and the message names the file met again, not the one
  // that holds the closing link. The chain from s1 counts nine files, one over the bound.
  const Row rows[] = {
      {"self.vtasm", "sub-assembly cycle: " + dir + "self.vtasm contains itself"},
      {"a.vtasm", "sub-assembly cycle: " + dir + "a.vtasm contains itself"},
      {"bicycle/frame.vtasm", std::nullopt},
      {"s1.vtasm", "sub-assemblies are nested more than 8 levels deep"},
      {"t1.vtasm", std::nullopt},  // eight files: t1, then s3 … s9
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    auto r = resolve(ComponentSource::of_path(row.path), temp.path);
    if (!row.message) {
      EXPECT_TRUE(r) << r.error().message;
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, *row.message);
    // The kind must not be derived from the message: the frame row's missing member has a path
    // containing both "cycle" and "nested more", and its sub-assembly must still resolve.
    EXPECT_EQ(r.error().kind, ResolveError::Kind::kNesting);
  }
}

// One opening resolves a file once: every later instance gets the same
// answer even when the file changed meanwhile, while the depth bound still
// holds for a file met deeper than where it was first resolved.
TEST(ResolveComponentSource, OneMemoAnswersEveryInstanceAlikeAndKeepsTheDepthBound) {
  LoadingFolder temp;
  temp.write("a.vtpt", box_part("a"));
  temp.write("sub.vtasm", assembly_of("sub", path_component("c1", "a.vtpt")));
  write_nested_chain(temp);
  // Each call gets fresh ancestors while the memo is shared, so whatever carries over between
  // calls comes from the memo alone.
  const auto resolve_with = [&](ResolutionMemo& memo, const char* path) {
    std::vector<fs::path> ancestors;
    auto r = resolve_component_source(ComponentSource::of_path(path), temp.path, ancestors, &memo);
    EXPECT_TRUE(ancestors.empty());
    return r;
  };

  ResolutionMemo opening;
  auto part = resolve_with(opening, "a.vtpt");
  auto sub = resolve_with(opening, "sub.vtasm");
  ASSERT_TRUE(part && sub);
  // The box grows from 10 to 12, which changes the part's content and would change both keys if
  // the files were read again.
  temp.write("a.vtpt", box_part("a", 12));
  EXPECT_EQ(resolve_with(opening, "a.vtpt")->key, part->key);
  EXPECT_EQ(resolve_with(opening, "sub.vtasm")->key, sub->key);
  ResolutionMemo next;
  EXPECT_NE(resolve_with(next, "a.vtpt")->key, part->key);
  // sub.vtasm itself was not rewritten; its key differs because it holds the key of the edited
  // part.
  EXPECT_NE(resolve_with(next, "sub.vtasm")->key, sub->key);

  // s3 resolves whole under t1 one level down; under s1 it sits two down
  // and its chain passes the bound, in either order.
  for (const bool t1_first : {true, false}) {
    SCOPED_TRACE(t1_first ? "t1 first" : "s1 first");
    ResolutionMemo memo;
    // With t1 first, the memo already holds s3 resolved as the second file of a chain. Under s1 it
    // is the third, so reusing that answer regardless of depth would let nine levels pass.
    if (t1_first) {
      EXPECT_TRUE(resolve_with(memo, "t1.vtasm"));
    }
    auto deep = resolve_with(memo, "s1.vtasm");
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "sub-assemblies are nested more than 8 levels deep");
    EXPECT_EQ(deep.error().kind, ResolveError::Kind::kNesting);
    // After s1 was refused, t1 must still resolve: a kept depth refusal for s3 or a file below it
    // would wrongly fail this shorter chain.
    auto shallow = resolve_with(memo, "t1.vtasm");
    EXPECT_TRUE(shallow) << shallow.error().message;
  }
}

// The expected values come from another implementation, so they pin the algorithm, its zero keys
// and the closing byte together. The mask turns Python's signed hash into the unsigned 64 bits
// printed here, padded to sixteen digits.
TEST(TextHash, SipHashOfTheTextAndAClosingByte) {
  // PYTHONHASHSEED=0 python3 -c "print('%016x' % (hash(b'abc\xff') & (2**64-1)))"
  EXPECT_EQ(text_hash(""), "30406ea523c53def");
  EXPECT_EQ(text_hash("abc"), "ef09e0f4895a251d");
  // Eight bytes of text and the closing byte make nine, so this input fills one whole eight-byte
  // SipHash block and runs into the next; "abc" with its closing byte takes only four.
  EXPECT_EQ(text_hash("asm:/x@1"), "51cf05960a4d3793");
}

}  // namespace
}  // namespace vantorel::core::document
