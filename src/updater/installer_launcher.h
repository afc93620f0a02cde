#pragma once
// Starts a downloaded, verified installer. The Windows form runs the installer itself; elsewhere a
// configured program is run with the installer's path followed by the same arguments.
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"

namespace halvorine::updater {

class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  // Starts the installer and returns without waiting for it.
  virtual Status launch(const std::string& installer_path, const std::vector<std::string>& arguments) = 0;
};

// Runs `program installer_path arguments...` directly (no shell), without waiting.
class CommandInstallerLauncher : public InstallerLauncher {
 public:
  explicit CommandInstallerLauncher(std::string program) : program_(std::move(program)) {}
  Status launch(const std::string& installer_path, const std::vector<std::string>& arguments) override;

 private:
  std::string program_;
};

#ifdef _WIN32
// Runs `installer_path arguments...` as its own process.
class WindowsInstallerLauncher : public InstallerLauncher {
 public:
  Status launch(const std::string& installer_path, const std::vector<std::string>& arguments) override;
};
#endif

// The launcher of this system: on Windows the installer itself, elsewhere `program` (which may be
// empty, in which case installing fails with a message saying so).
std::unique_ptr<InstallerLauncher> make_system_installer_launcher(std::string program);

// The installer's arguments for an install mode; "passive" shows progress only and restarts the
// program when done, handing it the program's own arguments after "/ARGS".
Result<std::vector<std::string>> installer_arguments(const std::string& install_mode,
                                                     const std::vector<std::string>& program_arguments);

}  // namespace halvorine::updater
