#pragma once
// Test support: simulated machines from short JSON descriptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sim/sim_machine.h"

namespace halvorine::print::testing {

inline std::unique_ptr<platform::sim::SimMachine> sim_machine(const std::string& json) {
  auto m = platform::sim::SimMachine::load_text(json, {});
  if (!m.ok()) {
    ADD_FAILURE() << m.error();
    return nullptr;
  }
  return std::move(m.value());
}

// USB printers are only visible with UsbDk on the machine; this adds the devices and the driver.
inline std::string usb_devices_json(const std::string& devices) {
  return R"("services":{"UsbDk":{"installed":true}},"usb":{"devices":[)" + devices + "]}";
}

}  // namespace halvorine::print::testing
