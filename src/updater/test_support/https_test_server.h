#pragma once
// A small HTTPS server on loopback for the updater's tests, with a CA and certificate made by the
// openssl tool at test time.
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace halvorine::updater::testing {

struct TestCertificates {
  std::filesystem::path ca_file;
  std::filesystem::path cert_file;
  std::filesystem::path key_file;

  // Makes a throw-away CA and a certificate for 127.0.0.1 signed by it.
  static TestCertificates make(const std::filesystem::path& dir);
};

struct TestResponse {
  TestResponse(int status_code = 200, std::string body_text = "",
               std::vector<std::pair<std::string, std::string>> extra_headers = {}, bool with_length = true)
      : status(status_code),
        body(std::move(body_text)),
        headers(std::move(extra_headers)),
        send_content_length(with_length) {}
  int status;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool send_content_length;
};

class HttpsTestServer {
 public:
  explicit HttpsTestServer(const TestCertificates& certs);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  void route(const std::string& path, TestResponse response);
  std::string url(const std::string& path) const;
  int port() const { return port_; }

 private:
  void serve();
  void answer(int fd);

  void* ctx_ = nullptr;  // SSL_CTX
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, TestResponse> routes_;
  std::thread thread_;
};

// A loopback port with nothing listening on it.
int closed_loopback_port();

}  // namespace halvorine::updater::testing
