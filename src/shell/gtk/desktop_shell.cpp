/*
 * Runs the application in one GTK window whose web view loads its pages from the embedded asset
 * package through a custom URI scheme. run() makes the bridge, build() then wires the web context,
 * scripts and window, and gtk_main drives them until the window is destroyed. A command enters at
 * on_message, the bridge reads it through JscMessage, and the answer hops back to the main loop
 * before it reaches the page; events go out through emit(). The window and webview pointers turn
 * null when the window goes, so code that uses them later tests them first.
 */
#include "shell/gtk/desktop_shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "assets/asset_package.h"
#include "assets/embedded_asset_package.h"
#include "assets/window_icon.h"
#include "shell/first_page.h"
#include "shell/url.h"

namespace halvorine::shell {
namespace {

constexpr const char* kScheme = "halvorine";
constexpr const char* kBridgeWorld = "halvorine-bridge";
constexpr const char* kHandlerName = "halvorine";
// How long after the first page's load the start-up chores begin.
constexpr guint kChoresAfterLoadMs = 2000;

// The search resumes behind the inserted text, so a marker inside `to` is not expanded again. With
// "a@X@b@X@", "@X@" and "12", the first hit at 1 gives "a12b@X@", the search goes on from 3, and
// the result is "a12b12". `from` must not be empty, since an empty text is found at every position
// and the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// Runs `fn` on the main loop (at once when already there).
void on_main_thread(std::function<void()> fn) {
  // The C callback carries a single pointer, so the function moves to the heap; the destroy
  // notifier frees it once the source is done with it.
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// A command message as WebKit hands it over: a string value in the window's own script context. Its
// length and its head come at once; it is converted to UTF-8 whole only once the bridge asks, so a call
// that is refused, or over the size limit, is never copied on the window's thread. Anything but a string
// reads as empty, which the bridge refuses as malformed.
class JscMessage : public IncomingMessage {
 public:
  // Both arguments are borrowed: `value` takes no extra reference and the counter's source is kept
  // by reference, so the two must outlive this object. For a value that is not a string, `string_`
  // stays false and `units_` stays 0.
  JscMessage(JSCValue* value, const std::string& utf8_bytes_source)
      : value_(value), utf8_bytes_source_(utf8_bytes_source) {
    if (!jsc_value_is_string(value)) return;
    string_ = true;
    JSCValue* length = jsc_value_object_get_property(value, "length");
    units_ = static_cast<std::size_t>(jsc_value_to_double(length));
    g_object_unref(length);
  }
  // The views returned by head() and whole() point into these bytes, so they must not be used
  // after this object is gone.
  ~JscMessage() override {
    if (head_) g_bytes_unref(head_);
    if (whole_) g_bytes_unref(whole_);
  }
  JscMessage(const JscMessage&) = delete;
  JscMessage& operator=(const JscMessage&) = delete;

  // A text of at most kMaxHeaderBytes units is converted whole, and that copy then serves later
  // whole() calls too. A longer one has only its first units cut out in the script engine and
  // converted, once, into `head_`.
  std::string_view head() override {
    if (!string_ || units_ <= kMaxHeaderBytes) return whole();
    if (!head_) {
      // Each unit is at least one byte: this many units are more than kMaxHeaderBytes bytes, even when
      // the cut leaves half a surrogate pair at the end (which the conversion drops).
      JSCValue* slice = jsc_value_object_invoke_method(value_, "slice", G_TYPE_INT, 0, G_TYPE_INT,
                                                       static_cast<int>(kMaxHeaderBytes + 2), G_TYPE_NONE);
      head_ = jsc_value_to_string_as_bytes(slice);
      g_object_unref(slice);
    }
    return view(head_);
  }

  // The UTF-16 length bounds the UTF-8 size: a unit takes one to three bytes, and a surrogate pair
  // takes four for its two units. So 1000 units make 1000 to 3000 bytes, and an exact count is
  // needed just when the length cannot settle the matter. The flag is true when the figure is a
  // real byte count and false when it is only the number of units.
  Size size() override {
    switch (judge_utf16_length(units_)) {
      case LengthVerdict::Within:
        return {whole().size(), true};
      case LengthVerdict::Over:
        return {units_, false};
      case LengthVerdict::Count:
        break;
    }
    // The counter runs in the message's own script context and gets the string as it lies there,
    // so measuring makes no UTF-8 copy on this side. The source must evaluate to a function that
    // returns a number; otherwise the size above stands.
    JSCValue* count = jsc_context_evaluate(jsc_value_get_context(value_), utf8_bytes_source_.c_str(),
                                           static_cast<gssize>(utf8_bytes_source_.size()));
    JSCValue* bytes = jsc_value_is_function(count)
                          ? jsc_value_function_call(count, JSC_TYPE_VALUE, value_, G_TYPE_NONE)
                          : nullptr;
    // A count that cannot be made leaves the message unread, as one too large to take.
    Size size{units_, false};
    if (bytes && jsc_value_is_number(bytes))
      size = {static_cast<std::size_t>(jsc_value_to_double(bytes)), true};
    if (bytes) g_object_unref(bytes);
    g_object_unref(count);
    return size;
  }

  std::string_view whole() override {
    if (!string_) return {};
    if (!whole_) whole_ = jsc_value_to_string_as_bytes(value_);
    return view(whole_);
  }

 private:
  // GLib may return a null pointer for empty bytes, and a conversion may have left no bytes at
  // all; both become an empty view.
  static std::string_view view(GBytes* bytes) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
    return data ? std::string_view(data, size) : std::string_view();
  }

  JSCValue* value_;
  const std::string& utf8_bytes_source_;
  bool string_ = false;
  std::size_t units_ = 0;
  GBytes* head_ = nullptr;
  GBytes* whole_ = nullptr;
};

}  // namespace

// Holds the window's state and answers the plugins' questions about it, as both WindowHost and
// DesktopHost. The static methods are C callbacks that get this object back through their
// user-data pointer, so it must stay at one address while the loop runs.
struct DesktopShell::Impl : WindowHost, DesktopHost {
  const context::AppContext& ctx;
  ShellOptions options;
  PluginHost plugin_host;
  InvokeHandler handler;
  // Null until run() creates it. It is declared before the pool `message_reader`, so on
  // destruction the pool goes first and joins its thread while the bridge still exists.
  std::unique_ptr<Bridge> bridge;
  GtkWidget* window = nullptr;
  WebKitWebView* webview = nullptr;
  WebKitWebContext* web_context = nullptr;
  std::mutex emit_mutex;
  bool restart_requested = false;
  // Reads large command messages, one at a time, off the window's thread.
  asio::thread_pool message_reader{1};
  // The start page's files, decoded while the window and its web process start; dropped once the first
  // page is in.
  std::unique_ptr<assets::DecodedAhead> start_files;
  // Start-up chores that wait for the first page. Its load finishing is not yet the page shown: the
  // web process still runs the page's start and draws it (a few hundred milliseconds on a slow till), so
  // the chores (the printer warm-up, the update check and its TLS) wait a while longer to stay out of its
  // way.
  FirstPageChores first_page{[](std::function<void()> work) {
    // As in on_main_thread, the heap copy lives until the source is removed; returning
    // G_SOURCE_REMOVE makes the timer fire once and then frees it.
    auto* heap = new std::function<void()>(std::move(work));
    // Low priority: after the window's own drawing and input have been handled.
    g_timeout_add_full(
        G_PRIORITY_LOW, kChoresAfterLoadMs,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }};

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // WebKit also reports FINISHED when a load ends in an error, so the chores do not hang on a
    // successful page. Later page loads come through here too and are ignored by `first_page`.
    if (event == WEBKIT_LOAD_FINISHED) static_cast<Impl*>(self)->first_page.page_loaded();
  }

  static gboolean on_first_page_timeout(gpointer self) {
    // When the chores have already run, this does nothing; otherwise it runs them now, even if a
    // scheduled call is still pending, which then finds nothing to do.
    static_cast<Impl*>(self)->first_page.give_up();
    return G_SOURCE_REMOVE;
  }

  Impl(const context::AppContext& c, ShellOptions o) : ctx(c), options(std::move(o)) {}

  // WindowHost
  GdkWindowState state() {
    // A widget has no GdkWindow until it is realized; zero flags then make the window read as
    // neither minimized nor fullscreen.
    GdkWindow* w = window ? gtk_widget_get_window(window) : nullptr;
    return w ? gdk_window_get_state(w) : GdkWindowState(0);
  }
  // This and the queries below also answer before build() and after the window is destroyed, with
  // false, an empty title, zeros or a scale of 1.
  bool is_maximized() override { return window && gtk_window_is_maximized(GTK_WINDOW(window)); }
  bool is_minimized() override { return state() & GDK_WINDOW_STATE_ICONIFIED; }
  bool is_visible() override { return window && gtk_widget_get_visible(window); }
  bool is_focused() override { return window && gtk_window_is_active(GTK_WINDOW(window)); }
  bool is_fullscreen() override { return state() & GDK_WINDOW_STATE_FULLSCREEN; }
  std::string title() override {
    const char* t = window ? gtk_window_get_title(GTK_WINDOW(window)) : nullptr;
    return t ? t : "";
  }
  std::pair<int, int> inner_size() override {
    if (!webview) return {0, 0};
    GtkAllocation a;
    // GTK measures in application pixels: at a scale factor of 2, a width of 400 covers 800 device
    // pixels.
    gtk_widget_get_allocation(GTK_WIDGET(webview), &a);
    return {a.width, a.height};
  }
  std::pair<int, int> outer_size() override {
    int w = 0, h = 0;
    if (window) gtk_window_get_size(GTK_WINDOW(window), &w, &h);
    return {w, h};
  }
  std::pair<int, int> position() override {
    int x = 0, y = 0;
    if (window) gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    return {x, y};
  }
  double scale_factor() override { return window ? gtk_widget_get_scale_factor(window) : 1.0; }
  void toggle_maximize() override {
    if (!window) return;
    if (is_maximized()) {
      gtk_window_unmaximize(GTK_WINDOW(window));
    } else {
      gtk_window_maximize(GTK_WINDOW(window));
    }
  }

  // DesktopHost
  bool open_with_system(const std::string& url) override {
    // GLib fills `error` only on failure, and the caller then owns it and has to free it.
    GError* error = nullptr;
    gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    if (error) {
      std::fprintf(stderr, "[Shell] could not open %s: %s\n", url.c_str(), error->message);
      g_error_free(error);
    }
    return ok;
  }
  void restart() override {
    // The flag is set before the window goes: destroying the window ends gtk_main, and run() then
    // reads the flag to decide whether to start the program again.
    restart_requested = true;
    on_main_thread([this] {
      if (window) gtk_widget_destroy(window);
    });
  }

  // The script is built on the caller's thread, so `payload` need not outlive this call. For the
  // event "x" and {"n":1} it calls __halvorineDeliver("x", {"n":1}); the test in front drops the
  // event when the page has not defined that function. Invalid UTF-8 is replaced, where the
  // default would throw.
  void emit(const std::string& event, const Json& payload) {
    // JSON text is a valid script expression; ASCII-only output keeps line separators out of it.
    std::string script = "window.__halvorineDeliver && window.__halvorineDeliver(" +
                         Json(event).dump(-1, ' ', true, Json::error_handler_t::replace) + ", " +
                         payload.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
    on_main_thread([this, script = std::move(script)] {
      // The window may have been destroyed between posting this and running it.
      if (!webview) return;
      webkit_web_view_evaluate_javascript(webview, script.c_str(), static_cast<gssize>(script.size()),
                                          kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
    });
  }

  // Answers each request for the custom scheme. A URI with a host other than localhost, or a
  // parsed port other than -1, is never looked up and gets the 404 text.
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    int status = 404;
    std::string content_type = "text/plain; charset=utf-8";
    std::string body = "Not found";
    auto* bytes = new std::vector<std::uint8_t>();
    auto parsed = parse_url(uri ? uri : "");
    bool local = parsed && parsed->host == "localhost" && parsed->port == -1;
    if (local) {
      auto served =
          assets::serve(assets::embedded_asset_package(), path ? path : "/", impl->start_files.get());
      status = served.status;
      content_type = served.content_type;
      *bytes = std::move(served.body);
    }
    // An empty failure gets the fallback text, while an empty file served with status 200 stays
    // empty.
    if (bytes->empty() && status != 200) bytes->assign(body.begin(), body.end());
    // The answer's bytes are handed over as they are, not copied.
    GBytes* data = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer b) { delete static_cast<std::vector<std::uint8_t>*>(b); },
        bytes);
    const auto length = static_cast<gint64>(g_bytes_get_size(data));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, status, soup_status_get_phrase(status));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    // The response takes over `headers`, so unlike the objects below it is not released here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only this function's references; the bytes live on until WebKit has finished with
    // the stream.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer user_data) {
    auto* self = static_cast<Impl*>(user_data);
    const char* uri = self->webview ? webkit_web_view_get_uri(self->webview) : nullptr;
    // The answer may come after this handler has returned, so both the reply and the script
    // context are kept alive by a reference of their own until it is sent.
    webkit_script_message_reply_ref(reply);
    JSCContext* js = jsc_value_get_context(message);
    g_object_ref(js);
    // This reader lives only until the handler returns, so the bridge must take what it needs from
    // it during handle().
    JscMessage text(message, self->ctx.utf8_bytes_source);
    // The page's address comes from the web view, not from the message. The callback must run
    // exactly once, as it releases the two references taken above; it may run on another thread,
    // which is why the script value is made on the main loop.
    self->bridge->handle(text, uri ? uri : "", [reply, js](Envelope envelope) {
      std::string answer = envelope.to_text();
      on_main_thread([reply, js, answer = std::move(answer)] {
        JSCValue* value = jsc_value_new_string(js, answer.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
      });
    });
    // TRUE tells WebKit that the reply will be given, if need be later.
    return TRUE;
  }

  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer user_data) {
    // Automation drives the window's existing view and gets no new one; WebKit requires that view
    // to have been created with "is-controlled-by-automation".
    return static_cast<Impl*>(user_data)->webview;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Halvorine POS");
    webkit_application_info_set_version(info, 3, 11, 423);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), user_data);
  }

  // Needs `bridge` to exist, because its key is written into the scripts. Scripts, handlers and
  // scheme are all in place before the first load starts at the end.
  void build() {
    // With an error code, a directory that cannot be made does not throw and the start goes on.
    std::error_code ec;
    std::filesystem::create_directories(options.data_dir, ec);
    std::filesystem::create_directories(options.cache_dir, ec);
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", options.data_dir.c_str(),
                                        "base-cache-directory", options.cache_dir.c_str(), nullptr);
    web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(web_context, kScheme, serve_asset, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    // Secure makes pages of this scheme count as a secure context, as https pages do; without it,
    // web features reserved for such contexts would be withheld.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    if (options.automation) {
      webkit_web_context_set_automation_allowed(web_context, TRUE);
      g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    // Registered in the isolated world only, so the page's own scripts do not see this message
    // handler and have to go through the relay script.
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, kBridgeWorld);
    g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                     G_CALLBACK(on_message), this);
    // The limits, the key's length and the shared UTF-8 counter go into both halves of the bridge; the
    // key itself only into the isolated one.
    auto fill_in = [this](std::string source) {
      // The counter's source goes in last, so its text is not searched for the other markers.
      source = replace_all(std::move(source), "@MAX_MESSAGE_BYTES@", std::to_string(kMaxMessageBytes));
      source = replace_all(std::move(source), "@MAX_ARGUMENT_DEPTH@", std::to_string(kMaxArgumentDepth));
      source =
          replace_all(std::move(source), "@INVOKE_KEY_BYTES@", std::to_string(bridge->invoke_key().size()));
      return replace_all(std::move(source), "@UTF8_BYTES@", ctx.utf8_bytes_source);
    };
    const std::string isolated =
        replace_all(fill_in(ctx.isolated_bridge_source), "@INVOKE_KEY@", bridge->invoke_key());
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        isolated.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kBridgeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, relay);
    webkit_user_script_unref(relay);
    // These scripts name no world and so run among the page's own scripts. Like the relay, they
    // start before the document's scripts and in the top frame only, so embedded frames get no
    // bridge.
    for (const auto& bundle : ctx.bridge_bundles) {
      const std::string source = fill_in(bundle.source);
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(ucm, script);
      webkit_user_script_unref(script);
    }

    // These three properties can be set only at construction, hence g_object_new with all of them
    // at once.
    webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                           "user-content-manager", ucm, "is-controlled-by-automation",
                                           options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(ucm);
    g_signal_connect(webview, "load-changed", G_CALLBACK(on_load_changed), this);
    // Counted from here, not from the load; it covers a first page whose load never finishes.
    g_timeout_add_seconds(15, on_first_page_timeout, this);
    WebKitSettings* settings = webkit_web_view_get_settings(webview);
    webkit_settings_set_enable_developer_extras(settings, ctx.dev_build);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // A page left for another is unloaded, never kept frozen in the back/forward cache: a frozen page
    // keeps its hold on the local database, and the next page's writes (a sale) would wait on it forever.
    webkit_settings_set_enable_page_cache(settings, FALSE);

    const auto& w = ctx.window;
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), w.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), w.width, w.height);
    GdkGeometry geometry{};
    geometry.min_width = w.min_width;
    geometry.min_height = w.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), w.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), w.decorated);
    if (w.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    {
      auto icon = assets::window_icon_rgba();
      GBytes* pixels = g_bytes_new(icon.data(), icon.size());
      // The icon must be 32 by 32 pixels of 8-bit RGBA: a row takes 32 * 4 = 128 bytes and the
      // whole 4096. g_bytes_new copied them, so `icon` may go out of scope.
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
      gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
      g_object_unref(pixbuf);
      g_bytes_unref(pixels);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
    // Destroying the window destroys the web view inside it, so both pointers are cleared before
    // the loop is told to quit; calls still queued then find null.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       impl->window = nullptr;
                       impl->webview = nullptr;
                       gtk_main_quit();
                     }),
                     this);
    if (w.maximized) gtk_window_maximize(GTK_WINDOW(window));
    std::string start = std::string(kScheme) + "://localhost/" + w.url;
    webkit_web_view_load_uri(webview, start.c_str());
    if (w.visible) gtk_widget_show_all(window);
    if (w.focus) gtk_widget_grab_focus(GTK_WIDGET(webview));
  }
};

DesktopShell::DesktopShell(const context::AppContext& ctx, ShellOptions options)
    : impl_(std::make_unique<Impl>(ctx, std::move(options))) {}

// Defined here because unique_ptr can delete Impl only where that type is complete.
DesktopShell::~DesktopShell() = default;

// The bridge looks the handler up at each call, so a handler set later replaces the former one;
// while none is set, calls report as not handled.
void DesktopShell::set_invoke_handler(InvokeHandler handler) {
  impl_->handler = std::move(handler);
}
PluginHost& DesktopShell::plugins() {
  return impl_->plugin_host;
}

// This and the three requests below do nothing while there is no window. They call GTK directly,
// without the hop that emit() makes, so they belong on the window's thread.
void DesktopShell::show() {
  if (impl_->window) gtk_widget_show_all(impl_->window);
}
void DesktopShell::unminimize() {
  if (impl_->window) gtk_window_deiconify(GTK_WINDOW(impl_->window));
}
void DesktopShell::maximize() {
  if (impl_->window) gtk_window_maximize(GTK_WINDOW(impl_->window));
}
void DesktopShell::set_focus() {
  if (impl_->window) gtk_window_present(GTK_WINDOW(impl_->window));
}

void DesktopShell::emit(const std::string& event, const Json& payload) {
  impl_->emit(event, payload);
}

// For the window's thread only, as the list of chores has no lock.
void DesktopShell::after_first_page(std::function<void()> work) {
  impl_->first_page.add(std::move(work));
}

int DesktopShell::run(std::function<void(DesktopShell&)> setup) {
  const auto& package = assets::embedded_asset_package();
  // Decoding is set up before GTK so that it can overlap with the start of the window. The chore
  // added next frees the decoded files; from then on serve_asset passes null for them.
  impl_->start_files = std::make_unique<assets::DecodedAhead>(
      package, assets::start_page_keys(package, "/" + impl_->ctx.window.url));
  impl_->first_page.add([this] { impl_->start_files.reset(); });
  int argc = 0;
  // Without a display nothing further is built, and 1 is the exit status.
  if (!gtk_init_check(&argc, nullptr)) {
    std::fprintf(stderr, "error while running the application: no display could be opened\n");
    return 1;
  }
  OriginPolicy policy;
  policy.web_service_host = impl_->ctx.web_service_host;
  if (impl_->ctx.dev_build) policy.dev_origin = impl_->ctx.build.dev_url;
  // The same object is passed twice, once as the window's host and once as the desktop's.
  register_builtin_plugins(impl_->plugin_host, impl_->ctx, *impl_, *impl_,
                           [this](std::string event, Json payload) { impl_->emit(event, payload); });
  BridgeThreads threads;
  // The pool has one thread, so large messages are read one after another.
  threads.background = [this](std::function<void()> task) {
    asio::post(impl_->message_reader, std::move(task));
  };
  threads.main = on_main_thread;
  // Must come before build(), which writes the bridge's key into the scripts and connects
  // on_message, which calls the bridge.
  impl_->bridge = std::make_unique<Bridge>(
      impl_->ctx, make_invoke_key(), policy, impl_->plugin_host,
      [this](InvokeCall& call) { return impl_->handler && impl_->handler(call); }, std::move(threads));
  impl_->build();
  // Runs when the window exists but before the loop turns; what it queues on the loop is handled
  // once gtk_main starts.
  if (setup) setup(*this);
  gtk_main();
  // Reached when the window is gone. Without saved arguments a restart request just ends the
  // program.
  if (impl_->restart_requested && !impl_->options.argv.empty()) {
    std::vector<char*> args;
    // The pointers lead into `options.argv`, which stays alive here, and execv needs the closing
    // null: two arguments give three entries. On success execv does not return and no destructors
    // run; on failure the function goes on to return 0.
    for (auto& a : impl_->options.argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv("/proc/self/exe", args.data());
  }
  return 0;
}

}  // namespace halvorine::shell
