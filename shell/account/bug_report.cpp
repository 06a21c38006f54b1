/*
 * Turns what a user typed about a bug, the recent errors and optional model details into a
 * Markdown report, a short mail body and a JSON document, and builds a mailto link of limited
 * length. compose_bug_report sends the raw input once through clean_inputs, and the three
 * renderers work from that one Cleaned value, so they agree on the texts. Home folders are
 * replaced before anything is shortened, because a path cut in half might no longer be recognised.
 * Lengths are counted in characters for the texts but in encoded bytes for the link. The functions
 * keep no state, and the time is passed in.
 */
#include "shell/account/bug_report.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/white_space.hpp"

namespace vantorel::shell::account {

namespace json = base::json;

namespace {

// Length of the character starting at `at`: a well-formed UTF-8 sequence,
// or one byte for anything else.
std::size_t char_length(std::string_view text, std::size_t at, char32_t* value = nullptr) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (value) *value = b0;
  if (b0 < 0x80) return 1;
  // The lead byte gives the length: 0xC3 means 2, 0xE2 means 3. Continuation bytes, 0xC0, 0xC1 and
  // 0xF8 upwards give 0 and are treated, like a sequence running past the end, as one byte with
  // the value 0xFFFD. The result is at least 1, which is what lets the loops over a text finish;
  // `at` must lie inside the text.
  const std::size_t n = b0 >= 0xF8 ? 0 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (n == 0 || at + n > text.size()) {
    if (value) *value = 0xFFFD;
    return 1;
  }
  // The mask keeps the payload bits of the lead byte, 0x0F for n = 3. For E2 80 A6 that leaves 2,
  // then 0x80, then 0x2026, the ellipsis.
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if ((b & 0xC0) != 0x80) {
      if (value) *value = 0xFFFD;
      return 1;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (value) *value = c;
  return n;
}

// Byte offset after the first `n` characters (the whole text when shorter).
std::size_t offset_after_chars(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n && at < text.size(); ++i) at += char_length(text, at);
  return at;
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += char_length(text, at)) ++count;
  return count;
}

std::string trim(std::string_view text) { return std::string(base::trim_white_space(text)); }

// Removes white space at the end only, so the indentation of a first line survives. The end is
// found by locating the trimmed view inside the text: for two spaces, an a and two spaces it is 2
// + 1 = 3. Blank text returns early, so the pointer subtraction is not relied on for an empty
// view.
std::string trim_end(std::string_view text) {
  const std::string_view trimmed = base::trim_white_space(text);
  if (trimmed.empty()) return {};
  const std::size_t end = static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size();
  return std::string(text.substr(0, end));
}

bool is_blank(std::string_view text) { return base::trim_white_space(text).empty(); }

// A value that is not blank comes back as it is, untrimmed.
std::string or_text(std::string_view value, std::string_view fallback) {
  return std::string(is_blank(value) ? fallback : value);
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  // An empty search text would match at the same place again and again, and the loop would not
  // end.
  if (what.empty()) return;
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    out.append(with);
    // The search goes on behind the match in the unchanged input, so inserted text is not searched
    // again.
    from = at + what.size();
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

// The characters that end a user name inside a path. Both separators are among them, so the part
// of the path below the user's folder is kept.
bool is_name_delimiter(char c) {
  switch (c) {
    case '\t': case '\n': case '\f': case '\r': case ' ': case '"': case '\'': case ')': case ',':
    case '/': case ';': case '<': case '>': case '\\': case ']': case '`':
      return true;
    default:
      return false;
  }
}

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the user-folder prefix at `at`, or 0.
std::size_t user_folder_prefix(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  // Seven is the length of "/Users/" and one more than "/home/", so the shorter prefix is
  // considered only when at least one character follows it.
  if (rest.size() < 7) return 0;
  if (rest.starts_with("/Users/")) return 7;
  if (rest.starts_with("/home/")) return 6;
  if (rest.size() < 9) return 0;
  if (!is_ascii_letter(rest[0]) || rest[1] != ':' || !is_separator(rest[2]) || !is_separator(rest[8])) return 0;
  constexpr std::string_view kUsers = "users";
  for (std::size_t i = 0; i < kUsers.size(); ++i) {
    const char c = rest[3 + i];
    // Setting bit 0x20 makes the comparison ignore case: U (0x55) becomes u (0x75). The /Users/
    // and /home/ forms above are matched exactly.
    if ((c | 0x20) != kUsers[i]) return 0;
  }
  return 9;
}

// Works on the full text; callers shorten the result afterwards, so a home path is replaced before
// a cut can split it.
std::string clean(std::string_view text, const std::optional<std::string>& home) {
  return trim(redact_home_paths(trim(text), home));
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
  // Moves the count to start on 1 March of year 0, which puts the leap day at the end of a year,
  // then splits it into eras of 400 years. Day 0 becomes 719468: era 4, day 135080 of the era,
  // year 369 of the era, day 306 of that year, which comes out as 1 January 1970.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March, so 10 and 11 are January and February. These belong to the
  // following calendar year, hence the 1 added to the year below.
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

// The inputs after redaction, trimming and shortening, which the renderers use without checking
// lengths again. The model's kind and id are the exception and are copied as given. Blank input is
// stored as an empty text, or for tool_calls as no value, and each renderer decides how to show
// that.
struct Cleaned {
  std::string title;
  std::string what_happened;
  std::string expected;
  std::vector<std::string> steps;
  std::optional<std::string> tool_calls;
  std::vector<std::string> errors;  // newest first
  std::optional<BugReportModel> model;
  std::string created;
};

// Bounds of the cleaned inputs, in characters.
constexpr std::size_t kTitleFirstCut = 480, kTitleChars = 120;
constexpr std::size_t kDescriptionChars = 4000;
constexpr std::size_t kStepFirstCut = 1000, kStepChars = 500, kMaxSteps = 30;
constexpr std::size_t kToolCallChars = 8000;
constexpr std::size_t kErrorChars = 300, kMaxErrors = 20;
constexpr std::size_t kModelNameChars = 200, kMaxFeatures = 100, kFeatureChars = 160;
// The mail body's share of each text.
constexpr std::size_t kMailDescriptionChars = 600, kMailExpectedChars = 300, kMailSteps = 5, kMailStepChars = 150;

Cleaned clean_inputs(const BugReportInput& input, const std::vector<std::string>& errors,
                     const std::optional<BugReportModel>& model, const std::optional<std::string>& home,
                     std::chrono::system_clock::time_point created) {
  Cleaned c;
  // Two cuts: the first limits how much text is collapsed, the second sets the final length. The
  // gap between them leaves room for runs of white space to shrink, so 300 characters with 200
  // surplus spaces end up as 100 and are not cut.
  c.title = truncate_chars(collapse_whitespace(truncate_chars(clean(input.title, home), kTitleFirstCut)), kTitleChars);
  c.what_happened = truncate_chars(clean(input.what_happened, home), kDescriptionChars);
  c.expected = truncate_chars(clean(input.expected, home), kDescriptionChars);
  for (const std::string& step : input.steps_to_reproduce) {
    // Counts the steps kept, not those read, so blank steps neither use up the limit nor leave
    // gaps in the numbering.
    if (c.steps.size() == kMaxSteps) break;
    std::string s = truncate_chars(collapse_whitespace(truncate_chars(clean(step, home), kStepFirstCut)), kStepChars);
    if (!s.empty()) c.steps.push_back(std::move(s));
  }
  if (input.tool_calls) {
    std::string t = truncate_chars(clean(*input.tool_calls, home), kToolCallChars);
    if (!t.empty()) c.tool_calls = std::move(t);
  }
  // Walks backwards from the newest error, so the limit drops the oldest: of 25 errors, none
  // blank, the last 20 are kept.
  for (auto it = errors.rbegin(); it != errors.rend() && c.errors.size() < kMaxErrors; ++it) {
    std::string e = truncate_chars(clean(*it, home), kErrorChars);
    if (!e.empty()) c.errors.push_back(std::move(e));
  }
  // Model details need both a known model and the user's consent in the input; otherwise none of
  // the three outputs mentions the model.
  if (model && input.include_model_info) {
    BugReportModel m;
    m.name = truncate_chars(clean(model->name, home), kModelNameChars);
    m.kind = model->kind;
    m.id = model->id;
    const std::size_t listed = std::min(model->features.size(), kMaxFeatures);
    for (std::size_t i = 0; i < listed; ++i) m.features.push_back(truncate_chars(clean(model->features[i], home), kFeatureChars));
    c.model = std::move(m);
  }
  c.created = format_utc_timestamp(created);
  return c;
}

std::string markdown_of(const Cleaned& c, const BugReportEnvironment& env) {
  std::string md = "# ";
  md += c.title.empty() ? std::string("Vantorel bug report") : "Vantorel bug: " + c.title;
  md += "\n\n## What happened\n\n" + or_text(c.what_happened, "(not provided)") + "\n\n";
  md += "## Expected\n\n" + or_text(c.expected, "(not provided)") + "\n\n";
  md += "## Steps to reproduce\n\n";
  if (c.steps.empty()) {
    md += "(not provided)\n\n";
  } else {
    // Collapsing has already removed line breaks from a step, so each stays on its own numbered
    // line.
    for (std::size_t i = 0; i < c.steps.size(); ++i) md += std::to_string(i + 1) + ". " + c.steps[i] + "\n";
    md += "\n";
  }
  // fenced_block ends with a line break, so one more gives the blank line before the next heading.
  if (c.tool_calls) md += "## Failing tool call\n\n" + fenced_block(*c.tool_calls) + "\n";
  md += "## Environment\n\n- Vantorel " + or_text(env.app_version, "unknown");
  md += "\n- OS: " + or_text(env.os, "unknown") + " " + env.arch;
  md += "\n- Kernel: " + or_text(env.kernel, "unknown");
  md += "\n- Created: " + c.created + "\n\n";
  md += "## Recent errors\n\n";
  if (c.errors.empty()) {
    md += "(none recorded)\n\n";
  } else {
    // Errors may span several lines and contain backticks. Joining them first gives one block
    // whose fence is measured against all of them.
    std::string joined;
    for (std::size_t i = 0; i < c.errors.size(); ++i) joined += (i ? "\n" : "") + c.errors[i];
    md += fenced_block(joined) + "\n";
  }
  if (c.model) {
    md += "## Model (shared on request)\n\n- Name: " + or_text(c.model->name, "(unnamed)");
    if (!c.model->id.empty()) md += "\n- Id: " + c.model->id;
    md += "\n- Kind: " + or_text(c.model->kind, "unknown");
    md += "\n- Features: ";
    // This is the number of features listed below, after the limit of 100, not necessarily the
    // number the model has.
    md += c.model->features.empty() ? std::string("none") : std::to_string(c.model->features.size());
    md += "\n";
    for (const std::string& f : c.model->features) md += "  - " + f + "\n";
    md += "\n";
  }
  md += "---\nDrafted on this computer. Nothing is sent until you press Send in your mail app.\n";
  return md;
}

json::Value strings(const std::vector<std::string>& items) {
  json::Value::Array a;
  for (const std::string& s : items) a.emplace_back(s);
  return a;
}

json::Value document_of(const Cleaned& c, const BugReportEnvironment& env) {
  // Unlike the Markdown, the document holds the values as they are: a missing text is an empty
  // string, not a placeholder, and toolCalls is null when there is none. Just the model and its id
  // are left out when absent.
  json::Map doc{
      {"createdAt", c.created},
      {"environment", json::Map{{"appVersion", env.app_version}, {"arch", env.arch}, {"kernel", env.kernel}, {"os", env.os}}},
      {"expected", c.expected},
      {"recentErrors", strings(c.errors)},
      {"schema", "vantorel.bugReport/1"},
      {"stepsToReproduce", strings(c.steps)},
      {"title", c.title},
      {"toolCalls", c.tool_calls ? json::Value(*c.tool_calls) : json::Value()},
      {"whatHappened", c.what_happened},
  };
  if (c.model) {
    json::Map model{{"features", strings(c.model->features)}, {"kind", c.model->kind}, {"name", c.model->name}};
    if (!c.model->id.empty()) model.insert_or_assign("id", c.model->id);
    doc.insert_or_assign("model", std::move(model));
  }
  return doc;
}

std::string mail_body_of(const Cleaned& c, const BugReportEnvironment& env) {
  // Kept short because it has to fit into a link: empty sections are skipped instead of marked,
  // and tool calls, errors and model details appear only in the full report.
  std::string body;
  if (!c.what_happened.empty()) body += truncate_chars(c.what_happened, kMailDescriptionChars) + "\n\n";
  if (!c.expected.empty()) body += "Expected: " + truncate_chars(c.expected, kMailExpectedChars) + "\n\n";
  if (!c.steps.empty()) {
    body += "Steps:\n";
    for (std::size_t i = 0; i < c.steps.size() && i < kMailSteps; ++i) {
      body += std::to_string(i + 1) + ". " + truncate_chars(c.steps[i], kMailStepChars) + "\n";
    }
    // With 7 steps the mail lists 5 and adds "(+2 more in the report)".
    if (c.steps.size() > kMailSteps) body += "(+" + std::to_string(c.steps.size() - kMailSteps) + " more in the report)\n";
    body += "\n";
  }
  body += "Vantorel " + or_text(env.app_version, "unknown") + " on " + or_text(env.os, "unknown") + " " + env.arch;
  return body;
}

}  // namespace

std::string truncate_chars(std::string_view text, std::size_t n) {
  if (count_chars(text) <= n) return std::string(text);
  // The ellipsis counts towards the limit, so "abcdefg" with n = 5 becomes four letters and the
  // ellipsis. Zero has to leave here, since n - 1 would wrap around to a huge number.
  if (n == 0) return {};
  return std::string(text.substr(0, offset_after_chars(text, n - 1))) + "\u2026";
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  bool pending_space = false;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t length = char_length(text, at, &c);
    if (base::is_white_space(c)) {
      // The space is only noted here and written before the next visible character. White space at
      // the start is thus dropped, as nothing has been written yet, and white space at the end is
      // never written.
      pending_space = !out.empty();
    } else {
      if (pending_space) out += ' ';
      pending_space = false;
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

std::string fenced_block(std::string_view text) {
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // The fence must be longer than any run of backticks in the text, or the text could close the
  // block early: a run of three gives a fence of four.
  const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  return fence + "text\n" + trim_end(text) + "\n" + fence + "\n";
}

std::string format_utc_timestamp(std::chrono::system_clock::time_point time) {
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  // Times before 1970 are reported as the start of 1970, which also keeps the divisions below free
  // of negative remainders. As an example, 90061 seconds is day 1 plus 3661 seconds, giving
  // 1970-01-02T01:01:01Z.
  const std::int64_t seconds = since < 0 ? 0 : since;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  civil_from_days(seconds / 86400, year, month, day);
  const std::int64_t in_day = seconds % 86400;
  char out[64];
  std::snprintf(out, sizeof out, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(year), month, day,
                static_cast<long long>(in_day / 3600), static_cast<long long>(in_day / 60 % 60),
                static_cast<long long>(in_day % 60));
  return out;
}

std::string report_folder_stamp(std::chrono::system_clock::time_point time) {
  std::string stamp;
  // Leaves digits and one hyphen, so 1970-01-02T01:01:01Z becomes 19700102-010101. There is no
  // colon, which Windows does not allow in file names, and stamps sort by time. Two times within
  // the same second give the same stamp.
  for (char c : format_utc_timestamp(time)) {
    if (c == '-' || c == ':' || c == 'Z') continue;
    stamp += c == 'T' ? '-' : c;
  }
  return stamp;
}

std::string redact_home_paths(std::string_view text, const std::optional<std::string>& home) {
  std::string out(text);
  if (home) {
    std::string_view h = *home;
    while (!h.empty() && is_separator(h.back())) h.remove_suffix(1);
    // A home that is a bare root must not be replaced, or unrelated paths would change too: "/" is
    // empty by now and "C:\" is down to two characters. A name without a separator is skipped for
    // the same reason.
    if (h.size() >= 3 && h.find_first_of("/\\") != std::string_view::npos) {
      replace_all(out, h, "~");
      std::string variant(h);
      // The same folder may appear in the text with the other kind of slash, so C:\Users\ann is
      // also looked for as C:/Users/ann.
      if (h.find('\\') != std::string_view::npos) std::replace(variant.begin(), variant.end(), '\\', '/');
      else std::replace(variant.begin(), variant.end(), '/', '\\');
      if (variant != h) replace_all(out, variant, "~");
    }
  }
  std::string scanned;
  scanned.reserve(out.size());
  for (std::size_t at = 0; at < out.size();) {
    // The second pass needs no known home: it finds any user's folder by its shape, so
    // /home/bob/log.txt becomes ~/log.txt. It also does the work when no home is given.
    if (const std::size_t prefix = user_folder_prefix(out, at)) {
      std::size_t end = at + prefix;
      while (end < out.size() && !is_name_delimiter(out[end])) ++end;
      // Without a name after the prefix there is nothing to hide, and the text is copied
      // unchanged.
      if (end > at + prefix) {
        scanned += '~';
        at = end;
        continue;
      }
    }
    const std::size_t length = char_length(out, at);
    scanned.append(out, at, length);
    at += length;
  }
  return scanned;
}

std::string mailto_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (is_ascii_letter(static_cast<char>(b)) || (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~') {
      out += static_cast<char>(b);
    } else if (b == '\r') {
      // Every kind of line break becomes one encoded CR LF. The CR writes the whole pair, and an
      // LF directly after it is skipped below, so CR, LF and CR LF give the same result.
      out += "%0D%0A";
    } else if (b == '\n') {
      if (i == 0 || text[i - 1] != '\r') out += "%0D%0A";
    } else {
      // Everything else is escaped byte by byte: a space becomes %20 and the two UTF-8 bytes of é
      // become %C3%A9.
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// The prefix is added as it stands because its subject is already encoded; a second pass would
// turn each % into %25.
std::string append_encoded_body(std::string_view prefix, std::string_view body, std::string_view note) {
  return std::string(prefix) + mailto_encode(body) + mailto_encode(note);
}

BugReportDraft compose_bug_report(const BugReportInput& input, const BugReportEnvironment& environment,
                                  const std::vector<std::string>& recent_errors_oldest_first,
                                  const std::optional<BugReportModel>& model, const std::optional<std::string>& home,
                                  std::chrono::system_clock::time_point created) {
  const Cleaned c = clean_inputs(input, recent_errors_oldest_first, model, home, created);
  return BugReportDraft{c.title, markdown_of(c, environment), mail_body_of(c, environment), document_of(c, environment)};
}

std::string mail_subject_line(std::string_view title) {
  const std::string subject = collapse_whitespace(title);
  return subject.empty() ? std::string("Vantorel bug") : "Vantorel bug: " + subject;
}

std::string compose_mail_link(std::string_view address, std::string_view title, std::string_view mail_body) {
  const std::string prefix = "mailto:" + std::string(address) + "?subject=" + mailto_encode(mail_subject_line(title)) + "&body=";
  std::string link = append_encoded_body(prefix, mail_body, kMailNote);
  // The limit applies to the encoded link, where one character may take several bytes; é takes
  // six. The size therefore cannot be worked out from the length of the body.
  if (link.size() <= kMaxMailLinkBytes) return link;
  // Cuts the body before encoding, so neither a character nor an escape is split. The marker and
  // the note are part of the measured link.
  const auto candidate = [&](std::size_t chars) {
    std::string shortened(mail_body.substr(0, offset_after_chars(mail_body, chars)));
    shortened += kShortenedMarker;
    return append_encoded_body(prefix, shortened, kMailNote);
  };
  std::size_t low = 0, high = count_chars(mail_body);
  while (low < high) {
    // Searches for the longest beginning of the body that still fits. Rounding up is needed: with
    // low 4 and high 5, rounding down would try 4 again and, when it fits, never move on.
    const std::size_t middle = (low + high + 1) / 2;
    if (candidate(middle).size() <= kMaxMailLinkBytes) low = middle;
    else high = middle - 1;
  }
  return candidate(low);
}

}  // namespace vantorel::shell::account
