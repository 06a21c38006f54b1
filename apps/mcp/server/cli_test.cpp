/*
 * Pins the command line's behaviour with tables of inputs and expected results, from parsing a
 * profile name to the exact help text. The functions under test return their texts and codes, so
 * no process is started and no environment variable is set. The version number and the help layout
 * appear here as literals and must change together with the code.
 */
#include "apps/mcp/server/cli.hpp"

#include <gtest/gtest.h>

namespace vantorel::apps::mcp::server {
namespace {

// Serves purely as text to be shown in the help, so the file need not exist.
const std::optional<std::filesystem::path> kPath = std::filesystem::path("/h/.config/com.vantorel.desktop/control.json");

// U+3000 and U+00A0 around "core" show that trimming goes beyond ASCII white space. An option-like
// text such as "--help" is refused as a profile name, which matters because the scan can store it
// as a value.
TEST(ParseProfile, NamesTrimmedAndLowerCased) {
  const std::pair<const char*, std::optional<ToolProfile>> cases[] = {
      {"", ToolProfile::kFull},         {"   ", ToolProfile::kFull},     {"default", ToolProfile::kFull},
      {"Core", ToolProfile::kCore},     {" LOCAL\t", ToolProfile::kCore}, {"\u3000core\u00a0", ToolProfile::kCore},
      {"bogus", std::nullopt},          {"--help", std::nullopt},
  };
  for (const auto& [text, profile] : cases) EXPECT_EQ(parse_profile(text), profile) << text;
}

TEST(ScanArguments, TableOfCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;                      // -1: serve
    std::optional<std::string> value;   // the profile value when serving
    // Compared as a prefix, because the help text follows an unknown-argument message. Rows that
    // serve do not use it.
    std::string err_start;
  };
  // A repeated --profile keeps the last value. "bogus" before --version still exits with 0,
  // because the scan does not check the value. "-v" is unknown since the short form of --version
  // is the capital "-V".
  const Case cases[] = {
      {{}, -1, std::nullopt, ""},
      {{"--profile="}, -1, "", ""},
      {{"--profile", ""}, -1, "", ""},
      {{"--profile", "core", "--profile", "full"}, -1, "full", ""},
      {{"--profile", "--help"}, -1, "--help", ""},
      {{"--profile", "bogus", "--version"}, 0, std::nullopt, ""},
      {{"--profile"}, 2, std::nullopt, "vantorel-mcp: --profile needs a value (full or core)\n"},
      {{"--profile", "bogus", "-v"}, 2, std::nullopt, "vantorel-mcp: unknown argument `-v`\n\nvantorel-mcp 0.5.2\n"},
      {{"--Help"}, 2, std::nullopt, "vantorel-mcp: unknown argument `--Help`\n\n"},
      {{"--version=1"}, 2, std::nullopt, "vantorel-mcp: unknown argument `--version=1`\n\n"},
  };
  for (const Case& c : cases) {
    const CommandLine cl = scan_arguments(c.args, kPath);
    // Labels a failure with the first argument; an empty list has no element 0 to read.
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    if (c.exit_code < 0) {
      EXPECT_EQ(cl.action, CommandLine::Action::kServe) << shown;
      EXPECT_EQ(cl.profile_value, c.value) << shown;
      continue;
    }
    EXPECT_EQ(cl.action, CommandLine::Action::kExit) << shown;
    EXPECT_EQ(cl.exit_code, c.exit_code) << shown;
    EXPECT_TRUE(cl.err.starts_with(c.err_start)) << cl.err;
    // A usage error must leave standard output empty, since that stream otherwise carries the
    // protocol.
    if (c.exit_code == 2) {
      EXPECT_TRUE(cl.out.empty());
    }
  }
  // Checks the end of the message, which the prefixes in the table leave open: the whole help plus
  // one more newline.
  const CommandLine usage = scan_arguments({"-x"}, kPath);
  EXPECT_TRUE(usage.err.ends_with(help_text(kPath) + "\n"));
  EXPECT_EQ(scan_arguments({"-V"}, kPath).out, "vantorel-mcp 0.5.2\n");
  EXPECT_EQ(scan_arguments({"-h"}, kPath).out, help_text(kPath));
}

TEST(ResolveProfile, OptionWinsAndABadVariableWarns) {
  EXPECT_EQ(resolve_profile(std::string("full"), "core").profile, ToolProfile::kFull);
  // The bad variable raises no warning here because a given option keeps it from being read.
  EXPECT_FALSE(resolve_profile(std::string("full"), "bogus").warning);
  EXPECT_EQ(resolve_profile(std::string("bogus"), nullptr).error,
            "vantorel-mcp: unknown profile `bogus` (use full or core)\n");
  EXPECT_EQ(resolve_profile(std::nullopt, "core").profile, ToolProfile::kCore);
  const ProfileChoice bad = resolve_profile(std::nullopt, "bogus");
  EXPECT_EQ(bad.profile, ToolProfile::kFull);
  EXPECT_EQ(bad.warning, "VANTOREL_MCP_PROFILE=bogus is not `full` or `core`; using `full`");
  // The byte 0xFF cannot occur in UTF-8, so this value is handled as if the variable were not set.
  EXPECT_EQ(resolve_profile(std::nullopt, "\xff").profile, ToolProfile::kFull);
}

// Compares the whole text, so a changed space, column or version number fails here. The path in
// the expected text comes from kPath.
TEST(HelpText, Golden) {
  const std::string expected =
      "vantorel-mcp 0.5.2\n"
      "MCP server (stdio) that lets any MCP-capable AI client (Claude, Cursor, VS Code, Codex,\n"
      "Gemini CLI, LM Studio, ...) control the running Vantorel app.\n"
      "\n"
      "USAGE:\n"
      "    vantorel-mcp             Run the MCP server on stdin/stdout (started by the MCP client)\n"
      "    vantorel-mcp --profile core\n"
      "                             Small tool set with short descriptions and compact instructions\n"
      "                             (about 5k tokens) for small local models; default: full\n"
      "    vantorel-mcp --version   Print the version\n"
      "    vantorel-mcp --help      Print this help\n"
      "\n"
      "Connect an AI client (easiest: Vantorel \u2192 AI \u2192 Connect AI assistant), or add this stdio\n"
      "server to the client's MCP config by hand:\n"
      "    {\"mcpServers\": {\"vantorel\": {\"command\": \"/absolute/path/to/vantorel-mcp\"}}}\n"
      "\n"
      "ENVIRONMENT:\n"
      "    VANTOREL_CONTROL_FILE      Path of the app's control.json\n"
      "                          (default: /h/.config/com.vantorel.desktop/control.json)\n"
      "    VANTOREL_MCP_AUTOLAUNCH    1 = on macOS, launch Vantorel if it is not running (default off)\n"
      "    VANTOREL_MCP_PROFILE       full (default) or core: the same as --profile (the option wins)\n"
      "    VANTOREL_MCP_LOG           Log filter for stderr, e.g. info, debug (default: info)\n";
  EXPECT_EQ(help_text(kPath), expected);
  // The 26 spaces are part of the search, so the indent is checked for the unknown path too.
  EXPECT_NE(help_text(std::nullopt).find("                          (unknown on this OS)\n"), std::string::npos);
  // A path that is not UTF-8 must still give printable help: the stray byte is shown as U+FFFD.
  EXPECT_NE(help_text(std::filesystem::path("/a\xff")).find("(default: /a\uFFFD)"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::apps::mcp::server
