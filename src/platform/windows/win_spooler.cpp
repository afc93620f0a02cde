// The print spooler through winspool.
#include <vector>

#include "platform/windows/win_common.h"
// After windows.h, which it needs.
#include <winspool.h>

namespace halvorine::platform::windows {
namespace {

HANDLE as_handle(PrinterHandle h) {
  return reinterpret_cast<HANDLE>(h);
}

// Keeps a missing string (nullopt) apart from an empty one.
std::optional<std::u16string> text_of(const wchar_t* p) {
  if (!p) return std::nullopt;
  return from_wide(p);
}

// Copies the strings out, because the record's pointers lead into the caller's buffer and die with
// it.
PrinterInfo2 info_of(const PRINTER_INFO_2W& p) {
  PrinterInfo2 out;
  out.printer_name = text_of(p.pPrinterName);
  out.port_name = text_of(p.pPortName);
  out.status = p.Status;
  return out;
}

// Handles come from open_printer and end with close_printer. A job runs start_doc, start_page,
// write_printer, end_page, end_doc in that order; abort_doc drops it instead.
class WinSpooler final : public Spooler {
 public:
  PrinterEnumeration enum_printers() override {
    PrinterEnumeration e;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, returned = 0;
    // This call has no buffer and is there only to fill needed; its own result says nothing
    // useful.
    EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &returned);
    e.needed_bytes = needed;
    if (needed == 0) return e;
    std::vector<BYTE> buffer(needed, 0);
    // If the list grew since the first call, the buffer is too small: this call fails, second_call
    // carries the status and printers stays empty.
    const BOOL ok = EnumPrintersW(flags, nullptr, 2, buffer.data(), needed, &needed, &returned);
    e.second_call = last_error_status(ok);
    if (!ok) return e;
    // The buffer starts with an array of fixed records, and the strings they point to lie in the
    // same buffer.
    const auto* records = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) e.printers.push_back(info_of(records[i]));
    return e;
  }

  OpenPrinterOutcome open_printer(const std::u16string& name) override {
    std::u16string copy = name;  // OpenPrinterW takes a writable string
    HANDLE h = nullptr;
    const BOOL ok = OpenPrinterW(reinterpret_cast<LPWSTR>(copy.data()), &h, nullptr);
    OpenPrinterOutcome out;
    out.status = last_error_status(ok);
    out.handle = reinterpret_cast<PrinterHandle>(h);
    return out;
  }

  // Asks with an empty buffer, so the call fails by design and only needed counts. The result is
  // the size to pass to get_printer_level2; 0 means that no size was reported.
  std::uint32_t get_printer_level2_size(PrinterHandle printer) override {
    DWORD needed = 0;
    GetPrinterW(as_handle(printer), 2, nullptr, 0, &needed);
    return needed;
  }

  std::pair<WinStatus, PrinterInfo2> get_printer_level2(PrinterHandle printer, std::uint32_t size) override {
    std::vector<BYTE> buffer(size, 0);
    DWORD needed = 0;
    const BOOL ok = GetPrinterW(as_handle(printer), 2, buffer.data(), size, &needed);
    const WinStatus st = last_error_status(ok);
    // The record is read only if the call succeeded and the buffer can hold its fixed part.
    if (!ok || size < sizeof(PRINTER_INFO_2W)) return {st, {}};
    return {st, info_of(*reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data()))};
  }

  void close_printer(PrinterHandle printer) override { ClosePrinter(as_handle(printer)); }

  StartDocOutcome start_doc(PrinterHandle printer, const std::u16string& document_name,
                            const std::optional<std::u16string>& datatype) override {
    // Both copies must live until StartDocPrinterW returns, since info only points to them.
    std::u16string doc = document_name;
    std::u16string type = datatype.value_or(u"");
    DOC_INFO_1W info{};
    info.pDocName = reinterpret_cast<LPWSTR>(doc.data());
    info.pOutputFile = nullptr;
    // No datatype passes null, which leaves the choice to the spooler; an empty string is passed
    // on as an empty string.
    info.pDatatype = datatype ? reinterpret_cast<LPWSTR>(type.data()) : nullptr;
    StartDocOutcome out;
    out.job_id = StartDocPrinterW(as_handle(printer), 1, reinterpret_cast<LPBYTE>(&info));
    // Job id 0 marks failure. The error is read at once, before another API call can replace it.
    if (out.job_id == 0) out.error = GetLastError();
    return out;
  }

  WinStatus start_page(PrinterHandle printer) override {
    return last_error_status(StartPagePrinter(as_handle(printer)));
  }

  // The spooler may take fewer bytes than offered, so the count is returned beside the status.
  // WritePrinter only reads the data, but its parameter is not const.
  WriteOutcome write_printer(PrinterHandle printer, ByteView bytes) override {
    DWORD written = 0;
    const BOOL ok = WritePrinter(as_handle(printer), const_cast<std::uint8_t*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size()), &written);
    return {last_error_status(ok), written};
  }

  void flush_printer(PrinterHandle printer) override {
    // Passes no data and no pause, and reports no result to the caller.
    DWORD flushed = 0;
    FlushPrinter(as_handle(printer), nullptr, 0, &flushed, 0);
  }

  WinStatus end_page(PrinterHandle printer) override {
    return last_error_status(EndPagePrinter(as_handle(printer)));
  }
  WinStatus end_doc(PrinterHandle printer) override {
    return last_error_status(EndDocPrinter(as_handle(printer)));
  }
  WinStatus abort_doc(PrinterHandle printer) override {
    return last_error_status(AbortPrinter(as_handle(printer)));
  }
};

}  // namespace

std::unique_ptr<Spooler> make_spooler() {
  return std::make_unique<WinSpooler>();
}

}  // namespace halvorine::platform::windows
