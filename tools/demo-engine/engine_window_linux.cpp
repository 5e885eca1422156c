/*
 * GTK implementation of RunEngineWindow. It builds one top-level window holding a label for each
 * summary line and a closing hint, then blocks in gtk_main. Closing the window, whether by the
 * user or by the optional timer, emits "destroy". That signal quits the main loop, and the
 * function then returns Ok.
 */
#include <gtk/gtk.h>

#include "tools/demo-engine/engine_window.h"

namespace quellix::demo_engine {
namespace {

// Timer callback. Returning G_SOURCE_REMOVE makes it fire once.
gboolean CloseWindow(gpointer window) {
  gtk_window_close(GTK_WINDOW(window));
  return G_SOURCE_REMOVE;
}

}  // namespace

Status RunEngineWindow(const std::string& title, const std::vector<std::string>& lines,
                       int auto_close_ms) {
  // gtk_init_check reports failure, for example when there is no display, instead of exiting the
  // process as gtk_init would, so the caller gets an error Status.
  if (!gtk_init_check(nullptr, nullptr)) {
    return MakeError(ErrorCategory::kSystem, "cannot open a window (no display?)");
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 560, 220);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // Without this connection, closing the window would leave gtk_main running and the function
  // would never return.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 20);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    GtkWidget* label = gtk_label_new(nullptr);
    if (i == 0) {
      // The escaping printf keeps characters like '<' or '&' in the title from being read as
      // markup. The returned string belongs to the caller, hence g_free.
      gchar* markup = g_markup_printf_escaped("<big><b>%s</b></big>", lines[i].c_str());
      gtk_label_set_markup(GTK_LABEL(label), markup);
      g_free(markup);
    } else {
      gtk_label_set_text(GTK_LABEL(label), lines[i].c_str());
    }
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    // The title stays plain; the facts below can be selected and copied.
    gtk_label_set_selectable(GTK_LABEL(label), i > 0 ? TRUE : FALSE);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  }
  GtkWidget* hint = gtk_label_new("Close this window to return to the launcher.");
  gtk_label_set_xalign(GTK_LABEL(hint), 0.0f);
  // Packed from the end, so the hint sits at the bottom however many lines there are.
  gtk_box_pack_end(GTK_BOX(box), hint, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  // Only a positive value arms the timer; zero or less waits for the user to close the window.
  if (auto_close_ms > 0) g_timeout_add(static_cast<guint>(auto_close_ms), CloseWindow, window);
  gtk_main();
  return Status::Ok();
}

}  // namespace quellix::demo_engine
