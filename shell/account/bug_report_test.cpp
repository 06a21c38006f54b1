/*
 * Pins down the exact output of the bug report text functions: the Markdown, the JSON record, the
 * mail body and the mailto link. Most report tests go through compose, which fixes the creation
 * time and supplies a default environment, so whole texts can be compared byte for byte. The
 * redaction, text and encoding helpers are then tested directly, mostly as tables of input and
 * expected output. The link test decodes what was built and rebuilds it one character longer to
 * show that the cut is as late as it can be.
 */
#include "shell/account/bug_report.hpp"

#include <gtest/gtest.h>

#include "base/json/json.hpp"
#include "base/utf8.hpp"

namespace vantorel::shell::account {
namespace {

namespace json = base::json;
using std::chrono::system_clock;

const BugReportEnvironment kEnv{"0.5.2", "linux", "x86_64", "vkernel"};
const system_clock::time_point kCreated = system_clock::from_time_t(1741338301);  // 2025-03-07T09:05:01Z

// Argument order differs from compose_bug_report: what the tests vary most comes first. `errors`
// is oldest first, as there.
BugReportDraft compose(const BugReportInput& input, std::vector<std::string> errors = {},
                       std::optional<BugReportModel> model = std::nullopt,
                       std::optional<std::string> home = std::nullopt, BugReportEnvironment env = kEnv) {
  return compose_bug_report(input, env, errors, model, home, kCreated);
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Decodes a mailto component (what a mail program shows).
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more bytes after the percent sign; a shorter tail is copied as it
    // stands. Each escape gives one byte, so "%C3%A9" becomes the two bytes of "é". Digits that
    // are not hexadecimal make std::stoi throw.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST(BugReportText, AnEmptyFormGivesTheWholeReportByteForByte) {
  const BugReportDraft d = compose(BugReportInput{});
  EXPECT_EQ(d.markdown,
            "# Vantorel bug report\n\n## What happened\n\n(not provided)\n\n## Expected\n\n(not provided)\n\n"
            "## Steps to reproduce\n\n(not provided)\n\n## Environment\n\n- Vantorel 0.5.2\n- OS: linux x86_64\n"
            "- Kernel: vkernel\n- Created: 2025-03-07T09:05:01Z\n\n## Recent errors\n\n(none recorded)\n\n"
            "---\nDrafted on this computer. Nothing is sent until you press Send in your mail app.\n");
  // The record keeps empty strings and a null tool call where the Markdown says "(not provided)"
  // or leaves the section out. Without a model there is no "model" member at all.
  EXPECT_EQ(json::to_text(d.document),
            R"({"createdAt":"2025-03-07T09:05:01Z","environment":{"appVersion":"0.5.2","arch":"x86_64",)"
            R"("kernel":"vkernel","os":"linux"},"expected":"","recentErrors":[],"schema":"vantorel.bugReport/1",)"
            R"("stepsToReproduce":[],"title":"","toolCalls":null,"whatHappened":""})");
  EXPECT_EQ(d.mail_body, "Vantorel 0.5.2 on linux x86_64");
}

TEST(BugReportText, CleaningCutsAndDropsAsTheFormsLimitsSay) {
  BugReportInput input;
  input.title = "  \t \n ";
  // Exactly at the limit, so it must come back whole; the next text is one character over. That
  // one is 8002 bytes long, which shows that characters are counted and not bytes.
  input.what_happened = repeat("a", 4000);
  input.expected = repeat("\u00e9", 4001);
  for (int i = 1; i <= 31; ++i) input.steps_to_reproduce.push_back(" step\t" + std::to_string(i) + " ");
  // Puts blanks at indexes 0, 2, 4, 6 and 8, between the first real steps. They must be dropped
  // before the limit of 30 applies: cutting first would leave only 25 steps, and step 30 would be
  // missing.
  for (int i = 0; i < 5; ++i) input.steps_to_reproduce.insert(input.steps_to_reproduce.begin() + 2 * i, "  ");
  input.tool_calls = "call ``` x";
  std::vector<std::string> errors;
  for (int i = 0; i < 50; ++i) errors.push_back("error " + std::to_string(i));
  const BugReportDraft d = compose(input, errors);

  EXPECT_EQ(d.title, "");
  EXPECT_TRUE(d.markdown.starts_with("# Vantorel bug report\n"));
  EXPECT_EQ(d.document.find("whatHappened")->as_string(), input.what_happened);
  EXPECT_EQ(d.document.find("expected")->as_string(), repeat("\u00e9", 3999) + "\u2026");
  const auto& steps = d.document.find("stepsToReproduce")->as_array();
  ASSERT_EQ(steps.size(), 30u);
  EXPECT_EQ(steps.front().as_string(), "step 1");
  EXPECT_NE(d.markdown.find("\n30. step 30\n\n"), std::string::npos);
  EXPECT_EQ(d.markdown.find("31. "), std::string::npos);
  EXPECT_NE(d.mail_body.find("Steps:\n1. step 1\n"), std::string::npos);
  // The mail body lists five steps and counts the rest from those kept, 30 - 5 = 25, not from the
  // 31 typed.
  EXPECT_NE(d.mail_body.find("5. step 5\n(+25 more in the report)\n\n"), std::string::npos);
  // The text holds a run of three backticks, so its fence needs four.
  EXPECT_NE(d.markdown.find("## Failing tool call\n\n````text\ncall ``` x\n````\n\n"), std::string::npos);
  const auto& recent = d.document.find("recentErrors")->as_array();
  // Of 50 errors the newest 20 stay, newest first: 49 down to 30.
  ASSERT_EQ(recent.size(), 20u);
  EXPECT_EQ(recent.front().as_string(), "error 49");
  EXPECT_EQ(recent.back().as_string(), "error 30");
  EXPECT_NE(d.markdown.find("```text\nerror 49\nerror 48\n"), std::string::npos);
  EXPECT_EQ(mail_subject_line(d.title), "Vantorel bug");
}

TEST(BugReportText, TheModelSectionFollowsTheFlagAndListsAtMostAHundredFeatures) {
  BugReportModel part{"Bracket", "part", {}};
  for (int i = 0; i < 150; ++i) part.features.push_back("extrude E" + std::to_string(i));
  BugReportInput input;
  // A model is passed but the flag is off, so none of it may appear in the record.
  EXPECT_EQ(compose(input, {}, part).document.find("model"), nullptr);

  input.include_model_info = true;
  const BugReportDraft d = compose(input, {}, part);
  // The count shown is the number listed, 100, not the 150 the part has. This model has no id, and
  // the Id line is left out.
  EXPECT_NE(d.markdown.find("## Model (shared on request)\n\n- Name: Bracket\n- Kind: part\n- Features: 100\n  - extrude E0\n"),
            std::string::npos);
  EXPECT_NE(d.markdown.find("  - extrude E99\n\n---"), std::string::npos);
  EXPECT_EQ(d.document.find("model")->find("features")->as_array().size(), 100u);

  const BugReportDraft assembly = compose(input, {}, BugReportModel{"", "assembly", {}});
  EXPECT_NE(assembly.markdown.find("- Name: (unnamed)\n- Kind: assembly\n- Features: none\n\n"), std::string::npos);

  // The open model's id tells which model the report describes.
  const BugReportDraft named = compose(input, {}, BugReportModel{"Bracket", "part", {}, "m4"});
  EXPECT_NE(named.markdown.find("- Name: Bracket\n- Id: m4\n- Kind: part\n"), std::string::npos) << named.markdown;
  EXPECT_EQ(named.document.find("model")->find("id")->as_string(), "m4");
}

TEST(BugReportText, BlankEnvironmentValuesReadUnknownInTextsButStayAsGivenInTheRecord) {
  // The values are app version, OS, architecture and kernel in that order. An OS of one space
  // counts as blank in the texts, yet the record must keep that space.
  const BugReportDraft d = compose(BugReportInput{}, {}, std::nullopt, std::nullopt, {"", " ", "x86_64", ""});
  EXPECT_NE(d.markdown.find("- Vantorel unknown\n- OS: unknown x86_64\n- Kernel: unknown\n"), std::string::npos);
  EXPECT_EQ(d.mail_body, "Vantorel unknown on unknown x86_64");
  EXPECT_EQ(d.document.find("environment")->find("appVersion")->as_string(), "");
  EXPECT_EQ(d.document.find("environment")->find("os")->as_string(), " ");
}

TEST(BugReportText, HomeAndUserFoldersAreRedacted) {
  struct Row {
    std::optional<std::string> home;
    std::string text, redacted;
  };
  // Trailing separators on the home folder are ignored, and a bare drive root is no home, or every
  // path on the drive would be rewritten. Only the /srv row depends on the home folder alone, as
  // no user-folder pattern fits it. Without a home, the drive form matches in any letter case but
  // /home and /Users only as spelt. A name must follow the folder, may hold non-ASCII letters, and
  // ends before a bracket or quote.
  const Row rows[] = {
      {"C:\\Users\\someone\\", "C:\\Users\\someone\\Desktop\\a.step", "~\\Desktop\\a.step"},
      {"C:\\Users\\someone\\", "C:/Users/someone/x", "~/x"},
      {"C:\\Users\\someone\\\\", "at C:\\Users\\someone", "at ~"},
      {"C:\\", "C:\\data", "C:\\data"},
      {"/srv/people/ann", "open /srv/people/ann/a.vtpt and \\srv\\people\\ann", "open ~/a.vtpt and ~"},
      {std::nullopt, "d:\\USERS\\other\\f.vtpt", "~\\f.vtpt"},
      {std::nullopt, "/home/other", "~"},
      {std::nullopt, "/Users/other/Documents", "~/Documents"},
      {std::nullopt, "see /home/", "see /home/"},
      {std::nullopt, "/home/ x", "/home/ x"},
      {std::nullopt, "(/home/al) '/home/bo'", "(~) '~'"},
      {std::nullopt, "/users/other", "/users/other"},
      {std::nullopt, "\u00e9/home/\u00e9t\u00e9/x", "\u00e9~/x"},
  };
  for (const Row& row : rows) EXPECT_EQ(redact_home_paths(row.text, row.home), row.redacted) << row.text;
}

TEST(BugReportText, SharedTextFunctions) {
  EXPECT_EQ(truncate_chars("abcdef", 6), "abcdef");
  // The mark counts towards the limit: seven characters cut to 6 give five and "…".
  EXPECT_EQ(truncate_chars("abcdefg", 6), "abcde\u2026");
  EXPECT_EQ(truncate_chars("\u00e9\u00e9\u00e9", 2), "\u00e9\u2026");
  // U+3000 and U+00A0 are White_Space too, so they go from the ends like ordinary blanks.
  EXPECT_EQ(collapse_whitespace("\u3000 a \t\n b\u00a0 "), "a b");
  EXPECT_EQ(collapse_whitespace(" \n "), "");
  // Leading spaces stay, since they may be indentation, while trailing white space goes. Three
  // backticks are the shortest fence.
  EXPECT_EQ(fenced_block("  x \n"), "```text\n  x\n```\n");
  EXPECT_EQ(fenced_block("a ```` b"), "`````text\na ```` b\n`````\n");
  EXPECT_EQ(format_utc_timestamp(system_clock::from_time_t(-5)), "1970-01-01T00:00:00Z");
  // A leap day in a century year, which exists because 2000 is divisible by 400.
  EXPECT_EQ(format_utc_timestamp(system_clock::from_time_t(951782400)), "2000-02-29T00:00:00Z");
  EXPECT_EQ(report_folder_stamp(kCreated), "20250307-090501");
}

TEST(BugReportText, MailtoEncodingKeepsOnlyUnreservedBytesAndMakesEveryLineBreakCrLf) {
  struct Row {
    std::string text, encoded;
  };
  // "\r\r\n\n" is three breaks: a lone CR, a CR LF pair and a lone LF. The last row gives its
  // length because the text starts with a NUL, and its 0xFF shows that bytes which are not UTF-8
  // are encoded as they are.
  const Row rows[] = {
      {"a b\r\nc", "a%20b%0D%0Ac"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"\r\r\n\n", "%0D%0A%0D%0A%0D%0A"},
      {"\u00e9&?=#%+", "%C3%A9%26%3F%3D%23%25%2B"},
      {std::string("\0\xff", 2), "%00%FF"},
  };
  for (const Row& row : rows) EXPECT_EQ(mailto_encode(row.text), row.encoded);
}

TEST(BugReportText, TheMailLinkIsCutToItsLimitAtACharacterBoundary) {
  const std::string note = std::string(kMailNote);
  const std::string short_link = compose_mail_link("help@example.com", "  Crash\ton\nsave ", "body");
  EXPECT_EQ(short_link, "mailto:help@example.com?subject=Vantorel%20bug%3A%20Crash%20on%20save&body=body" +
                            mailto_encode(note));

  // One, two and three byte characters take 1, 6 and 9 bytes once encoded, so the bodies come to
  // 3000, 5400 and 6300 bytes, all over the limit. The wider ones would show a cut inside a
  // character or inside an escape.
  for (const auto& [piece, count] : {std::pair{"x", 3000}, std::pair{"\u00e9", 900}, std::pair{"\u6f22", 700}}) {
    const std::string body = repeat(piece, count);
    const std::string link = compose_mail_link("help@example.com", "t", body);
    EXPECT_LE(link.size(), kMaxMailLinkBytes);
    // The 6 is the length of "&body=", so the prefix ends just where the encoded body starts.
    const std::string prefix = link.substr(0, link.find("&body=") + 6);
    const std::string decoded = percent_decode(link.substr(prefix.size()));
    // The note is never shortened, and its line breaks come back as CR LF because the encoder
    // writes them so.
    ASSERT_TRUE(decoded.ends_with(std::string(kShortenedMarker) + "\r\n\r\nPlease attach the report file (report.md) "
                                                                  "from the folder that just opened, then press Send."));
    EXPECT_TRUE(base::is_valid_utf8(decoded));
    // The largest cut: one more character would pass the limit.
    const std::string kept = decoded.substr(0, decoded.find(std::string(kShortenedMarker)));
    EXPECT_TRUE(body.starts_with(kept));
    const std::string longer = kept + piece + std::string(kShortenedMarker);
    // Rebuilt from the same prefix and note, so the one added character is the only difference
    // from the real link.
    EXPECT_GT(append_encoded_body(prefix, longer, note).size(), kMaxMailLinkBytes);
  }

  // The title would take 2400 bytes encoded. The body is then cut to nothing, but the marker and
  // the note stay, and the link is allowed to pass the limit.
  const std::string long_subject = compose_mail_link("help@example.com", repeat("\u00e9", 400), "body");
  EXPECT_GT(long_subject.size(), kMaxMailLinkBytes);
  EXPECT_NE(long_subject.find("&body=" + mailto_encode(std::string(kShortenedMarker) + note)), std::string::npos);
}

}  // namespace
}  // namespace vantorel::shell::account
