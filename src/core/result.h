#pragma once
// A value or a message for the user. Failures travel as values, never as exceptions across the bridge.
#include <string>
#include <utility>
#include <variant>

namespace halvorine {

struct Failure {
  std::string message;
};

inline Failure fail(std::string message) {
  return Failure{std::move(message)};
}

template <typename T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure f) : v_(std::in_place_index<1>, std::move(f.message)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, std::string> v_;
};

// Success with no value.
struct Done {};
using Status = Result<Done>;
inline Status done() {
  return Status(Done{});
}

}  // namespace halvorine
