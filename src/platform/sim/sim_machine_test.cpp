/*
 * Tests the simulated machine through the interfaces the program itself uses. A test loads a JSON
 * description, calls the spooler, registry, device files, processes, files, shell or USB backend
 * from platform (), and compares the answers with what the description asked for. Output is then
 * checked through jobs () and the files in the output folder, and the order of calls through the
 * journal. The machine keeps live state between calls, so steps such as claiming an interface,
 * starting a service or removing a queue change what later calls answer.
 */
#include "platform/sim/sim_machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/sim/star_raster_image.h"
#include "platform/text.h"

namespace halvorine::platform::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Loads a description and reports a load error as a test failure that carries the loader's
// message. After a failure it returns null, so a test that goes on to use the pointer must have a
// valid description. With `out` left empty the jobs stay in memory and no files are written.
std::unique_ptr<SimMachine> machine(const std::string& json, std::filesystem::path out = {}) {
  auto m = SimMachine::load_text(json, SimOptions{std::move(out), false});
  EXPECT_TRUE(m.ok()) << (m.ok() ? "" : m.error());
  return m.ok() ? std::move(m.value()) : nullptr;
}

// An output folder path made from the test run's seed and the running test's name, so it can only
// be built inside a test. Declare it before the machine: locals are destroyed in reverse order, so
// the machine is gone before its folder is deleted.
class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("halvorine-sim-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Job files left by an interrupted run would shift the numbering, since a machine numbers on
    // after what it finds, and the expected 0001 names would no longer match.
    std::filesystem::remove_all(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Builds a small Star raster job: a 10-byte start, then for each row 'b', the width as low and
// high byte, and the row's data, then a 4-byte end. raster (48, …, 3) gives 10 + 3 * (3 + 48) + 4
// = 167 bytes. Only the first row carries dots, padded with zeros to the width. The high width
// byte is fixed at 0, so width_bytes must not exceed 255.
Bytes raster(int width_bytes, const std::vector<std::uint8_t>& first_row, int rows) {
  Bytes b = {0x1B, '*', 'r', 'A', 0x1B, '*', 'r', 'P', '0', 0};
  for (int y = 0; y < rows; ++y) {
    b.push_back('b');
    b.push_back(static_cast<std::uint8_t>(width_bytes));
    b.push_back(0);
    for (int k = 0; k < width_bytes; ++k) b.push_back(y == 0 && k < int(first_row.size()) ? first_row[k] : 0);
  }
  for (std::uint8_t c : {std::uint8_t{0x1B}, std::uint8_t{'*'}, std::uint8_t{'r'}, std::uint8_t{'B'}})
    b.push_back(c);
  return b;
}

TEST(SimMachine, EndedSpoolerJobIsWrittenWithItsPictureAndAbortedJobIsDropped) {
  TempDir out;
  auto m = machine(R"j({"printers":[{"name":"Star TSP100 Cutter (TSP143)","port":"USB001"}]})j", out.path());
  Spooler& sp = m->platform().spooler;
  auto open = sp.open_printer(u"star tsp100 cutter (tsp143)");  // Windows matches names case-insensitively
  ASSERT_TRUE(open.status.ok);
  const Bytes job = raster(48, {0x80, 0x01}, 3);
  ASSERT_NE(sp.start_doc(open.handle, u"Halvorine POS Receipt", u"RAW").job_id, 0u);
  ASSERT_TRUE(sp.start_page(open.handle).ok);
  EXPECT_EQ(sp.write_printer(open.handle, job).written, job.size());
  ASSERT_TRUE(sp.end_page(open.handle).ok);
  ASSERT_TRUE(sp.end_doc(open.handle).ok);
  // The same open handle takes a second document once the first has ended. Aborting it uses up
  // spooler job id 2 but leaves no accepted job, so file number 0002 is still free for the next
  // run.
  ASSERT_NE(sp.start_doc(open.handle, u"Halvorine POS Receipt", std::nullopt).job_id, 0u);
  sp.write_printer(open.handle, job);
  ASSERT_TRUE(sp.abort_doc(open.handle).ok);
  sp.close_printer(open.handle);

  const auto jobs = m->jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].route, "spooler");
  EXPECT_EQ(jobs[0].bytes, job);
  // The name is the four-digit number, the route and the queue name. The blank and bracket in "
  // (TSP143)" shrink to one underscore and the closing bracket is dropped.
  EXPECT_EQ(jobs[0].file.filename(), "0001-spooler-Star_TSP100_Cutter_TSP143.bin");
  std::ifstream f(jobs[0].file, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(f), {}), job);
  // replace_extension changes the path it is called on, so it works on a copy and the job's own
  // path stays as it was.
  auto png = jobs[0].file;
  EXPECT_TRUE(std::filesystem::exists(png.replace_extension(".png")));

  // A later run of the program numbers on after what it finds in the folder.
  auto again = machine(R"j({"printers":[{"name":"Star TSP100 Cutter (TSP143)"}]})j", out.path());
  // No pages are started here and the handle is not closed: ending the document is enough for the
  // job to be accepted.
  auto& sp2 = again->platform().spooler;
  auto h2 = sp2.open_printer(u"Star TSP100 Cutter (TSP143)").handle;
  sp2.start_doc(h2, u"Halvorine POS Receipt", u"RAW");
  sp2.write_printer(h2, job);
  sp2.end_doc(h2);
  ASSERT_EQ(again->jobs().size(), 1u);
  EXPECT_EQ(again->jobs()[0].file.filename(), "0002-spooler-Star_TSP100_Cutter_TSP143.bin");

  // 48 bytes a row make 48 * 8 = 384 dots, the highest bit leftmost. 0x80 in byte 0 sets dot 0 and
  // 0x01 in byte 1 sets dot 15; the other two rows are blank.
  auto image = decode_star_raster(job);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 384u);
  EXPECT_EQ(image->height, 3u);
  EXPECT_TRUE(image->at(0, 0));
  EXPECT_FALSE(image->at(1, 0));
  EXPECT_TRUE(image->at(15, 0));
  EXPECT_FALSE(image->at(0, 1));

  // The open is recorded with the name as the caller spelled it, while the end and the abort show
  // the queue's own name. Calls outside the list, such as the writes, are filtered out.
  EXPECT_THAT(m->journal_text({"open_printer", "start_doc", "end_doc", "abort_doc"}),
              ElementsAre(HasSubstr("open_printer star tsp100 cutter (tsp143) -> handle"),
                          "start_doc Halvorine POS Receipt / RAW -> job 1",
                          "end_doc Star TSP100 Cutter (TSP143) -> ok",
                          "start_doc Halvorine POS Receipt / (default) -> job 2",
                          "abort_doc Star TSP100 Cutter (TSP143) -> ok"));
}

TEST(SimMachine, SpoolerFailuresAreInjectedPerQueue) {
  auto m = machine(R"({"printers":[
      {"name":"A","open_error":5},
      {"name":"B","open_handle":"invalid"},
      {"name":"C","datatypes":[null],"write_fail_at":10,"write_error":1167},
      {"name":"D","write_max_chunk":4}],
    "enum_printers":{"error":1722}})");
  Spooler& sp = m->platform().spooler;
  EXPECT_EQ(sp.open_printer(u"A").status.error, 5u);
  EXPECT_EQ(sp.open_printer(u"missing").status.error, 1801u);
  EXPECT_EQ(sp.open_printer(u"B").handle, kInvalidPrinterHandle);

  auto c = sp.open_printer(u"C").handle;
  // Queue C accepts only the default datatype, so "RAW" is refused. The refusal leaves the handle
  // usable, and the next start_doc on it succeeds.
  EXPECT_EQ(sp.start_doc(c, u"x", u"RAW").error, 1804u);
  ASSERT_NE(sp.start_doc(c, u"x", std::nullopt).job_id, 0u);
  const Bytes twelve(12, 7);
  // The failure point lies inside this write: of 12 bytes the first 10 are taken, then the call
  // fails. A caller must therefore read `written` after a failure too.
  auto w = sp.write_printer(c, twelve);
  EXPECT_FALSE(w.status.ok);
  EXPECT_EQ(w.status.error, 1167u);
  EXPECT_EQ(w.written, 10u);

  auto d = sp.open_printer(u"D").handle;
  sp.start_doc(d, u"x", u"RAW");
  // A write can take less than it was offered, here 4 of 12 bytes, so a caller has to send the
  // rest in further calls.
  EXPECT_EQ(sp.write_printer(d, twelve).written, 4u);

  // The enumeration has two steps, and only the second fails here: the size query still reports a
  // non-zero size, as it would before the real list is fetched.
  const auto e = sp.enum_printers();
  EXPECT_GT(e.needed_bytes, 0u);
  EXPECT_FALSE(e.second_call.ok);
  EXPECT_EQ(e.second_call.error, 1722u);
}

TEST(SimMachine, RegistryEnumeratesInOrderAndReadsTypedValues) {
  auto m = machine(R"({"registry":{
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\A\\Device Parameters":{"PortName":" USB002 "},
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0519&PID_0003\\B":{"ConfigFlags":{"type":"REG_SZ","value":"0"},
          "Multi":{"type":"REG_MULTI_SZ","value":["one","two"]},"Raw":{"type":"REG_SZ","value":"ab","terminated":false}},
      "SYSTEM\\CurrentControlSet\\Enum\\USB\\ROOT_HUB30\\1":{"Problem":28}}})");
  Registry& r = m->platform().registry;
  // The path is in lower case and names a key the description never lists by itself; it exists
  // because it is a prefix of listed keys.
  auto usb = r.open_local_machine(u"system\\currentcontrolset\\enum\\usb");
  ASSERT_TRUE(usb);
  EXPECT_EQ(r.enum_subkey(*usb, 0, 512), u"VID_0519&PID_0003");
  EXPECT_EQ(r.enum_subkey(*usb, 1, 512), u"ROOT_HUB30");
  EXPECT_FALSE(r.enum_subkey(*usb, 2, 512));
  // The name has 17 characters and the buffer must also hold the terminator, so 17 is one too few.
  EXPECT_FALSE(r.enum_subkey(*usb, 0, 17)) << "a name that does not fit the buffer ends the walk";

  auto params = r.open_subkey(*usb, u"VID_0519&PID_0003\\A\\Device Parameters");
  ASSERT_TRUE(params);
  auto info = r.query_value_info(*params, u"portname");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, kRegSz);
  EXPECT_EQ(info->size, 18u);  // " USB002 " and its terminator
  // The value needs 18 bytes: 8 characters and the terminator at 2 bytes each. A buffer of 17
  // yields nothing rather than a shortened value, while a larger one, as in the next call, still
  // returns just the 18 stored bytes.
  EXPECT_FALSE(r.query_value(*params, u"PortName", 17));
  auto v = r.query_value(*params, u"PortName", info->size + 2);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->data.size(), 18u);

  auto b = r.open_subkey(*usb, u"VID_0519&PID_0003\\B");
  EXPECT_EQ(r.query_value_info(*b, u"Multi")->size, 18u);  // one\0two\0\0
  // Two characters of 2 bytes each and no terminator, so code that reads strings cannot count on
  // finding one.
  EXPECT_EQ(r.query_value_info(*b, u"Raw")->size, 4u);
  auto hub = r.open_subkey(*usb, u"ROOT_HUB30\\1");
  // A bare number in the description becomes a REG_DWORD, stored as four bytes with the lowest
  // first.
  auto problem = r.query_value(*hub, u"Problem", 8);
  EXPECT_EQ(problem->type, kRegDword);
  EXPECT_THAT(problem->data, ElementsAre(28, 0, 0, 0));
  EXPECT_FALSE(r.open_subkey(*usb, u"VID_0519&PID_0003\\A\\Nothing"));
}

TEST(SimMachine, DeviceFileWritesBecomePortJobs) {
  TempDir out;
  auto m = machine(R"({"device_files":{"\\\\.\\USB001":{"printer":"Star TSP143","write_max_chunk":4096},
                                         "\\\\.\\USB002":{"exclusive":true}}})",
                   out.path());
  DeviceFiles& f = m->platform().device_files;
  EXPECT_EQ(f.open_for_write(u"\\\\.\\USB009", ShareMode::read_write).status.error, 2u);
  auto h = f.open_for_write(u"\\\\.\\usb001", ShareMode::read_write);
  ASSERT_TRUE(h.status.ok);
  const Bytes data(10000, 0x41);
  // The first write takes 4096 of 10000 bytes. The second is offered the remaining 5904 and again
  // takes 4096, so the one job of this open file holds 8192 bytes.
  EXPECT_EQ(f.write(h.handle, data).written, 4096u);
  f.write(h.handle, ByteView(data).subspan(4096));
  f.close(h.handle);

  auto first = f.open_for_write(u"\\\\.\\USB002", ShareMode::write);
  EXPECT_TRUE(first.status.ok);
  // The first handle is still open, and "exclusive" refuses a second open although both ask for
  // the same share mode. Nothing is written to USB002, so it adds no job below.
  EXPECT_EQ(f.open_for_write(u"\\\\.\\USB002", ShareMode::write).status.error, 32u);

  const auto jobs = m->jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].route, "port");
  EXPECT_EQ(jobs[0].bytes.size(), 8192u);
  EXPECT_EQ(jobs[0].file.filename(), "0001-port-USB001_Star_TSP143.bin");
}

TEST(SimMachine, ScFollowsTheServiceStateAndAdministratorRights) {
  struct Case {
    const char* description;
    std::vector<std::u16string> args;
    int exit_code;
    const char* output;
  };
  // Each row stops at a different point: service not installed, no administrator rights, already
  // running, started. The query row leaves "admin" out and still gets an answer. The last row
  // shows that a scripted "sc" rule wins over the built-in behaviour, with no service described at
  // all.
  const Case cases[] = {
      {R"({"admin":true})", {u"start", u"UsbDk"}, 1060, "does not exist as an installed service"},
      {R"({"admin":false,"services":{"UsbDk":{"installed":true}}})",
       {u"start", u"UsbDk"},
       5,
       "Access is denied."},
      {R"({"admin":true,"services":{"UsbDk":{"installed":true,"running":true}}})",
       {u"start", u"UsbDk"},
       1056,
       "FAILED 1056"},
      {R"({"admin":true,"services":{"UsbDk":{"installed":true}}})", {u"start", u"UsbDk"}, 0, "RUNNING"},
      {R"({"services":{"UsbDk":{"installed":true}}})", {u"query", u"UsbDk"}, 0, "STOPPED"},
      {R"({"sc":[{"args":["query","UsbDk"],"exit_code":3,"stdout":"scripted"}]})",
       {u"query", u"UsbDk"},
       3,
       "scripted"},
  };
  for (const auto& c : cases) {
    auto m = machine(c.description);
    auto& fs = m->platform().files;
    const auto r = m->platform().processes.run_hidden({fs.system_dir() / "sc.exe", c.args, {}});
    // `started` tells only that the program was launched; a refusal by sc shows in the exit code,
    // so both are checked.
    EXPECT_TRUE(r.started) << c.description;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.description;
    EXPECT_THAT(r.std_out, HasSubstr(c.output)) << c.description;
  }
  // A fresh machine, because the check is about state that outlives the call: the start must be
  // visible in service_running afterwards.
  auto m = machine(R"({"admin":true,"services":{"UsbDk":{"installed":true}}})");
  m->platform().processes.run_hidden({m->platform().files.system_dir() / "sc.exe", {u"start", u"UsbDk"}, {}});
  EXPECT_TRUE(m->service_running("UsbDk"));
  const auto bare = m->platform().processes.run_hidden({"sc", {u"start", u"UsbDk"}, {}});
  EXPECT_FALSE(bare.started) << "programs are only started by their full path";
}

TEST(SimMachine, PowerShellRulesAnswerAndRemoveExactlyTheNamedQueue) {
  // ADMIN is a placeholder that is replaced before loading, so both machines share one
  // description. The raw string needs its own delimiter because `(Copy 1)"` would end a plain one.
  const std::string description = R"j({"admin":ADMIN,
    "printers":[{"name":"Halvorine POS Star*"},{"name":"Halvorine POS Star (Copy 1)"},{"name":"Office"}],
    "powershell":[{"contains":"Remove-Printer","needs_admin":true,
                   "effect":{"remove_printer_named_by_env":"QUEUE"}},
                  {"contains":"Get-PnpDevice","stdout":"PnP: no device with VID_0519\r\n"}]})j";
  // The queue name travels in the child's environment and not in the script text; the rule's
  // effect looks it up there under QUEUE.
  auto run = [](SimMachine& m, const std::string& script, std::u16string queue) {
    return m.platform().processes.run_hidden(
        {m.platform().files.system_dir() / "WindowsPowerShell/v1.0/powershell.exe",
         {u"-NoProfile", u"-NonInteractive", u"-ExecutionPolicy", u"Bypass", u"-Command",
          utf8_to_utf16(script)},
         {{u"QUEUE", std::move(queue)}}});
  };
  std::string admin = description;
  admin.replace(admin.find("ADMIN"), 5, "true");
  auto m = machine(admin);
  // The star is part of the name. Read as a pattern it would also match "Halvorine POS Star (Copy
  // 1)", which has to survive.
  EXPECT_EQ(run(*m, "Remove-Printer -Name $env:QUEUE", u"Halvorine POS Star*").exit_code, 0);
  EXPECT_THAT(m->queue_names(), ElementsAre("Halvorine POS Star (Copy 1)", "Office"));
  EXPECT_EQ(run(*m, "Get-PnpDevice", u"").std_out, "PnP: no device with VID_0519\r\n");
  EXPECT_EQ(run(*m, "Write-Output 1", u"").exit_code, 1) << "a script no rule knows fails without output";

  std::string user = description;
  user.replace(user.find("ADMIN"), 5, "false");
  auto u = machine(user);
  // Without administrator rights the rule exits with 1 and its effect is skipped, so all three
  // queues remain.
  EXPECT_EQ(run(*u, "Remove-Printer -Name $env:QUEUE", u"Office").exit_code, 1);
  EXPECT_EQ(u->queue_names().size(), 3u);
}

TEST(SimMachine, FilesAndTheElevatedInstallerLaunch) {
  auto m = machine(R"({"program_path":"C:\\Apps\\POS\\pos.exe",
                       "files":["C:\\Apps\\POS\\resources\\drivers\\x64\\UsbDk_1.0.22_x64.msi"],
                       "runas":{"result":42,"installs_usbdk":true}})");
  FileSystem& fs = m->platform().files;
  EXPECT_TRUE(fs.is_dir("C:/Apps/POS/resources/drivers"));
  EXPECT_TRUE(fs.exists("c:\\apps\\pos\\RESOURCES\\drivers\\x64\\UsbDk_1.0.22_x64.msi"));
  auto listing = fs.list_dir("C:\\Apps\\POS");
  ASSERT_TRUE(listing);
  // The folder shows its direct children only: the program, which exists through "program_path"
  // alone, and the resources folder, which exists as a parent of the installer.
  ASSERT_EQ(listing->size(), 2u);
  EXPECT_EQ((*listing)[0].path, std::filesystem::path("C:/Apps/POS/pos.exe"));
  EXPECT_TRUE((*listing)[0].is_file);
  EXPECT_TRUE((*listing)[1].is_dir);
  EXPECT_FALSE(fs.list_dir("C:/Apps/POS/pos.exe"));
  // canonicalize returns a path and an error text. The path comes back in the long Windows form
  // with backslashes, whichever slashes were passed in.
  EXPECT_EQ(fs.canonicalize("C:/Apps/POS/pos.exe").first,
            std::filesystem::path("\\\\?\\C:\\Apps\\POS\\pos.exe"));
  EXPECT_THAT(fs.canonicalize("C:/nothing").second, HasSubstr("cannot find"));

  const auto driver = fs.system_dir() / "drivers" / "UsbDk.sys";
  EXPECT_FALSE(fs.exists(driver));
  // The launch returns the configured result and also installs UsbDk, so the driver file appears
  // through the same `fs` reference that reported it absent.
  EXPECT_EQ(m->platform().shell.run_as_admin(fs.system_dir() / "msiexec.exe", u"/i \"x\" /quiet /norestart"),
            42);
  EXPECT_TRUE(fs.exists(driver));
}

TEST(SimMachine, UsbDevicesRecordBulkStreamsAndInjectedFailures) {
  TempDir out;
  auto m = machine(R"({"services":{"UsbDk":{"installed":true}},"usb":{"devices":[
      {"name":"DeTong DP30P","vendor_id":"0x0483","product_id":"0x5A16",
       "endpoints":[{"interface":0,"alt":0,"address":"0x81","attributes":2,"max_packet_size":64},
                    {"interface":0,"alt":0,"address":"0x01","attributes":2,"max_packet_size":512}],
       "bulk":{"max_per_transfer":50,"fail_at_byte":120,"fail_code":-7,"fail_count":1}}]}})",
                   out.path());
  UsbBackend& usb = m->platform().usb;
  std::shared_ptr<UsbContext> ctx;
  ASSERT_EQ(usb.init(ctx), kUsbSuccess);
  EXPECT_EQ(ctx->use_usbdk(), kUsbSuccess);
  std::vector<std::shared_ptr<UsbDevice>> devices;
  ASSERT_EQ(ctx->device_list(devices), kUsbSuccess);
  ASSERT_EQ(devices.size(), 1u);
  UsbDeviceDescriptor d;
  ASSERT_EQ(devices[0]->device_descriptor(d), kUsbSuccess);
  EXPECT_EQ(d.vendor_id, 0x0483);
  EXPECT_EQ(d.product_id, 0x5A16);
  UsbConfig config;
  ASSERT_EQ(devices[0]->config_descriptor(0, config), kUsbSuccess);
  EXPECT_EQ(config.interfaces.at(0).alt_settings.at(0).endpoints.at(1).max_packet_size, 512);

  std::unique_ptr<UsbDeviceHandle> h, other;
  ASSERT_EQ(devices[0]->open(h), kUsbSuccess);
  ASSERT_EQ(devices[0]->open(other), kUsbSuccess);
  ASSERT_EQ(h->claim_interface(0), kUsbSuccess);
  // Both handles belong to one device and both opens succeed; the claim is what excludes the other
  // handle.
  EXPECT_EQ(other->claim_interface(0), kUsbErrorBusy) << "a second claim of a held interface is refused";

  const Bytes data(130, 0x1E);
  std::vector<UsbTransfer> transfers;
  // The 130 bytes go out as 50, 50, 20 and 10. The third transfer stops at byte 120 with the
  // time-out, and since "fail_count" is 1 the fourth succeeds. The loop advances by what was
  // transferred even after a failure, as otherwise those 20 bytes would be sent twice.
  for (std::size_t sent = 0; sent < data.size();) {
    transfers.push_back(h->bulk_out(0x01, ByteView(data).subspan(sent), 8000));
    sent += static_cast<std::size_t>(transfers.back().transferred);
    // Ends the loop if transfers stop making progress; the count check below then fails instead of
    // the test hanging.
    if (transfers.size() > 10) break;
  }
  ASSERT_EQ(transfers.size(), 4u);
  EXPECT_EQ(transfers[2].code, kUsbErrorTimeout);
  EXPECT_EQ(transfers[2].transferred, 20) << "the time-out fires at byte 120 after a partial transfer";
  EXPECT_EQ(transfers[3].code, kUsbSuccess);

  h.reset();
  EXPECT_EQ(other->claim_interface(0), kUsbSuccess) << "closing a handle releases what it claimed";
  // The four transfers form one stream and so one job, including the part sent before the
  // time-out.
  const auto jobs = m->jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].route, "usb");
  EXPECT_EQ(jobs[0].target, "0483:5A16 DeTong DP30P");
  EXPECT_EQ(jobs[0].bytes, data);
  std::ifstream f(jobs[0].file, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(f), {}), data)
      << "the job file holds every transfer, in order";
}

TEST(SimMachine, UsbDkOptionFollowsTheDriverAndOpensWaitScaledTime) {
  auto m = machine(
      R"({"time_scale":0.001,"usb":{"devices":[{"vendor_id":1305,"product_id":3,"open_delay_ms":5000}]}})");
  std::shared_ptr<UsbContext> ctx;
  ASSERT_EQ(m->platform().usb.init(ctx), kUsbSuccess);
  EXPECT_EQ(ctx->use_usbdk(), kUsbErrorNotFound) << "no UsbDk on the machine";
  std::vector<std::shared_ptr<UsbDevice>> devices;
  ctx->device_list(devices);
  std::unique_ptr<UsbDeviceHandle> h;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(devices.at(0)->open(h), kUsbSuccess);
  // 5000 simulated milliseconds times 0.001 are 5 real ones. Only the lower bound is checked, so a
  // slow computer cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));

  // The promise must stay alive during the wait: destroying it would make the future ready, and
  // the wait would not time out.
  std::promise<void> never;
  EXPECT_FALSE(m->platform().sleeper.wait_for(never.get_future().share(), std::chrono::milliseconds(3000)));
  m->platform().sleeper.sleep(std::chrono::milliseconds(250));
  // The journal keeps the simulated 3000 ms, not the scaled time. A sleep has no outcome, so its
  // text ends without an arrow.
  EXPECT_THAT(m->journal_text({"wait", "sleep"}), ElementsAre("wait 3000ms -> timed out", "sleep 250ms"));
}

TEST(SimMachine, DefaultMachineAndBadDescriptions) {
  auto m = machine(SimMachine::default_description());
  ASSERT_TRUE(m);
  EXPECT_THAT(m->queue_names(), ElementsAre("Star TSP100 Cutter (TSP143)", "Microsoft Print to PDF"));
  EXPECT_FALSE(m->platform().files.exists("C:/Windows/System32/drivers/UsbDk.sys"));
  std::shared_ptr<UsbContext> ctx;
  m->platform().usb.init(ctx);
  std::vector<std::shared_ptr<UsbDevice>> devices;
  ctx->device_list(devices);
  EXPECT_EQ(devices.size(), 2u);
  EXPECT_TRUE(
      m->platform().files.exists("C:/Program Files/Halvorine POS/resources/drivers/UsbDk_1.0.22_x64.msi"));

  auto host_usb = machine(R"({"usb":{"backend":"libusb"}})");
  EXPECT_FALSE(host_usb->platform().usb.usbdk_applies()) << "this machine's own USB devices through libusb";

  // In turn: a root that is not an object, a printer without a name, a vendor id that is not a
  // number, and text that is not JSON. Loading must return an error for each.
  for (const char* bad : {"[1,2]", "{\"printers\":[{\"port\":\"USB001\"}]}",
                          "{\"usb\":{\"devices\":[{\"vendor_id\":\"zz\"}]}}", "{not json"}) {
    auto r = SimMachine::load_text(bad, {});
    EXPECT_FALSE(r.ok()) << bad;
  }
}

TEST(SimMachine, JobsGoToTheNamedFolderElseIntoTheProgramsDataFolder) {
  struct Case {
    const char* sim_out;
    const char* data_dir;
    const char* xdg;
    std::filesystem::path expected;
  };
  // An empty variable counts as unset, which lets each row fall through to the next choice. The
  // first folder is used as it stands; the other two get their subfolders appended.
  const Case cases[] = {
      {"/tmp/jobs", "/tmp/data", "/tmp/xdg", "/tmp/jobs"},
      {"", "/tmp/data", "/tmp/xdg", "/tmp/data/sim-print-jobs"},
      {"", "", "/tmp/xdg", "/tmp/xdg/halvorine-pos/sim-print-jobs"},
  };
  // Each row overwrites all three variables, so no value from the row before can decide the
  // result.
  for (const auto& c : cases) {
    setenv("HALVORINE_SIM_OUT", c.sim_out, 1);
    setenv("HALVORINE_DATA_DIR", c.data_dir, 1);
    setenv("XDG_DATA_HOME", c.xdg, 1);
    EXPECT_EQ(default_output_dir(), c.expected);
  }
  // The environment belongs to the whole process, so the values must not stay behind for tests
  // that run later.
  unsetenv("HALVORINE_SIM_OUT");
  unsetenv("HALVORINE_DATA_DIR");
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace halvorine::platform::sim
