// The machine the program simulates when no description is named: a Star TSP143 on a print queue
// and on its Windows USB port, the PDF printer, a DeTong DP30P on USB, and UsbDk not installed but its
// installer shipped beside the program (installing it makes both printers visible over USB).
#include "platform/sim/sim_machine.h"

namespace halvorine::platform::sim {

// Gives the built-in machine description as JSON text in the form SimMachine::load_text takes. The
// string is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::string& SimMachine::default_description() {
  // The json delimiter is needed because the text itself holds a bracket followed by a quote, as
  // after (TSP143), which would end a plain raw string. Backslashes are escaped for JSON only, so
  // the port path reaches the loader as \\.\USB001. USB ids are strings because JSON has no
  // hexadecimal numbers; number() reads them. A path under usbprint_interfaces must also stand
  // under device_files, or opening it ends in file not found. UsbDk has neither a driver file nor
  // a service key here, so usbdk_present() is false until install_usbdk() runs. Adding a UsbDk
  // entry under registry would change that.
  static const std::string text = R"json({
  "admin": false,
  "program_path": "C:\\Program Files\\Halvorine POS\\halvorine-pos.exe",
  "files": [{ "path": "C:\\Program Files\\Halvorine POS\\resources\\drivers\\UsbDk_1.0.22_x64.msi",
              "content": "UsbDk 1.0.22 x64 installer package (simulated)" }],
  "printers": [
    { "name": "Star TSP100 Cutter (TSP143)", "port": "USB001", "status": 0 },
    { "name": "Microsoft Print to PDF", "port": "PORTPROMPT:", "status": 0 }
  ],
  "registry": {
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\2C1E7B0A1F3D\\Device Parameters": {
      "PortName": "USB001"
    },
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\2C1E7B0A1F3D": {
      "Service": "usbprint", "ConfigFlags": 0, "Problem": 0
    },
    "SYSTEM\\CurrentControlSet\\Enum\\USBPRINT\\StarTSP143\\7&1a2b3c4d&0&USB001\\Device Parameters": {
      "PortName": "USB001"
    },
    "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0483&PID_5A16\\DP30P000001": {
      "ConfigFlags": 0, "Problem": 28
    }
  },
  "usbprint_interfaces": [
    "\\\\?\\usb#vid_0519&pid_0003#2c1e7b0a1f3d#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"
  ],
  "device_files": {
    "\\\\.\\USB001": { "printer": "Star TSP143" },
    "\\\\?\\usb#vid_0519&pid_0003#2c1e7b0a1f3d#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}": { "printer": "Star TSP143" }
  },
  "services": { "UsbDk": { "installed": false, "running": false } },
  "powershell": [
    { "contains": "Get-PnpDeviceProperty", "exit_code": 0,
      "stdout": "instance=USB\\VID_0519&PID_0003\\2C1E7B0A1F3D\r\nstatus=OK problem=0 class=USB service=usbprint name=Star TSP143 (USB)\r\n" },
    { "contains": "PortName", "exit_code": 0, "stdout": "USB001\r\n" },
    { "contains": "Remove-PrintJob", "exit_code": 0 },
    { "contains": "Remove-Printer", "exit_code": 0, "needs_admin": true,
      "effect": { "remove_printer_named_by_env": "HALVORINE_QUEUE_NAME" } }
  ],
  "runas": { "result": 42, "installs_usbdk": true },
  "usb": {
    "devices": [
      { "name": "Star TSP143", "vendor_id": "0x0519", "product_id": "0x0003",
        "endpoints": [ { "interface": 0, "alt": 0, "address": "0x02", "attributes": 2, "max_packet_size": 64 },
                       { "interface": 0, "alt": 0, "address": "0x81", "attributes": 2, "max_packet_size": 64 } ] },
      { "name": "DeTong DP30P", "vendor_id": "0x0483", "product_id": "0x5A16",
        "endpoints": [ { "interface": 0, "alt": 0, "address": "0x01", "attributes": 2, "max_packet_size": 64 } ] }
    ]
  }
})json";
  return text;
}

}  // namespace halvorine::platform::sim
