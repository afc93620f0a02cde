// What a 50 MB command message costs the window's thread when it reaches the native side (the
// bridge scripts already refuse it in the page): the time until its refusal, from the local page
// (over the size cap) and from a foreign page (refused by its address), and a small call for scale.
#include <benchmark/benchmark.h>

#include "shell/bridge.h"

namespace halvorine::shell {
namespace {

struct Fixture {
  context::AppContext ctx = context::build_app_context({});
  PluginHost plugins;
  Bridge bridge{ctx, "k3y", OriginPolicy{"halvorine", "localhost", "halvorinepos.co", std::nullopt}, plugins,
                [](InvokeCall& call) {
                  call.responder.resolve("windows");
                  return true;
                }};
};

std::string message(const std::string& cmd, const std::string& origin, std::size_t payload_bytes) {
  Json msg = {{"key", "k3y"},
              {"origin", origin},
              {"href", origin + "/pos"},
              {"cmd", cmd},
              {"args", {{"payload", {{"png_b64", std::string(payload_bytes, 'A')}}}}}};
  return msg.dump();
}

void run(benchmark::State& state, const std::string& origin, std::size_t bytes) {
  Fixture f;
  const std::string text = message("cmd_native_print", origin, bytes);
  std::string answer;
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = text;
    state.ResumeTiming();
    f.bridge.handle(std::move(copy), origin + "/pos",
                    [&](Envelope e) { answer = e.ok ? "resolved" : e.error; });
  }
  state.SetLabel(answer.substr(0, 60));
}

void BM_Refuse50MbFromTheLocalPage(benchmark::State& state) {
  run(state, "halvorine://localhost", 50 << 20);
}
void BM_Refuse50MbFromAForeignPage(benchmark::State& state) {
  run(state, "https://elsewhere.example", 50 << 20);
}
void BM_SmallCall(benchmark::State& state) {
  run(state, "halvorine://localhost", 100);
}
BENCHMARK(BM_Refuse50MbFromTheLocalPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Refuse50MbFromAForeignPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallCall)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halvorine::shell
