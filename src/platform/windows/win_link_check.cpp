// The mingw check links this program to prove that every Win32 call of the layer resolves against
// the Windows import libraries. It is never run.
#include <cstdio>

#include "platform/case_mapping.h"
#include "platform/system_platform.h"

int main() {
  auto host = halvorine::platform::open_system_platform();
  if (!host) return 1;
  auto& p = host.value()->platform();
  const auto printers = p.spooler.enum_printers();
  std::printf("%u queues, %s\n", static_cast<unsigned>(printers.printers.size()),
              halvorine::platform::full_lower_case("STAR").c_str());
  return 0;
}
