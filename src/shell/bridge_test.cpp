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
        bridge(ctx, "k3y", policy(), plugins, [](InvokeCall& call) {
          if (call.cmd == "cmd_list_printers") throw std::runtime_error("enumeration broke");
          if (call.cmd != "cmd_get_platform") return false;
          call.responder.resolve("windows");
          return true;
        }) {
    register_builtin_plugins(plugins, ctx, window, desktop,
                             [this](std::string event, Json payload) { emitted.emplace_back(event, payload); });
  }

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
  Bridge bridge;
};

Json rejected(const std::string& message) { return Json{{"ok", false}, {"error", message}}; }
Json resolved(Json value) { return Json{{"ok", true}, {"value", value}}; }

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
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{"https://halvorinepos.co/guide", "mailto:help@halvorinepos.co"}));
}

TEST_F(BridgeTest, MalformedMessagesAreRefused) {
  std::vector<std::string> answers;
  bridge.handle("not json", "halvorine://localhost/", [&](Envelope e) { answers.push_back(e.error); });
  bridge.handle("[1,2]", "halvorine://localhost/", [&](Envelope e) { answers.push_back(e.error); });
  EXPECT_EQ(answers, (std::vector<std::string>{"Malformed command call", "Malformed command call"}));
}

}  // namespace
}  // namespace halvorine::shell
