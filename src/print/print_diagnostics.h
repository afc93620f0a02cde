#pragma once
// The print diagnosis: everything Windows and the printing code know about the printers, gathered
// in one pass into a report that support can read. It opens no USB device and prints nothing.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "print/print_subsystem.h"

namespace halvorine::print {

struct WindowsPrintDiagnosis {
  std::vector<std::string> spooler_queues;
  std::optional<std::string> star_spooler_queue;
  std::vector<std::string> usb_enumeration_printers;
  bool usbdk_installed = false;
  bool installer_available = false;
  std::string requested_printer;
  bool is_libusb_style_name = false;
  bool spooler_has_requested_queue = false;
  std::optional<std::string> resolved_spooler_name;
  bool open_spooler_ok = false;
  std::optional<std::string> open_spooler_error;
  bool usb_direct_probe_ok = false;
  std::optional<std::string> usb_direct_probe_error;
  std::vector<std::string> lines;
};

// `installer_dirs`: where the USB support installer may lie; the report says whether the package found
// there is the one shipped with the app.
WindowsPrintDiagnosis windows_print_diagnose(platform::Platform& p, std::optional<std::string> printer_name,
                                             const std::vector<std::filesystem::path>& installer_dirs = {});
// The record with its keys in declaration order.
Json diagnostics_json(const WindowsPrintDiagnosis& d);

}  // namespace halvorine::print
