// The simulated file system, child processes (`sc` and PowerShell), elevated launch, time and log.
#include <algorithm>
#include <cstdio>
#include <thread>

#include "platform/sim/sim_state.h"
#include "platform/text.h"

namespace halvorine::platform::sim {
namespace {

// Answers file, process, launch, timing and log calls from the shared State instead of the real
// machine. A process request must first name a program present in the simulated system directory;
// scripted rules then answer it, with a small service model behind those for sc.exe. Effects are
// shared: a started service stays running for later queries, and a script rule can remove a queue
// that the spooler serves. Methods that touch the state lock its mutex, and the private helpers of
// SimProcesses run with it already held.
constexpr const char* kNotFoundText = "The system cannot find the file specified. (os error 2)";

// "C:/a/b" gives "C:/a"; a path without a slash has an empty parent.
std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class SimFileSystem final : public FileSystem {
 public:
  explicit SimFileSystem(SimMachine::State& s) : s_(s) {}

  bool exists(const std::filesystem::path& path) override {
    std::lock_guard lock(s_.mu);
    return s_.find_fs(path.string()).has_value();
  }

  bool is_dir(const std::filesystem::path& path) override {
    std::lock_guard lock(s_.mu);
    auto i = s_.find_fs(path.string());
    return i && s_.fs[*i].is_dir;
  }

  std::optional<std::vector<DirEntry>> list_dir(const std::filesystem::path& dir) override {
    std::lock_guard lock(s_.mu);
    auto i = s_.find_fs(dir.string());
    if (!i || !s_.fs[*i].is_dir) return std::nullopt;
    // The key is the stored path rather than the caller's spelling, as entries are matched against
    // it by their parent.
    const std::string key = ascii_lower(s_.fs[*i].path);
    std::vector<DirEntry> out;
    for (const auto& e : s_.fs) {
      // Only direct children pass: for "C:/a", the entry "C:/a/b" is listed but "C:/a/b/c" is not,
      // its parent being "C:/a/b". An empty directory gives an empty list, a missing one nullopt.
      if (ascii_lower(parent_of(e.path)) != key) continue;
      out.push_back({std::filesystem::path(e.path), !e.is_dir, e.is_dir});
    }
    return out;
  }

  std::pair<std::optional<std::filesystem::path>, std::string> canonicalize(
      const std::filesystem::path& path) override {
    std::lock_guard lock(s_.mu);
    auto i = s_.find_fs(path.string());
    if (!i) return {std::nullopt, kNotFoundText};
    // The result takes its letter case from the stored entry and gets the Windows verbatim prefix:
    // "C:/Apps/x.exe" becomes "\\?\C:\Apps\x.exe".
    std::string win = s_.fs[*i].path;
    std::replace(win.begin(), win.end(), '/', '\\');
    return {std::filesystem::path("\\\\?\\" + win), {}};
  }

  // Joins the two paths without checking that the result exists. It reads no state and so takes no
  // lock.
  std::optional<std::filesystem::path> resolve_resource(const std::filesystem::path& resource_dir,
                                                        const std::filesystem::path& relative) override {
    if (resource_dir.empty()) return std::nullopt;
    return std::filesystem::path(normalize_path(resource_dir.string()) + "/" +
                                 normalize_path(relative.string()));
  }

  std::optional<std::filesystem::path> program_path() override {
    std::lock_guard lock(s_.mu);
    if (!s_.program_path) return std::nullopt;
    return std::filesystem::path(*s_.program_path);
  }

  std::filesystem::path system_dir() override {
    std::lock_guard lock(s_.mu);
    return std::filesystem::path(s_.system_dir);
  }

  std::optional<Bytes> read_file(const std::filesystem::path& path, std::size_t max_bytes) override {
    std::lock_guard lock(s_.mu);
    auto i = s_.find_fs(path.string());
    // A file over the limit is refused whole, not cut short; one of exactly max_bytes is read.
    if (!i || s_.fs[*i].is_dir || s_.fs[*i].content.size() > max_bytes) return std::nullopt;
    const std::string& c = s_.fs[*i].content;
    return Bytes(c.begin(), c.end());
  }

 private:
  SimMachine::State& s_;
};

// Variable names compare without regard to ASCII case. An absent variable looks the same as an
// empty one.
std::string env_value(const ProcessRequest& r, const std::string& name) {
  for (const auto& [k, v] : r.env) {
    if (ascii_lower(utf16_to_utf8(k)) == ascii_lower(name)) return utf16_to_utf8(v);
  }
  return {};
}

class SimProcesses final : public Processes {
 public:
  explicit SimProcesses(SimMachine::State& s) : s_(s) {}

  ProcessOutcome run_hidden(const ProcessRequest& request) override {
    std::lock_guard lock(s_.mu);
    const std::string program = normalize_path(request.program.string());
    std::vector<std::string> args;
    for (const auto& a : request.args) args.push_back(utf16_to_utf8(a));
    std::string detail = program;
    for (const auto& a : args) detail += " " + a;
    for (const auto& [k, v] : request.env) detail += " [" + utf16_to_utf8(k) + "=" + utf16_to_utf8(v) + "]";

    ProcessOutcome out;
    const std::string name = ascii_lower(file_name_of(program));
    // rfind with position 0 is a prefix test. The added slash keeps a sibling such as
    // "C:/Windows/System32x/sc.exe" out, while programs in subfolders still pass.
    const bool in_system = ascii_lower(program).rfind(ascii_lower(s_.system_dir) + "/", 0) == 0;
    if (!in_system || !s_.find_fs(program)) {
      // Nothing is looked up on PATH: a bare or misplaced program name does not start.
      out.start_error = kNotFoundText;
    } else if (name == "sc.exe") {
      out = run_sc(args);
    } else if (name == "powershell.exe") {
      out = run_powershell(request, args);
    } else {
      // Even a program that exists in the system directory does not start unless it is one of the
      // two simulated ones.
      out.start_error = kNotFoundText;
    }
    s_.note("run", detail, out.started ? "exit " + std::to_string(out.exit_code) : "not started");
    return out;
  }

 private:
  // Marks the process as started whatever its exit code; start_error is kept for programs that
  // never ran.
  static ProcessOutcome answered(std::int32_t code, std::string out, std::string err = {}) {
    ProcessOutcome o;
    o.started = true;
    o.exit_code = code;
    o.std_out = std::move(out);
    o.std_err = std::move(err);
    return o;
  }

  ProcessOutcome run_sc(const std::vector<std::string>& args) {
    // Scripted rules come before the service model and can override it. The whole argument list
    // must match, including order and case, and the first match wins.
    for (const auto& rule : s_.sc_rules) {
      if (rule.args == args) return answered(rule.exit_code, rule.std_out, rule.std_err);
    }
    if (args.size() != 2) return answered(1639, "[SC] Invalid command line.\r\n");
    const std::string verb = ascii_lower(args[0]);
    const std::string service = args[1];
    auto it = s_.services.find(ascii_lower(service));
    // An entry may exist with installed false, which counts as missing. Below, the iterator is
    // dereferenced only once this is true, as it may be end().
    const bool installed = it != s_.services.end() && it->second.installed;
    if (verb == "query") {
      if (!installed) {
        return answered(1060,
                        "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
                        "The specified service does not exist as an installed service.\r\n\r\n");
      }
      const bool running = it->second.running;
      return answered(0, "\r\nSERVICE_NAME: " + service +
                             " \r\n        TYPE               : 1  KERNEL_DRIVER  \r\n"
                             "        STATE              : " +
                             std::string(running ? "4  RUNNING" : "1  STOPPED") +
                             " \r\n        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
                             "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n        CHECKPOINT         : 0x0\r\n"
                             "        WAIT_HINT          : 0x0\r\n");
    }
    if (verb == "start") {
      // A missing service is reported as such to everyone; starting one needs administrator rights.
      if (!installed) {
        return answered(1060,
                        "[SC] StartService: OpenService FAILED 1060:\r\n\r\n"
                        "The specified service does not exist as an installed service.\r\n\r\n");
      }
      // The order of checks decides the code: without administrator rights, a service that is
      // already running gives 5, not 1056.
      if (!s_.admin)
        return answered(5, "[SC] StartService: OpenService FAILED 5:\r\n\r\nAccess is denied.\r\n\r\n");
      if (it->second.running) {
        return answered(
            1056,
            "[SC] StartService FAILED 1056:\r\n\r\nAn instance of the service is already running.\r\n\r\n");
      }
      // Kept in the state, so a later query reports RUNNING.
      it->second.running = true;
      return answered(0, "\r\nSERVICE_NAME: " + service +
                             " \r\n        TYPE               : 1  KERNEL_DRIVER  \r\n"
                             "        STATE              : 4  RUNNING \r\n");
    }
    return answered(1639, "[SC] Invalid command line.\r\n");
  }

  ProcessOutcome run_powershell(const ProcessRequest& request, const std::vector<std::string>& args) {
    // The flag must be spelled exactly "-Command", and only the one argument after it is searched
    // as the script.
    const auto command = std::find(args.begin(), args.end(), "-Command");
    if (command == args.end() || command + 1 == args.end()) return answered(1, {}, "Missing command.\r\n");
    const std::string& script = *(command + 1);
    for (const auto& rule : s_.ps_rules) {
      // A rule with an empty text is skipped, because an empty string is found in every script and
      // would hide the rules after it. The first rule that matches decides, even when it answers
      // with a denial.
      if (rule.contains.empty() || script.find(rule.contains) == std::string::npos) continue;
      if (rule.needs_admin && !s_.admin) return answered(1, {}, "Access was denied.\r\n");
      if (!rule.remove_printer_env.empty()) {
        // The queue to remove is named by an environment variable of the request, not by the
        // script text.
        const std::string name = env_value(request, rule.remove_printer_env);
        auto& ps = s_.printers;
        const auto before = ps.size();
        ps.erase(std::remove_if(ps.begin(), ps.end(), [&](const SimPrinter& p) { return p.name == name; }),
                 ps.end());
        // An unchanged count means no queue had that exact name; the rule's own exit code and
        // output are then not used.
        if (ps.size() == before) return answered(1, {}, "No printer named '" + name + "' was found.\r\n");
      }
      return answered(rule.exit_code, rule.std_out, rule.std_err);
    }
    // A script that no rule knows fails with exit code 1 and no output.
    return answered(1, {});
  }

  SimMachine::State& s_;
};

class SimShell final : public ShellLauncher {
 public:
  explicit SimShell(SimMachine::State& s) : s_(s) {}

  std::intptr_t run_as_admin(const std::filesystem::path& file, const std::u16string& parameters) override {
    std::lock_guard lock(s_.mu);
    const std::intptr_t result = s_.runas_result;
    // As with ShellExecute, only results above 32 mean success, so 32 installs nothing. The
    // installation is finished before the call returns.
    if (result > 32 && s_.runas_installs_usbdk) s_.install_usbdk();
    s_.note("runas", normalize_path(file.string()) + " " + utf16_to_utf8(parameters), std::to_string(result));
    return result;
  }

 private:
  SimMachine::State& s_;
};

class SimSleeper final : public Sleeper {
 public:
  explicit SimSleeper(SimMachine::State& s) : s_(s) {}

  // Returns at once; the pause is only noted, so code with long pauses runs quickly.
  void sleep(std::chrono::milliseconds pause) override {
    std::lock_guard lock(s_.mu);
    s_.note("sleep", std::to_string(pause.count()) + "ms", "");
  }

  bool wait_for(const std::shared_future<void>& ready, std::chrono::milliseconds limit) override {
    double scale;
    {
      // The scale is copied under the lock, which is released before the wait. Holding it would
      // block every other simulated call for that time, including one the awaited work may need in
      // order to finish.
      std::lock_guard lock(s_.mu);
      scale = s_.time_scale;
    }
    // Only the real wait is scaled: a limit of 5000 ms at scale 0.01 waits up to 50 ms, while the
    // note still says 5000ms.
    const auto real = std::chrono::duration<double, std::milli>(static_cast<double>(limit.count()) * scale);
    const bool done = ready.wait_for(real) == std::future_status::ready;
    std::lock_guard lock(s_.mu);
    s_.note("wait", std::to_string(limit.count()) + "ms", done ? "ready" : "timed out");
    return done;
  }

 private:
  SimMachine::State& s_;
};

class SimLog final : public LogSink {
 public:
  explicit SimLog(SimMachine::State& s) : s_(s) {}

  void line(std::string_view text) override {
    std::lock_guard lock(s_.mu);
    s_.log.emplace_back(text);
    // The precision argument bounds the output, since a string_view need not end in a null
    // character.
    if (s_.options.echo_log) std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }

 private:
  SimMachine::State& s_;
};

}  // namespace

// This object and those made below hold a reference to the state, which must outlive them.
std::unique_ptr<FileSystem> make_sim_file_system(SimMachine::State& s) {
  return std::make_unique<SimFileSystem>(s);
}
std::unique_ptr<Processes> make_sim_processes(SimMachine::State& s) {
  return std::make_unique<SimProcesses>(s);
}
std::unique_ptr<ShellLauncher> make_sim_shell(SimMachine::State& s) {
  return std::make_unique<SimShell>(s);
}
std::unique_ptr<Sleeper> make_sim_sleeper(SimMachine::State& s) {
  return std::make_unique<SimSleeper>(s);
}
std::unique_ptr<LogSink> make_sim_log(SimMachine::State& s) {
  return std::make_unique<SimLog>(s);
}

}  // namespace halvorine::platform::sim
