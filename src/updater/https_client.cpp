/*
 * Downloads over HTTPS with a libcurl that is loaded at run time. https_get fetches the library's
 * function table, sets up one transfer and runs it, while on_write passes the body to the caller's
 * sink piece by piece. The Transfer struct links the two: it remembers the status, whether the
 * sink has been told of the start and whether the sink stopped the download. https_get_text builds
 * on this to collect a small answer in memory.
 */
#include "updater/https_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cctype>
#include <memory>

namespace halvorine::updater {
namespace {

// libcurl and the TLS, directory and authentication libraries it brings with it are opened on the first
// request instead of with the program: binding them at start-up cost every launch several milliseconds
// before the window could appear, for an update check that runs after the first page.
struct Curl {
  // These signatures must match libcurl's own: the symbols are looked up by name and cast, so the
  // compiler can't notice a difference.
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* curl);
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
  CURLcode (*easy_perform)(CURL* curl);
  const char* (*easy_strerror)(CURLcode code);
};

template <typename Fn>
bool bind(void* library, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  return fn != nullptr;
}

// The library, opened and initialised once for the program's life; the reason when it cannot be.
const Result<Curl>& curl_library() {
  // The static is initialised once, even when several threads arrive together. A failure is kept
  // too, so later requests get the same reason without a new attempt. The handle is never closed,
  // which keeps the function pointers valid.
  static const Result<Curl> library = []() -> Result<Curl> {
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      return fail(std::string("HTTPS is unavailable: libcurl could not be loaded (") +
                  (why ? why : "unknown") + ")");
    }
    Curl c{};
    if (!bind(handle, "curl_global_init", c.global_init) || !bind(handle, "curl_easy_init", c.easy_init) ||
        !bind(handle, "curl_easy_cleanup", c.easy_cleanup) ||
        !bind(handle, "curl_easy_setopt", c.easy_setopt) ||
        !bind(handle, "curl_easy_getinfo", c.easy_getinfo) ||
        !bind(handle, "curl_easy_perform", c.easy_perform) ||
        !bind(handle, "curl_easy_strerror", c.easy_strerror))
      return fail("HTTPS is unavailable: the libcurl found lacks a function this program needs");
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      return fail("HTTPS is unavailable: libcurl would not start");
    return c;
  }();
  return library;
}

struct Transfer {
  const Curl* lib;
  const DownloadSink* sink;
  CURL* curl;
  bool started = false;
  bool stopped_by_sink = false;
  long status = 0;

  // Announces the download once, and only for a 2xx status. It is called for each chunk and again
  // at the end of https_get, so the flag makes repeated calls do nothing.
  void start() {
    if (started) return;
    started = true;
    lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return;
    // The length stays negative when the server gives none, and the sink then receives nullopt.
    // on_start may be left unset, whereas on_chunk is called without a check.
    curl_off_t length = -1;
    lib->easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (sink->on_start) sink->on_start(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
};

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Must come first, as it fills in the status that the next line tests.
  t->start();
  if (t->status < 200 || t->status > 299) return n;  // an error page: read and drop it
  if (!t->sink->on_chunk(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), n))) {
    t->stopped_by_sink = true;
    // Returning this value makes libcurl abort the transfer; returning n means that the chunk was
    // consumed.
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

}  // namespace

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  return true;
}

// Blocks until the transfer ends. A failure can come after chunks have reached the sink, so the
// caller must discard what it has gathered unless the returned status is good.
Status https_get(const std::string& url, const HttpsOptions& options, const DownloadSink& sink) {
  if (!is_https_url(url)) return fail("refusing a non-https address: " + url);
  const Result<Curl>& library = curl_library();
  if (!library) return fail(library.error());
  const Curl& lib = library.value();
  // The handle is released through the loaded library's own cleanup function on every way out.
  std::unique_ptr<CURL, void (*)(CURL*)> curl(lib.easy_init(), lib.easy_cleanup);
  if (!curl) return fail("could not start an HTTPS request");
  CURL* c = curl.get();
  Transfer transfer{&lib, &sink, c};
  char error[CURL_ERROR_SIZE] = "";

  lib.easy_setopt(c, CURLOPT_URL, url.c_str());
  lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // The check at the top sees only the first address; this option holds redirects to https as
  // well.
  lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  lib.easy_setopt(c, CURLOPT_MAXREDIRS, options.max_redirects);
  // easy_setopt is variadic and reads its numbers as long, so the L suffixes are needed.
  lib.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) lib.easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_s);
  // A transfer is given up when it stays below this many bytes per second for the time set next.
  // No limit on the total time is set, so a large download may take long as long as it keeps
  // moving.
  lib.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
  lib.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.low_speed_time_s);
  // Keeps libcurl from using signals for its timeouts, which matters when requests run on a thread
  // other than the main one.
  lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(c, CURLOPT_USERAGENT, "Halvorine POS updater");
  lib.easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
  lib.easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  CURLcode code = lib.easy_perform(c);
  // Tested before the code, because a stop by the sink also shows up as a libcurl error.
  if (transfer.stopped_by_sink) return fail("the download was stopped");
  if (code != CURLE_OK) {
    // The error buffer holds the more detailed text; if it is empty, the general text for the code
    // is used.
    std::string detail = error[0] ? error : lib.easy_strerror(code);
    return fail(detail + " (" + url + ")");
  }
  // With an empty body on_write never ran, so the status has to be read here.
  lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.status);
  if (transfer.status < 200 || transfer.status > 299)
    return fail("HTTP " + std::to_string(transfer.status) + " from " + url);
  transfer.start();  // an empty body still starts
  return done();
}

Result<std::string> https_get_text(const std::string& url, const HttpsOptions& options, size_t max_bytes) {
  std::string body;
  bool too_big = false;
  DownloadSink sink;
  sink.on_chunk = [&](std::span<const std::uint8_t> chunk) {
    // The assignment inside the return sets the flag and yields false, which stops the transfer.
    // With a limit of 10 and 8 bytes held, a chunk of 3 is refused and a chunk of 2 still fits.
    if (body.size() + chunk.size() > max_bytes) return !(too_big = true);
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  };
  Status status = https_get(url, options, sink);
  // Checked before the status, which would only say that the download was stopped.
  if (too_big)
    return fail("the answer from " + url + " is larger than " + std::to_string(max_bytes) + " bytes");
  if (!status) return fail(status.error());
  return body;
}

}  // namespace halvorine::updater
