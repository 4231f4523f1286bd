// A plain window that takes the keyboard focus and keeps it, standing in for
// the game in front of the launcher. Closes after the given number of seconds.
//
// usage: velmor-stand-in-game SECONDS

#include <cstdlib>

#include <gtk/gtk.h>

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 0;
    if (seconds <= 0) seconds = 60;
    gtk_init(nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Stand-in game");
    gtk_window_set_default_size(GTK_WINDOW(window), 1600, 900);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                         // Without a window manager, presenting alone does not move the focus.
                         gtk_window_present(GTK_WINDOW(widget));
                         gdk_window_focus(gtk_widget_get_window(widget), GDK_CURRENT_TIME);
                         return FALSE;
                     }),
                     nullptr);
    g_timeout_add_seconds(
        static_cast<guint>(seconds),
        +[](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
