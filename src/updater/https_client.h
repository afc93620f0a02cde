#pragma once
// HTTPS requests for the update feed and the installer download, over libcurl.
// Only https is spoken, redirects may only lead to https, and certificates are always verified.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/result.h"

namespace halvorine::updater {

struct HttpsOptions {
  std::string ca_file;          // extra trust anchor file; empty uses the system's store
  long connect_timeout_s = 15;  // to open the connection, TLS included
  long low_speed_bytes = 1;     // give up when fewer bytes than this per second arrive...
  long low_speed_time_s = 30;   // ...for this long
  long max_redirects = 5;
};

struct DownloadSink {
  // Called once the response headers are in; the length is absent when the server does not say.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  // Called for every piece of the body; false stops the transfer.
  std::function<bool(std::span<const std::uint8_t> chunk)> on_chunk;
};

// The address must be https. Statuses outside 200-299 fail with "HTTP {status} from {url}".
Status https_get(const std::string& url, const HttpsOptions& options, const DownloadSink& sink);

// The whole body as text, refusing more than max_bytes.
Result<std::string> https_get_text(const std::string& url, const HttpsOptions& options, size_t max_bytes);

bool is_https_url(std::string_view url);

}  // namespace halvorine::updater
