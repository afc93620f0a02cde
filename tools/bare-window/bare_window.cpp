// A bare WebKitGTK window that shows the web export from disk under the same origin as the program
// (halvorine://localhost), with nothing else: no script bridge, no printing, no updater. The start-up
// benchmark (tests/e2e/shell/startup-bench.mjs) runs it beside the program to see what the program
// itself adds. It opens the address given (a path such as `/index.html`, the page the program opens),
// else the sign-in page's own address (`/login`). Usage: halvorine-bare-window [--automation] [PATH]
// (the export folder comes from the build).
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kDist = HALVORINE_BARE_WINDOW_DIST;
WebKitWebView* g_view = nullptr;

const char* content_type(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json" || ext == ".webmanifest") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff2") return "font/woff2";
  return "application/octet-stream";
}

// The file for a path: itself, its index.html, its .html twin, else the 404 page.
fs::path resolve(std::string path) {
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  for (const fs::path& candidate : {kDist / path, kDist / path / "index.html", kDist / (path + ".html")}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return kDist / "404.html";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const fs::path file = resolve(webkit_uri_scheme_request_get_path(request));
  std::ifstream in(file, std::ios::binary);
  auto* body = new std::string(std::istreambuf_iterator<char>(in), {});
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer b) { delete static_cast<std::string*>(b); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, content_type(file));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) {
  return g_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  bool automation = false;
  std::string start = "/login";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      automation = true;
    } else if (argv[i][0] == '/') {
      start = argv[i];
    }
  }
  // Web storage where the program keeps its own (HALVORINE_DATA_DIR), so that both start alike.
  const char* data_dir = g_getenv("HALVORINE_DATA_DIR");
  WebKitWebContext* context = nullptr;
  if (data_dir && *data_dir) {
    const std::string base = std::string(data_dir) + "/webview", cache = std::string(data_dir) + "/cache";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
  } else {
    context = webkit_web_context_new_ephemeral();
  }
  webkit_web_context_register_uri_scheme(context, "halvorine", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "halvorine");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "halvorine");
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_window_maximize(GTK_WINDOW(window));
  webkit_web_view_load_uri(g_view, ("halvorine://localhost" + start).c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
