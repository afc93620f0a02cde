// The simulated print spooler: queues from the description, with their injected failures. A job
// that is ended is accepted and written out; an aborted job is dropped.
#include <algorithm>

#include "platform/sim/sim_state.h"
#include "platform/text.h"

namespace halvorine::platform::sim {
namespace {

// Answers print calls from the queue descriptions in the shared State. Opening a queue stores an
// entry in State::open_printers under a fresh handle, and later calls find that entry by handle,
// then look the queue up again by its name. A job's bytes gather in the entry between start_doc
// and end_doc, which passes them to State::add_job. Public methods take the state's mutex and
// leave a line through State::note; the private lookups expect the mutex to be held already.
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorInvalidPrinterName = 1801;
constexpr std::uint32_t kErrorInvalidDatatype = 1804;
constexpr std::uint32_t kErrorInsufficientBuffer = 122;

std::string outcome(const WinStatus& s) {
  return s.ok ? "ok" : "error " + std::to_string(s.error);
}

class SimSpooler final : public Spooler {
 public:
  explicit SimSpooler(SimMachine::State& s) : s_(s) {}

  PrinterEnumeration enum_printers() override {
    std::lock_guard lock(s_.mu);
    PrinterEnumeration e;
    // An injected enum_error wins over an empty queue list: the size must then be non-zero so that
    // the failure shows up in the second call.
    if (s_.enum_needed_zero || (s_.printers.empty() && !s_.enum_error)) {
      s_.note("enum_printers", "", "needed 0");
      return e;
    }
    // 136 bytes are reported per queue and at least one queue's worth, so three queues give 408,
    // and none with an injected error gives 136.
    e.needed_bytes = static_cast<std::uint32_t>(136 * std::max<std::size_t>(1, s_.printers.size()));
    if (s_.enum_error) {
      e.second_call = {false, s_.enum_error};
      s_.note("enum_printers", "", "error " + std::to_string(s_.enum_error));
      return e;
    }
    e.second_call.ok = true;
    for (const auto& p : s_.printers) {
      PrinterInfo2 info;
      info.printer_name = utf8_to_utf16(p.name);
      if (p.port) info.port_name = utf8_to_utf16(*p.port);
      info.status = p.status;
      e.printers.push_back(std::move(info));
    }
    s_.note("enum_printers", "", std::to_string(e.printers.size()) + " queues");
    return e;
  }

  // The cases are tried in order: unknown name, injected error, odd handle, real handle. The
  // "null" and "invalid" cases report success yet store no entry, so a caller that checks only the
  // status is caught by its next call.
  OpenPrinterOutcome open_printer(const std::u16string& name16) override {
    std::lock_guard lock(s_.mu);
    const std::string name = utf16_to_utf8(name16);
    OpenPrinterOutcome out;
    const SimPrinter* p = s_.find_printer(name);
    if (!p) {
      out.status = {false, kErrorInvalidPrinterName};
    } else if (p->open_error) {
      out.status = {false, p->open_error};
    } else if (p->open_handle == "null") {
      out.status.ok = true;
      out.handle = kNullPrinterHandle;
    } else if (p->open_handle == "invalid") {
      out.status.ok = true;
      out.handle = kInvalidPrinterHandle;
    } else {
      out.status.ok = true;
      out.handle = s_.new_handle();
      // The entry belongs to the handle, not to the queue, so two opens of one queue build
      // separate jobs.
      s_.open_printers[out.handle] = OpenPrinterState{p->name, false, 0, {}};
    }
    s_.note("open_printer", name,
            out.status.ok ? "handle " + std::to_string(out.handle) : outcome(out.status));
    return out;
  }

  std::uint32_t get_printer_level2_size(PrinterHandle h) override {
    std::lock_guard lock(s_.mu);
    const SimPrinter* p = printer_of(h);
    // The conditional binds looser than the ||, so either an unknown handle or level2_size_zero
    // gives 0.
    const std::uint32_t size = !p || p->level2_size_zero ? 0 : 256;
    s_.note("get_printer_size", label(h), std::to_string(size));
    return size;
  }

  std::pair<WinStatus, PrinterInfo2> get_printer_level2(PrinterHandle h, std::uint32_t size) override {
    std::lock_guard lock(s_.mu);
    const SimPrinter* p = printer_of(h);
    WinStatus st;
    PrinterInfo2 info;
    if (!p) {
      st = {false, kErrorInvalidHandle};
    } else if (p->get_printer_error) {
      st = {false, p->get_printer_error};
    } else if (size < 256) {
      st = {false, kErrorInsufficientBuffer};
    } else {
      st.ok = true;
      info.printer_name = utf8_to_utf16(p->name);
      if (p->port) info.port_name = utf8_to_utf16(*p->port);
      info.status = p->status;
    }
    s_.note("get_printer", label(h), st.ok ? "port " + (p->port ? *p->port : "(none)") : outcome(st));
    return {st, info};
  }

  void close_printer(PrinterHandle h) override {
    std::lock_guard lock(s_.mu);
    auto it = s_.open_printers.find(h);
    // Closing with a job still open discards its bytes, since only end_doc submits. The notes come
    // before the erase because label() reads the name from the entry.
    if (it != s_.open_printers.end() && it->second.in_doc) {
      s_.note("close_printer", label(h), "job left open");
    } else {
      s_.note("close_printer", label(h), it == s_.open_printers.end() ? "unknown handle" : "");
    }
    if (it != s_.open_printers.end()) s_.open_printers.erase(it);
  }

  StartDocOutcome start_doc(PrinterHandle h, const std::u16string& document_name,
                            const std::optional<std::u16string>& datatype16) override {
    std::lock_guard lock(s_.mu);
    std::optional<std::string> datatype;
    if (datatype16) datatype = utf16_to_utf8(*datatype16);
    const std::string detail = utf16_to_utf8(document_name) + " / " + (datatype ? *datatype : "(default)");
    StartDocOutcome out;
    const SimPrinter* p = printer_of(h);
    auto* open = open_of(h);
    if (!p || !open) {
      out.error = kErrorInvalidHandle;
    } else if (p->start_doc_error) {
      // The datatype must equal a listed one exactly, and "no datatype" is a list value of its
      // own. With the default list, "RAW" and an absent datatype pass, while "raw" gets error
      // 1804.
      out.error = p->start_doc_error;
    } else if (std::find(p->datatypes.begin(), p->datatypes.end(), datatype) == p->datatypes.end()) {
      out.error = kErrorInvalidDatatype;
    } else {
      // Ids start at 1, which lets the note below read a non-zero id as success.
      out.job_id = s_.next_job_id++;
      open->in_doc = true;
      open->job_id = out.job_id;
      open->job.clear();
    }
    s_.note("start_doc", detail,
            out.job_id ? "job " + std::to_string(out.job_id) : "error " + std::to_string(out.error));
    return out;
  }

  // Pages leave no state behind: start_page and end_page need only an open job, and write_printer
  // does not ask for a started page.
  WinStatus start_page(PrinterHandle h) override {
    return simple(h, "start_page", [](const SimPrinter& p) { return p.start_page_error; });
  }

  WriteOutcome write_printer(PrinterHandle h, ByteView bytes) override {
    std::lock_guard lock(s_.mu);
    WriteOutcome out;
    const SimPrinter* p = printer_of(h);
    auto* open = open_of(h);
    if (!p || !open || !open->in_doc) {
      out.status = {false, kErrorInvalidHandle};
    } else {
      // The offset is what the job already holds, so fail_at counts from the start of the job and
      // not of the call. With 800 bytes held, a 400-byte write covers offsets 800 to 1199.
      out = p->write.apply(open->job.size(), bytes.size());
      // Bytes written before a failure stay in the job. The count must not exceed bytes.size(), or
      // the range would run past the input.
      open->job.insert(open->job.end(), bytes.begin(), bytes.begin() + out.written);
    }
    s_.note("write_printer", std::to_string(bytes.size()),
            out.status.ok ? "wrote " + std::to_string(out.written)
                          : outcome(out.status) + " after " + std::to_string(out.written));
    return out;
  }

  void flush_printer(PrinterHandle h) override {
    std::lock_guard lock(s_.mu);
    s_.note("flush_printer", label(h), "");
  }

  WinStatus end_page(PrinterHandle h) override {
    return simple(h, "end_page", [](const SimPrinter& p) { return p.end_page_error; });
  }

  WinStatus end_doc(PrinterHandle h) override {
    std::lock_guard lock(s_.mu);
    WinStatus st;
    const SimPrinter* p = printer_of(h);
    auto* open = open_of(h);
    if (!p || !open || !open->in_doc) {
      st = {false, kErrorInvalidHandle};
    } else {
      // Ending submits whatever the job holds, also after a failed write: that is what a queue does.
      open->in_doc = false;
      // An injected error still closes the job and drops its bytes, so a second end_doc gets error
      // 6.
      if (p->end_doc_error) {
        st = {false, p->end_doc_error};
      } else {
        st.ok = true;
        // An empty job ends with success but adds nothing to the job list.
        if (!open->job.empty()) s_.add_job("spooler", p->name, std::move(open->job));
      }
      open->job.clear();
    }
    s_.note("end_doc", label(h), outcome(st));
    return st;
  }

  WinStatus abort_doc(PrinterHandle h) override {
    std::lock_guard lock(s_.mu);
    WinStatus st;
    // Only the handle's entry is needed here, so a job can be aborted even after its queue was
    // removed.
    auto* open = open_of(h);
    if (!open || !open->in_doc) {
      st = {false, kErrorInvalidHandle};
    } else {
      open->in_doc = false;
      open->job.clear();
      st.ok = true;
    }
    s_.note("abort_doc", label(h), outcome(st));
    return st;
  }

 private:
  // The pointer goes into a std::map, so it stays valid while other handles come and go, until
  // this entry is erased.
  OpenPrinterState* open_of(PrinterHandle h) {
    auto it = s_.open_printers.find(h);
    return it == s_.open_printers.end() ? nullptr : &it->second;
  }

  std::string label(PrinterHandle h) {
    auto* open = open_of(h);
    return open ? open->name : "handle " + std::to_string(h);
  }

  // Searching by name each time matters because SimProcesses can erase queues from the printers
  // vector; a kept pointer could dangle. An open handle to a removed queue yields null here.
  const SimPrinter* printer_of(PrinterHandle h) {
    auto* open = open_of(h);
    return open ? s_.find_printer(open->name) : nullptr;
  }

  // Takes the mutex itself, so no caller may hold it. error_of picks the injected error from the
  // queue, and 0 means success.
  template <typename ErrorOf>
  WinStatus simple(PrinterHandle h, const char* call, ErrorOf error_of) {
    std::lock_guard lock(s_.mu);
    WinStatus st;
    const SimPrinter* p = printer_of(h);
    auto* open = open_of(h);
    if (!p || !open || !open->in_doc) {
      st = {false, kErrorInvalidHandle};
    } else if (const std::uint32_t e = error_of(*p)) {
      st = {false, e};
    } else {
      st.ok = true;
    }
    s_.note(call, label(h), outcome(st));
    return st;
  }

  SimMachine::State& s_;
};

}  // namespace

// The spooler keeps only a reference, so the state must outlive it.
std::unique_ptr<Spooler> make_sim_spooler(SimMachine::State& s) {
  return std::make_unique<SimSpooler>(s);
}

}  // namespace halvorine::platform::sim
