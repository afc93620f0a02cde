/*
 * Finds, verifies and launches the UsbDk installer package, reports on its state, and starts the
 * UsbDk service through sc. usb_support_installer_dirs builds the folder list; the report, the
 * status and the install take the first package found in such a list and compare its SHA-256 with
 * the shipped hash through check_usb_support_installer. Given the same folders, files and hash,
 * they therefore reach the same verdict. Files, registry, shell and processes are reached through
 * platform::Platform.
 */
#include "print/usbdk_service.h"

#include <sodium.h>

#include <algorithm>
#include <set>

#include "platform/text.h"
#include "print/text.h"
#include "print/windows_helpers.h"

// The build records the hash of the package it ships (src/print/CMakeLists.txt); a build that records
// none starts no installer.
#ifndef HALVORINE_USBDK_INSTALLER_SHA256
#define HALVORINE_USBDK_INSTALLER_SHA256 ""
#endif

namespace halvorine::print {

const std::string_view kShippedUsbInstallerSha256 = HALVORINE_USBDK_INSTALLER_SHA256;

namespace {

namespace fs = std::filesystem;

// No UsbDk package comes near this; a larger file is not read.
constexpr std::size_t kMaxInstallerBytes = 64 * 1024 * 1024;

// The first package in list order, as the search finds it.
std::optional<fs::path> first_installer(platform::Platform& p, const std::vector<fs::path>& dirs) {
  // The first match is final: if its hash is refused later, the remaining folders are not tried.
  for (const auto& dir : dirs) {
    if (auto found = find_usb_support_installer(p, dir)) return found;
  }
  return std::nullopt;
}

std::string utf8_of(const fs::path& path) {
  // u8string yields UTF-8 whatever the platform's narrow encoding is, but in char8_t units, so
  // they are copied into a plain string.
  const auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

// Depth-first search in which the files of a folder are looked at before its subfolders, so a
// package lying directly in dir wins over a deeper one. The visited set is shared by the whole
// recursion, which is what stops link cycles.
std::optional<fs::path> search(platform::Platform& p, const fs::path& dir, std::set<std::string>& visited) {
  if (!p.files.is_dir(dir)) return std::nullopt;
  // A folder reached twice (through a link) is not searched again.
  const auto canonical = p.files.canonicalize(dir).first;
  if (canonical && !visited.insert(utf8_of(*canonical)).second) return std::nullopt;
  const auto entries = p.files.list_dir(dir);
  if (!entries) return std::nullopt;
  for (const auto& e : *entries) {
    if (!e.is_file) continue;
    // Lower-casing makes the match ignore case: UsbDk_x64.MSI is compared as usbdk_x64.msi.
    const std::string name = to_lower(utf8_of(e.path.filename()));
    if (name.starts_with("usbdk") && name.ends_with(".msi")) return e.path;
  }
  for (const auto& e : *entries) {
    if (!e.is_dir) continue;
    if (auto found = search(p, e.path, visited)) return found;
  }
  return std::nullopt;
}

}  // namespace

// Either sign is enough: the driver file, or a service key that can be opened. The registry is
// asked only when the file is absent.
bool usbdk_installed_check(platform::Platform& p) {
  if (p.files.exists(p.files.system_dir() / "drivers" / "UsbDk.sys")) return true;
  RegKeyGuard key(p, p.registry.open_local_machine(u"SYSTEM\\CurrentControlSet\\Services\\UsbDk"));
  return static_cast<bool>(key);
}

std::vector<fs::path> usb_support_installer_dirs(platform::Platform& p, const AppPaths& app) {
  std::vector<fs::path> dirs;
  if (!app.resource_dir.empty()) {
    const fs::path& r = app.resource_dir;
    dirs.insert(dirs.end(), {r, r / "drivers", r / "resources", r / "resources" / "drivers"});
    // The resolved locations are added besides the plain joins above; where both name the same
    // folder, the duplicate is dropped at the end.
    for (const char* relative : {"drivers", "resources/drivers"}) {
      if (auto resolved = p.files.resolve_resource(r, relative)) dirs.push_back(*resolved);
    }
  }
  // The program's own folder: as the machine reports the program file, else as the shell gave it.
  fs::path e;
  if (auto program = p.files.program_path(); program && program->has_parent_path()) {
    e = program->parent_path();
  } else {
    e = app.exe_dir;
  }
  if (!e.empty()) dirs.insert(dirs.end(), {e / "resources" / "drivers", e / "drivers", e});
  // Normalising comes first so that two spellings of one folder, such as a/./drivers and
  // a/drivers, become equal. Sorting then puts equal paths side by side, which unique needs, and
  // it also means folders are searched in path order, not in the order they were added.
  for (auto& d : dirs) d = d.lexically_normal();
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  return dirs;
}

std::optional<fs::path> find_usb_support_installer(platform::Platform& p, const fs::path& dir) {
  // Each call starts with an empty set, so a folder that lies below two listed folders is searched
  // once for each.
  std::set<std::string> visited;
  return search(p, dir, visited);
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes.data(), bytes.size());
  // Two hex digits per digest byte plus the terminating zero that sodium_bin2hex writes: 32 * 2 +
  // 1 = 65.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

Status check_usb_support_installer(platform::Platform& p, const fs::path& package,
                                   std::string_view shipped_sha256) {
  const auto bytes = p.files.read_file(package, kMaxInstallerBytes);
  // The comparison is exact and sodium_bin2hex writes lower-case digits, so the recorded hash must
  // be lower case too. A file that cannot be read is refused with the same message as one whose
  // hash differs.
  if (bytes && sha256_hex(*bytes) == shipped_sha256) return done();
  return fail(
      "The USB support installer " + utf8_of(package) +
      " is not the one shipped with this app, so it was not started. Reinstall the latest Halvorine POS "
      "Windows app from the website.");
}

// Starts nothing; it applies the check the install makes, so the text tells beforehand whether
// that package would be accepted.
std::string usb_support_installer_report(platform::Platform& p, const std::vector<fs::path>& dirs,
                                         std::string_view shipped_sha256) {
  const auto package = first_installer(p, dirs);
  if (!package) return "USB support installer: (not found)";
  const bool shipped = check_usb_support_installer(p, *package, shipped_sha256).ok();
  return "USB support installer: " + utf8_of(*package) +
         (shipped ? " (shipped with this app)" : " (refused: not the installer shipped with this app)");
}

Result<std::string> install_usb_printing_support(platform::Platform& p, const std::vector<fs::path>& dirs,
                                                 std::string_view shipped_sha256) {
  // An installed driver ends the call before any package is looked for, so a missing or refused
  // package does not matter then.
  if (usbdk_installed_check(p)) {
    return std::string(
        "USB printing support is already installed. Click Test Print. If nothing prints, restart your PC "
        "once "
        "(required after first install), then Re-scan and try again.");
  }
  const std::optional<fs::path> package = first_installer(p, dirs);
  if (!package) {
    return fail(
        "USB support installer not found in this app install. Reinstall the latest Halvorine POS Windows app "
        "from "
        "the website.");
  }
  const auto [canonical, error] = p.files.canonicalize(*package);
  if (!canonical) return fail("USB support installer not found: " + error);
  // It runs as administrator: only the package shipped with this build is started.
  if (const Status shipped = check_usb_support_installer(p, *package, shipped_sha256); !shipped) {
    return fail(shipped.error());
  }
  // The quotes keep a path with spaces together as one argument. /quiet runs the package without
  // its own windows, and /norestart keeps it from restarting the PC.
  const std::u16string parameters =
      u"/i \"" + platform::utf8_to_utf16(utf8_of(*canonical)) + u"\" /quiet /norestart";
  const std::intptr_t code = p.shell.run_as_admin(msiexec_program(p), parameters);
  // Values above 32 mean the launch succeeded, as with ShellExecute. They say nothing about how
  // the installation ends, hence the wording that it is under way.
  if (code > 32) {
    return std::string(
        "USB support is installing. Approve the Windows admin prompt, wait about 30 seconds, then click "
        "Re-scan and "
        "Test Print.");
  }
  return fail("Could not start USB support installer (code " + std::to_string(code) +
              "). Click Yes on the admin prompt, or restart the app as administrator.");
}

UsbPrintingStatus usb_printing_status(platform::Platform& p, const AppPaths& app,
                                      std::string_view shipped_sha256) {
  UsbPrintingStatus status;
  const auto dirs = usb_support_installer_dirs(p, app);
  status.usbdk_installed = usbdk_installed_check(p);
  const auto package = first_installer(p, dirs);
  // Available means found and matching the shipped hash; a package that would be refused counts as
  // unavailable. The test of package comes first because it may be empty.
  status.installer_available = package && check_usb_support_installer(p, *package, shipped_sha256).ok();
  return status;
}

Json usb_printing_status_json(const UsbPrintingStatus& status) {
  Json out = Json::object();
  out["usbdk_installed"] = status.usbdk_installed;
  out["installer_available"] = status.installer_available;
  return out;
}

ScResult run_sc(platform::Platform& p, const std::string& first, const std::string& second) {
  platform::ProcessRequest request;
  request.program = sc_program(p);
  request.args = {platform::utf8_to_utf16(first), platform::utf8_to_utf16(second)};
  const auto r = p.processes.run_hidden(request);
  // -1 marks a process that never started, and the output then carries the reason, so callers can
  // treat it like any other failed run.
  if (!r.started) return {-1, "failed to run sc: " + r.start_error};
  ScResult out{r.exit_code, platform::utf8_lossy(r.std_out)};
  const std::string err = platform::utf8_lossy(r.std_err);
  // Error text that is only white space is dropped; otherwise it follows the standard output on a
  // line of its own, so callers search a single string.
  if (!trim(err).empty()) {
    if (!out.output.empty() && out.output.back() != '\n') out.output += '\n';
    out.output += err;
  }
  return out;
}

Result<std::string> start_usbdk_service(platform::Platform& p) {
  const ScResult r = run_sc(p, "start", "UsbDk");
  const std::string o = to_lower(r.output);
  // sc prints the Windows error number along with its text, and matching 1056 or 1060 works even
  // where the wording is in another language. An already running service makes sc fail, yet it
  // counts as success here and only changes the message.
  const bool already = contains(o, "already") || contains(o, "1056");
  if (r.exit_code == 0 || contains(o, "already been started") || contains(o, "1056")) {
    return std::string(already ? "UsbDk service is already running." : "UsbDk service started.");
  }
  // Tested after the success cases and before the missing service, so the first matching cause
  // decides the advice given.
  if (r.exit_code == 5 || contains(o, "access is denied")) {
    return fail(
        "Could not start the UsbDk service (access denied). Run Halvorine POS as administrator to start the "
        "USB "
        "service, or from an elevated command prompt: sc start UsbDk.");
  }
  if (contains(o, "does not exist") || contains(o, "1060")) {
    return fail("UsbDk service is not installed. Use Settings → Hardware → Install USB support.");
  }
  std::string detail(trim(r.output));
  // Line breaks become spaces to keep the message on one line; a CR LF pair leaves two spaces.
  // With no output at all, the exit code stands in for the detail.
  std::replace(detail.begin(), detail.end(), '\r', ' ');
  std::replace(detail.begin(), detail.end(), '\n', ' ');
  if (detail.empty()) detail = "exit code " + std::to_string(r.exit_code);
  return fail("Could not start the UsbDk service: " + detail);
}

}  // namespace halvorine::print
