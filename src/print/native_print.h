#pragma once
// One print job: the payload's content to the first route that takes it — the Star's own USB port,
// the USB printing class ports, the USB printing interface, a Windows queue (with its port behind
// it) or direct USB — or one message that tells the user what to do next.
#include "core/result.h"
#include "print/print_subsystem.h"
#include "print/usb_direct.h"

namespace halvorine::print {

Status native_print(UsbPrintState& s, NativePrintPayload payload);

}  // namespace halvorine::print
