#pragma once
// The Windows system as the printing code sees it. Each interface is thin and mechanical: Win32 in,
// plain C++ values out. Text that Windows keeps as UTF-16 crosses as std::u16string, so that decoding
// (and its replacement of unpaired surrogates) happens once, in portable code. Error codes are the
// Win32 codes (GetLastError, LSTATUS) or libusb return codes, unchanged.
//
// Two implementations exist: windows/ (Win32 and libusb-1.0.dll) and sim/ (a simulated machine
// described by JSON, used on every other build and in tests).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorine::platform {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// A call that either succeeds or leaves a Win32 error code behind.
struct WinStatus {
  bool ok = false;
  std::uint32_t error = 0;  // GetLastError () after a failure; 0 after a success
};

// ---------------------------------------------------------------------------------------------
// Print spooler (winspool)

// An opened printer. The value is the raw HANDLE value, so that callers can tell 0 and -1 apart.
using PrinterHandle = std::uintptr_t;
inline constexpr PrinterHandle kNullPrinterHandle = 0;
inline constexpr PrinterHandle kInvalidPrinterHandle = static_cast<PrinterHandle>(-1);

// The fields of PRINTER_INFO_2 that printing reads. A null pointer in the record is an absent value.
struct PrinterInfo2 {
  std::optional<std::u16string> printer_name;
  std::optional<std::u16string> port_name;
  std::uint32_t status = 0;
};

// EnumPrintersW (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, level 2) with the two-call size
// pattern. `needed_bytes` is what the first call (empty buffer) asked for; when it is 0 the second
// call is not made. Otherwise `second_call` is the outcome of the call into a zeroed buffer of that
// size, and `printers` holds its records in the spooler's order.
struct PrinterEnumeration {
  std::uint32_t needed_bytes = 0;
  WinStatus second_call;
  std::vector<PrinterInfo2> printers;
};

struct OpenPrinterOutcome {
  WinStatus status;
  PrinterHandle handle = kNullPrinterHandle;  // as OpenPrinterW left it
};

struct StartDocOutcome {
  std::uint32_t job_id = 0;  // 0 means failure
  std::uint32_t error = 0;
};

struct WriteOutcome {
  WinStatus status;
  std::uint32_t written = 0;  // bytes reported written (also after a failure)
};

class Spooler {
 public:
  virtual ~Spooler() = default;
  virtual PrinterEnumeration enum_printers() = 0;
  // OpenPrinterW with no defaults.
  virtual OpenPrinterOutcome open_printer(const std::u16string& name) = 0;
  // GetPrinterW level 2 with no buffer: the size it asks for (0 when it gives none).
  virtual std::uint32_t get_printer_level2_size(PrinterHandle printer) = 0;
  // GetPrinterW level 2 into a zeroed buffer of `size` bytes.
  virtual std::pair<WinStatus, PrinterInfo2> get_printer_level2(PrinterHandle printer,
                                                                std::uint32_t size) = 0;
  virtual void close_printer(PrinterHandle printer) = 0;
  // StartDocPrinterW level 1; no output file; `datatype` absent passes a null datatype.
  virtual StartDocOutcome start_doc(PrinterHandle printer, const std::u16string& document_name,
                                    const std::optional<std::u16string>& datatype) = 0;
  virtual WinStatus start_page(PrinterHandle printer) = 0;
  // One WritePrinter call with a 32-bit count (callers keep pieces below 4 GiB).
  virtual WriteOutcome write_printer(PrinterHandle printer, ByteView bytes) = 0;
  // FlushPrinter with no buffer, 0 bytes and no sleep time; its result is not reported.
  virtual void flush_printer(PrinterHandle printer) = 0;
  virtual WinStatus end_page(PrinterHandle printer) = 0;
  virtual WinStatus end_doc(PrinterHandle printer) = 0;
  // AbortPrinter: drops the started job so nothing of it prints.
  virtual WinStatus abort_doc(PrinterHandle printer) = 0;
};

// ---------------------------------------------------------------------------------------------
// Registry, HKEY_LOCAL_MACHINE, read access only

using RegKey = std::uintptr_t;

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

struct RegValueInfo {
  std::uint32_t type = 0;
  std::uint32_t size = 0;  // bytes
};

struct RegValue {
  std::uint32_t type = 0;
  Bytes data;  // the bytes the call reported (its returned size), not the whole buffer
};

class Registry {
 public:
  virtual ~Registry() = default;
  // RegOpenKeyExW (HKEY_LOCAL_MACHINE, path, KEY_READ). Paths use backslashes.
  virtual std::optional<RegKey> open_local_machine(const std::u16string& path) = 0;
  // RegOpenKeyExW (parent, sub_path, KEY_READ).
  virtual std::optional<RegKey> open_subkey(RegKey parent, const std::u16string& sub_path) = 0;
  virtual void close_key(RegKey key) = 0;
  // RegEnumKeyExW at `index` with a name buffer of `buffer_units` UTF-16 units (terminator
  // included). Absent when the call does not succeed: no more subkeys, or a name that does not fit.
  virtual std::optional<std::u16string> enum_subkey(RegKey key, std::uint32_t index,
                                                    std::uint32_t buffer_units) = 0;
  // RegQueryValueExW with no buffer: type and size, or absent on failure.
  virtual std::optional<RegValueInfo> query_value_info(RegKey key, const std::u16string& name) = 0;
  // RegQueryValueExW into a zeroed buffer of `buffer_size` bytes; absent on failure.
  virtual std::optional<RegValue> query_value(RegKey key, const std::u16string& name,
                                              std::uint32_t buffer_size) = 0;
};

// ---------------------------------------------------------------------------------------------
// Device interfaces (SetupAPI) and device files (CreateFileW on \\.\ paths)

class DeviceInterfaces {
 public:
  virtual ~DeviceInterfaces() = default;
  // The device paths of the present interfaces of class GUID_DEVINTERFACE_USBPRINT
  // ({28d78fad-5a12-11d1-ae5b-0000f803a8c2}), in SetupAPI's order and in their own letter case.
  // Absent when SetupDiGetClassDevsW gives an invalid handle. Interfaces whose detail cannot be read
  // are left out; a path is cut at 2,049 UTF-16 units.
  virtual std::optional<std::vector<std::u16string>> usbprint_interface_paths() = 0;
};

using FileHandle = std::uintptr_t;

enum class ShareMode { write, read_write };

struct OpenFileOutcome {
  WinStatus status;
  FileHandle handle = 0;
};

class DeviceFiles {
 public:
  virtual ~DeviceFiles() = default;
  // CreateFileW: GENERIC_WRITE, the share mode, OPEN_EXISTING, normal attributes with write-through.
  virtual OpenFileOutcome open_for_write(const std::u16string& path, ShareMode share) = 0;
  // One WriteFile call with a 32-bit count.
  virtual WriteOutcome write(FileHandle file, ByteView bytes) = 0;
  virtual void close(FileHandle file) = 0;
};

// ---------------------------------------------------------------------------------------------
// Files and folders, processes, the elevated shell launch

struct DirEntry {
  std::filesystem::path path;  // the folder's path joined with the entry's name
  bool is_file = false;
  bool is_dir = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual bool exists(const std::filesystem::path& path) = 0;
  virtual bool is_dir(const std::filesystem::path& path) = 0;
  // The entries of a folder in the order the file system lists them (unreadable entries left out);
  // absent when the folder cannot be read.
  virtual std::optional<std::vector<DirEntry>> list_dir(const std::filesystem::path& dir) = 0;
  // Absolute, links resolved (on Windows in the \\?\ form). On failure the system's error text.
  virtual std::pair<std::optional<std::filesystem::path>, std::string> canonicalize(
      const std::filesystem::path& path) = 0;
  // The application's path resolver: a resource-relative path against the resource folder.
  virtual std::optional<std::filesystem::path> resolve_resource(const std::filesystem::path& resource_dir,
                                                                const std::filesystem::path& relative) = 0;
  // The program file, when known.
  virtual std::optional<std::filesystem::path> program_path() = 0;
  // The Windows system folder (GetSystemDirectoryW), e.g. C:\Windows\System32.
  virtual std::filesystem::path system_dir() = 0;
  // The bytes of a file of at most `max_bytes`; absent when it cannot be read or is larger.
  virtual std::optional<Bytes> read_file(const std::filesystem::path& path, std::size_t max_bytes) = 0;
};

struct ProcessRequest {
  std::filesystem::path program;     // a full path; nothing is looked up on PATH
  std::vector<std::u16string> args;  // passed as separate arguments, quoted by the platform
  // Variables added to the inherited environment of the child (a way to hand it data out of band).
  std::vector<std::pair<std::u16string, std::u16string>> env;
};

struct ProcessOutcome {
  bool started = false;
  std::string start_error;  // the system's error text when it could not be started
  std::int32_t exit_code = -1;
  std::string std_out;  // raw bytes as the child wrote them
  std::string std_err;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts the program with CREATE_NO_WINDOW, captures both output streams and waits for it to end.
  virtual ProcessOutcome run_hidden(const ProcessRequest& request) = 0;
};

class ShellLauncher {
 public:
  virtual ~ShellLauncher() = default;
  // ShellExecuteW (no owner, "runas", file, parameters, no working folder, SW_HIDE): the value it
  // returned (above 32 means the launch started). Returns at once.
  virtual std::intptr_t run_as_admin(const std::filesystem::path& file, const std::u16string& parameters) = 0;
};

// ---------------------------------------------------------------------------------------------
// USB, shaped after libusb-1.0. Every int result is a libusb return code (0 or negative).

inline constexpr int kUsbSuccess = 0;
inline constexpr int kUsbErrorIo = -1;
inline constexpr int kUsbErrorInvalidParam = -2;
inline constexpr int kUsbErrorAccess = -3;
inline constexpr int kUsbErrorNoDevice = -4;
inline constexpr int kUsbErrorNotFound = -5;
inline constexpr int kUsbErrorBusy = -6;
inline constexpr int kUsbErrorTimeout = -7;
inline constexpr int kUsbErrorOverflow = -8;
inline constexpr int kUsbErrorPipe = -9;
inline constexpr int kUsbErrorInterrupted = -10;
inline constexpr int kUsbErrorNoMem = -11;
inline constexpr int kUsbErrorNotSupported = -12;
inline constexpr int kUsbErrorOther = -99;

struct UsbDeviceDescriptor {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint8_t num_configurations = 0;
};

struct UsbEndpoint {
  std::uint8_t address = 0;     // bit 7 set: IN
  std::uint8_t attributes = 0;  // bits 0-1: transfer type, 2 = bulk
  std::uint16_t max_packet_size = 0;
};

struct UsbAltSetting {
  std::uint8_t interface_number = 0;
  std::uint8_t alternate_setting = 0;
  std::vector<UsbEndpoint> endpoints;
};

struct UsbInterface {
  std::vector<UsbAltSetting> alt_settings;
};

struct UsbConfig {
  std::vector<UsbInterface> interfaces;
};

struct UsbTransfer {
  int code = kUsbSuccess;
  int transferred = 0;  // bytes moved, also when the code reports a time-out or an interruption
};

// An open device. Destroying it closes the handle (libusb_close); it keeps its context alive.
class UsbDeviceHandle {
 public:
  virtual ~UsbDeviceHandle() = default;
  virtual int set_auto_detach_kernel_driver(bool enable) = 0;
  virtual int set_interface_alt_setting(int interface_number, int alternate_setting) = 0;
  virtual int kernel_driver_active(int interface_number) = 0;  // 1 active, 0 not, or an error
  virtual int detach_kernel_driver(int interface_number) = 0;
  virtual int claim_interface(int interface_number) = 0;
  virtual int release_interface(int interface_number) = 0;
  virtual UsbTransfer bulk_out(std::uint8_t endpoint, ByteView bytes, unsigned timeout_ms) = 0;
};

// One device of a device list; it keeps its context alive.
class UsbDevice {
 public:
  virtual ~UsbDevice() = default;
  virtual int device_descriptor(UsbDeviceDescriptor& out) = 0;
  virtual int config_descriptor(std::uint8_t index, UsbConfig& out) = 0;
  virtual int open(std::unique_ptr<UsbDeviceHandle>& out) = 0;
};

class UsbContext {
 public:
  virtual ~UsbContext() = default;
  // libusb_set_option (LIBUSB_OPTION_USE_USBDK). Refused (-12) where UsbDk does not exist.
  virtual int use_usbdk() = 0;
  virtual int device_list(std::vector<std::shared_ptr<UsbDevice>>& out) = 0;
};

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  // libusb_init: a fresh context, ended (libusb_exit) when the last device, handle or list drops it.
  virtual int init(std::shared_ptr<UsbContext>& out) = 0;
  // Whether the UsbDk option means anything on this build (false off Windows, where libusb refuses it).
  virtual bool usbdk_applies() const = 0;
};

// ---------------------------------------------------------------------------------------------
// Time and logging

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep(std::chrono::milliseconds pause) = 0;
  // Waits at most `limit` for `ready`; true when it became ready in time.
  virtual bool wait_for(const std::shared_future<void>& ready, std::chrono::milliseconds limit) = 0;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  // One event: a whole line such as "[Print] Star USB port ready", without its line break.
  virtual void line(std::string_view text) = 0;
};

// ---------------------------------------------------------------------------------------------

// Everything printing needs of the machine. The printing subsystem holds it by reference; the
// object that owns the implementations outlives it.
struct Platform {
  Spooler& spooler;
  Registry& registry;
  DeviceInterfaces& device_interfaces;
  DeviceFiles& device_files;
  FileSystem& files;
  Processes& processes;
  ShellLauncher& shell;
  UsbBackend& usb;
  Sleeper& sleeper;
  LogSink& log;
};

// Owns one machine's implementations (Win32, or a simulated machine).
class PlatformHost {
 public:
  virtual ~PlatformHost() = default;
  virtual Platform& platform() = 0;
};

// A host over one set of implementations, destroyed together.
class OwnedPlatform final : public PlatformHost {
 public:
  OwnedPlatform(std::unique_ptr<Spooler> spooler, std::unique_ptr<Registry> registry,
                std::unique_ptr<DeviceInterfaces> device_interfaces,
                std::unique_ptr<DeviceFiles> device_files, std::unique_ptr<FileSystem> files,
                std::unique_ptr<Processes> processes, std::unique_ptr<ShellLauncher> shell,
                std::unique_ptr<UsbBackend> usb, std::unique_ptr<Sleeper> sleeper,
                std::unique_ptr<LogSink> log)
      : spooler_(std::move(spooler)),
        registry_(std::move(registry)),
        device_interfaces_(std::move(device_interfaces)),
        device_files_(std::move(device_files)),
        files_(std::move(files)),
        processes_(std::move(processes)),
        shell_(std::move(shell)),
        usb_(std::move(usb)),
        sleeper_(std::move(sleeper)),
        log_(std::move(log)),
        platform_{*spooler_, *registry_, *device_interfaces_, *device_files_, *files_, *processes_,
                  *shell_,   *usb_,      *sleeper_,           *log_} {}

  Platform& platform() override { return platform_; }

 private:
  std::unique_ptr<Spooler> spooler_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<DeviceInterfaces> device_interfaces_;
  std::unique_ptr<DeviceFiles> device_files_;
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<Processes> processes_;
  std::unique_ptr<ShellLauncher> shell_;
  std::unique_ptr<UsbBackend> usb_;
  std::unique_ptr<Sleeper> sleeper_;
  std::unique_ptr<LogSink> log_;
  Platform platform_;
};

}  // namespace halvorine::platform
