#include "updater/https_client.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace halvorine::updater {
namespace {

void init_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const DownloadSink* sink;
  CURL* curl;
  bool started = false;
  bool stopped_by_sink = false;
  long status = 0;

  void start() {
    if (started) return;
    started = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (sink->on_start) sink->on_start(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
};

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->start();
  if (t->status < 200 || t->status > 299) return n;  // an error page: read and drop it
  if (!t->sink->on_chunk(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), n))) {
    t->stopped_by_sink = true;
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

Status https_get(const std::string& url, const HttpsOptions& options, const DownloadSink& sink) {
  if (!is_https_url(url)) return fail("refusing a non-https address: " + url);
  init_curl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return fail("could not start an HTTPS request");
  CURL* c = curl.get();
  Transfer transfer{&sink, c};
  char error[CURL_ERROR_SIZE] = "";

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.max_redirects);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_s);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.low_speed_time_s);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Halvorine POS updater");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  CURLcode code = curl_easy_perform(c);
  if (transfer.stopped_by_sink) return fail("the download was stopped");
  if (code != CURLE_OK) {
    std::string detail = error[0] ? error : curl_easy_strerror(code);
    return fail(detail + " (" + url + ")");
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.status);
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
    if (body.size() + chunk.size() > max_bytes) return !(too_big = true);
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  };
  Status status = https_get(url, options, sink);
  if (too_big)
    return fail("the answer from " + url + " is larger than " + std::to_string(max_bytes) + " bytes");
  if (!status) return fail(status.error());
  return body;
}

}  // namespace halvorine::updater
