/*
 * Drives the UsbDk checks, the installer search and start, and the `sc` wrapper on simulated
 * machines described in JSON: files, registry, services and scripted program answers. A test hands
 * the machine's platform to the code, compares the returned value or message, and where a program
 * may be started also reads the machine's journal. Package checks compare hashes of file content,
 * so a test chooses whether a package counts as shipped by the hash it passes in. The message
 * texts are compared in full, so a change of wording must be made here too.
 */
#include "print/usbdk_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "print/sim_test_support.h"

namespace halvorine::print {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::sim_machine;

namespace fs = std::filesystem;

TEST(UsbdkInstalledCheck, DriverFileOrServiceKey) {
  // The two positive rows give one sign each, the driver file or the service key, so a check that
  // wanted both would fail them.
  const std::pair<const char*, bool> cases[] = {
      {R"({})", false},
      {R"({"files":["C:\\Windows\\System32\\drivers\\UsbDk.sys"]})", true},
      {R"({"registry":{"SYSTEM\\CurrentControlSet\\Services\\UsbDk":{}}})", true},
  };
  for (const auto& [machine, installed] : cases) {
    auto m = sim_machine(machine);
    EXPECT_EQ(usbdk_installed_check(m->platform()), installed) << machine;
  }
}

TEST(UsbSupportInstaller, FolderListAndDepthFirstSearch) {
  // The files are chosen as rivals: usbdk_0.9.msi sits one folder deeper than the expected
  // package, the upper-case name must match whatever its case, and the name ending in .msi.txt
  // must not pass for a package.
  auto m = sim_machine(R"({"program_path":"C:/Apps/POS/pos.exe",
      "files":["C:/Apps/POS/resources/drivers/readme.txt",
               "C:/Apps/POS/resources/drivers/x64/deeper/usbdk_0.9.msi",
               "C:/Apps/POS/resources/drivers/x64/USBDK_1.0.22_X64.MSI",
               "C:/Apps/POS/resources/drivers/x64/UsbDk_1.0.22_x64.msi.txt"]})");
  auto& p = m->platform();
  const auto dirs = usb_support_installer_dirs(p, AppPaths{"C:/Apps/POS/resources", "C:/elsewhere"});
  // These are the paths that two bases, the program's folder and the resource folder, give when
  // each adds itself, `drivers`, `resources` and `resources/drivers`. That makes eight paths, two
  // of which occur twice because the resource folder lies inside the program's folder, so six
  // remain. C:/elsewhere adds nothing.
  EXPECT_THAT(dirs, ElementsAre(fs::path("C:/Apps/POS"), fs::path("C:/Apps/POS/drivers"),
                                fs::path("C:/Apps/POS/resources"), fs::path("C:/Apps/POS/resources/drivers"),
                                fs::path("C:/Apps/POS/resources/resources"),
                                fs::path("C:/Apps/POS/resources/resources/drivers")));
  // Plain entries of a folder before its subfolders, so the shallower package wins.
  EXPECT_EQ(find_usb_support_installer(p, "C:/Apps/POS/resources"),
            fs::path("C:/Apps/POS/resources/drivers/x64/USBDK_1.0.22_X64.MSI"));
  // A path that is a file, and a folder that does not exist, both give no package instead of an
  // error, so callers can try candidate folders without checking them first.
  EXPECT_FALSE(find_usb_support_installer(p, "C:/Apps/POS/resources/drivers/readme.txt"));
  EXPECT_FALSE(find_usb_support_installer(p, "C:/nowhere"));

  // The package found is offered only when it is the one shipped with the program.
  const AppPaths app{"C:/Apps/POS/resources", {}};
  // The simulated files are listed by path alone and have no content, so the hash of zero bytes
  // makes this package the shipped one. The second call falls back to the recorded hash, which the
  // same package fails, and the installer is then reported as unavailable although a file was
  // found.
  EXPECT_EQ(usb_printing_status_json(usb_printing_status(p, app, sha256_hex({}))).dump(),
            R"({"usbdk_installed":false,"installer_available":true})");
  EXPECT_EQ(usb_printing_status_json(usb_printing_status(p, app)).dump(),
            R"({"usbdk_installed":false,"installer_available":false})");
}

// The simulated machine ships the stand-in package whose hash the build records by default.
TEST(UsbSupportInstaller, TheDefaultMachineShipsTheRecordedPackage) {
  // This ties the default machine to the default hash argument: changing the package content on
  // one side without the recorded hash on the other breaks the check.
  auto m = sim_machine(platform::sim::SimMachine::default_description());
  auto& p = m->platform();
  const fs::path package = "C:/Program Files/Halvorine POS/resources/drivers/UsbDk_1.0.22_x64.msi";
  EXPECT_TRUE(check_usb_support_installer(p, package).ok());
  EXPECT_EQ(usb_support_installer_report(p, usb_support_installer_dirs(p, {})),
            "USB support installer: " + package.string() + " (shipped with this app)");
  // A fixed, well-known digest is needed because other tests compute their expected hash with
  // sha256_hex itself and would not notice a function that is consistently wrong.
  EXPECT_EQ(sha256_hex(std::vector<std::uint8_t>{'a', 'b', 'c'}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(InstallUsbPrintingSupport, StartsTheElevatedInstallerOrSaysWhy) {
  // The JSON content here and the characters hashed below must stay the same text; if one is
  // edited alone, the two rows that expect a launch turn into refusals.
  const std::string package =
      R"("files":[{"path":"C:/Program Files/POS/drivers/UsbDk_1.0.22_x64.msi","content":"the shipped package"}])";
  const std::string shipped = sha256_hex(std::vector<std::uint8_t>{
      't', 'h', 'e', ' ', 's', 'h', 'i', 'p', 'p', 'e', 'd', ' ', 'p', 'a', 'c', 'k', 'a', 'g', 'e'});
  // An empty `launches` is a claim of its own: nothing may be started elevated in that case.
  struct Case {
    std::string machine;
    bool ok;
    const char* message;
    std::vector<std::string> launches;
  };
  // The first row has the driver but no package and still succeeds, so the installed check must
  // come before the search. The `runas` results follow the ShellExecute convention that values
  // above 32 mean the program started: 42 gives the waiting message, while 5 gives a failure that
  // quotes the code. Even the failed start is journaled. The package path is quoted because it
  // contains spaces, which would otherwise split it in the msiexec command line.
  const Case cases[] = {
      {R"({"files":["C:/Windows/System32/drivers/UsbDk.sys"]})",
       true,
       "USB printing support is already installed. Click Test Print. If nothing prints, restart your PC once "
       "(required after first install), then Re-scan and try again.",
       {}},
      {R"({})",
       false,
       "USB support installer not found in this app install. Reinstall the latest Halvorine POS Windows app "
       "from the "
       "website.",
       {}},
      {"{" + package + R"(,"runas":{"result":42}})",
       true,
       "USB support is installing. Approve the Windows admin prompt, wait about 30 seconds, then click "
       "Re-scan and "
       "Test Print.",
       {"runas C:/Windows/System32/msiexec.exe /i \"\\\\?\\C:\\Program "
        "Files\\POS\\drivers\\UsbDk_1.0.22_x64.msi\" "
        "/quiet /norestart -> 42"}},
      {"{" + package + R"(,"runas":{"result":5}})",
       false,
       "Could not start USB support installer (code 5). Click Yes on the admin prompt, or restart the app as "
       "administrator.",
       {"runas C:/Windows/System32/msiexec.exe /i \"\\\\?\\C:\\Program "
        "Files\\POS\\drivers\\UsbDk_1.0.22_x64.msi\" "
        "/quiet /norestart -> 5"}},
      // Any other package under that name, dropped beside the program, never runs as administrator.
      {R"({"files":[{"path":"C:/Program Files/POS/drivers/UsbDk_1.0.22_x64.msi","content":"something else"}]})",
       false,
       "The USB support installer C:/Program Files/POS/drivers/UsbDk_1.0.22_x64.msi is not the one shipped "
       "with "
       "this app, so it was not started. Reinstall the latest Halvorine POS Windows app from the website.",
       {}},
  };
  for (const auto& c : cases) {
    auto m = sim_machine(c.machine);
    // Both folders lead to the same package, the second one through its `drivers` subfolder, yet a
    // single launch at most is expected.
    const auto r = install_usb_printing_support(
        m->platform(), {"C:/Program Files/POS/drivers", "C:/Program Files/POS"}, shipped);
    EXPECT_EQ(r.ok(), c.ok) << c.machine;
    EXPECT_EQ(r.ok() ? r.value() : r.error(), c.message);
    EXPECT_EQ(m->journal_text({"runas"}), c.launches);
  }
}

TEST(StartUsbdkService, TurnsScOutcomesIntoAdvice) {
  struct Case {
    const char* sc;  // a scripted answer to "sc start UsbDk", or empty for the machine's own sc
    const char* machine_extra;
    bool ok;
    const char* message;
  };
  // The first four rows use the machine's own service state, the rest a scripted reply. Two of
  // those exit with 5 but still count as success, because the text says 1056 or "already been
  // started". In the 1058 row the four characters \r\n\r\n become four spaces and the trailing
  // line break is trimmed, giving a one-line message. When both streams are blank the exit code is
  // shown instead.
  const Case cases[] = {
      {"", R"("admin":true,"services":{"UsbDk":{"installed":true}})", true, "UsbDk service started."},
      {"", R"("admin":true,"services":{"UsbDk":{"installed":true,"running":true}})", true,
       "UsbDk service is already running."},
      {"", R"("admin":true)", false,
       "UsbDk service is not installed. Use Settings → Hardware → Install USB support."},
      {"", R"("admin":false,"services":{"UsbDk":{"installed":true}})", false,
       "Could not start the UsbDk service (access denied). Run Halvorine POS as administrator to start the "
       "USB "
       "service, or from an elevated command prompt: sc start UsbDk."},
      {R"({"exit_code":5,"stdout":"[SC] StartService FAILED 1056:"})", "", true,
       "UsbDk service is already running."},
      {R"({"exit_code":5,"stdout":"The service has already been started."})", "", true,
       "UsbDk service is already running."},
      {R"({"exit_code":1058,"stdout":"[SC] StartService FAILED 1058:\r\n\r\nThe service cannot be started.\r\n"})",
       "", false,
       "Could not start the UsbDk service: [SC] StartService FAILED 1058:    The service cannot be started."},
      {R"({"exit_code":3,"stdout":"","stderr":"  "})", "", false,
       "Could not start the UsbDk service: exit code 3"},
  };
  for (const auto& c : cases) {
    std::string machine = "{";
    // Inserting at index 1 puts the arguments just after the opening brace, so {"exit_code":3,...}
    // becomes {"args":["start","UsbDk"],"exit_code":3,...}. The inserted text ends in a comma, so
    // a scripted answer must begin with a brace and hold at least one field.
    if (*c.sc)
      machine += std::string(R"("sc":[)") + std::string(c.sc).insert(1, R"("args":["start","UsbDk"],)") + "]";
    if (*c.machine_extra) machine += std::string(*c.sc ? "," : "") + c.machine_extra;
    machine += "}";
    auto m = sim_machine(machine);
    const auto r = start_usbdk_service(m->platform());
    EXPECT_EQ(r.ok(), c.ok) << machine;
    EXPECT_EQ(r.ok() ? r.value() : r.error(), c.message) << machine;
  }
}

TEST(RunSc, AppendsStandardErrorAndReportsAFailedStart) {
  auto m =
      sim_machine(R"({"sc":[{"args":["query","UsbDk"],"exit_code":2,"stdout":"out","stderr":"err\r\n"}]})");
  const auto r = run_sc(m->platform(), "query", "UsbDk");
  EXPECT_EQ(r.exit_code, 2);
  // The two streams are joined by a line break, and the \r\n after "err" survives: run_sc does not
  // trim, which leaves that to its callers.
  EXPECT_EQ(r.output, "out\nerr\r\n");
  EXPECT_THAT(m->journal_text({"run"}), ElementsAre(HasSubstr("run C:/Windows/System32/sc.exe query UsbDk")));

  auto missing = sim_machine(R"({"missing_programs":["sc.exe"]})");
  const auto none = run_sc(missing->platform(), "query", "UsbDk");
  // A program that could not start has no exit code, so -1 takes its place and the system's reason
  // travels in `output`, where a caller would otherwise find the text of `sc`.
  EXPECT_EQ(none.exit_code, -1);
  EXPECT_EQ(none.output, "failed to run sc: The system cannot find the file specified. (os error 2)");
}

}  // namespace
}  // namespace halvorine::print
