#pragma once
// A value or a message for the user. Failures travel as values, never as exceptions across the bridge.
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace halvorine {

// The codes a page may branch on, beside the message it shows. A failure without one takes the code of
// the command that answers it.
namespace codes {
inline constexpr std::string_view kInvalidArgs = "invalid_args";
inline constexpr std::string_view kWorkerFailed = "worker_failed";
inline constexpr std::string_view kPrintFailed = "print_failed";
inline constexpr std::string_view kListFailed = "list_failed";
inline constexpr std::string_view kDiagnoseFailed = "diagnose_failed";
inline constexpr std::string_view kInstallFailed = "install_failed";
inline constexpr std::string_view kRemoveFailed = "remove_failed";
// The message already tells the user what to do: pages show it as it stands.
inline constexpr std::string_view kVirtualPrinter = "virtual_printer";
inline constexpr std::string_view kUsbDirectFailed = "usb_direct_failed";
}  // namespace codes

struct Failure {
  std::string message;
  std::string code;  // empty: the answering command's code applies
};

inline Failure fail(std::string message) {
  return Failure{std::move(message), {}};
}

inline Failure fail(std::string_view code, std::string message) {
  return Failure{std::move(message), std::string(code)};
}

template <typename T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure f) : v_(std::in_place_index<1>, std::move(f)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_).message; }
  const std::string& code() const { return std::get<1>(v_).code; }
  // The failure as it stands, to pass on with its code.
  const Failure& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

// Success with no value.
struct Done {};
using Status = Result<Done>;
inline Status done() {
  return Status(Done{});
}

}  // namespace halvorine
