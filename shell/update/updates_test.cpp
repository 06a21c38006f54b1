/*
 * Runs Updates end to end against an HTTP server on the loopback address, with signed packages and
 * an install folder in a temporary directory. A test sets what the host serves with offer, builds
 * an Updates through its Fixture, and then looks at the returned error, the files on disk and the
 * log. The host's count of package requests tells a refusal made before the download from one made
 * after it. The handlers run on server threads, so they and offer share the served content under
 * lock_.
 */
#include "shell/update/updates.hpp"

#include <httplib.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <thread>

#include "shell/update/testing/update_fixtures.hpp"

namespace vantorel::shell::update {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// A release host on 127.0.0.1: the manifest and the package, as the test sets them.
class FakeReleaseHost {
 public:
  FakeReleaseHost() {
    server_.Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(lock_);
      res.set_content(manifest, "application/json");
    });
    server_.Get("/pkg.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(lock_);
      // Counted before the delay, so a request shows up even while its answer is held back.
      ++package_requests;
      // The sleep holds lock_, so a call to offer in the meantime waits for it.
      if (package_delay.count()) std::this_thread::sleep_for(package_delay);
      res.set_content(package, "application/gzip");
    });
    // The system picks a free port, so hosts in parallel runs do not collide. Binding comes before
    // the thread starts because url() needs the port.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks, hence the thread. The wait that follows keeps a test from sending
    // a request before the server runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeReleaseHost() {
    // Stopping makes the listening call return, without which join would wait forever. Destroying
    // the thread unjoined would end the process.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // extra is pasted between two JSON members, so it must end with a comma or be empty. The default
  // notes are only white space, to show that such notes are dropped.
  void offer(const std::string& version, const std::string& package_bytes, const std::string& signature_file,
             const std::string& extra = R"("notes":"  \n","pub_date":"2025-03-07",)") {
    std::lock_guard lock(lock_);
    package = package_bytes;
    // The manifest carries the whole signature file as base64 text, and the package address points
    // back to this host.
    manifest = R"({"version":")" + version + R"(",)" + extra + R"("platforms":{"linux-x86_64":{"url":")" +
               url("/pkg.tar.gz") + R"(","signature":")" + b64(signature_file) + R"("}}})";
  }

  std::mutex lock_;
  std::string manifest, package;
  int package_requests = 0;
  std::chrono::milliseconds package_delay{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Members are built in declaration order, so dir must stay ahead of the paths derived from it.
struct Fixture {
  TempFolder dir;
  FakeReleaseHost host;
  Signer signer;
  std::ostringstream log;
  fs::path install = dir.path() / "opt" / "vantorel";
  fs::path state_file = dir.path() / "config" / "update-state.json";
  std::uint64_t clock = 1'000'000;

  // The old content lets a test tell an untouched install from a swapped one by reading a single
  // file.
  Fixture() { write_file(install / "vantorel-desktop", "old program"); }

  std::unique_ptr<Updates> updates(std::optional<std::string> feed = std::nullopt) {
    UpdateSettings s;
    s.feed_url = feed ? feed : host.url("/latest.json");
    s.state_file = state_file;
    s.public_key = signer.public_key_setting();
    // The version the tests play against: 0.6.0 counts as newer, 0.5.2 as up to date.
    s.current_version = "0.5.2";
    s.install_folder = install;
    s.program = "vantorel-desktop";
    s.timeout = std::chrono::seconds(10);
    // Reads clock on each call, so a test can move time after the object is built. It captures the
    // fixture, which must therefore outlive the Updates made here.
    s.now_seconds = [this] { return clock; };
    return std::make_unique<Updates>(std::move(s), log);
  }
  std::string new_package() const { return tar_gz({{"vantorel-desktop", AE_IFREG, "new program", "", false, 0755}}); }
};

TEST(Updates, WithoutAFeedNothingIsCheckedOrWritten) {
  Fixture f;
  UpdateSettings s;
  // No key and no version are set either, so the expected error also shows that the missing feed
  // is noticed before those are parsed.
  s.state_file = f.state_file;
  Updates updates(std::move(s), f.log);
  EXPECT_FALSE(updates.configured());
  EXPECT_FALSE(updates.background_check_due());
  const UpdateError expected{"not_configured", "Updates are not configured in this build.", std::nullopt};
  EXPECT_EQ(updates.check_for_update().error(), expected);
  // install has nothing remembered, runs the check itself and passes its error on unchanged. The
  // empty braces are an empty progress callback.
  EXPECT_EQ(updates.install({}).error(), expected);
  EXPECT_FALSE(fs::exists(f.state_file));
  EXPECT_FALSE(updates.installing());
}

TEST(Updates, ANewerSignedPackageIsDescribedDownloadedWithProgressAndSwappedIn) {
  Fixture f;
  const std::string package = f.new_package();
  f.host.offer("0.6.0", package, f.signer.signature_file(package));
  auto updates = f.updates();
  // Due because no state file exists yet.
  EXPECT_TRUE(updates->background_check_due());

  auto info = updates->check_for_update();
  ASSERT_TRUE(info.has_value()) << info.error().message;
  ASSERT_TRUE(info.value().has_value());
  // The blank notes are gone, and the unset message and downloadUrl leave no member behind.
  EXPECT_EQ(update_info_json(*info.value()),
            R"({"version":"0.6.0","currentVersion":"0.5.2","date":"2025-03-07","installable":true})");
  EXPECT_EQ(read_file(f.state_file), R"({"lastCheck":1000000})");

  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
  auto installed = updates->install([&](std::uint64_t n, std::optional<std::uint64_t> total) { progress.emplace_back(n, total); });
  ASSERT_TRUE(installed.has_value()) << installed.error().message;
  EXPECT_EQ(read_file(f.install / "vantorel-desktop"), "new program");
  ASSERT_FALSE(progress.empty());
  // The last report must be the complete one, with the received count equal to the total, even
  // though reports are throttled.
  EXPECT_EQ(progress.back(), (std::pair<std::uint64_t, std::optional<std::uint64_t>>{package.size(), package.size()}));
  EXPECT_EQ(updates->installed_program(), f.install / "vantorel-desktop");
  EXPECT_FALSE(updates->installing());
  // One search for the three joined lines checks their order and that nothing is logged between
  // them.
  EXPECT_NE(f.log.str().find("[updates] installing 0.6.0\n[updates] download complete, installing\n"
                             "[updates] installed; relaunching\n"),
            std::string::npos);
}

TEST(Updates, AFailedVerificationKeepsTheOldInstallAndALaterInstallMayRetry) {
  Fixture f;
  const std::string package = f.new_package();
  std::string tampered = package;
  // Flips one bit in the middle of the package while the signature stays that of the intact one.
  // Signer and version therefore pass, and the failure comes only from the content check after the
  // download.
  tampered[tampered.size() / 2] ^= 0x20;
  f.host.offer("0.6.0", tampered, f.signer.signature_file(package));
  auto updates = f.updates();
  auto failed = updates->install({});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), (UpdateError{"update", "update failed: the package signature does not match its content", std::nullopt}));
  EXPECT_EQ(read_file(f.install / "vantorel-desktop"), "old program");
  EXPECT_FALSE(updates->installing());

  // The same Updates object is used again, so an installing flag left set by the failure would
  // show up here as busy.
  f.host.offer("0.6.0", package, f.signer.signature_file(package));
  ASSERT_TRUE(updates->check_for_update().has_value());
  EXPECT_TRUE(updates->install({}).has_value());
  EXPECT_EQ(read_file(f.install / "vantorel-desktop"), "new program");
}

TEST(Updates, TheRunningVersionOfferedForgetsTheRememberedUpdateAndInstallsNothing) {
  Fixture f;
  const std::string package = f.new_package();
  f.host.offer("0.6.0", package, f.signer.signature_file(package));
  auto updates = f.updates();
  ASSERT_TRUE(updates->check_for_update().value().has_value());
  // The running version compares as 0, not above it, so the second check overwrites the remembered
  // 0.6.0 with nothing.
  f.host.offer("0.5.2", package, f.signer.signature_file(package));
  // Moves the clock from 1000000 to 1000005, so the file below shows that a check finding nothing
  // newer is recorded too.
  f.clock += 5;
  auto none = updates->check_for_update();
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none.value().has_value());
  EXPECT_EQ(read_file(f.state_file), R"({"lastCheck":1000005})");
  // With nothing remembered, install asks the feed once more, and the answer is still the running
  // version.
  EXPECT_EQ(updates->install({}).error(), (UpdateError{"not_found", "Vantorel is up to date.", std::nullopt}));
  EXPECT_EQ(f.host.package_requests, 0);
  EXPECT_FALSE(updates->installing());
}

TEST(Updates, ASignatureThatDoesNotBindTheAnnouncedNewerReleaseIsRefusedBeforeTheDownload) {
  // Signs with a key other than the one the fixture puts into public_key.
  const Signer stranger(9);
  struct Row {
    const char* what;
    std::string announced;
    // A function rather than a text, because each row gets a fresh Fixture and must sign with that
    // one's key.
    std::function<std::string(const Fixture&, const std::string& package)> signature;
    std::string refusal;
  };
  const Row rows[] = {
      {"an old release announced as a new one", "9.9.9",
       [](const Fixture& f, const std::string& p) { return f.signer.signature_file(p, true, "vantorel 0.4.0"); },
       "update failed: the package is signed for version 0.4.0, not for the announced 9.9.9"},
      {"a signature that names no release", "0.6.0",
       [](const Fixture& f, const std::string& p) { return f.signer.signature_file(p, true, "timestamp:1 file:pkg.tar.gz"); },
       "update failed: the package signature names no version (its trusted comment must carry it, as \"vantorel "
       "0.6.0\" does)"},
      {"another key", "0.6.0", [&](const Fixture&, const std::string& p) { return stranger.signature_file(p); },
       "update failed: the package is signed with another key than the updater's"},
      {"a comment changed after signing", "0.6.0",
       [](const Fixture& f, const std::string& p) {
         std::string s = f.signer.signature_file(p, true, "vantorel 0.4.0");
         // Both texts are 14 characters long, so only the comment changes while the signature
         // bytes stay those made for 0.4.0.
         s.replace(s.find("vantorel 0.4.0"), 14, "vantorel 0.6.0");
         return s;
       },
       "update failed: the signature's trusted comment was altered"},
  };
  for (const Row& row : rows) {
    // A new fixture per row starts the request count at 0 and the log empty, so neither can carry
    // over from the row before.
    Fixture f;
    const std::string package = f.new_package();
    f.host.offer(row.announced, package, row.signature(f, package));
    auto updates = f.updates();
    // No check was made beforehand, so install fetches the manifest itself and the refusal rests
    // on what that brought.
    auto refused = updates->install({});
    ASSERT_FALSE(refused) << row.what;
    EXPECT_EQ(refused.error(), (UpdateError{"update", row.refusal, std::nullopt})) << row.what;
    EXPECT_EQ(f.host.package_requests, 0) << row.what;  // refused before the package was fetched
    EXPECT_EQ(read_file(f.install / "vantorel-desktop"), "old program");
    EXPECT_NE(f.log.str().find("[updates] install refused: " + row.refusal + "\n"), std::string::npos) << f.log.str();
  }
  // The release signing's own form binds too.
  Fixture f;
  const std::string package = f.new_package();
  f.host.offer("0.6.0", package, f.signer.signature_file(package, true, "vantorel 0.6.0"));
  ASSERT_TRUE(f.updates()->install({}));
  EXPECT_EQ(read_file(f.install / "vantorel-desktop"), "new program");
  // Every refusal is logged, not only those of a signature.
  Fixture none;
  // Offers the running version, so the install ends as not_found before its signature is looked
  // at.
  none.host.offer("0.5.2", package, none.signer.signature_file(package, true, "vantorel 0.5.2"));
  EXPECT_EQ(none.updates()->install({}).error().code, std::string_view("not_found"));
  EXPECT_NE(none.log.str().find("[updates] install refused: Vantorel is up to date.\n"), std::string::npos);
}

TEST(Updates, AnUnreachableOrRefusedFeedIsANetworkOrUpdateErrorAndKeepsTheState) {
  Fixture f;
  // One second before the fixture's clock of 1000000, so no check is due, and a value that a new
  // record would visibly replace.
  write_file(f.state_file, R"({"lastCheck":999999})");
  struct Row {
    std::string feed;
    const char* code;
    std::string message_start;
  };
  // The rows fail at different stages: an HTTP error answer, a connection that is not made, and an
  // address refused before any request. Plain http is accepted for the loopback host but not for
  // the last row's.
  const Row rows[] = {
      {f.host.url("/missing.json"), "network", "cannot check for updates: the server answered HTTP 404"},
      {"http://127.0.0.1:1/latest.json", "network", "cannot check for updates: "},
      {"http://example.com/latest.json", "update", "update failed: \"http://example.com/latest.json\" is not an https"},
  };
  for (const Row& row : rows) {
    auto updates = f.updates(row.feed);
    EXPECT_FALSE(updates->background_check_due());
    auto failed = updates->check_for_update();
    ASSERT_FALSE(failed.has_value()) << row.feed;
    EXPECT_STREQ(failed.error().code, row.code);
    // Only the start is compared, since the rest of a connection error depends on the system.
    EXPECT_TRUE(failed.error().message.starts_with(row.message_start)) << failed.error().message;
    if (std::string_view(row.code) == "network") {
      EXPECT_EQ(failed.error().hint, "Check your internet connection and try again.");
    }
    // Unchanged content shows that a check is recorded only after a manifest was fetched and
    // parsed.
    EXPECT_EQ(read_file(f.state_file), R"({"lastCheck":999999})");
  }
}

TEST(Updates, ASecondInstallWhileOneRunsIsBusy) {
  Fixture f;
  const std::string package = f.new_package();
  f.host.offer("0.6.0", package, f.signer.signature_file(package));
  // Holds the first installation in its download long enough for the second call to find the flag
  // set.
  f.host.package_delay = std::chrono::milliseconds(400);
  auto updates = f.updates();
  ASSERT_TRUE(updates->check_for_update().has_value());
  std::thread first([&] { EXPECT_TRUE(updates->install({}).has_value()); });
  while (!updates->installing()) std::this_thread::yield();
  // The flag is set before the download begins, so this call is turned away at once instead of
  // waiting for the first.
  EXPECT_EQ(updates->install({}).error(), (UpdateError{"busy", "the update is already being installed", std::nullopt}));
  first.join();
  // Read after the join, when the first installation is over; a count of 1 shows that the refused
  // call fetched nothing.
  EXPECT_EQ(f.host.package_requests, 1);
}

}  // namespace
}  // namespace vantorel::shell::update
