/*
 * Turns an install mode into an argument list and starts the installer with it. The preprocessor
 * picks one of two routes: outside Windows a configured program is spawned from an argv array,
 * while on Windows the installer is started from one quoted command line. Failures come back as a
 * Status carrying the system's error, and success means only that the process was started.
 */
#include "updater/installer_launcher.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstring>

#ifndef _WIN32
extern char** environ;
#endif

namespace halvorine::updater {

Result<std::vector<std::string>> installer_arguments(const std::string& install_mode,
                                                     const std::vector<std::string>& program_arguments) {
  if (install_mode != "passive") return fail("unsupported update install mode \"" + install_mode + "\"");
  // "/ARGS" closes the fixed part because what follows belongs to the program: {"--tray"} gives /P
  // /R /UPDATE /ARGS --tray.
  std::vector<std::string> args = {"/P", "/R", "/UPDATE", "/ARGS"};
  args.insert(args.end(), program_arguments.begin(), program_arguments.end());
  return args;
}

#ifndef _WIN32
Status CommandInstallerLauncher::launch(const std::string& installer_path,
                                        const std::vector<std::string>& arguments) {
  if (program_.empty()) return fail("No installer program is set up on this system.");
  std::vector<std::string> argv_text = {program_, installer_path};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into argv_text, so they are taken only once it is complete; adding a string
  // later could move the others and leave them dangling.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, hence strerror(rc) and not errno. It takes
  // program_ as a path and does not search PATH.
  int rc = posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return fail("Could not start the installer program " + program_ + ": " + std::strerror(rc));
  return done();
}
#else
Status CommandInstallerLauncher::launch(const std::string&, const std::vector<std::string>&) {
  return fail("Installer programs are not used on Windows.");
}

namespace {

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  // The first call only measures. Because the length is passed explicitly, n counts no terminator.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Quotes one argument so that the usual command-line parser gives it back unchanged.
std::wstring quote_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there they are doubled and one more escapes the
    // quote, so a\"b becomes "a\\\"b".
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

Status WindowsInstallerLauncher::launch(const std::string& installer_path,
                                        const std::vector<std::string>& arguments) {
  std::wstring program = widen(installer_path);
  std::wstring command_line = quote_argument(program);
  for (const auto& a : arguments) command_line += L" " + quote_argument(widen(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line, so it gets the string's own mutable buffer.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return fail("Could not start the installer (error " + std::to_string(GetLastError()) + ").");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return done();
}
#endif

std::unique_ptr<InstallerLauncher> make_system_installer_launcher(std::string program) {
#ifdef _WIN32
  (void)program;
  return std::make_unique<WindowsInstallerLauncher>();
#else
  return std::make_unique<CommandInstallerLauncher>(std::move(program));
#endif
}

}  // namespace halvorine::updater
