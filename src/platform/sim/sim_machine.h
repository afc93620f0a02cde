#pragma once
// A simulated Windows machine: print queues, registry, USB printing interfaces, device files, files
// and folders, `sc` and PowerShell, the elevated launch and USB devices, all described by one JSON
// document. It keeps a journal of every platform call and writes every accepted job to an output
// folder, so that tests and people can see what would have been printed.
//
// The description (every key optional; see default_description () for a full example):
//   "admin": bool                         the program runs as administrator (sc start, Remove-Printer)
//   "time_scale": number                  real seconds per simulated second for USB open delays and
//                                         timed waits (tests use small values)
//   "printers": [ { "name", "port", "status",
//                   "open_error", "open_handle": "null"|"invalid",
//                   "level2_size_zero": bool, "get_printer_error",
//                   "datatypes": ["RAW", null],   datatypes StartDocPrinter accepts (null = default)
//                   "start_doc_error", "start_page_error", "end_page_error", "end_doc_error",
//                   "write_error", "write_fail_at": byte offset, "write_max_chunk", "write_zero": bool } ]
//   "enum_printers": { "needed_zero": bool, "error": code }   outcome of EnumPrintersW's second call
//   "registry": { "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\1\\Device Parameters":
//                 { "PortName": "USB001" | { "type": "REG_SZ"|"REG_MULTI_SZ"|"REG_DWORD"|"REG_BINARY",
//                                            "value": …, "terminated": bool, "hex": "…" } } }
//                 (every prefix of a listed key exists; subkeys enumerate in order of first mention)
//   "usbprint_interfaces": [ path, … ] or null (SetupAPI gives an invalid handle)
//   "device_files": { "\\\\.\\USB001": { "printer": name for the output file, "open_error",
//                     "exclusive": bool, "write_error", "write_fail_at", "write_max_chunk", "write_zero" } }
//   "files": [ path, … ], "folders": [ path, … ]   (Windows paths; parents exist implicitly)
//   "program_path": path, "system_dir": path (default C:\Windows\System32)
//   "missing_programs": [ "sc.exe" | "powershell.exe" | "msiexec.exe" ]   not in the system folder
//   "services": { "UsbDk": { "installed": bool, "running": bool } }
//   "sc": [ { "args": [ …, … ], "exit_code", "stdout", "stderr" } ]      overrides the built-in sc
//   "powershell": [ { "contains": text, "exit_code", "stdout", "stderr", "needs_admin": bool,
//                     "effect": { "remove_printer_named_by_env": VAR } } ]   removes the queue named
//                                          exactly (case included) as the child's variable VAR says
//                 first rule whose "contains" occurs in the script answers; none: exit 1, no output
//   "runas": { "result": number (default 42), "installs_usbdk": bool }
//   "usb": { "backend": "simulated"|"libusb" (this computer's own devices through libusb),
//            "init_error", "usbdk_option_error" (default: 0 with UsbDk installed, else -5),
//            "job_gap_ms" (default 1000: bulk data after a longer pause starts a new job file),
//            "devices": [ { "name", "vendor_id", "product_id" (numbers or "0x…" text),
//                           "descriptor_error", "config_error", "open_error", "open_delay_ms",
//                           "claim_error", "kernel_driver": bool,
//                           "endpoints": [ { "interface", "alt", "address", "attributes", "max_packet_size" }
//                           ], "bulk": { "max_per_transfer", "fail_at_byte", "fail_code", "fail_count" } } ]
//                           }
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "platform/platform.h"

namespace halvorine::platform::sim {

struct SimOptions {
  // Where accepted jobs are written; empty writes none (they are still kept in memory).
  std::filesystem::path out_dir;
  // Copy every log line to standard error as well.
  bool echo_log = false;
};

// One platform call: `call` names it ("open_printer", "write_file", "bulk_out", "run", "sleep", …),
// `detail` holds its arguments in short form, `outcome` what the machine answered.
struct JournalEntry {
  std::string call;
  std::string detail;
  std::string outcome;
  // "call detail -> outcome"
  std::string text() const;
};

// A job the machine accepted: a spooler job that was ended, the bytes written through one open
// device file, or one bulk stream on a USB device.
struct SimJob {
  int sequence = 0;
  std::string route;   // "spooler", "port" or "usb"
  std::string target;  // queue name, device path or "VID:PID name"
  Bytes bytes;
  std::filesystem::path file;  // the job's file in the output folder, when one is written
};

class SimMachine final : public PlatformHost {
 public:
  static Result<std::unique_ptr<SimMachine>> load(const Json& description, SimOptions options);
  static Result<std::unique_ptr<SimMachine>> load_text(const std::string& json_text, SimOptions options);
  static Result<std::unique_ptr<SimMachine>> load_file(const std::filesystem::path& file, SimOptions options);
  // The built-in machine: a Star TSP143 on a print queue and on its USB port, "Microsoft Print to
  // PDF", a DeTong DP30P on USB, UsbDk not installed (its installer package beside the program).
  static const std::string& default_description();

  ~SimMachine() override;
  Platform& platform() override;

  std::vector<JournalEntry> journal() const;
  // The journal's entries as text, optionally only those whose call is in `calls`.
  std::vector<std::string> journal_text(const std::vector<std::string>& calls = {}) const;
  void clear_journal();
  std::vector<std::string> log_lines() const;
  // Every accepted job in order; only the latest 256 still hold their bytes (all are in their files).
  std::vector<SimJob> jobs() const;
  // Queue names as the spooler lists them now (queues can be removed by PowerShell rules).
  std::vector<std::string> queue_names() const;
  bool service_running(const std::string& name) const;

  struct State;
  struct Parts;

 private:
  explicit SimMachine(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  std::unique_ptr<Parts> parts_;
};

// The folder for jobs of the simulated machine: $HALVORINE_SIM_OUT, else sim-print-jobs in the
// program's data folder ($HALVORINE_DATA_DIR, else $XDG_DATA_HOME/halvorine-pos, else
// ~/.local/share/halvorine-pos).
std::filesystem::path default_output_dir();

}  // namespace halvorine::platform::sim
