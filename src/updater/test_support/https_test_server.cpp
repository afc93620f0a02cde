/*
 * Makes a certificate chain with the openssl command and serves canned responses over TLS from one
 * background thread, one connection at a time and one response per connection. The certificates
 * must exist before a server is constructed, because the constructor loads them. The test's thread
 * fills the route table while the server's thread reads it, so a mutex guards it. An atomic flag
 * ends the loop when the server is destroyed.
 */
#include "test_support/https_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace halvorine::updater::testing {
namespace {

// The command's own output is thrown away, so the exception carries the command line for running
// it again by hand.
void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("test setup command failed: " + command);
}

int listen_loopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname reads the choice back after the bind.
  addr.sin_port = 0;
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

TestCertificates TestCertificates::make(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  TestCertificates c{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  std::string d = dir.string();
  // The address is listed as an IP entry because clients match a numeric host against that kind of
  // name, not a DNS one. The temporary stream closes at the end of this statement, so openssl
  // finds the file complete.
  std::ofstream(dir / "server.ext") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                       "extendedKeyUsage=serverAuth\n";
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
      "'/CN=Updater test CA' -addext basicConstraints=critical,CA:TRUE -addext "
      "keyUsage=critical,keyCertSign,cRLSign -keyout " +
      d + "/ca.key -out " + c.ca_file.string());
  run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' -keyout " +
      c.key_file.string() + " -out " + d + "/server.csr");
  // Signing comes last: it needs the CA's key and the server's request from the two commands
  // before.
  run("openssl x509 -req -days 2 -in " + d + "/server.csr -CA " + c.ca_file.string() + " -CAkey " + d +
      "/ca.key -CAcreateserial -extfile " + d + "/server.ext -out " + c.cert_file.string());
  return c;
}

HttpsTestServer::HttpsTestServer(const TestCertificates& certs) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certs.cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, certs.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("cannot load the test certificate");
  ctx_ = ctx;
  // Listening starts before the thread does, so the port is known when the constructor returns and
  // early connections wait in the backlog.
  listen_fd_ = listen_loopback(port_);
  thread_ = std::thread([this] { serve(); });
}

HttpsTestServer::~HttpsTestServer() {
  // The thread must end before the socket and the TLS context go, since it uses both. When idle it
  // sees the flag within one 50 ms poll.
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void HttpsTestServer::route(const std::string& path, TestResponse response) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(response);
}

std::string HttpsTestServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsTestServer::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    answer(fd);
    ::close(fd);
  }
}

void HttpsTestServer::answer(int fd) {
  // A silent client would otherwise hold up the only serving thread; after 5 seconds without data
  // a read gives up.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string request;
    char buf[4096];
    // A blank line ends the request's headers, and nothing beyond them is interpreted.
    while (request.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    // For "GET /feed?x=1 HTTP/1.1" the spaces are at 3 and 13, so the target is "/feed?x=1" and
    // the path "/feed".
    size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
    std::string target = sp1 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string path = target.substr(0, target.find('?'));
    TestResponse r{404, "not found", {}, true};
    {
      std::lock_guard lock(mutex_);
      // The response is copied, so the lock is free again before the slow writing starts.
      if (auto it = routes_.find(path); it != routes_.end()) r = it->second;
    }
    std::string head =
        "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\nConnection: close\r\n";
    // Without a length the client can only take the closing connection as the end of the body.
    if (r.send_content_length) head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    for (auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
    std::string out = head + "\r\n" + r.body;
    size_t off = 0;
    while (off < out.size()) {
      int n = SSL_write(ssl, out.data() + off, static_cast<int>(std::min<size_t>(out.size() - off, 16384)));
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  // A failed handshake leaves entries in this thread's OpenSSL error queue, which would mislead
  // the calls for the next connection.
  ERR_clear_error();
}

int closed_loopback_port() {
  int port = 0;
  int fd = listen_loopback(port);
  ::close(fd);
  return port;
}

}  // namespace halvorine::updater::testing
