/*
 * Builds the GTK window that hosts the launcher's web page and carries messages between that page
 * and the host. `create` sets up GTK and claims the application instance, and `build` then
 * assembles the parts. These are an ephemeral WebKit context that serves the page's files from its
 * own scheme, a content manager holding the bridge script and a message handler that can reply,
 * and an undecorated fixed-size window. Each message from the page becomes one of three things: a
 * window operation answered at once, a call passed to the host's handler, or a dropped message
 * whose reply is kept unanswered. Events go back to the page through the main-thread queue.
 * `on_destroy` clears the widget pointers, so later work sees that the window is gone.
 */
#include "platform/window_shell.hpp"

#include <cstdio>
#include <variant>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/application_instance.hpp"
#include "platform/gtk/main_thread_queue.hpp"
#include "platform/own_environment.hpp"
#include "platform/page_bridge/message.hpp"
#include "platform/page_bridge/page_files.hpp"
#include "platform/page_bridge/script.hpp"
#include "platform/window_fit.hpp"

namespace velmor::platform {
namespace {

constexpr const char* page_scheme = "velmor";
constexpr const char* page_host = "launcher";

std::string page_origin() {
    return std::string(page_scheme) + "://" + page_host;
}

// Returns a pixbuf that the caller owns, with one reference, or null for empty bytes or any
// decoding failure. The loader's pixbuf is complete only after a successful close, and the extra
// reference keeps it alive once the loader is released.
GdkPixbuf* pixbuf_from_png(std::string_view png) {
    if (png.empty()) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) return nullptr;
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf != nullptr) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

// Splits 0xRRGGBB into channels from 0 to 1. For example, 0x336699 gives red 0x33/255 = 0.2, green
// 0.4 and blue 0.6, always opaque. The masks ignore any bits above the low 24.
GdkRGBA rgba_of(std::uint32_t rgb) {
    auto channel = [rgb](int shift) { return static_cast<double>((rgb >> shift) & 0xff) / 255.0; };
    return GdkRGBA{.red = channel(16), .green = channel(8), .blue = channel(0), .alpha = 1.0};
}

// The work area (the screen less its panels) of the monitor under the pointer,
// where a centred window opens, in GTK's own pixels; empty when unknown.
ScreenRectangle work_area_under_pointer() {
    // The monitor is chosen in order: the one under the pointer, then the primary one, then the
    // first. With no display or no monitor at all, the rectangle is empty.
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return {};
    GdkMonitor* monitor = nullptr;
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
        if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
            int x = 0;
            int y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            monitor = gdk_display_get_monitor_at_point(display, x, y);
        }
    }
    if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return {};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return {.left = area.x, .top = area.y, .width = area.width, .height = area.height};
}

// The window's own background, painted before the web view's first frame.
void paint_window_background(GtkWidget* window, std::uint32_t rgb) {
    char css[64];
    // The mask limits the colour to six hex digits, so the rule always fits in the 64-byte buffer.
    std::snprintf(css, sizeof css, "window { background-color: #%06x; }", static_cast<unsigned>(rgb & 0xffffff));
    GtkCssProvider* provider = gtk_css_provider_new();
    if (gtk_css_provider_load_from_data(provider, css, -1, nullptr)) {
        gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    g_object_unref(provider);
}

// Implements WindowShell on GTK and WebKit, and is also its own EventSink, so events that the host
// emits are forwarded into the page.
class GtkWindowShell final : public WindowShell, private bridge::EventSink {
public:
    explicit GtkWindowShell(ShellSettings settings) : settings_(std::move(settings)) {}

    // Closing the queue first drops work still posted for this shell rather than running it later.
    // Each reply held in `unanswered_` carries a reference taken on arrival, which is released
    // here.
    ~GtkWindowShell() override {
        queue_->close();
        for (auto* reply : unanswered_) webkit_script_message_reply_unref(reply);
        if (window_ != nullptr) gtk_widget_destroy(window_);
    }

    std::expected<void, std::string> build();

    bool shown_elsewhere() const override { return application_.held_elsewhere(); }
    std::string instance_note() const override { return application_.note(); }
    bridge::EventSink& events() override { return *this; }
    bridge::MainThread& main_thread() override { return *queue_; }
    void set_call_handler(CallHandler handler) override { handler_ = std::move(handler); }

    // Only the instance that owns the application loads and shows the page. A second start has
    // neither window nor view, so it only runs the application instance.
    int run() override {
        if (!shown_elsewhere()) {
            std::string entry = page_origin() + settings_.entry_path;
            webkit_web_view_load_uri(view_, entry.c_str());
            gtk_widget_show_all(window_);
            gtk_window_present(GTK_WINDOW(window_));
            gtk_widget_grab_focus(GTK_WIDGET(view_));
        }
        return application_.run();
    }

    void close() override {
        if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
    }

private:
    void emit(std::string_view event, Json payload) override {
        // Events share the queue with answers, so they reach the page in the order sent.
        queue_->post([this, name = std::string(event), payload = std::move(payload)] {
            // `on_destroy` nulls `view_`, so events still queued after the window is gone are
            // discarded.
            if (view_ == nullptr) return;
            auto script = page_bridge::event_script(settings_.bridge_key, name, payload.dump());
            webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    }

    static void serve_page_file(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);

    void handle_message(const std::string& text, WebKitScriptMessageReply* reply, JSCContext* context);
    void handle_window_operation(const page_bridge::WindowOperation& operation);
    void answer(WebKitScriptMessageReply* reply, JSCContext* context, const bridge::Answer& result);
    void drop(WebKitScriptMessageReply* reply, const char* why);

    ShellSettings settings_;
    // Claimed before anything is built, so that a second start of the same
    // instance ends without loading the web view.
    gtk::ApplicationInstance application_{settings_.instance_id};
    std::shared_ptr<gtk::MainThreadQueue> queue_ = std::make_shared<gtk::MainThreadQueue>();
    CallHandler handler_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // Calls without the bridge key are kept unanswered, so their promises never settle.
    std::vector<WebKitScriptMessageReply*> unanswered_;
};

std::expected<void, std::string> GtkWindowShell::build() {
    // The ephemeral context keeps no website data on disk. Every request to the page scheme is
    // answered by `serve_page_file` from `settings_.page_files`.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, page_scheme, &GtkWindowShell::serve_page_file, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // The scheme is marked secure and CORS-enabled, so the page on it is treated like one served
    // over https.
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string handler_name(page_bridge::message_handler_name);
    // Registering "with reply" gives each message a reply object that `answer` settles later. If
    // registration fails, both objects are released and the build fails before any view exists.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name.c_str(),
                                                                                nullptr)) {
        g_object_unref(content);
        g_object_unref(context);
        return std::unexpected("the bridge's message handler could not be registered");
    }
    // The detailed signal name limits this connection to messages sent to the bridge's own handler
    // name.
    std::string signal = "script-message-with-reply-received::" + handler_name;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(&GtkWindowShell::on_script_message), this);
    auto script_text = page_bridge::bridge_script(page_bridge::Channel::WebKitMessageHandler, settings_.bridge_key,
                                                  settings_.drag_region_selector);
    // The script is injected at document start in the top frame only, so the bridge exists before
    // the page's own scripts run.
    WebKitUserScript* script = webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    // The view holds the context and content manager itself, so the local references are released
    // straight away.
    auto* view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr);
    g_object_unref(content);
    g_object_unref(context);
    if (view == nullptr) return std::unexpected("the web view could not be created");
    view_ = WEBKIT_WEB_VIEW(view);

    WebKitSettings* web_settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(web_settings, settings_.developer_tools);
    // Painting in software is what makes WEBKIT_DISABLE_DMABUF_RENDERER, set in `create`, cost
    // nothing.
    webkit_settings_set_hardware_acceleration_policy(web_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWindowShell::on_decide_policy), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(&GtkWindowShell::on_context_menu), this);
    // Files dropped on the window are not handed to the page.
    gtk_drag_dest_unset(GTK_WIDGET(view_));
    GdkRGBA background = rgba_of(settings_.background_rgb);
    webkit_web_view_set_background_color(view_, &background);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, settings_.title.c_str());
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_focus_on_map(window, TRUE);
    paint_window_background(window_, settings_.background_rgb);
    // GTK's pixels already carry the monitor's scale. On a screen smaller
    // than the page, the page is zoomed out into the largest window that fits.
    FittedSize size = fit_page(settings_.width, settings_.height, 1.0, work_area_under_pointer());
    gtk_widget_set_size_request(GTK_WIDGET(view_), size.width, size.height);
    webkit_web_view_set_zoom_level(view_, size.zoom);
    if (GdkPixbuf* icon = pixbuf_from_png(settings_.icon_png)) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // `on_destroy` clears `window_` and `view_`, so `close`, the destructor and queued events
    // never touch destroyed widgets.
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWindowShell::on_destroy), this);
    application_.adopt(window);
    return {};
}

// A path found in `settings_.page_files` is answered with 200, the file's MIME type and the
// configured Content-Security-Policy. Any other path is answered with a plain-text 404 "Not
// Found". The memory stream gets no free function, so it does not take ownership of the bytes, and
// they must outlive the request.
void GtkWindowShell::serve_page_file(WebKitURISchemeRequest* request, gpointer self) {
    auto& shell = *static_cast<GtkWindowShell*>(self);
    const PageFile* file =
        page_bridge::find_page_file(shell.settings_.page_files, webkit_uri_scheme_request_get_path(request));

    static constexpr std::string_view not_found = "Not Found";
    std::string_view body = file != nullptr ? file->bytes : not_found;
    GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    g_object_unref(stream);
    if (file != nullptr) {
        std::string mime(file->mime_type);
        webkit_uri_scheme_response_set_content_type(response, mime.c_str());
        webkit_uri_scheme_response_set_status(response, 200, "OK");
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    shell.settings_.content_security_policy.c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);
    } else {
        webkit_uri_scheme_response_set_content_type(response, "text/plain");
        webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

gboolean GtkWindowShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                           gpointer self) {
    auto& shell = *static_cast<GtkWindowShell*>(self);
    // The reply gets a reference because it outlives this handler: `answer` releases it after
    // replying, and `drop` keeps it until the destructor. Returning TRUE tells WebKit that the
    // reply will be given later.
    webkit_script_message_reply_ref(reply);
    if (!jsc_value_is_string(value)) {
        shell.drop(reply, "a message that is not text");
        return TRUE;
    }
    // `g_autofree` frees the text when this function returns. `handle_message` copies it into a
    // std::string first.
    g_autofree char* text = jsc_value_to_string(value);
    shell.handle_message(text, reply, jsc_value_get_context(value));
    return TRUE;
}

void GtkWindowShell::handle_message(const std::string& text, WebKitScriptMessageReply* reply, JSCContext* context) {
    // A message read with the bridge key becomes a dropped message, a window operation or a call.
    // A window operation is answered with null at once, whatever its name.
    auto message = page_bridge::read_bridge_message(text, settings_.bridge_key);
    if (auto* dropped = std::get_if<page_bridge::DroppedMessage>(&message)) return drop(reply, dropped->reason.c_str());
    if (auto* operation = std::get_if<page_bridge::WindowOperation>(&message)) {
        handle_window_operation(*operation);
        return answer(reply, context, Json(nullptr));
    }
    auto& call = std::get<page_bridge::BridgeCall>(message);
    // A call that arrives before `set_call_handler` has been called is dropped, not held back for
    // later.
    if (!handler_) return drop(reply, "a call before the host listens");
    // The callback may run after this returns, so the context gets a reference that the callback
    // releases once it has answered.
    g_object_ref(context);
    handler_(call.command, std::move(call.arguments), [this, reply, context](bridge::Answer result) {
        answer(reply, context, result);
        g_object_unref(context);
    });
}

void GtkWindowShell::handle_window_operation(const page_bridge::WindowOperation& operation) {
    GtkWindow* window = GTK_WINDOW(window_);
    // An operation name other than these three does nothing, yet the page still gets its null
    // answer.
    if (operation.operation == "minimize") {
        gtk_window_iconify(window);
    } else if (operation.operation == "close") {
        close();
    } else if (operation.operation == "drag") {
        gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, operation.x, operation.y, GDK_CURRENT_TIME);
    }
}

void GtkWindowShell::answer(WebKitScriptMessageReply* reply, JSCContext* context, const bridge::Answer& result) {
    // The result is sent back as text. Because the reference taken in `on_script_message` is
    // released here, each reply can be answered only once.
    std::string text = page_bridge::answer_text(result);
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
}

void GtkWindowShell::drop(WebKitScriptMessageReply* reply, const char* why) {
    // The reason goes only to stderr. The reply is kept, so the page's promise stays pending and
    // the page learns nothing of the cause.
    std::fprintf(stderr, "bridge: dropped %s\n", why);
    unanswered_.push_back(reply);
}

gboolean GtkWindowShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                          gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // The page stays on its own origin; links go to the browser through a command.
        if (!uri.starts_with(page_origin() + "/")) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

gboolean GtkWindowShell::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                         gpointer self) {
    // Returning TRUE suppresses the context menu, so the page shows it only when developer tools
    // are enabled.
    return static_cast<GtkWindowShell*>(self)->settings_.developer_tools ? FALSE : TRUE;
}

// Runs when GTK destroys the window, which also destroys the view inside it, so both pointers are
// cleared together.
void GtkWindowShell::on_destroy(GtkWidget*, gpointer self) {
    auto& shell = *static_cast<GtkWindowShell*>(self);
    shell.window_ = nullptr;
    shell.view_ = nullptr;
}

}  // namespace

std::expected<std::unique_ptr<WindowShell>, std::string> WindowShell::create(ShellSettings settings) {
    // GTK's own command-line options are not offered: no arguments are passed on.
    g_set_prgname(settings.application_id.c_str());
    // The class and name must be set before `gtk_init_check` opens the display.
    gdk_set_program_class(settings.application_id.c_str());
    g_set_application_name(settings.title.c_str());
    // The web view paints without hardware acceleration, so WebKit's DMA-BUF
    // renderer is never used; skipping its device probe saves about 0.15 s of
    // start-up. A value the user set is kept.
    set_for_this_process_only("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    // A missing display is returned as an error, rather than ending the process the way `gtk_init`
    // would.
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");

    auto shell = std::make_unique<GtkWindowShell>(std::move(settings));
    // A second start returns an unbuilt shell: `shown_elsewhere` stays true, so `run` never uses
    // the null window or view.
    if (shell->shown_elsewhere()) return shell;
    if (auto built = shell->build(); !built) return std::unexpected(built.error());
    return shell;
}

}  // namespace velmor::platform
