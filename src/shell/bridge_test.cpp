/*
 * Drives a Bridge with whole messages and compares the envelopes that come back. The fixture
 * supplies a small command handler, fake window and desktop hosts, and a background queue that
 * runs only when a test asks, so the order of answers can be checked. Small messages are answered
 * before handle returns; those above kInlineMessageBytes need run_background first, unless their
 * header already gets them refused. RecordingMessage stands in where a test must know how much of
 * a message was read.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

namespace halvorine::shell {
namespace {

// Gives fixed answers; the maximized state is true so that the window plugin's reply differs from
// a default false.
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

// Notes each URL and restart without acting on it, so a test can show that a refused URL never got
// this far.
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
              // Exercises the catch in Bridge::dispatch, which turns the exception into a "failed"
              // answer.
              if (call.cmd == "cmd_list_printers") throw std::runtime_error("enumeration broke");
              if (call.cmd == "cmd_bytes") {
                // A byte vector becomes a JSON array of numbers, which is the form the expected
                // answers use.
                call.responder.resolve(call.body.bytes ? Json(*call.body.bytes) : Json("no bytes"));
                return true;
              }
              // Returning false without answering leaves it to dispatch to reject the call as not
              // found.
              if (call.cmd != "cmd_get_platform") return false;
              call.responder.resolve("windows");
              return true;
            },
            threads()) {
    // Registering after the bridge is built works because the bridge holds a reference to
    // `plugins`, not a copy.
    register_builtin_plugins(plugins, ctx, window, desktop, [this](std::string event, Json payload) {
      emitted.emplace_back(event, payload);
    });
  }

  // Background work waits in `queued` until a test runs it.
  BridgeThreads threads() {
    // `main` stays empty, so the Bridge constructor fills it with an inline runner: a queued task
    // both reads the message and dispatches the call.
    BridgeThreads t;
    t.background = [this](std::function<void()> task) { queued.push_back(std::move(task)); };
    return t;
  }

  void run_background() {
    // The queue is emptied before any task runs, so a task that queues another cannot disturb this
    // loop; the new one waits for the next run.
    auto tasks = std::move(queued);
    for (auto& task : tasks) task();
  }

  // Sends one message; the answers it got so far land in `answers`.
  void send(const Json& msg, const std::string& uri = "halvorine://localhost/pos") {
    // The dumped text lives only until this statement ends. That is enough for large messages too,
    // since the bridge copies their text before queueing the work.
    bridge.handle(msg.dump(), uri, [this](Envelope e) { answers.push_back(Json::parse(e.to_text())); });
  }

  static Json message(const std::string& cmd, Json args = Json::object(), const std::string& uri = kLocal) {
    // The order of keys matters: the header reader stops at "args", so a header key placed after
    // it would be read as empty.
    return {{"key", "k3y"}, {"origin", uri}, {"href", uri}, {"cmd", cmd}, {"args", std::move(args)}};
  }
  static constexpr const char* kLocal = "halvorine://localhost/pos";

  OriginPolicy policy() {
    OriginPolicy p;
    p.web_service_host = "halvorinepos.co";
    return p;
  }

  // A message's text as the relay posts it.
  static std::string call_text(const std::string& cmd, const std::string& key = "k3y") {
    return Json{{"key", key},
                {"origin", "halvorine://localhost"},
                {"href", kLocal},
                {"cmd", cmd},
                {"args", Json::object()}}
        .dump();
  }

  // The envelope the page would get back.
  Json call(const std::string& cmd, Json args = Json::object(), std::string key = "k3y",
            std::string origin = "halvorine://localhost", std::string uri = "halvorine://localhost/pos") {
    Json msg = {{"key", key}, {"origin", origin}, {"href", uri}, {"cmd", cmd}, {"args", args}};
    // The sink refers to this local, so the answer has to arrive before the function returns. Use
    // send, not this helper, for messages large enough to be queued.
    std::vector<std::string> answers;
    bridge.handle(msg.dump(), uri, [&](Envelope e) { answers.push_back(e.to_text()); });
    EXPECT_EQ(answers.size(), 1u) << cmd;
    return answers.empty() ? Json() : Json::parse(answers.front());
  }

  // The bridge keeps references to `ctx` and `plugins`, so it is declared last: it is built after
  // them and destroyed before them.
  context::AppContext ctx;
  PluginHost plugins;
  NoWindow window;
  RecordingDesktop desktop;
  std::vector<std::pair<std::string, Json>> emitted;
  std::vector<std::function<void()>> queued;
  std::vector<Json> answers;
  Bridge bridge;
};

// Has no "code" field, so an envelope that carries one does not compare equal.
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
  // The same remote page gets two outcomes: the program's own command is refused, while the app
  // plugin's version call below is let through.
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
  // The last entry has an accepted scheme but nothing after it.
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
  // Valid JSON, but the header reader stops at an array on the outermost level, so it is refused
  // just as unparsable text is.
  bridge.handle("[1,2]", "halvorine://localhost/", [&](Envelope e) { answers.push_back(e.error); });
  EXPECT_EQ(answers, (std::vector<std::string>{"Malformed command call", "Malformed command call"}));
}

// A message that records how far the bridge read it; its size is what the window would have measured.
struct RecordingMessage : IncomingMessage {
  RecordingMessage(std::string t, Size s) : text(std::move(t)), measured(s) {}
  // One byte more than the header limit lets the bridge tell a header that was cut off from a
  // message that simply ended.
  std::string_view head() override { return std::string_view(text).substr(0, kMaxHeaderBytes + 1); }
  Size size() override {
    ++sizes;
    return measured;
  }
  std::string_view whole() override {
    ++wholes;
    return text;
  }
  std::string text;
  Size measured;
  int sizes = 0, wholes = 0;
};

// A message over the cap, and any message from a page that may call nothing, is answered at once from
// its head: it is never read whole.
TEST_F(BridgeTest, OversizedAndForeignMessagesAreRefusedUnread) {
  const std::string foreign = "https://elsewhere.example/";
  const std::string local_call = message("cmd_native_print", {{"payload", {{"png_b64", "AAAA"}}}}).dump();
  const std::string foreign_call = message("cmd_native_print", {}, foreign).dump();
  const std::string bad_key = call_text("cmd_get_platform", "wrong");
  struct Case {
    // A reference member may bind to the call_text temporary in the last case: brace
    // initialisation of the array extends that temporary's life to the array's own.
    const std::string& text;
    // The size reported to the bridge, not the length of `text`: a short message can claim
    // 16777217 bytes, one over the cap, without anything that big being allocated.
    IncomingMessage::Size size;
    std::string uri;
    Json answer;
    // How often size() and whole() should be called. A bad key or a refused origin stops before
    // either (0, 0), an oversized message after the size (1, 0), and an admitted one reads both
    // (1, 1).
    int sizes, wholes;
  } cases[] = {
      {local_call,
       {kMaxMessageBytes + 1, true},
       kLocal,
       rejected("Command cmd_native_print is too large: 16777217 bytes (at most 16 MB)"),
       1,
       0},
      {local_call,
       {kMaxMessageBytes + 1, false},
       kLocal,
       rejected("Command cmd_native_print is too large: at least 16777217 bytes (at most 16 MB)"),
       1,
       0},
      {local_call,
       {3 * kMaxMessageBytes, true},
       kLocal,
       rejected("Command cmd_native_print is too large: 50331648 bytes (at most 16 MB)"),
       1,
       0},
      {foreign_call,
       {kMaxMessageBytes, true},
       foreign,
       rejected("Command cmd_native_print not allowed by ACL"),
       0,
       0},
      {bad_key, {kMaxMessageBytes, true}, kLocal, rejected("Invalid invoke key"), 0, 0},
      {call_text("cmd_get_platform"), {kMaxMessageBytes, true}, kLocal, resolved("windows"), 1, 1},
  };
  for (const auto& c : cases) {
    RecordingMessage msg(c.text, c.size);
    answers.clear();
    bridge.handle(msg, c.uri, [this](Envelope e) { answers.push_back(Json::parse(e.to_text())); });
    ASSERT_EQ(answers.size(), 1u) << c.answer;
    EXPECT_EQ(answers[0], c.answer);
    EXPECT_EQ(msg.sizes, c.sizes) << c.answer;
    EXPECT_EQ(msg.wholes, c.wholes) << c.answer;
  }
  // Long names are cut in error texts: "cmd_" and 76 of the x's make the 80 characters shown,
  // followed by an ellipsis.
  const std::string long_name = "cmd_" + std::string(2000, 'x');
  EXPECT_EQ(call(long_name), rejected("Command " + long_name.substr(0, 80) + "\u2026 not found"));
}

// The key, addresses and name fit in 64 KB up to the end of the "args" key, and not a byte more.
TEST_F(BridgeTest, HeadersEndWithin64Kb) {
  for (std::size_t extra : {0, 1}) {
    const std::string start = R"({"key":"k3y","origin":"halvorine://localhost","href":")";
    const std::string end = R"(","cmd":"cmd_get_platform","args")";
    // With `extra` 0, start, href and end fill exactly 65536 bytes, so the closing quote of "args"
    // is the last byte the header reader sees. With 1 that quote falls outside, and the key is
    // never recognised.
    const std::string href(kMaxHeaderBytes - start.size() - end.size() + extra, 'h');
    answers.clear();
    bridge.handle(start + href + end + ":{}}", kLocal,
                  [this](Envelope e) { answers.push_back(Json::parse(e.to_text())); });
    // The four bytes after the header push the accepted message over kInlineMessageBytes, so its
    // answer waits in the queue; the refused one queued nothing.
    run_background();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0],
              extra == 0 ? resolved("windows")
                         : rejected("Command call refused: its name and addresses take more than 64 KB"));
  }
}

TEST_F(BridgeTest, Utf16LengthsNeedCountingOnlyBetweenAThirdOfTheLimitAndTheLimit) {
  // A third of the limit is 5592405 units, at most 16777215 bytes, which fits. One unit more could
  // take 16777218 bytes, or far fewer if the text is ASCII, so it must be counted. Above 16777216
  // units even ASCII is too long.
  const std::pair<std::size_t, LengthVerdict> cases[] = {
      {0, LengthVerdict::Within},
      {kMaxMessageBytes / 3, LengthVerdict::Within},
      {kMaxMessageBytes / 3 + 1, LengthVerdict::Count},
      {kMaxMessageBytes, LengthVerdict::Count},
      {kMaxMessageBytes + 1, LengthVerdict::Over},
  };
  for (const auto& [units, verdict] : cases) EXPECT_EQ(judge_utf16_length(units), verdict) << units;
}

// Arguments nest at most 128 levels, however the message is read; deeper ones are refused, not dropped.
TEST_F(BridgeTest, DeeplyNestedArgumentsAreRefused) {
  const std::string refused =
      "Command cmd_get_platform refused: its arguments nest more than 128 levels deep";
  // Makes the message too big to be read inline, so each depth is tried on the background route as
  // well.
  const std::string pad(kInlineMessageBytes, 'p');
  for (bool large : {false, true}) {
    // The message itself is level 0 for the parser callback, so the 128th array sits at depth 128
    // and passes, and the 129th is refused. At 50000 the brackets alone take 100000 bytes, so that
    // case is read in the background even without the pad.
    for (const auto& [depth, answer] : std::vector<std::pair<int, Json>>{
             {128, resolved("windows")}, {129, rejected(refused)}, {50000, rejected(refused)}}) {
      // args = [[…["pad"]…]]: `depth` arrays, the outermost being the arguments themselves.
      std::string args = std::string(depth, '[') + "\"" + (large ? pad : "") + "\"" + std::string(depth, ']');
      std::string text = call_text("cmd_get_platform");
      // Skips the seven characters of "args": and replaces only the two of the empty object.
      text.replace(text.find(R"("args":{})") + 7, 2, args);
      answers.clear();
      bridge.handle(text, kLocal, [this](Envelope e) { answers.push_back(Json::parse(e.to_text())); });
      run_background();
      ASSERT_EQ(answers.size(), 1u) << depth;
      EXPECT_EQ(answers[0], answer) << depth << (large ? " read in the background" : "");
    }
  }
}

// Nesting before the arguments is refused as nesting, never as a header too long, whatever its size.
TEST_F(BridgeTest, NestingBeforeTheArgumentsIsNamedAsNesting) {
  const std::string refused = "Command call refused: it nests more than 128 levels deep";
  // The header reader counts the message as its first level, so 128 arrays reach 129, the most it
  // allows, and 129 arrays reach 130. At 50000 the header also overruns 64 KB, but the bridge
  // tests for nesting first.
  for (const auto& [depth, answer] : std::vector<std::pair<int, Json>>{
           {128, resolved("windows")}, {129, rejected(refused)}, {50000, rejected(refused)}}) {
    // "extra": [[…["x"]…]] of `depth` levels, the value of a key beside the arguments.
    const std::string extra = std::string(depth, '[') + "\"x\"" + std::string(depth, ']');
    std::string text = call_text("cmd_get_platform");
    text.insert(text.find(R"("args":{})"), R"("extra":)" + extra + ",");
    answers.clear();
    bridge.handle(text, kLocal, [this](Envelope e) { answers.push_back(Json::parse(e.to_text())); });
    run_background();
    ASSERT_EQ(answers.size(), 1u) << depth;
    EXPECT_EQ(answers[0], answer) << depth;
  }
}

// A large call is read off the window's thread: a small call sent after it is answered first.
TEST_F(BridgeTest, LargeCallsAreReadInTheBackgroundWhileSmallOnesAreAnswered) {
  // The receipt alone is as long as the inline limit, so the JSON around it pushes the message
  // over and its reading is queued.
  send(message("cmd_get_platform", {{"receipt", std::string(kInlineMessageBytes, 'r')}}));
  send(message("cmd_get_platform"));
  ASSERT_EQ(answers.size(), 1u);
  // Both calls resolve to the same value, so it is this waiting task that shows the large call is
  // the one still unanswered.
  EXPECT_EQ(queued.size(), 1u);
  run_background();
  EXPECT_EQ(answers, (std::vector<Json>{resolved("windows"), resolved("windows")}));
}

TEST_F(BridgeTest, BytesArriveAsBase64) {
  Json msg = message("cmd_bytes");
  // With "args" gone, "bytes" is added at the end, after the header keys, where the header reader
  // expects the payload to begin.
  msg.erase("args");
  // Decodes to 1, 2, 255. The slash belongs to the standard base64 alphabet, not the URL-safe one,
  // so this also fixes which variant is accepted.
  msg["bytes"] = "AQL/";
  send(msg);
  msg["bytes"] = "not base64!";
  send(msg);
  // A payload that is not a string is refused before any decoding, hence the shorter error text.
  msg["bytes"] = Json::array({1, 2});
  send(msg);
  EXPECT_EQ(answers, (std::vector<Json>{resolved(Json::array({1, 2, 255})),
                                        rejected("Malformed command call: the bytes are not base64"),
                                        rejected("Malformed command call")}));
}

}  // namespace
}  // namespace halvorine::shell
