#pragma once
// The simulated machine's state, shared by its interface implementations. Internal to sim/.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace halvorine::platform::sim {

using OJson = Json;

// How a simulated sink (a queue or a device file) answers writes.
struct WriteBehaviour {
  std::uint32_t error = 0;                 // code of a failing write
  std::optional<std::uint64_t> fail_at;    // the write reaching this byte offset fails there
  std::optional<std::uint32_t> max_chunk;  // at most this many bytes per call
  bool zero = false;                       // every call succeeds with 0 bytes written

  // The outcome of writing `size` bytes at `offset`.
  WriteOutcome apply(std::uint64_t offset, std::size_t size) const;
};

struct SimPrinter {
  std::string name;
  std::optional<std::string> port;
  std::uint32_t status = 0;
  std::uint32_t open_error = 0;
  std::string open_handle;  // "", "null" or "invalid"
  bool level2_size_zero = false;
  std::uint32_t get_printer_error = 0;
  std::vector<std::optional<std::string>> datatypes{std::string("RAW"), std::nullopt};
  std::uint32_t start_doc_error = 0, start_page_error = 0, end_page_error = 0, end_doc_error = 0;
  WriteBehaviour write;
};

struct OpenPrinterState {
  std::string name;
  bool in_doc = false;
  std::uint32_t job_id = 0;
  Bytes job;
};

struct RegNode {
  std::string name;
  std::vector<std::unique_ptr<RegNode>> children;
  std::vector<std::pair<std::string, RegValue>> values;

  RegNode* child(const std::string& n) const;
  RegNode& child_or_add(const std::string& n);
};

struct SimDeviceFile {
  std::string path;
  std::string printer;
  std::uint32_t open_error = 0;
  bool exclusive = false;
  WriteBehaviour write;
};

struct OpenFileState {
  std::size_t device = 0;
  Bytes bytes;
};

struct FsEntry {
  std::string path;  // with forward slashes
  bool is_dir = false;
  std::string content;  // of a file
};

struct ProcessRule {
  std::vector<std::string> args;  // sc rules
  std::string contains;           // PowerShell rules
  std::int32_t exit_code = 0;
  std::string std_out, std_err;
  bool needs_admin = false;
  std::string remove_printer_env;
};

struct SimService {
  bool installed = false;
  bool running = false;
};

struct SimUsbDevice {
  std::string name;
  UsbDeviceDescriptor descriptor;
  int descriptor_error = 0, config_error = 0, open_error = 0, claim_error = 0;
  std::uint32_t open_delay_ms = 0;
  bool kernel_driver = false;
  UsbConfig config;
  std::optional<std::uint32_t> max_per_transfer;
  std::optional<std::uint64_t> fail_at_byte;
  int fail_code = kUsbErrorIo;
  int fail_count = -1;       // failures left; -1 = always
  std::vector<int> claimed;  // interfaces claimed by some open handle
};

struct UsbStream {
  int job_index = -1;  // into State::jobs
  std::chrono::steady_clock::time_point last;
};

struct SimMachine::State {
  mutable std::mutex mu;
  SimOptions options;
  bool admin = false;
  double time_scale = 1.0;

  std::vector<SimPrinter> printers;
  bool enum_needed_zero = false;
  std::uint32_t enum_error = 0;
  std::map<PrinterHandle, OpenPrinterState> open_printers;
  std::uintptr_t next_handle = 0x100;
  std::uint32_t next_job_id = 1;

  RegNode registry;
  std::map<RegKey, RegNode*> open_keys;

  std::optional<std::vector<std::string>> interfaces;
  std::vector<SimDeviceFile> device_files;
  std::map<FileHandle, OpenFileState> open_files;

  std::vector<FsEntry> fs;
  std::optional<std::string> program_path;
  std::string system_dir = "C:/Windows/System32";

  std::map<std::string, SimService> services;  // keyed by lower-cased name
  std::vector<ProcessRule> sc_rules, ps_rules;
  std::intptr_t runas_result = 42;
  bool runas_installs_usbdk = false;

  bool real_libusb = false;
  int usb_init_error = 0;
  std::optional<int> usbdk_option_error;
  std::vector<SimUsbDevice> usb_devices;
  std::uint32_t usb_job_gap_ms = 1000;

  std::vector<JournalEntry> journal;
  std::vector<std::string> log;
  std::vector<SimJob> jobs;
  int sequence_base = 0;  // the highest job number already in the output folder

  void note(std::string call, std::string detail, std::string outcome);
  std::uintptr_t new_handle() { return next_handle++; }
  // Records an accepted job and writes its file(s); returns its index in `jobs`.
  int add_job(const std::string& route, const std::string& target, Bytes bytes);
  // Rewrites the files of a job whose bytes grew.
  void rewrite_job_files(int index);
  // Adds bytes to the end of a job and of its file: a long stream costs the same per byte at any
  // length (a Star raster job's picture is still drawn again from all its bytes).
  void append_job_bytes(int index, ByteView data);
  bool usbdk_present() const;
  void install_usbdk();
  const SimPrinter* find_printer(const std::string& name) const;
  std::optional<std::size_t> find_fs(const std::string& path) const;
};

// Lower-cases ASCII letters (Windows names and paths compare so).
std::string ascii_lower(std::string s);
// The parts of a registry path (backslashes between them).
std::vector<std::string> split_key_path(const std::string& path);
// Backslashes to slashes, no trailing slash.
std::string normalize_path(const std::string& path);

// The interface implementations; each is a view on the shared state.
std::unique_ptr<Spooler> make_sim_spooler(SimMachine::State& s);
std::unique_ptr<Registry> make_sim_registry(SimMachine::State& s);
std::unique_ptr<DeviceInterfaces> make_sim_device_interfaces(SimMachine::State& s);
std::unique_ptr<DeviceFiles> make_sim_device_files(SimMachine::State& s);
std::unique_ptr<FileSystem> make_sim_file_system(SimMachine::State& s);
std::unique_ptr<Processes> make_sim_processes(SimMachine::State& s);
std::unique_ptr<ShellLauncher> make_sim_shell(SimMachine::State& s);
std::unique_ptr<UsbBackend> make_sim_usb(SimMachine::State& s);
std::unique_ptr<Sleeper> make_sim_sleeper(SimMachine::State& s);
std::unique_ptr<LogSink> make_sim_log(SimMachine::State& s);

}  // namespace halvorine::platform::sim
