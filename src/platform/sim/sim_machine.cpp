/*
 * Builds a simulated Windows machine from a JSON description and records what is done to it.
 * load_file reads the text, load_text parses it, and load fills a State through load_into and
 * passes it to a SimMachine, whose Parts put the platform interfaces on top of that same State.
 * Printed bytes come back through add_job and append_job_bytes, which number the jobs and write
 * them to the output folder, while note keeps the journal. The State's own methods take no lock,
 * so callers must hold its mutex, as the query methods near the end do for their reads.
 */
#include "platform/sim/sim_machine.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/sim/sim_state.h"
#include "platform/sim/star_raster_image.h"
#include "platform/text.h"

#ifndef _WIN32
#include "platform/libusb/libusb_backend.h"
#endif

namespace halvorine::platform::sim {
namespace {

// Takes a JSON integer or a string. Base 0 lets a string be hexadecimal, so "0x0519" gives 1305,
// but also makes "010" octal, giving 8. A negative number wraps to a large unsigned one, which
// signed_num turns back. Fractions are rejected.
std::uint64_t number(const OJson& v, const char* what) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  if (v.is_string()) {
    const auto s = v.get<std::string>();
    std::size_t used = 0;
    const auto n = std::stoull(s, &used, 0);
    // stoull stops at the first character it cannot use, so without this check "12ab" would pass
    // as 12. Text with no digits makes stoull itself throw.
    if (used != s.size()) throw std::runtime_error(std::string("not a number for ") + what + ": " + s);
    return n;
  }
  throw std::runtime_error(std::string("expected a number for ") + what);
}

// A missing or null key leaves out as it was, so the field's own default holds. The value must fit
// T, because the cast drops higher bits.
template <typename T>
void read_num(const OJson& o, const char* key, T& out) {
  if (o.contains(key) && !o[key].is_null()) out = static_cast<T>(number(o[key], key));
}

int signed_num(const OJson& o, const char* key, int fallback) {
  if (!o.contains(key) || o[key].is_null()) return fallback;
  if (o[key].is_number_integer()) return o[key].get<int>();
  // For strings: "-5" wraps in stoull and comes back as -5 through the two casts.
  return static_cast<int>(static_cast<std::int64_t>(number(o[key], key)));
}

// A value of the wrong type gives the fallback and no error, unlike number(). The same holds for
// flag(), where 1 does not count as true.
std::string str(const OJson& o, const char* key, std::string fallback = {}) {
  return o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : fallback;
}

bool flag(const OJson& o, const char* key, bool fallback = false) {
  return o.contains(key) && o[key].is_boolean() ? o[key].get<bool>() : fallback;
}

// Presence matters here: write_fail_at 0 means failing from the first byte, while leaving it out
// means no failure point. An explicit null is an error, unlike in read_num.
WriteBehaviour read_write_behaviour(const OJson& o) {
  WriteBehaviour w;
  read_num(o, "write_error", w.error);
  if (o.contains("write_fail_at")) w.fail_at = number(o["write_fail_at"], "write_fail_at");
  if (o.contains("write_max_chunk"))
    w.max_chunk = static_cast<std::uint32_t>(number(o["write_max_chunk"], "write_max_chunk"));
  w.zero = flag(o, "write_zero");
  return w;
}

// Low byte first, as Windows stores registry strings: "A" becomes 41 00, and the terminator adds
// 00 00.
void append_utf16le(Bytes& out, const std::string& text, bool terminate) {
  for (char16_t u : utf8_to_utf16(text)) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  if (terminate) {
    out.push_back(0);
    out.push_back(0);
  }
}

// A bare string is short for a terminated REG_SZ and a bare number for a REG_DWORD. Other types,
// and strings without a terminator, need the object form.
RegValue read_reg_value(const OJson& v) {
  RegValue out;
  if (v.is_string()) {
    out.type = kRegSz;
    append_utf16le(out.data, v.get<std::string>(), true);
    return out;
  }
  if (v.is_number()) {
    out.type = kRegDword;
    const auto n = static_cast<std::uint32_t>(number(v, "value"));
    // Lowest byte first: 28 is stored as 1C 00 00 00.
    for (int i = 0; i < 4; ++i) out.data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    return out;
  }
  if (!v.is_object()) throw std::runtime_error("a registry value is a string, a number or an object");
  const std::string type = str(v, "type", "REG_SZ");
  const bool terminated = flag(v, "terminated", true);
  if (type == "REG_SZ" || type == "REG_EXPAND_SZ") {
    out.type = type == "REG_SZ" ? kRegSz : kRegExpandSz;
    append_utf16le(out.data, str(v, "value"), terminated);
  } else if (type == "REG_MULTI_SZ") {
    out.type = kRegMultiSz;
    // Each item carries its own terminator and one more ends the list: "a" and "b" take 4 bytes
    // each plus 2, so 10. Setting terminated to false leaves out just the last 2.
    for (const auto& item : v.value("value", OJson::array()))
      append_utf16le(out.data, item.get<std::string>(), true);
    if (terminated) append_utf16le(out.data, "", true);
  } else if (type == "REG_DWORD") {
    out.type = kRegDword;
    const auto n = static_cast<std::uint32_t>(number(v["value"], "value"));
    for (int i = 0; i < 4; ++i) out.data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  } else if (type == "REG_BINARY") {
    out.type = kRegBinary;
    const std::string hex = str(v, "hex");
    // Two digits make one byte; a single digit left at the end is not read.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      out.data.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
  } else {
    throw std::runtime_error("unknown registry value type " + type);
  }
  return out;
}

// Adds an entry unless the path is already there, in which case its kind and content stay as they
// were. For C:\a\b.txt it adds C:, C:/a and then C:/a/b.txt.
void add_fs(SimMachine::State& s, const std::string& raw, bool is_dir, std::string content = {}) {
  const std::string path = normalize_path(raw);
  // Parents first, so that listings come out in the order of first mention.
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    // The part before a leading slash is empty and gets no entry.
    if (!parent.empty() && !s.find_fs(parent)) s.fs.push_back({parent, true, {}});
  }
  if (!s.find_fs(path)) s.fs.push_back({path, is_dir, std::move(content)});
}

// Reads one canned process answer; the sc and powershell lists share this form.
ProcessRule read_rule(const OJson& r) {
  ProcessRule rule;
  for (const auto& a : r.value("args", OJson::array())) rule.args.push_back(a.get<std::string>());
  rule.contains = str(r, "contains");
  rule.exit_code = signed_num(r, "exit_code", 0);
  rule.std_out = str(r, "stdout");
  rule.std_err = str(r, "stderr");
  rule.needs_admin = flag(r, "needs_admin");
  if (r.contains("effect") && r["effect"].is_object()) {
    // This is the name of an environment variable, not of a queue; the default machine uses
    // HALVORINE_QUEUE_NAME.
    rule.remove_printer_env = str(r["effect"], "remove_printer_named_by_env");
  }
  return rule;
}

// Fills a fresh State section by section; a section left out keeps the defaults. It throws on bad
// input and may leave the State half filled, which is harmless because load then drops it.
void load_into(SimMachine::State& s, const OJson& d) {
  if (!d.is_object()) throw std::runtime_error("the machine description must be a JSON object");
  s.admin = flag(d, "admin");
  if (d.contains("time_scale")) s.time_scale = d["time_scale"].get<double>();

  for (const auto& p : d.value("printers", OJson::array())) {
    SimPrinter printer;
    printer.name = p.at("name").get<std::string>();
    if (p.contains("port") && p["port"].is_string()) printer.port = p["port"].get<std::string>();
    read_num(p, "status", printer.status);
    read_num(p, "open_error", printer.open_error);
    printer.open_handle = str(p, "open_handle");
    printer.level2_size_zero = flag(p, "level2_size_zero");
    read_num(p, "get_printer_error", printer.get_printer_error);
    if (p.contains("datatypes")) {
      // A given list replaces the default datatypes and does not add to them. A null item is kept
      // as an entry without a value.
      printer.datatypes.clear();
      for (const auto& t : p["datatypes"]) {
        printer.datatypes.push_back(t.is_null() ? std::nullopt
                                                : std::optional<std::string>(t.get<std::string>()));
      }
    }
    read_num(p, "start_doc_error", printer.start_doc_error);
    read_num(p, "start_page_error", printer.start_page_error);
    read_num(p, "end_page_error", printer.end_page_error);
    read_num(p, "end_doc_error", printer.end_doc_error);
    printer.write = read_write_behaviour(p);
    s.printers.push_back(std::move(printer));
  }
  if (d.contains("enum_printers")) {
    s.enum_needed_zero = flag(d["enum_printers"], "needed_zero");
    read_num(d["enum_printers"], "error", s.enum_error);
  }

  // The section is held in a named variable because items() refers to it; a temporary could be
  // gone before the loop runs. The device_files and services sections do the same.
  const OJson registry_section = d.value("registry", OJson::object());
  for (const auto& [key, values] : registry_section.items()) {
    RegNode* node = &s.registry;
    // Parts already in the tree are reused, so a key and its subkey may be listed in either order
    // and still share one branch.
    for (const auto& part : split_key_path(key)) node = &node->child_or_add(part);
    for (const auto& [name, value] : values.items()) node->values.emplace_back(name, read_reg_value(value));
  }

  // Three cases: null makes the interface query fail, a list gives its paths, and no entry gives a
  // query that succeeds with nothing found.
  if (d.contains("usbprint_interfaces")) {
    if (d["usbprint_interfaces"].is_null()) {
      s.interfaces.reset();
    } else {
      s.interfaces.emplace();
      for (const auto& p : d["usbprint_interfaces"]) s.interfaces->push_back(p.get<std::string>());
    }
  } else {
    s.interfaces.emplace();
  }

  const OJson devicefiles_section = d.value("device_files", OJson::object());
  for (const auto& [path, f] : devicefiles_section.items()) {
    SimDeviceFile file;
    file.path = path;
    file.printer = str(f, "printer");
    read_num(f, "open_error", file.open_error);
    file.exclusive = flag(f, "exclusive");
    file.write = read_write_behaviour(f);
    s.device_files.push_back(std::move(file));
  }

  // The system folder must be settled before the lines below, which place the system programs in
  // it, and before install_usbdk(), which puts the driver there.
  if (d.contains("system_dir")) s.system_dir = normalize_path(d["system_dir"].get<std::string>());
  if (d.contains("program_path") && d["program_path"].is_string()) {
    s.program_path = normalize_path(d["program_path"].get<std::string>());
    add_fs(s, *s.program_path, false);
  }
  add_fs(s, s.system_dir, true);
  std::vector<std::string> missing;
  for (const auto& m : d.value("missing_programs", OJson::array()))
    missing.push_back(ascii_lower(m.get<std::string>()));
  for (const char* program : {"sc.exe", "msiexec.exe", "WindowsPowerShell/v1.0/powershell.exe"}) {
    // missing_programs lists bare names, so the folder is cut off first. For sc.exe rfind finds no
    // slash, and npos + 1 wraps to 0, which keeps the whole name.
    const std::string name = ascii_lower(std::string(program).substr(std::string(program).rfind('/') + 1));
    if (std::find(missing.begin(), missing.end(), name) == missing.end())
      add_fs(s, s.system_dir + "/" + program, false);
  }
  for (const auto& f : d.value("folders", OJson::array())) add_fs(s, f.get<std::string>(), true);
  // A file is its path, or {"path", "content"} when its bytes matter.
  for (const auto& f : d.value("files", OJson::array())) {
    if (f.is_object()) {
      add_fs(s, str(f, "path"), false, str(f, "content"));
    } else {
      add_fs(s, f.get<std::string>(), false);
    }
  }

  const OJson services_section = d.value("services", OJson::object());
  for (const auto& [name, svc] : services_section.items()) {
    SimService service{flag(svc, "installed"), flag(svc, "running")};
    // Stored in lower case, because service_running() and the usbdk lookups use lower-case keys.
    s.services[ascii_lower(name)] = service;
  }
  // The flag alone would not make usbdk_present() true; this adds the driver file and the service
  // key as well. Testing count first keeps the lookup from adding an empty usbdk entry.
  if (s.services.count("usbdk") && s.services["usbdk"].installed) s.install_usbdk();
  for (const auto& r : d.value("sc", OJson::array())) s.sc_rules.push_back(read_rule(r));
  for (const auto& r : d.value("powershell", OJson::array())) s.ps_rules.push_back(read_rule(r));
  if (d.contains("runas")) {
    read_num(d["runas"], "result", s.runas_result);
    s.runas_installs_usbdk = flag(d["runas"], "installs_usbdk");
  }

  if (d.contains("usb")) {
    const auto& u = d["usb"];
    // Any other backend name means the simulated one.
    s.real_libusb = str(u, "backend", "simulated") == "libusb";
    s.usb_init_error = signed_num(u, "init_error", 0);
    if (u.contains("usbdk_option_error")) s.usbdk_option_error = signed_num(u, "usbdk_option_error", 0);
    read_num(u, "job_gap_ms", s.usb_job_gap_ms);
    for (const auto& dev : u.value("devices", OJson::array())) {
      SimUsbDevice device;
      device.name = str(dev, "name");
      read_num(dev, "vendor_id", device.descriptor.vendor_id);
      read_num(dev, "product_id", device.descriptor.product_id);
      device.descriptor.num_configurations = 1;
      device.descriptor_error = signed_num(dev, "descriptor_error", 0);
      device.config_error = signed_num(dev, "config_error", 0);
      device.open_error = signed_num(dev, "open_error", 0);
      device.claim_error = signed_num(dev, "claim_error", 0);
      read_num(dev, "open_delay_ms", device.open_delay_ms);
      device.kernel_driver = flag(dev, "kernel_driver");
      for (const auto& ep : dev.value("endpoints", OJson::array())) {
        std::uint8_t iface = 0, alt = 0;
        read_num(ep, "interface", iface);
        read_num(ep, "alt", alt);
        UsbEndpoint endpoint;
        read_num(ep, "address", endpoint.address);
        read_num(ep, "attributes", endpoint.attributes);
        read_num(ep, "max_packet_size", endpoint.max_packet_size);
        auto& interfaces = device.config.interfaces;
        // Interfaces may be named in any order. An endpoint on interface 2 also creates 0 and 1 if
        // they are not there yet, without alternate settings.
        if (interfaces.size() <= iface) interfaces.resize(iface + 1u);
        auto& alts = interfaces[iface].alt_settings;
        if (alts.size() <= alt) {
          alts.resize(alt + 1u);
          // Growing the list can create settings that no endpoint names, so all of them are
          // numbered again. If alt 1 comes first, alt 0 exists without endpoints but with its
          // right number. Endpoints already added are kept.
          for (std::size_t a = 0; a < alts.size(); ++a) {
            alts[a].interface_number = iface;
            alts[a].alternate_setting = static_cast<std::uint8_t>(a);
          }
        }
        alts[alt].endpoints.push_back(endpoint);
      }
      if (dev.contains("bulk")) {
        const auto& b = dev["bulk"];
        if (b.contains("max_per_transfer"))
          device.max_per_transfer =
              static_cast<std::uint32_t>(number(b["max_per_transfer"], "max_per_transfer"));
        if (b.contains("fail_at_byte")) device.fail_at_byte = number(b["fail_at_byte"], "fail_at_byte");
        // These two defaults apply when there is a bulk section; without one, the device keeps its
        // own initial values.
        device.fail_code = signed_num(b, "fail_code", kUsbErrorIo);
        device.fail_count = signed_num(b, "fail_count", -1);
      }
      s.usb_devices.push_back(std::move(device));
    }
  }
}

std::string safe_file_part(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (keep) {
      out += c;
    } else if (out.empty() || out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && (out.back() == '_' || out.back() == '.')) out.pop_back();
  while (!out.empty() && (out.front() == '_' || out.front() == '.')) out.erase(out.begin());
  if (out.size() > 60) out.resize(60);
  return out.empty() ? "unnamed" : out;
}

std::unique_ptr<UsbBackend> make_usb(SimMachine::State& s) {
#ifndef _WIN32
  // The real USB library can be chosen on systems other than Windows; on Windows the setting has
  // no effect.
  if (s.real_libusb) return make_libusb_backend();
#endif
  return make_sim_usb(s);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

WriteOutcome WriteBehaviour::apply(std::uint64_t offset, std::size_t size) const {
  WriteOutcome out;
  // Comes before every other setting: the write reports success although nothing was taken, so
  // error and fail_at play no part.
  if (zero) {
    out.status.ok = true;
    return out;
  }
  std::uint64_t n = size;
  // The chunk limit is applied before the failure test, so a large write may stop short of the
  // failure point and succeed. With offset 64, size 64, a limit of 16 and fail_at 100, 16 bytes
  // are written.
  if (max_chunk) n = std::min<std::uint64_t>(n, *max_chunk);
  if (fail_at && offset + n > *fail_at) {
    // Bytes up to the failure point still count: offset 96 and 16 more with fail_at 100 gives 4
    // written. From offset 100 on it is 0. A write that ends exactly at the point succeeds.
    out.written = static_cast<std::uint32_t>(*fail_at > offset ? *fail_at - offset : 0);
    out.status = {false, error ? error : 1167u};  // ERROR_DEVICE_NOT_CONNECTED
    return out;
  }
  // An error without a failure point makes the write fail at once, with nothing taken.
  if (!fail_at && error) {
    out.status = {false, error};
    return out;
  }
  out.written = static_cast<std::uint32_t>(n);
  out.status.ok = true;
  return out;
}

RegNode* RegNode::child(const std::string& n) const {
  const std::string key = ascii_lower(n);
  for (const auto& c : children) {
    if (ascii_lower(c->name) == key) return c.get();
  }
  return nullptr;
}

// The first spelling of a name is kept, and later ones that differ in case find the same node.
// Children are held by pointer, so adding one does not move the others and the nodes behind open
// keys stay valid.
RegNode& RegNode::child_or_add(const std::string& n) {
  if (RegNode* c = child(n)) return *c;
  children.push_back(std::make_unique<RegNode>());
  children.back()->name = n;
  return *children.back();
}

// Changes A to Z only, whatever the locale, and leaves the bytes of UTF-8 characters alone.
std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string normalize_path(const std::string& path) {
  std::string out;
  for (char c : path) {
    const char d = c == '\\' ? '/' : c;
    if (d == '/' && !out.empty() && out.back() == '/' && out.size() > 1) continue;
    out += d;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Only a backslash separates keys; a forward slash stays part of the name. Empty parts are
// dropped, so doubled or trailing backslashes do not matter.
std::vector<std::string> split_key_path(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

void SimMachine::State::note(std::string call, std::string detail, std::string outcome) {
  // A program that runs for days on the simulated machine keeps only the recent part of the journal.
  constexpr std::size_t kJournalLimit = 100000;
  // Drops the older half in one go, so that a full journal does not have to shift all its entries
  // on every further call.
  if (journal.size() >= kJournalLimit) journal.erase(journal.begin(), journal.begin() + kJournalLimit / 2);
  journal.push_back({std::move(call), std::move(detail), std::move(outcome)});
}

// Returns the job's index, by which append_job_bytes and rewrite_job_files find it again. Dropping
// old bytes leaves the job in the list, so indexes do not shift.
int SimMachine::State::add_job(const std::string& route, const std::string& target, Bytes bytes) {
  SimJob job;
  // With a base of 12 from earlier runs and two jobs so far, the next is 15.
  job.sequence = sequence_base + static_cast<int>(jobs.size()) + 1;
  job.route = route;
  job.target = target;
  job.bytes = std::move(bytes);
  if (!options.out_dir.empty()) {
    char seq[16];
    // Padded to four digits so that files sort by number: job 15 to the port becomes
    // 0015-port-USB001_Star_TSP143.bin.
    std::snprintf(seq, sizeof seq, "%04d", job.sequence);
    job.file = options.out_dir / (std::string(seq) + "-" + route + "-" + safe_file_part(target) + ".bin");
  }
  jobs.push_back(std::move(job));
  const int index = static_cast<int>(jobs.size()) - 1;
  // Older jobs live on in their files; memory keeps the bytes of the recent ones only.
  constexpr std::size_t kJobsInMemory = 256;
  if (jobs.size() > kJobsInMemory) {
    // One job is emptied per call: with 257 jobs the index is 0, with 258 it is 1.
    auto& old = jobs[jobs.size() - kJobsInMemory - 1].bytes;
    old.clear();
    // clear() alone would keep the memory reserved.
    old.shrink_to_fit();
  }
  rewrite_job_files(index);
  return index;
}

// Writes the whole job anew from memory, so job.bytes must hold all of it. Without an output
// folder the job has no file and nothing happens.
void SimMachine::State::rewrite_job_files(int index) {
  const SimJob& job = jobs[static_cast<std::size_t>(index)];
  if (job.file.empty()) return;
  std::error_code ec;
  // The error code is not looked at: if the folder cannot be made, the file does not open and the
  // test below logs it.
  std::filesystem::create_directories(job.file.parent_path(), ec);
  std::ofstream out(job.file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(job.bytes.data()), static_cast<std::streamsize>(job.bytes.size()));
  if (!out) {
    log.push_back("[Sim] could not write " + job.file.string());
    return;
  }
  if (is_star_raster(job.bytes)) {
    // The picture is an extra beside the .bin file; data that cannot be decoded just gives no
    // picture.
    if (auto image = decode_star_raster(job.bytes)) {
      auto png = job.file;
      png.replace_extension(".png");
      write_raster_png(*image, png);
    }
  }
}

void SimMachine::State::append_job_bytes(int index, ByteView data) {
  SimJob& job = jobs[static_cast<std::size_t>(index)];
  job.bytes.insert(job.bytes.end(), data.begin(), data.end());
  if (job.file.empty()) return;
  // A picture depends on all the bytes, so raster jobs are written again in full. For other data,
  // adding the new bytes to the end of the file is enough.
  if (is_star_raster(job.bytes)) {
    rewrite_job_files(index);
    return;
  }
  std::ofstream out(job.file, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) log.push_back("[Sim] could not write " + job.file.string());
}

// Either trace is enough, the driver file or the service key; the services map is not asked.
bool SimMachine::State::usbdk_present() const {
  if (find_fs(system_dir + "/drivers/UsbDk.sys")) return true;
  const RegNode* n = &registry;
  for (const char* part : {"SYSTEM", "CurrentControlSet", "Services", "UsbDk"}) {
    n = n->child(part);
    if (!n) return false;
  }
  return true;
}

// Leaves all the traces of an installation: driver file, service key and installed flag. Running
// it twice adds nothing, and it does not mark the service as running.
void SimMachine::State::install_usbdk() {
  add_fs(*this, system_dir + "/drivers/UsbDk.sys", false);
  RegNode* n = &registry;
  for (const char* part : {"SYSTEM", "CurrentControlSet", "Services", "UsbDk"}) n = &n->child_or_add(part);
  services["usbdk"].installed = true;
}

// The pointer leads into the printers list, so it must not be kept once that list can change.
const SimPrinter* SimMachine::State::find_printer(const std::string& name) const {
  const std::string key = ascii_lower(name);
  for (const auto& p : printers) {
    if (ascii_lower(p.name) == key) return &p;
  }
  return nullptr;
}

// Accepts either kind of slash, since the path is normalized before it is compared.
std::optional<std::size_t> SimMachine::State::find_fs(const std::string& path) const {
  const std::string key = ascii_lower(normalize_path(path));
  for (std::size_t i = 0; i < fs.size(); ++i) {
    if (ascii_lower(fs[i].path) == key) return i;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------

std::string JournalEntry::text() const {
  std::string t = call;
  // Empty pieces are left out with their separators, giving for example "open_key SYSTEM -> ok".
  if (!detail.empty()) t += " " + detail;
  if (!outcome.empty()) t += " -> " + outcome;
  return t;
}

// Holds the simulated interfaces, all built on the one State, so that a change made through one
// shows in the others.
struct SimMachine::Parts {
  explicit Parts(SimMachine::State& s)
      : host(make_sim_spooler(s), make_sim_registry(s), make_sim_device_interfaces(s),
             make_sim_device_files(s), make_sim_file_system(s), make_sim_processes(s), make_sim_shell(s),
             make_usb(s), make_sim_sleeper(s), make_sim_log(s)) {}
  OwnedPlatform host;
};

// parts_ is built from *state_, so the class must declare state_ first; members are set up in that
// order and destroyed in reverse.
SimMachine::SimMachine(std::unique_ptr<State> state)
    : state_(std::move(state)), parts_(std::make_unique<Parts>(*state_)) {}

// Defined here because Parts is complete only in this file, and destroying a unique_ptr needs the
// complete type.
SimMachine::~SimMachine() = default;

Platform& SimMachine::platform() {
  return parts_->host.platform();
}

Result<std::unique_ptr<SimMachine>> SimMachine::load(const Json& description, SimOptions options) {
  auto state = std::make_unique<State>();
  state->options = std::move(options);
  // Numbering goes on after the jobs an earlier run left in the folder, so none is overwritten.
  std::error_code ec;
  if (!state->options.out_dir.empty()) {
    // With the error code passed in, a folder that does not exist yet gives an empty listing and
    // not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(state->options.out_dir, ec)) {
      const std::string name = entry.path().filename().string();
      std::size_t digits = 0;
      while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
      // Counts names such as 0015-port-x.bin, which makes the next job 16. At most nine digits are
      // taken, so that stoi cannot overflow an int.
      if (digits > 0 && digits < 10 && digits < name.size() && name[digits] == '-') {
        state->sequence_base = std::max(state->sequence_base, std::stoi(name.substr(0, digits)));
      }
    }
  }
  try {
    // Type errors from the JSON library, bad numbers and the loader's own complaints all end up as
    // one failed Result.
    load_into(*state, description);
  } catch (const std::exception& e) {
    return fail(std::string("Simulated machine description: ") + e.what());
  }
  return std::unique_ptr<SimMachine>(new SimMachine(std::move(state)));
}

Result<std::unique_ptr<SimMachine>> SimMachine::load_text(const std::string& json_text, SimOptions options) {
  // The last argument turns exceptions off, so broken text gives a discarded value, which is
  // tested next.
  auto parsed = Json::parse(json_text, nullptr, false);
  if (parsed.is_discarded()) return fail("Simulated machine description is not valid JSON.");
  return load(parsed, std::move(options));
}

Result<std::unique_ptr<SimMachine>> SimMachine::load_file(const std::filesystem::path& file,
                                                          SimOptions options) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("Cannot read the simulated machine description " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  auto loaded = load_text(text.str(), std::move(options));
  // Adds the file name, which the inner functions do not know.
  if (!loaded) return fail(loaded.error() + " (" + file.string() + ")");
  return loaded;
}

std::vector<JournalEntry> SimMachine::journal() const {
  std::lock_guard lock(state_->mu);
  // A copy made under the lock, so the caller can read it while the machine goes on. The other
  // list getters below work the same way.
  return state_->journal;
}

std::vector<std::string> SimMachine::journal_text(const std::vector<std::string>& calls) const {
  std::lock_guard lock(state_->mu);
  std::vector<std::string> out;
  for (const auto& e : state_->journal) {
    // An empty list of calls means no filter; otherwise the call name must match exactly, case
    // included.
    if (calls.empty() || std::find(calls.begin(), calls.end(), e.call) != calls.end())
      out.push_back(e.text());
  }
  return out;
}

void SimMachine::clear_journal() {
  std::lock_guard lock(state_->mu);
  state_->journal.clear();
}

std::vector<std::string> SimMachine::log_lines() const {
  std::lock_guard lock(state_->mu);
  return state_->log;
}

std::vector<SimJob> SimMachine::jobs() const {
  std::lock_guard lock(state_->mu);
  // Copies the bytes of every job still in memory; jobs that add_job has emptied come with no
  // bytes.
  return state_->jobs;
}

std::vector<std::string> SimMachine::queue_names() const {
  std::lock_guard lock(state_->mu);
  std::vector<std::string> out;
  for (const auto& p : state_->printers) out.push_back(p.name);
  return out;
}

bool SimMachine::service_running(const std::string& name) const {
  std::lock_guard lock(state_->mu);
  // Uses find, so asking about an unknown service gives false and adds no entry.
  auto it = state_->services.find(ascii_lower(name));
  return it != state_->services.end() && it->second.running;
}

// The first variable that is set and not empty decides. HALVORINE_SIM_OUT is used as it stands,
// while the others get subfolders: HOME=/home/pos gives
// /home/pos/.local/share/halvorine-pos/sim-print-jobs. The temporary folder is the last resort.
std::filesystem::path default_output_dir() {
  if (const char* out = std::getenv("HALVORINE_SIM_OUT"); out && *out) return out;
  if (const char* data = std::getenv("HALVORINE_DATA_DIR"); data && *data) {
    return std::filesystem::path(data) / "sim-print-jobs";
  }
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::filesystem::path(xdg) / "halvorine-pos" / "sim-print-jobs";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "halvorine-pos" / "sim-print-jobs";
  }
  return std::filesystem::temp_directory_path() / "halvorine-pos-sim-print-jobs";
}

}  // namespace halvorine::platform::sim
