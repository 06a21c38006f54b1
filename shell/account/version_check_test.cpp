/*
 * Checks the version check from its file form up to the page's JSON. One group writes and reads
 * version-check.json in fresh temporary folders, covering the exact bytes, the permissions, the
 * reader's limits and the log. Another feeds from_check with cached records that differ from the
 * key in one respect at a time. The last covers the clipping of texts and the choice of download
 * addresses. A shared key and a cached block made from it are the starting point of the file and
 * status tests.
 */
#include "shell/account/version_check.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>

namespace vantorel::shell::account {
namespace {

namespace fs = std::filesystem;

const CheckKey kKey{"https://api.vantorel.com", "1.4.0", "linux-x86_64", "stable"};

// Agrees with kKey in all four parts and keeps the default v of 1, so a test that changes one
// member shows the effect of that member alone.
CachedCheck blocked_cache() {
  CachedCheck c;
  c.backend = kKey.backend;
  c.app_version = kKey.app_version;
  c.platform = kKey.platform;
  c.channel = kKey.channel;
  c.checked_at = 1700000000;
  c.response.status = CheckStatus::kBlocked;
  c.response.reason = "security";
  c.response.latest = "1.5.0";
  return c;
}

TEST(VersionCheckFile, WrittenFormIsByteExactAndReadsBack) {
  CachedCheck c = blocked_cache();
  // Set so that the expected text shows a real boolean beside the absent members, which are
  // written as null.
  c.response.force_update = true;
  const std::string text = cached_check_text(c);
  EXPECT_EQ(text,
            "{\n"
            "  \"v\": 1,\n"
            "  \"backend\": \"https://api.vantorel.com\",\n"
            "  \"appVersion\": \"1.4.0\",\n"
            "  \"platform\": \"linux-x86_64\",\n"
            "  \"channel\": \"stable\",\n"
            "  \"checkedAt\": 1700000000,\n"
            "  \"response\": {\n"
            "    \"status\": \"blocked\",\n"
            "    \"reason\": \"security\",\n"
            "    \"latest\": \"1.5.0\",\n"
            "    \"min_supported\": null,\n"
            "    \"force_update\": true,\n"
            "    \"message\": null,\n"
            "    \"release_notes\": null,\n"
            "    \"download_url\": null\n"
            "  }\n"
            "}");
  // Reading the nulls back must give absent members again, or the two records would differ.
  EXPECT_EQ(parse_cached_check(text).value(), c);
}

TEST(VersionCheckFile, IsWrittenPrivateAndLeavesNoTemporaryFile) {
  // mkdtemp replaces the X's in place, so the pattern has to be a string that can be changed;
  // afterwards it holds the folder's real name.
  std::string pattern = (fs::temp_directory_path() / "version-check-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const fs::path file = folder / "version-check.json";
  // With a mask of 0 the system removes no permission bits, so the mode checked below comes from
  // the writer itself and not from the mask of whoever runs the test.
  const mode_t old_mask = ::umask(0);
  ASSERT_TRUE(write_cached_check(file, blocked_cache()));
  ::umask(old_mask);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_cached_check(file), blocked_cache());
  // One entry means that only the file itself is there.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  fs::remove_all(folder);
}

TEST(VersionCheckFile, ReaderRules) {
  // The five members before checkedAt, shared by the rows so that each one shows only what it
  // varies.
  const std::string head = R"("v":1,"backend":"b","appVersion":"1","platform":"p","channel":"c",)";
  struct Row {
    std::string text;
    bool readable;
  };
  // Unknown members and trailing white space are accepted; a repeated member or other text after
  // the record is not. Numbers must be plain integers within their type: 5.0 and 5e0 are refused,
  // 18446744073709551615 is the largest 64-bit value and one more fails, and 256 does not fit the
  // 8-bit v. The array form gives members by position and still needs all seven, though the answer
  // inside it may stop after its second.
  const Row rows[] = {
      {"{" + head + R"("checkedAt":5,"response":{"status":"ok"}})", true},
      {"{" + head + R"("checkedAt":5,"response":{"status":"ok","extra":[1,{"a":2}]},"more":null})" + std::string(" \r\n\t"), true},
      {"{" + head + R"("checkedAt":5.0,"response":{"status":"ok"}})", false},
      {"{" + head + R"("checkedAt":5e0,"response":{"status":"ok"}})", false},
      {"{" + head + R"("checkedAt":-1,"response":{"status":"ok"}})", false},
      {"{" + head + R"("checkedAt":18446744073709551615,"response":{"status":"ok"}})", true},
      {"{" + head + R"("checkedAt":18446744073709551616,"response":{"status":"ok"}})", false},
      {"{" + head + R"("checkedAt":5,"response":{"status":"Blocked"}})", false},
      {"{" + head + R"("checkedAt":5,"response":null})", false},
      {"{" + head + R"("checkedAt":5})", false},
      {"{" + head + R"("checkedAt":5,"checkedAt":6,"response":{"status":"ok"}})", false},
      {"{" + head + R"("checkedAt":5,"response":{"status":"ok","force_update":"yes"}})", false},
      {R"({"v":256,"backend":"b","appVersion":"1","platform":"p","channel":"c","checkedAt":5,"response":{"status":"ok"}})",
       false},
      {R"({"v":1,"backend":null,"appVersion":"1","platform":"p","channel":"c","checkedAt":5,"response":{"status":"ok"}})",
       false},
      {"{" + head + R"("checkedAt":5,"response":{"status":"ok"}} x)", false},
      {R"([1,"b","1","p","c",5,["blocked","why"]])", true},
      {R"([1,"b","1","p","c",5])", false},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_cached_check(row.text).has_value(), row.readable) << row.text;
  // A version of 2 parses without complaint: the reader checks the form only, and from_check is
  // where v is judged.
  const auto array_form = parse_cached_check(R"([2,"b","1","p","c",5,["blocked","why"]])").value();
  EXPECT_EQ(array_form.v, 2);
  EXPECT_EQ(array_form.response.reason, "why");
}

TEST(VersionCheckFile, ReadingLogsOnlyContentFaults) {
  std::string pattern = (fs::temp_directory_path() / "svc-version-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const fs::path file = folder / "version-check.json";
  std::ostringstream log;
  EXPECT_FALSE(read_cached_check(file, log));  // missing
  // Well-formed JSON that lacks the second member. The text is seven characters long, so column 7
  // in the expected message is its closing brace.
  std::ofstream(file) << "{\"v\":1}";
  EXPECT_FALSE(read_cached_check(file, log));
  EXPECT_EQ(log.str(), "[version] ignoring " + file.string() + ": missing field `backend` at line 1 column 7\n");
  // A second stream, so that the line logged above does not hide whether the next cases stay
  // silent.
  std::ostringstream quiet;
  // The byte 0xff never occurs in UTF-8, so this file is dropped before it is parsed.
  std::ofstream(file, std::ios::trunc) << "\xff";
  EXPECT_FALSE(read_cached_check(file, quiet));
  // One byte over the limit. Spaces are valid UTF-8 but hold no record, so if the limit were not
  // applied the parser would fail and leave a log line.
  std::ofstream(file, std::ios::trunc) << std::string(kMaxVersionCheckFileBytes + 1, ' ');
  EXPECT_FALSE(read_cached_check(file, quiet));
  EXPECT_EQ(quiet.str(), "");
  // The folder "sub" does not exist yet; the write has to create it.
  ASSERT_TRUE(write_cached_check(folder / "sub" / "version-check.json", blocked_cache()));
  EXPECT_EQ(read_cached_check(folder / "sub" / "version-check.json", quiet), blocked_cache());
  EXPECT_FALSE(fs::exists(folder / "sub" / "version-check.json.tmp"));
  fs::create_directory(folder / "held");
  fs::create_directories(folder / "held" / "version-check.json" / "inside");  // a folder the rename cannot replace
  auto refused = write_cached_check(folder / "held" / "version-check.json", blocked_cache());
  ASSERT_FALSE(refused);
  // rfind with position 0 tests for a prefix, since the reason after the path is the system's own
  // wording.
  EXPECT_EQ(refused.error().rfind("cannot write " + (folder / "held" / "version-check.json").string() + ": ", 0), 0u);
  EXPECT_FALSE(fs::exists(folder / "held" / "version-check.json.tmp"));
  fs::remove_all(folder);
}

TEST(VersionStatusRecord, OnlyAMatchingCachedBlockStandsInForAnAnswer) {
  const CheckFailed failed{"offline"};
  CachedCheck other_version = blocked_cache();
  other_version.app_version = "1.3.0";
  CachedCheck other_channel = blocked_cache();
  other_channel.channel = "beta";
  CachedCheck other_backend = blocked_cache();
  other_backend.backend = "https://other";
  CachedCheck v2 = blocked_cache();
  v2.v = 2;
  CachedCheck ok = blocked_cache();
  // Every part of the key still matches here; only the status is not a block, and that alone must
  // keep the record from being used.
  ok.response.status = CheckStatus::kUpdateAvailable;

  // The present time is 99 and the cached one 1700000000, so the checks below can tell which of
  // the two was taken.
  const VersionStatus first = VersionStatus::from_check(kKey, true, NoAttempt{}, blocked_cache(), 99);
  EXPECT_EQ(first.state, CheckStatus::kBlocked);
  EXPECT_TRUE(first.from_cache);
  EXPECT_EQ(first.checked_at, 1700000000u);
  EXPECT_EQ(first.error, std::nullopt);
  EXPECT_EQ(first.latest_version, "1.5.0");

  const VersionStatus after_failure = VersionStatus::from_check(kKey, true, failed, blocked_cache(), 99);
  EXPECT_EQ(after_failure.state, CheckStatus::kBlocked);
  EXPECT_EQ(after_failure.error, "offline");

  // Each record fails one condition, and the result must carry nothing over from it, not even the
  // latest version; the error of the failed check remains.
  for (const CachedCheck& unused : {other_version, other_channel, other_backend, v2, ok}) {
    const VersionStatus s = VersionStatus::from_check(kKey, true, failed, unused, 99);
    EXPECT_EQ(s.state, CheckStatus::kUnknown);
    EXPECT_FALSE(s.from_cache);
    EXPECT_EQ(s.latest_version, std::nullopt);
    EXPECT_EQ(s.error, "offline");
  }
  // The matching block and the failure are both passed in, yet the result equals a status with no
  // answer and no error.
  EXPECT_EQ(VersionStatus::from_check(kKey, false, failed, blocked_cache(), 99),
            VersionStatus::without_answer(kKey, false));

  CheckResponse answer;
  answer.status = CheckStatus::kOk;
  // The cached block matches the key, but an answer that did arrive goes first and takes the
  // present time.
  const VersionStatus fresh = VersionStatus::from_check(kKey, true, answer, blocked_cache(), 1234);
  EXPECT_EQ(fresh.state, CheckStatus::kOk);
  EXPECT_EQ(fresh.checked_at, 1234u);
  EXPECT_FALSE(fresh.from_cache);

  // The cached block has no minimum version, message, notes or address, so those names are missing
  // from the text instead of standing there as null.
  EXPECT_EQ(version_status_json(after_failure),
            R"({"state":"blocked","configured":true,"currentVersion":"1.4.0","platform":"linux-x86_64",)"
            R"("channel":"stable","latestVersion":"1.5.0","reason":"security","checkedAt":1700000000,)"
            R"("fromCache":true,"error":"offline"})");
  EXPECT_EQ(version_status_json(VersionStatus::without_answer(kKey, false)),
            R"({"state":"unknown","configured":false,"currentVersion":"1.4.0","platform":"linux-x86_64",)"
            R"("channel":"stable","fromCache":false})");
}

TEST(VersionCheckCleaning, ClipsTextsByCharactersAndTrustsOnlyTheDownloadHosts) {
  EXPECT_EQ(clip_text(std::nullopt, 5), std::nullopt);
  // U+3000 is the ideographic space, which a trim of ASCII white space alone would leave in place.
  EXPECT_EQ(clip_text(std::string(" \u3000 "), 5), std::nullopt);
  EXPECT_EQ(clip_text(std::string(3000, 'm'), 2000), std::string(2000, 'm'));
  // Each emoji is one scalar of four bytes, so 20000 of them are 80000 bytes and still within the
  // limit; the one added below is cut off.
  std::string emoji;
  for (int i = 0; i < 20000; ++i) emoji += "😀";
  EXPECT_EQ(clip_text(emoji, 20000), emoji);
  EXPECT_EQ(clip_text(emoji + "😀", 20000), emoji);

  struct Row {
    std::string url;
    std::optional<std::string> trusted;
  };
  // The second row is trimmed, put in lower case, loses the default port 443 and gains the path
  // "/". The others fail on the scheme, a user or password, another port, or a host that is not
  // exactly one of the two: a subdomain, a trailing dot, a bare number address and a longer name
  // that merely begins like one.
  const Row rows[] = {
      {"https://vantorel.com/download", "https://vantorel.com/download"},
      {"  https://DOWNLOADS.Vantorel.com:443  ", "https://downloads.vantorel.com/"},
      {"http://vantorel.com/", std::nullopt},
      {"ftp://vantorel.com/", std::nullopt},
      {"https://user@vantorel.com/", std::nullopt},
      {"https://:pw@vantorel.com/", std::nullopt},
      {"https://vantorel.com:8443/", std::nullopt},
      {"https://evil.vantorel.com/", std::nullopt},
      {"https://vantorel.com./", std::nullopt},
      {"https://93.184.216.34/", std::nullopt},
      {"https://vantorel.com.evil.net/", std::nullopt},
      {"vantorel.com", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(is_trusted_download_url(row.url), row.trusted) << row.url;

  // One member for each way of cleaning: white space alone becomes absent, 70 digits are cut to
  // 64, an address on another host is dropped, and force_update stays false rather than becoming
  // absent.
  CheckResponse raw;
  raw.status = CheckStatus::kUpdateAvailable;
  raw.message = "   ";
  raw.latest = std::string(70, '9');
  raw.download_url = "https://elsewhere.example/";
  raw.force_update = false;
  const CheckResponse cleaned = clean_check_response(raw);
  EXPECT_EQ(cleaned.message, std::nullopt);
  EXPECT_EQ(cleaned.latest, std::string(64, '9'));
  EXPECT_EQ(cleaned.download_url, std::nullopt);
  EXPECT_EQ(cleaned.force_update, false);
}

}  // namespace
}  // namespace vantorel::shell::account
