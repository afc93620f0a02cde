#include "shell/bridge.h"

#include <gtest/gtest.h>

namespace halvorine::shell {
namespace {

class NoWindow : public WindowHost {
 public:
  bool is_maximized() override { return true; }
  bool is_minimized() override { return false; }
  bool is_visible() override { return true; }
  bool is_focused() override { return true; }
  bool is_fullscreen() override { return false; }
  std::string title() override { return "Halvorine POS"; }
  std::pair<int, int> inner_size() override { return {1280, 900}; }
  std::pair<int, int> outer_size() override { return {1280, 900}; }
  std::pair<int, int> position() override { return {0, 0}; }
  double scale_factor() override { return 1.0; }
  void toggle_maximize() override { ++toggles; }
  int toggles = 0;
};

class RecordingDesktop : public DesktopHost {
 public:
  bool open_with_system(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  void restart() override { ++restarts; }
  std::vector<std::string> opened;
  int restarts = 0;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest()
      : ctx(context::build_app_context({})),
        bridge(
            ctx, "k3y", policy(), plugins,
            [](InvokeCall& call) {
              if (call.cmd == "cmd_list_printers") throw std::runtime_error("enumeration broke");
              if (call.cmd == "cmd_bytes") {
                call.responder.resolve(call.body.bytes ? Json(*call.body.bytes) : Json("no bytes"));
                return true;
              }
              if (call.cmd != "cmd_get_platform") return false;
              call.responder.resolve("windows");
              return true;
            },
            threads()) {
    register_builtin_plugins(plugins, ctx, window, desktop, [this](std::string event, Json payload) {
      emitted.emplace_back(event, payload);
    });
  }

  // Background work waits in `queued` until a test runs it.
  BridgeThreads threads() {
    BridgeThreads t;
    t.background = [this](std::function<void()> task) { queued.push_back(std::move(task)); };
    return t;
  }

  void run_background() {
    auto tasks = std::move(queued);
    for (auto& task : tasks) task();
  }

  // Sends one message; the answers it got so far land in `answers`.
  void send(const Json& msg, const std::string& uri = "halvorine://localhost/pos") {
    bridge.handle(msg.dump(), uri, [this](Envelope e) { answers.push_back(Json::parse(e.to_text())); });
  }

  static Json message(const std::string& cmd, Json args = Json::object(), const std::string& uri = kLocal) {
    return {{"key", "k3y"}, {"origin", uri}, {"href", uri}, {"cmd", cmd}, {"args", std::move(args)}};
  }
  static constexpr const char* kLocal = "halvorine://localhost/pos";

  OriginPolicy policy() {
    OriginPolicy p;
    p.web_service_host = "halvorinepos.co";
    return p;
  }

  // The envelope the page would get back.
  Json call(const std::string& cmd, Json args = Json::object(), std::string key = "k3y",
            std::string origin = "halvorine://localhost", std::string uri = "halvorine://localhost/pos") {
    Json msg = {{"key", key}, {"origin", origin}, {"href", uri}, {"cmd", cmd}, {"args", args}};
    std::vector<std::string> answers;
    bridge.handle(msg.dump(), uri, [&](Envelope e) { answers.push_back(e.to_text()); });
    EXPECT_EQ(answers.size(), 1u) << cmd;
    return answers.empty() ? Json() : Json::parse(answers.front());
  }

  context::AppContext ctx;
  PluginHost plugins;
  NoWindow window;
  RecordingDesktop desktop;
  std::vector<std::pair<std::string, Json>> emitted;
  std::vector<std::function<void()>> queued;
  std::vector<Json> answers;
  Bridge bridge;
};

Json rejected(const std::string& message) {
  return Json{{"ok", false}, {"error", message}};
}
Json resolved(Json value) {
  return Json{{"ok", true}, {"value", value}};
}

TEST_F(BridgeTest, AnswersEachCallWithOneEnvelope) {
  const std::string remote = "https://halvorinepos.co";
  EXPECT_EQ(call("cmd_get_platform"), resolved("windows"));
  EXPECT_EQ(call("cmd_nope"), rejected("Command cmd_nope not found"));
  EXPECT_EQ(call("cmd_list_printers"), rejected("Command cmd_list_printers failed: enumeration broke"));
  EXPECT_EQ(call("cmd_get_platform", {}, "wrong"), rejected("Invalid invoke key"));
  EXPECT_EQ(call("cmd_get_platform", {}, ""), rejected("Invalid invoke key"));
  EXPECT_EQ(call("cmd_get_platform", {}, "k3y", remote, remote + "/pos"),
            rejected("Command cmd_get_platform not allowed by ACL"));
  EXPECT_EQ(call("plugin:app|version", {}, "k3y", remote, remote + "/pos"), resolved("3.11.423"));
  EXPECT_EQ(call("plugin:tray|new"), rejected("plugin tray not found"));
  EXPECT_EQ(call("plugin:process|exit"), rejected("Command plugin:process|exit not allowed by ACL"));
  EXPECT_EQ(call("plugin:window|is_maximized"), resolved(true));
}

TEST_F(BridgeTest, ShellOpenKeepsToItsScope) {
  EXPECT_EQ(call("plugin:shell|open", {{"path", "https://halvorinepos.co/guide"}}), resolved(nullptr));
  EXPECT_EQ(call("plugin:shell|open", {{"path", "mailto:help@halvorinepos.co"}}), resolved(nullptr));
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://host/x", "https://"}) {
    Json answer = call("plugin:shell|open", {{"path", refused}});
    EXPECT_FALSE(answer["ok"].get<bool>()) << refused;
  }
  EXPECT_EQ(desktop.opened,
            (std::vector<std::string>{"https://halvorinepos.co/guide", "mailto:help@halvorinepos.co"}));
}

TEST_F(BridgeTest, MalformedMessagesAreRefused) {
  std::vector<std::string> answers;
  bridge.handle("not json", "halvorine://localhost/", [&](Envelope e) { answers.push_back(e.error); });
  bridge.handle("[1,2]", "halvorine://localhost/", [&](Envelope e) { answers.push_back(e.error); });
  EXPECT_EQ(answers, (std::vector<std::string>{"Malformed command call", "Malformed command call"}));
}

// A message over the cap, and any message from a page that may call nothing, is answered at once from
// its header: its arguments are never read.
TEST_F(BridgeTest, OversizedAndForeignMessagesAreRefusedUnread) {
  const std::string big(kMaxMessageBytes, 'A');
  Json oversized = message("cmd_native_print", {{"payload", {{"png_b64", big}}}});
  const std::size_t size = oversized.dump().size();
  send(oversized);
  send(message("cmd_native_print", {{"payload", {{"png_b64", big}}}}, "https://elsewhere.example/"),
       "https://elsewhere.example/");
  const std::string long_name = "cmd_" + std::string(2000, 'x');
  send(message(long_name));
  EXPECT_TRUE(queued.empty());
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], rejected("Command cmd_native_print is too large: " + std::to_string(size) +
                                 " bytes (at most 16 MB)"));
  EXPECT_EQ(answers[1], rejected("Command cmd_native_print not allowed by ACL"));
  EXPECT_EQ(answers[2], rejected("Command " + long_name.substr(0, 80) + "\u2026 not found"));
  // A header that does not end within its limit is not read on.
  send(Json{{"key", "k3y"},
            {"origin", kLocal},
            {"href", std::string(kMaxHeaderBytes, 'h')},
            {"cmd", "cmd_get_platform"}});
  EXPECT_EQ(answers.back(), rejected("Command call refused: its name and addresses take more than 64 KB"));
}

// A large call is read off the window's thread: a small call sent after it is answered first.
TEST_F(BridgeTest, LargeCallsAreReadInTheBackgroundWhileSmallOnesAreAnswered) {
  send(message("cmd_get_platform", {{"receipt", std::string(kInlineMessageBytes, 'r')}}));
  send(message("cmd_get_platform"));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(queued.size(), 1u);
  run_background();
  EXPECT_EQ(answers, (std::vector<Json>{resolved("windows"), resolved("windows")}));
}

TEST_F(BridgeTest, BytesArriveAsBase64) {
  Json msg = message("cmd_bytes");
  msg.erase("args");
  msg["bytes"] = "AQL/";
  send(msg);
  msg["bytes"] = "not base64!";
  send(msg);
  msg["bytes"] = Json::array({1, 2});
  send(msg);
  EXPECT_EQ(answers, (std::vector<Json>{resolved(Json::array({1, 2, 255})),
                                        rejected("Malformed command call: the bytes are not base64"),
                                        rejected("Malformed command call")}));
}

}  // namespace
}  // namespace halvorine::shell
