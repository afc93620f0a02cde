#pragma once
// The one answer of a command call. Copies share the call: the first answer wins and later ones are
// dropped, so every call is answered exactly once whichever thread finishes it.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace halvorine::shell {

struct Envelope {
  bool ok = false;
  Json value;
  std::string error;
  std::string code;  // beside the message of a failure, for pages that branch on it; none is left out

  // {"ok":true,"value":…} or {"ok":false,"error":"…","code":"…"}: the page bridge turns it into a value or
  // a rejection that carries the code.
  std::string to_text() const;
};

class Responder {
 public:
  using Sink = std::function<void(Envelope)>;

  Responder() = default;
  explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  // Each returns false when the call had been answered already.
  bool resolve(Json value) const { return answer(Envelope{true, std::move(value), {}, {}}); }
  bool reject(std::string message, std::string code = {}) const {
    return answer(Envelope{false, nullptr, std::move(message), std::move(code)});
  }
  bool reject(const Failure& failure) const { return reject(failure.message, failure.code); }
  bool answered() const { return state_ && state_->answered.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> answered{false};
  };
  bool answer(Envelope envelope) const {
    if (!state_ || state_->answered.exchange(true)) return false;
    state_->sink(std::move(envelope));
    return true;
  }
  std::shared_ptr<State> state_;
};

}  // namespace halvorine::shell
