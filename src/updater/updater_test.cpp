/*
 * Drives the updater end to end against a local HTTPS server, with certificates, keys and
 * signatures made when the suite starts. Each test publishes feeds under its own paths, points the
 * settings at one and looks at what comes out: standard error, emitted events, progress and what
 * the launcher received. The fixture's server, keys and temporary folder are shared by its tests,
 * so a route stays until it is replaced and leftover update folders would be visible to later
 * cases. The last test runs a real shell script through the command launcher and needs none of
 * this.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "test_support/https_test_server.h"
#include "test_support/test_keys.h"
#include "updater/startup_check.h"
#include "updater/updater_plugin.h"

namespace halvorine::updater {
namespace {

using namespace halvorine::updater::testing;
using json = Json;

// Stands in for a real launch and starts nothing. It looks at the file and its folder during the
// call, because that is when both must be in place.
struct RecordingLauncher : InstallerLauncher {
  int calls = 0;
  std::string installer;
  std::string installer_bytes;  // read at launch time, as the installer would see it
  std::filesystem::perms folder_perms{};
  std::vector<std::string> arguments;
  Status launch(const std::string& path, const std::vector<std::string>& args) override {
    ++calls;
    installer = path;
    installer_bytes = read_text(path);
    folder_perms = std::filesystem::status(std::filesystem::path(path).parent_path()).permissions();
    arguments = args;
    return done();
  }
};

struct Emitted {
  std::string event;
  json payload;
};

class UpdaterFlow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first because the certificates, keys and installer are written into it, and
    // the server needs the certificates.
    dir_ = new TempDir();
    certs_ = new TestCertificates(TestCertificates::make(dir_->path() / "tls"));
    keys_ = new TestKeyPair(TestKeyPair::make(dir_->path() / "keys", "test-release"));
    server_ = new HttpsTestServer(*certs_);
    // The explicit length keeps the bytes after the embedded NUL, where a plain C string would end
    // after 3. The whole is 22 + 200000 = 200022 bytes, far more than one 16384-byte write by the
    // server.
    installer_ = std::string("MZ\x90\x00 passive installer ", 22) + std::string(200000, 'i');
    write_text(dir_->path() / "setup.exe", installer_);
    signature_b64_ = base64(keys_->sign(dir_->path() / "setup.exe"));
    write_text(dir_->path() / "other.exe", installer_ + "!");
    // A proper signature from the right key, but over a file one byte longer. Used with setup.exe,
    // it fails on the content and not on the key.
    foreign_signature_b64_ = base64(keys_->sign(dir_->path() / "other.exe"));
    // The old value is saved before it is replaced, so that teardown can put it back for tests
    // outside this fixture.
    if (const char* old = getenv("TMPDIR")) old_tmpdir_ = old;
    setenv("TMPDIR", (dir_->path()).c_str(), 1);  // downloads land in the test's own folder
  }
  static void TearDownTestSuite() {
    // The server goes first, which joins its thread; the folder goes last, because the others were
    // made from files in it.
    delete server_;
    delete keys_;
    delete certs_;
    delete dir_;
    // An empty saved value stands for a variable that was not set, so it is removed and not set to
    // an empty text.
    if (old_tmpdir_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
  }

  // The date is passed as JSON so that a test can publish null as well as a text. Both platforms
  // carry the same signature; only the Windows entry is the default target.
  static std::string feed(const std::string& version, const std::string& signature, const json& pub_date,
                          const std::string& installer_path = "/downloads/Halvo-POS-Windows-x64-setup.exe") {
    return json{{"version", version},
                {"notes", "Faster receipts\nFixed label margins"},
                {"pub_date", pub_date},
                {"platforms",
                 {{"windows-x86_64", {{"url", server_->url(installer_path)}, {"signature", signature}}},
                  {"darwin-aarch64", {{"url", server_->url("/mac.tar.gz")}, {"signature", signature}}}}}}
        .dump();
  }

  // A complete, working set of values. Failure cases copy it and change one thing, so the failure
  // can have only that cause.
  UpdaterSettings settings(const std::string& feed_path = "/tauri-updates.json") const {
    UpdaterSettings s;
    s.endpoints = {server_->url(feed_path)};
    s.pubkey = keys_->pubkey_setting();
    s.current_version = "3.11.423";
    s.ca_file = certs_->ca_file.string();
    return s;
  }

  // Runs the start-up check and returns what it wrote to standard error and what it emitted.
  static std::pair<std::string, std::vector<Emitted>> run_startup_check(const UpdaterSettings& s) {
    std::vector<Emitted> emitted;
    ::testing::internal::CaptureStderr();
    // The check runs on the calling thread, so everything it writes falls between starting and
    // ending the capture.
    startup_update_check(s, [&](const std::string& e, const json& p) { emitted.push_back({e, p}); });
    return {::testing::internal::GetCapturedStderr(), emitted};
  }

  static std::vector<std::filesystem::path> update_folders() {
    std::vector<std::filesystem::path> found;
    // The prefix is the one the download gives its folders. It works as a leak check because
    // TMPDIR points at the directory listed here.
    for (auto& entry : std::filesystem::directory_iterator(dir_->path()))
      if (entry.path().filename().string().rfind("halvorine-update-", 0) == 0) found.push_back(entry.path());
    return found;
  }

  static inline TempDir* dir_;
  static inline TestCertificates* certs_;
  static inline TestKeyPair* keys_;
  static inline HttpsTestServer* server_;
  static inline std::string installer_;
  static inline std::string signature_b64_;
  static inline std::string foreign_signature_b64_;
  static inline std::string old_tmpdir_;
};

void expect_one_failure_line(const std::string& err, const std::string& detail, const std::string& name) {
  // rfind with position 0 tests for a prefix. Together with exactly one newline, found at the end,
  // it shows that the output is a single whole line.
  EXPECT_EQ(err.rfind("Updater check failed: ", 0), 0u) << name << ": " << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << name << ": " << err;
  EXPECT_EQ(err.back(), '\n') << name;
  EXPECT_NE(err.find(detail), std::string::npos) << name << ": " << err;
}

TEST_F(UpdaterFlow, WithTheNetworkDownWritesOneFailureLine) {
  UpdaterSettings s = settings();
  // The port was bound and released a moment before, so the connection is refused and no server
  // answers.
  s.endpoints = {"https://127.0.0.1:" + std::to_string(closed_loopback_port()) + "/tauri-updates.json"};
  auto [err, emitted] = run_startup_check(s);
  expect_one_failure_line(err, "127.0.0.1", "closed port");
  EXPECT_TRUE(emitted.empty());
}

TEST_F(UpdaterFlow, EveryKindOfFailureWritesOneLineAndEmitsNothing) {
  server_->route("/feed-500", {500, "oops"});
  server_->route("/feed-not-json", {200, "<html>maintenance</html>"});
  // "3.12" has only two of the three numbers a semantic version needs.
  server_->route("/feed-bad-version", {200, feed("3.12", signature_b64_, "2026-11-10T17:40:00.199Z")});
  server_->route("/feed-bad-date", {200, feed("3.12.0", signature_b64_, "10/11/2026")});
  server_->route(
      "/feed-no-windows",
      {200, json{{"version", "3.12.0"},
                 {"platforms", {{"darwin-aarch64", {{"url", "https://x/y"}, {"signature", "c2ln"}}}}}}
                .dump()});
  // Nothing is wrong with this feed; the certificate case uses it so that trust is the only thing
  // that can fail.
  server_->route("/valid", {200, feed("3.12.0", signature_b64_, nullptr)});
  server_->route(
      "/feed-windows-unsigned",
      {200,
       json{{"version", "3.12.0"}, {"platforms", {{"windows-x86_64", {{"url", "https://x/y"}}}}}}.dump()});
  // The redirect leads from https to plain http, which the client must refuse to follow.
  server_->route("/to-plain-http",
                 {302, "", {{"Location", "http://127.0.0.1:" + std::to_string(server_->port()) + "/feed"}}});

  struct Case {
    const char* name;
    UpdaterSettings s;
    // A piece of the expected message, which shows that the case failed for its own reason and not
    // for another.
    const char* detail;
  } cases[] = {
      {"HTTP error", settings("/feed-500"), "HTTP 500"},
      {"not JSON", settings("/feed-not-json"), "not a JSON object"},
      {"bad version", settings("/feed-bad-version"), "version"},
      {"bad date", settings("/feed-bad-date"), "pub_date"},
      {"no entry for this program", settings("/feed-no-windows"), "windows-x86_64"},
      {"entry without a signature", settings("/feed-windows-unsigned"), "needs a url and a signature"},
      {"redirect to http", settings("/to-plain-http"), "not supported"},
      {"untrusted certificate",
       [&] {
         auto s = settings("/valid");
         // Without the CA file the client has only the system's authorities, and those do not know
         // the CA made for this run.
         s.ca_file.clear();
         return s;
       }(),
       "certificate"},
      {"plain http endpoint",
       [&] {
         auto s = settings();
         // Building the updater refuses this address, so no connection is attempted.
         s.endpoints = {"http://127.0.0.1/x"};
         return s;
       }(),
       "https"},
      {"broken public key",
       [&] {
         auto s = settings();
         s.pubkey = "@@";
         return s;
       }(),
       "public key"},
  };
  for (auto& c : cases) {
    auto [err, emitted] = run_startup_check(c.s);
    expect_one_failure_line(err, c.detail, c.name);
    EXPECT_TRUE(emitted.empty()) << c.name;
  }
}

TEST_F(UpdaterFlow, EmitsANewerReleaseOnce) {
  server_->route("/newer", {200, feed("3.12.0", signature_b64_, "2026-11-10T17:40:00.199Z")});
  server_->route("/undated", {200, feed("3.12.1", signature_b64_, nullptr)});
  server_->route("/same", {200, feed("3.11.423", signature_b64_, "2026-11-10T17:40:00.199Z")});
  // Versions compare by number: 9 is less than 11, so 3.9.999 is older than 3.11.423, although it
  // sorts later as text.
  server_->route("/older", {200, feed("3.9.999", signature_b64_, "2026-11-10T17:40:00.199Z")});
  // A redirect that stays on https is followed, so this must give the same payload as the feed it
  // points to.
  server_->route("/moved", {302, "", {{"Location", server_->url("/newer")}}});
  json odd_mac = json::parse(feed("3.12.0", signature_b64_, "2026-11-10T17:40:00.199Z"));
  // An entry that is not even an object, but for another platform: the Windows release must still
  // be announced.
  odd_mac["platforms"]["darwin-aarch64"] = "not yet";
  server_->route("/odd-mac", {200, odd_mac.dump()});

  struct Case {
    const char* path;
    json payload;  // null when nothing is emitted
  } cases[] = {
      {"/newer",
       {{"version", "3.12.0"},
        {"date", "2026-11-10 17:40:00.199 +00:00:00"},
        {"body", "Faster receipts\nFixed label margins"},
        {"download_url", server_->url("/downloads/Halvo-POS-Windows-x64-setup.exe")}}},
      {"/moved",
       {{"version", "3.12.0"},
        {"date", "2026-11-10 17:40:00.199 +00:00:00"},
        {"body", "Faster receipts\nFixed label margins"},
        {"download_url", server_->url("/downloads/Halvo-POS-Windows-x64-setup.exe")}}},
      {"/odd-mac",
       {{"version", "3.12.0"},
        {"date", "2026-11-10 17:40:00.199 +00:00:00"},
        {"body", "Faster receipts\nFixed label margins"},
        {"download_url", server_->url("/downloads/Halvo-POS-Windows-x64-setup.exe")}}},
      {"/undated",
       {{"version", "3.12.1"},
        {"date", nullptr},
        {"body", "Faster receipts\nFixed label margins"},
        {"download_url", server_->url("/downloads/Halvo-POS-Windows-x64-setup.exe")}}},
      {"/same", nullptr},
      {"/older", nullptr},
  };
  for (auto& c : cases) {
    auto [err, emitted] = run_startup_check(settings(c.path));
    // Success is silent whether or not something newer was found.
    EXPECT_EQ(err, "") << c.path;
    if (c.payload.is_null()) {
      EXPECT_TRUE(emitted.empty()) << c.path;
      continue;
    }
    // An assertion and not an expectation, because the next lines read the first element.
    ASSERT_EQ(emitted.size(), 1u) << c.path;
    EXPECT_EQ(emitted[0].event, "update-available");
    EXPECT_EQ(emitted[0].payload, c.payload) << emitted[0].payload.dump();
  }
}

TEST_F(UpdaterFlow, InstallsOnlyAVerifiedDownload) {
  const std::string installer_path = "/downloads/Halvo-POS-v3.12.0-Windows-x64-setup.exe";
  server_->route(installer_path, {200, installer_});
  // With no announced length, progress must start with a null length and the download must still
  // finish.
  server_->route("/unsized.exe", {200, installer_, {}, /*send_content_length=*/false});
  server_->route("/good", {200, feed("3.12.0", signature_b64_, nullptr, installer_path)});
  server_->route("/unsized", {200, feed("3.12.0", signature_b64_, nullptr, "/unsized.exe")});
  // The file is the right one but the signature belongs to other.exe, so only the verification can
  // stop this install.
  server_->route("/tampered", {200, feed("3.12.0", foreign_signature_b64_, nullptr, installer_path)});
  // No route exists for this path, so the server's default 404 answers.
  server_->route("/broken-download", {200, feed("3.12.0", signature_b64_, nullptr, "/missing.exe")});

  struct Case {
    const char* feed;
    json content_length;  // what "Started" announces
    const char* error;    // nullptr when it installs
  } cases[] = {
      {"/good", installer_.size(), nullptr},
      {"/unsized", nullptr, nullptr},
      {"/tampered", installer_.size(), "could not be verified"},
      {"/broken-download", nullptr, "HTTP 404"},
  };
  for (auto& c : cases) {
    auto launcher = std::make_shared<RecordingLauncher>();
    std::vector<int> exits;
    // A new plugin for each case, so no offer or download carries over from the one before.
    UpdaterPlugin plugin(settings(c.feed), launcher, {"--kiosk"}, [&](int code) { exits.push_back(code); });
    std::vector<std::pair<std::string, json>> events;
    auto on_progress = [&](const std::string& name, const json& data) { events.emplace_back(name, data); };

    auto offered = handle_updater_command(plugin, "check", json::object(), on_progress);
    // Even the tampered release is offered: a check reads the signature from the feed, and it is
    // verified only when downloading.
    ASSERT_TRUE(offered) << c.feed << ": " << offered.error();
    EXPECT_EQ(offered.value()["version"], "3.12.0");
    EXPECT_EQ(offered.value()["currentVersion"], "3.11.423");

    auto installed = handle_updater_command(plugin, "download_and_install", json::object(), on_progress);
    if (c.error) {
      ASSERT_FALSE(installed) << c.feed;
      EXPECT_NE(installed.error().find(c.error), std::string::npos) << c.feed << ": " << installed.error();
      // After a failure nothing may have been started, and the program must still be running.
      EXPECT_EQ(launcher->calls, 0) << c.feed;
      EXPECT_TRUE(exits.empty()) << c.feed;
      EXPECT_TRUE(update_folders().empty()) << c.feed << ": a refused download must not stay on disk";
      continue;
    }
    ASSERT_TRUE(installed) << c.feed << ": " << installed.error();
    ASSERT_EQ(launcher->calls, 1);
    EXPECT_EQ(launcher->installer_bytes, installer_);
    // The mask leaves only permission bits, and the result must be exactly 0700: full access for
    // the owner and none for others.
    EXPECT_EQ(launcher->folder_perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    // The passive mode's own switches come first, and the program's arguments follow /ARGS.
    EXPECT_EQ(launcher->arguments, (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "--kiosk"}));
    // Exactly one exit, with code 0.
    EXPECT_EQ(exits, std::vector<int>{0});

    // The least a finished download sends is one start, one chunk and one finish; this also guards
    // the first and last element read below.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(),
              (std::pair<std::string, json>{"Started", {{"contentLength", c.content_length}}}));
    EXPECT_EQ(events.back(), (std::pair<std::string, json>{"Finished", json::object()}));
    size_t received = 0;
    // Walks only the events between the first and the last. Chunk sizes may vary, but their sum
    // must be the full 200022 bytes.
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].first, "Progress");
      received += events[i].second["chunkLength"].get<size_t>();
    }
    EXPECT_EQ(received, installer_.size());
    // After a successful launch the plugin no longer owns the folder, so the test removes it. Left
    // behind, it would make the later failure cases count it as their own.
    std::filesystem::remove_all(std::filesystem::path(launcher->installer).parent_path());
  }
}

TEST_F(UpdaterFlow, InstallWaitsForACheckAndADownload) {
  server_->route("/good", {200, feed("3.12.0", signature_b64_, nullptr)});
  auto launcher = std::make_shared<RecordingLauncher>();
  UpdaterPlugin plugin(settings("/good"), launcher, {}, [](int) {});
  auto none = [](const std::string&, const json&) {};
  // No check has run, so there is no offer to download; the install after it has no file either.
  // Both must fail without reaching the launcher.
  EXPECT_FALSE(handle_updater_command(plugin, "download", json::object(), none));
  EXPECT_FALSE(handle_updater_command(plugin, "install", json::object(), none));
  auto unknown = handle_updater_command(plugin, "uninstall", json::object(), none);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Command plugin:updater|uninstall not found");
  EXPECT_EQ(launcher->calls, 0);
}

TEST(InstallerLauncher, RunsTheConfiguredProgramWithTheInstallerAndItsArguments) {
  TempDir dir;
  auto out = dir.path() / "argv.txt";
  auto installer = dir.path() / "setup.sh";
  // The script writes one argument per line to a side file and renames it when done, so the
  // awaited file appears only with its full content.
  write_text(installer, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() +
                            ".part' && mv '" + out.string() + ".part' '" + out.string() + "'\n");
  CommandInstallerLauncher launcher("/bin/sh");
  // "a b" would split and "$HOME" would expand if a shell command line were built from the
  // arguments; both must arrive unchanged.
  ASSERT_TRUE(launcher.launch(installer.string(), {"/P", "/R", "/UPDATE", "/ARGS", "a b", "$HOME"}));
  // The launch may return before the script has finished, so this waits for the file, for at most
  // 500 times 10 ms, or 5 seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_text(out), "/P\n/R\n/UPDATE\n/ARGS\na b\n$HOME\n");
  // An empty program name must be reported as a failed launch.
  EXPECT_FALSE(CommandInstallerLauncher("").launch(installer.string(), {}));
}

}  // namespace
}  // namespace halvorine::updater
