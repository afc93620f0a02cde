// Files and folders, hidden child processes, the elevated shell launch, time and the log.
#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/text.h"
#include "platform/windows/win_common.h"
// After windows.h, which it needs.
#include <shellapi.h>

namespace halvorine::platform::windows {

// Turns a Windows error code into one line that ends with the number. For code 5 on an English
// system, "Access is denied." plus its line break becomes "Access is denied. (os error 5)". A code
// without a system text gives "Unknown error" and the number.
std::string system_error_text(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in our pointer,
  // hence the cast of &text and the LocalFree below. IGNORE_INSERTS is needed because no arguments
  // are supplied for placeholders such as %1.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string message = n ? utf16_to_utf8(from_wide(text, n)) : "Unknown error";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' '))
    message.pop_back();
  return message + " (os error " + std::to_string(code) + ")";
}

namespace {

// Sole owner of a kernel handle, closed on scope exit. Copying is disabled because two owners
// would close the same handle twice. Both null and INVALID_HANDLE_VALUE count as nothing to close,
// since Win32 calls differ in which one they return on failure.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  // For calls that write a handle through a pointer. The old handle is closed first, or it would
  // leak when overwritten.
  HANDLE* put() {
    reset();
    return &h_;
  }
  void reset() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

class WinFileSystem final : public FileSystem {
 public:
  bool exists(const std::filesystem::path& path) override {
    // With an error code the library does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  }

  bool is_dir(const std::filesystem::path& path) override {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
  }

  // Gives nullopt if the folder cannot be opened, but an empty list if it is empty. An error part
  // way through ends the walk and keeps the entries found so far.
  std::optional<std::vector<DirEntry>> list_dir(const std::filesystem::path& dir) override {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    std::vector<DirEntry> out;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code type_ec;
      // status follows links, so a link to a folder is listed as a folder. An entry whose type
      // cannot be read, such as a link with no target, may be skipped without ending the walk.
      const auto status = it->status(type_ec);
      if (type_ec) continue;
      out.push_back(
          {it->path(), std::filesystem::is_regular_file(status), std::filesystem::is_directory(status)});
    }
    return out;
  }

  std::pair<std::optional<std::filesystem::path>, std::string> canonicalize(
      const std::filesystem::path& path) override {
    // Access 0 is enough to ask for the name and does not require read rights to the content.
    // BACKUP_SEMANTICS is needed to open a folder, and the full sharing flags let others keep
    // reading, writing or deleting.
    Handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) return {std::nullopt, system_error_text(GetLastError())};
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
      const DWORD n = GetFinalPathNameByHandleW(h.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (n == 0) return {std::nullopt, system_error_text(GetLastError())};
      // On success n excludes the terminating null, so it is smaller than the buffer. Otherwise n
      // is the size required, and the loop tries again with that much room. The path comes back
      // with its "\\?\" prefix.
      if (n < buffer.size()) return {std::filesystem::path(std::wstring(buffer.data(), n)), {}};
      buffer.resize(n + 1);
    }
  }

  // Only joins the paths; whether the result exists is for the caller to check.
  std::optional<std::filesystem::path> resolve_resource(const std::filesystem::path& resource_dir,
                                                        const std::filesystem::path& relative) override {
    if (resource_dir.empty()) return std::nullopt;
    return resource_dir / relative;
  }

  std::optional<std::filesystem::path> program_path() override {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return std::nullopt;
      // A path that does not fit is cut and n equals the buffer size, with no hint of the real
      // length. The buffer therefore doubles, 260 to 520 to 1040, until n is smaller.
      if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
      buffer.resize(buffer.size() * 2);
    }
  }

  std::filesystem::path system_dir() override {
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    // n is 0 on failure and the required size if the buffer is too small; neither leaves a usable
    // path, so the usual folder is returned.
    if (n == 0 || n > MAX_PATH) return std::filesystem::path(L"C:\\Windows\\System32");
    return std::filesystem::path(std::wstring(buffer, n));
  }

  // Returns the whole file or nothing: a file larger than max_bytes gives nullopt, not its first
  // part. An empty file gives empty Bytes. Sharing only for reading makes the open fail while
  // another program has the file open for writing.
  std::optional<Bytes> read_file(const std::filesystem::path& path, std::size_t max_bytes) override {
    Handle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) return std::nullopt;
    LARGE_INTEGER size{};
    // The limit is checked before the allocation below, and the sign before the cast to an
    // unsigned type.
    if (!GetFileSizeEx(h.get(), &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > max_bytes)
      return std::nullopt;
    Bytes out(static_cast<std::size_t>(size.QuadPart));
    for (std::size_t at = 0; at < out.size();) {
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - at, 1u << 20));
      // Zero bytes before the expected size means that the file became shorter after it was
      // measured.
      if (!ReadFile(h.get(), out.data() + at, want, &got, nullptr) || got == 0) return std::nullopt;
      at += got;
    }
    return out;
  }
};

// Used only to compare and sort variable names, which Windows treats without regard to case.
std::wstring lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring name_of(const std::wstring& entry) {
  // The search starts at 1 to pass over that first sign, so "=C:=C:\x" yields "=C:" and "PATH=x"
  // yields "PATH".
  const auto eq = entry.find(L'=', 1);  // entries such as "=C:=C:\x" begin with '='
  return entry.substr(0, eq);
}

// The inherited environment with `extra` set, as a sorted CreateProcessW block.
std::vector<wchar_t> environment_block(const std::vector<std::pair<std::u16string, std::u16string>>& extra) {
  std::vector<std::wstring> entries;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    // The system block is a run of null-terminated strings closed by an empty one, so the walk
    // stops at an empty string.
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) entries.emplace_back(p);
    FreeEnvironmentStringsW(env);
  }
  for (const auto& [k, v] : extra) {
    const std::wstring key(reinterpret_cast<const wchar_t*>(k.c_str()));
    // Removes the inherited entry first, whatever its case: setting "PATH" replaces "Path" instead
    // of adding a second one. If extra names a variable twice, the later value wins for the same
    // reason.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const std::wstring& e) { return lower(name_of(e)) == lower(key); }),
                  entries.end());
    entries.push_back(key + L"=" + std::wstring(reinterpret_cast<const wchar_t*>(v.c_str())));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return lower(name_of(a)) < lower(name_of(b));
  });
  std::vector<wchar_t> block;
  for (const auto& e : entries) {
    block.insert(block.end(), e.begin(), e.end());
    block.push_back(0);
  }
  block.push_back(0);
  // An empty block still needs two nulls; otherwise the last entry's own null supplies the first
  // of them.
  if (entries.empty()) block.push_back(0);
  return block;
}

// Appends until the pipe ends, which happens once every write handle to it is closed, or until a
// read fails.
void read_all(HANDLE pipe, std::string& out) {
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
}

// Runs a program without a window and collects its output and exit code. The call blocks until the
// output ends and the process exits, with no time limit. If the program cannot be started, started
// is not set and start_error holds the reason.
class WinProcesses final : public Processes {
 public:
  ProcessOutcome run_hidden(const ProcessRequest& request) override {
    ProcessOutcome out;
    // TRUE makes both ends of each pipe inheritable; the ends that stay with us are taken out
    // again below.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle out_read, out_write, err_read, err_write, in_read, in_write;
    if (!CreatePipe(out_read.put(), out_write.put(), &inherit, 0) ||
        !CreatePipe(err_read.put(), err_write.put(), &inherit, 0) ||
        !CreatePipe(in_read.put(), in_write.put(), &inherit, 0)) {
      out.start_error = system_error_text(GetLastError());
      return out;
    }
    SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(in_write.get(), HANDLE_FLAG_INHERIT, 0);
    in_write.reset();  // the child reads end of input at once

    // Only these three handles are inherited, so that two children started at the same time
    // cannot keep each other's pipes open.
    HANDLE inherited[3] = {in_read.get(), out_write.get(), err_write.get()};
    SIZE_T attr_size = 0;
    // This call is expected to fail; it only reports how many bytes the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
    std::vector<BYTE> attr_buffer(attr_size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buffer.data());
    // The list stores a pointer to inherited rather than a copy, so that array must live until the
    // list is deleted.
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size) ||
        !UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
      out.start_error = system_error_text(GetLastError());
      return out;
    }

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in_read.get();
    si.StartupInfo.hStdOutput = out_write.get();
    si.StartupInfo.hStdError = err_write.get();
    si.lpAttributeList = attrs;

    const std::wstring program = request.program.wstring();
    const std::u16string command_line =
        windows_command_line(from_wide(program.c_str(), program.size()), request.args);
    // CreateProcessW may modify the command line in place, so it gets a writable, null-terminated
    // copy.
    std::vector<wchar_t> writable(
        reinterpret_cast<const wchar_t*>(command_line.data()),
        reinterpret_cast<const wchar_t*>(command_line.data()) + command_line.size());
    writable.push_back(0);
    std::vector<wchar_t> env = environment_block(request.env);

    PROCESS_INFORMATION pi{};
    // The TRUE for inheritance is required even with a handle list, which only narrows what is
    // passed on. The Unicode flag matches the wchar_t environment block, and the extended flag
    // makes Windows read lpAttributeList.
    const BOOL started =
        CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                       env.data(), nullptr, &si.StartupInfo, &pi);
    // Saved now, because the cleanup calls below may change the last error.
    const DWORD start_error = started ? 0 : GetLastError();
    DeleteProcThreadAttributeList(attrs);
    // Our copies of the child's ends must go, or the reads below never see the end of the output.
    out_write.reset();
    err_write.reset();
    in_read.reset();
    if (!started) {
      out.start_error = system_error_text(start_error);
      return out;
    }
    Handle process(pi.hProcess), thread(pi.hThread);
    // Both pipes must be drained at the same time. If we read only stdout, a child that fills the
    // stderr pipe would block there, never finish its stdout, and both sides would wait forever.
    std::thread err_reader([&] { read_all(err_read.get(), out.std_err); });
    read_all(out_read.get(), out.std_out);
    // std_err belongs to the reader thread until this join.
    err_reader.join();
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    out.started = true;
    // The cast keeps the bits, so a crash code such as 0xC0000005 appears as -1073741819.
    out.exit_code = static_cast<std::int32_t>(code);
    return out;
  }
};

class WinShell final : public ShellLauncher {
 public:
  // The "runas" verb asks Windows for elevation. The returned number is a status, not a real
  // handle: above 32 means success, other values are error codes. The call does not wait for the
  // launched program to finish.
  std::intptr_t run_as_admin(const std::filesystem::path& file, const std::u16string& parameters) override {
    HINSTANCE r = ShellExecuteW(nullptr, L"runas", file.c_str(), wide(parameters), nullptr, SW_HIDE);
    return reinterpret_cast<std::intptr_t>(r);
  }
};

class WinSleeper final : public Sleeper {
 public:
  void sleep(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
  // Returns as soon as the future is ready, or false once the limit has passed.
  bool wait_for(const std::shared_future<void>& ready, std::chrono::milliseconds limit) override {
    return ready.wait_for(limit) == std::future_status::ready;
  }
};

class StderrLog final : public LogSink {
 public:
  void line(std::string_view text) override {
    // Keeps lines from different threads whole and covers the flush as well. The "%.*s" form takes
    // the length because a string_view need not end in a null.
    std::lock_guard lock(mu_);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
  }

 private:
  std::mutex mu_;
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system() {
  return std::make_unique<WinFileSystem>();
}
std::unique_ptr<Processes> make_processes() {
  return std::make_unique<WinProcesses>();
}
std::unique_ptr<ShellLauncher> make_shell() {
  return std::make_unique<WinShell>();
}
std::unique_ptr<Sleeper> make_sleeper() {
  return std::make_unique<WinSleeper>();
}
std::unique_ptr<LogSink> make_log() {
  return std::make_unique<StderrLog>();
}

}  // namespace halvorine::platform::windows
