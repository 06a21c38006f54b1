/*
 * Pins the edits of the TOML entry byte for byte: adding, removing, probing, and the variants that
 * work on a file on disk. Two helpers fold the outcomes of an edit into one string, so that a
 * table row can expect a new text, a marker for no change or a refusal in the same field. Edited
 * texts of the connect table also go through Python's tomllib, a second parser, so output that
 * only toml++ would accept still fails. The last test is one sequence on a single file, and its
 * steps depend on their order.
 */
#include "shell/clients/toml_config.hpp"

#include <gtest/gtest.h>

#include "shell/clients/testing/client_env.hpp"
#include "shell/clients/testing/python_check.hpp"

namespace vantorel::shell::clients {
namespace {

using testing::python_read;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

// The same path is spelled out in kTable and in many expected rows, so a change here has to be
// made there too.
const std::string kServer = "/opt/vantorel/vantorel-mcp";
const std::string kTable = "[mcp_servers.vantorel]\ncommand = \"/opt/vantorel/vantorel-mcp\"\n";

// Neither the "error: " texts nor "<unchanged>" is valid TOML, so they can't be mistaken for an
// edited file.
std::string added(const std::string& text) {
  auto r = toml_with_entry(text, kServer, "config.toml");
  if (!r) return "error: " + r.error();
  return r->value_or("<unchanged>");
}

// An empty string is a real result here, a file that held nothing but the entry; "<not present>"
// stands for the case without an edit.
std::string removed(const std::string& text) {
  auto r = toml_without_entry(text, "config.toml");
  if (!r) return "error: " + r.error();
  return r->value_or("<not present>");
}

// python3's tomllib reading of a text.
std::string python_of(const std::string& text) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/vantorel-toml-XXXXXX";
  const fs::path dir(::mkdtemp(pattern));
  write_file(dir / "c.toml", text);
  std::string out = python_read(dir / "c.toml", true);
  fs::remove_all(dir);
  return out;
}

TEST(TomlEntry, ConnectRows) {
  // Holds what a parse and re-serialize would lose: comments, a single-quoted string, a multi-line
  // array with a trailing comma. The new table must land between the blank line after the array
  // and "# profiles follow", since that comment belongs to the next section.
  const std::string hand_written =
      "# my settings\nmodel = \"o3\"  # the default\n\n[mcp_servers.other]\ncommand = 'other'  # "
      "theirs\n"
      "args = [\n  \"a\", # first\n  \"b\",\n]\n\n# profiles follow\n[profiles.fast]\nmodel = "
      "\"x\"\n";
  // An empty `python` skips only the comparison with tomllib's exact reading; the text must still
  // parse there.
  struct Row {
    const char* what;
    std::string before;
    std::string after;
    std::string python;  // tomllib's reading of `after`, when checked
  };
  // The entry takes the form its surroundings already have: a table, an inline member or a dotted
  // key. Of an old entry only env survives, so args and enabled go, while a comment behind the
  // replaced command stays. Spacing matters as well: "a = 1" without a line feed first gets one,
  // then a blank line, then the table, but an empty file starts directly with the table. An entry
  // that already has the right command and an env counts as unchanged.
  const Row rows[] = {
      {"no file", "", kTable,
       R"({"mcp_servers": {"vantorel": {"command": "/opt/vantorel/vantorel-mcp"}}})"},
      {"after the last mcp_servers section, before the next one's comments", hand_written,
       "# my settings\nmodel = \"o3\"  # the default\n\n[mcp_servers.other]\ncommand = 'other'  # "
       "theirs\n"
       "args = [\n  \"a\", # first\n  \"b\",\n]\n\n" +
           kTable + "\n# profiles follow\n[profiles.fast]\nmodel = \"x\"\n",
       ""},
      {"no final line feed", "a = 1", "a = 1\n\n" + kTable, ""},
      {"inline servers", "mcp_servers = { other = { command = \"o\" } }\nz = 1\n",
       "mcp_servers = { other = { command = \"o\" }, vantorel = { command = "
       "\"/opt/vantorel/vantorel-mcp\" } }\nz = 1\n",
       R"({"mcp_servers": {"other": {"command": "o"}, "vantorel": {"command": "/opt/vantorel/vantorel-mcp"}}, "z": 1})"},
      {"empty inline servers", "mcp_servers = {}\n",
       "mcp_servers = { vantorel = { command = \"/opt/vantorel/vantorel-mcp\" } }\n", ""},
      {"inline entry edited in place with its env text",
       "[mcp_servers]\nvantorel = { command = \"/old\", args = [\"-v\"], env = { K = 'v' } } # "
       "mine\n",
       "[mcp_servers]\nvantorel = { command = \"/opt/vantorel/vantorel-mcp\", env = { K = 'v' } } "
       "# mine\n",
       ""},
      {"table entry: command replaced, args dropped, env sub-table kept",
       "[mcp_servers.vantorel]\ncommand = \"/old\" # was\nargs = "
       "[\"x\"]\n\n[mcp_servers.vantorel.env]\nK = \"v\"\n",
       "[mcp_servers.vantorel]\ncommand = \"/opt/vantorel/vantorel-mcp\" # "
       "was\n\n[mcp_servers.vantorel.env]\nK = "
       "\"v\"\n",
       R"({"mcp_servers": {"vantorel": {"command": "/opt/vantorel/vantorel-mcp", "env": {"K": "v"}}}})"},
      {"table entry without command", "[mcp_servers.vantorel]\nenabled = true\n",
       "[mcp_servers.vantorel]\ncommand = \"/opt/vantorel/vantorel-mcp\"\n", ""},
      {"dotted keys",
       "[mcp_servers]\nvantorel.command = \"/old\"\nvantorel.env.K = \"v\"\nother.command = "
       "\"o\"\n",
       "[mcp_servers]\nvantorel.command = \"/opt/vantorel/vantorel-mcp\"\nvantorel.env.K = "
       "\"v\"\nother.command = "
       "\"o\"\n",
       ""},
      {"dotted env only", "mcp_servers.vantorel.env.K = \"v\"\n",
       "mcp_servers.vantorel.command = \"/opt/vantorel/vantorel-mcp\"\nmcp_servers.vantorel.env.K "
       "= \"v\"\n",
       ""},
      {"entry as a plain value", "[mcp_servers]\nvantorel = \"x\"\n",
       "[mcp_servers]\nvantorel = { command = \"/opt/vantorel/vantorel-mcp\" }\n", ""},
      {"same command with env",
       "[mcp_servers.vantorel]\ncommand = \"/opt/vantorel/vantorel-mcp\"\nenv = { A = \"1\" }\n",
       "<unchanged>", ""},
      {"mcp_servers a number", "mcp_servers = 5\n",
       "error: `mcp_servers` in config.toml is not a table", ""},
      {"an array of entries",
       "[[mcp_servers.vantorel]]\ncommand = \"a\"\n[[mcp_servers.vantorel]]\ncommand = \"b\"\n",
       kTable, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string after = added(r.before);
    EXPECT_EQ(after, r.after);
    if (!r.python.empty()) {
      EXPECT_EQ(python_of(after), r.python);
    }
    // Refusals and the marker are no TOML, so only real edits are parsed. The word "Error" in
    // Python's output is taken as a failed parse; a row whose own keys or values contain that word
    // would fail here.
    if (!after.starts_with("error") && after != "<unchanged>") {
      EXPECT_EQ(python_of(after).find("Error"), std::string::npos) << python_of(after);
    }
  }
}

// Every non-empty text here ends in a line feed. Adding supplies a missing one, as the connect row
// for "a = 1" shows, and that case is not part of this round trip.
TEST(TomlEntry, AddingThenRemovingGivesTheOldBytesBack) {
  // The texts vary the place of the insertion: an empty file, the end of a file, between two
  // sections, inside an inline table, and a file whose servers are dotted keys under
  // [mcp_servers].
  const std::string texts[] = {
      "",
      "a = 1\n",
      "# my settings\nmodel = \"o3\"\n\n[mcp_servers.other]\ncommand = 'other'\n\n# "
      "next\n[profiles]\nx = 1\n",
      "mcp_servers = { other = { command = \"o\" } }\n",
      "[mcp_servers]\nother.command = \"o\"\n\n[tui]\nx = 1\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string with = added(text);
    // Stops before a refusal text is handed to removed(), where the failure would look like one of
    // the removal.
    ASSERT_FALSE(with.starts_with("error")) << with;
    const std::string without = removed(with);
    if (text.empty()) {
      EXPECT_EQ(without, "");
    } else {
      EXPECT_EQ(without, text);
    }
  }
}

TEST(TomlEntry, DisconnectRows) {
  struct Row {
    const char* what;
    std::string before;
    std::string after;
  };
  // A numeric mcp_servers is refused when adding but is merely "not present" here, as there is
  // nothing to take out. An entry goes as a whole: its env sub-table under a separate header,
  // dotted lines with another server's line between them, and the comma that joined an inline
  // member to its neighbour. "# about b" stays because it belongs to the table after it.
  const Row rows[] = {
      {"no servers", "a = 1\n", "<not present>"},
      {"servers a number", "mcp_servers = 5\n", "<not present>"},
      {"another server only", "[mcp_servers.other]\ncommand = \"o\"\n", "<not present>"},
      {"entry with its env sub-table, between two tables",
       "[a]\nx = 1\n\n[mcp_servers.vantorel]\ncommand = \"c\"\n\n[mcp_servers.vantorel.env]\nK = "
       "1\n# about b\n[b]\ny = 2\n",
       "[a]\nx = 1\n# about b\n[b]\ny = 2\n"},
      {"inline, first of two", "mcp_servers = { vantorel = { command = \"c\" }, other = {} }\n",
       "mcp_servers = { other = {} }\n"},
      {"inline, last of two", "mcp_servers = { other = {}, vantorel = \"x\" }\n",
       "mcp_servers = { other = {} }\n"},
      {"dotted",
       "[mcp_servers]\nvantorel.command = \"c\"\nother.command = \"o\"\nvantorel.env.K = 1\n",
       "[mcp_servers]\nother.command = \"o\"\n"},
      {"invalid", "a = [1,\nb = 2\n", "error"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string after = removed(r.before);
    // "error" in a row is a marker, not the expected text. The part in parentheses is left
    // unchecked, and only the fixed start and end of the message are compared.
    if (r.after == "error") {
      EXPECT_TRUE(after.starts_with("error: config.toml is not valid TOML (")) << after;
      EXPECT_TRUE(after.ends_with("); fix it, then try again")) << after;
    } else {
      EXPECT_EQ(after, r.after);
    }
  }
}

TEST(TomlEntry, AKeyOfTooManyPartsIsRefusedBeforeParsing) {
  std::string key = "mcp_servers.vantorel";
  for (int i = 0; i < 100000; ++i) key += ".x";
  // The key has 100002 parts, the two it starts with and one per round. It is tried as a plain
  // key, as a table header and inside an inline table, so a count that covers only one of these
  // places fails.
  for (const std::string& text : {key + " = 1\n", "[" + key + "]\n", "a = { " + key + " = 1 }\n"}) {
    EXPECT_EQ(added(text), "error: cannot read config.toml: a key has more than 128 dotted parts");
    EXPECT_FALSE(find_toml_entry(text));
  }
  // Dots in values and strings are no key parts.
  std::string values = "a = [\"" + std::string(300, '.') + "\"";
  // The string holds 300 dots and the floats add 200 more, so counting either kind as key parts
  // would pass 128 and refuse the text.
  for (int i = 0; i < 200; ++i) values += ", 1.5";
  values += "]\n";
  EXPECT_FALSE(added(values).starts_with("error")) << added(values);
}

TEST(TomlEntry, TheProbeReadsTheEntryBack) {
  EXPECT_FALSE(find_toml_entry("a = 1\n"));
  EXPECT_FALSE(find_toml_entry("a = [\n"));
  EXPECT_EQ(find_toml_entry("[mcp_servers.vantorel]\ncommand = 'c'\n")->command, "c");
  // An entry without a string command is still an entry: the result is present and only its
  // command is none, unlike the two texts at the top, which give no result at all.
  EXPECT_EQ(find_toml_entry("mcp_servers = { vantorel = 1 }\n")->command, std::nullopt);
  EXPECT_EQ(toml_entry_table("a\"b\\c\x01"),
            "[mcp_servers.vantorel]\ncommand = \"a\\\"b\\\\c\\u0001\"\n");
}

TEST(TomlEntry, FilesAreWrittenThroughTheBackedUpWriter) {
  char pattern[] = "/tmp/vantorel-tomlf-XXXXXX";
  const fs::path dir(::mkdtemp(pattern));
  const fs::path file = dir / ".codex" / "config.toml";
  const auto start = std::chrono::system_clock::now();
  // Removing from a missing file must not create it. The .codex folder doesn't exist yet either,
  // so the add below has to make it.
  EXPECT_TRUE(std::holds_alternative<NotPresent>(remove_toml_entry(file, start).value()));
  EXPECT_FALSE(fs::exists(file));
  const auto first = add_toml_entry(file, kServer, start).value();
  // There was no earlier file, hence nothing to back up.
  EXPECT_FALSE(std::get<WriteOutcome>(first).backup);
  EXPECT_EQ(read_file(file), kTable);
  EXPECT_TRUE(std::holds_alternative<Unchanged>(add_toml_entry(file, kServer, start).value()));
  const auto gone = remove_toml_entry(file, start).value();
  // The backup holds the bytes from just before the removal, which are those the first add wrote.
  EXPECT_EQ(read_file(*std::get<WriteOutcome>(gone).backup), kTable);
  write_file(file, "x = [\n");
  // Here the refusal names the full path, while the text functions use whatever display name they
  // are given.
  EXPECT_TRUE(add_toml_entry(file, kServer, start)
                  .error()
                  .starts_with(file.string() + " is not valid TOML ("));
  EXPECT_FALSE(read_toml_entry(file));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vantorel::shell::clients
