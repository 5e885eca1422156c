/*
 * Builds and drives the launcher's borderless GTK top-level window: Create sizes and places it on
 * the primary monitor's work area and hooks its destroy signal, and the show, hide, minimize and
 * destroy calls act only while the window exists. MainWindowSignals clears the stored window
 * before calling the owner's callback, and keeps an owned copy of the web view's latest button
 * press, which StartDrag turns into a window move while that button is still held.
 */
#include <gtk/gtk.h>

#include "launcher/app/main_window.h"
#include "launcher/app/window_placement.h"

namespace quellix {
namespace {

// A themed icon name, looked up in the current icon theme rather than loaded from a file.
constexpr char kIconName[] = "quellix-launcher";

// GTK works in logical pixels (the scale factor is applied below it), so the placement is computed
// at the default DPI; the window comes out 1200 x 720 logical pixels at any scale.
WindowRect PlacementOnPrimaryMonitor() {
  // Without a display or monitor, the work area is the window's own size at the origin.
  WindowRect work{0, 0, kWindowWidth, kWindowHeight};
  GdkDisplay* display = gdk_display_get_default();
  // The monitor holding the screen's origin, else the primary one.
  GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(display, 0, 0) : nullptr;
  if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor != nullptr) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    work = {area.x, area.y, area.width, area.height};
  }
  return PlaceMainWindow(work, kDefaultDpi, kDefaultDpi);
}

GtkWidget* Widget(NativeHandle handle) { return static_cast<GtkWidget*>(handle.value); }
GdkEvent* Event(NativeHandle handle) { return static_cast<GdkEvent*>(handle.value); }

}  // namespace

struct MainWindowSignals {
  static void OnDestroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    // Cleared before the callback, so anything the callback calls finds no window and does
    // nothing.
    window->window_ = {};
    if (window->destroyed_) window->destroyed_();
  }

  static gboolean OnButtonPress(GtkWidget*, GdkEvent* event, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    // Only single presses replace the stored copy; double and triple presses are other event types
    // and keep the first press. The old copy is freed first, and the last one in the destructor.
    if (event->type == GDK_BUTTON_PRESS) {
      if (window->last_press_) gdk_event_free(Event(window->last_press_));
      window->last_press_ = NativeHandle{gdk_event_copy(event)};
    }
    return FALSE;  // the page still sees the press
  }
};

MainWindow::~MainWindow() {
  if (last_press_) gdk_event_free(Event(last_press_));
}

bool MainWindow::Create(std::function<void()> destroyed) {
  destroyed_ = std::move(destroyed);
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (widget == nullptr) return false;
  window_ = NativeHandle{widget};
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, kWindowTitle);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_icon_name(window, kIconName);
  const WindowRect rect = PlacementOnPrimaryMonitor();
  gtk_window_set_default_size(window, rect.width, rect.height);
  // The size request keeps GTK from shrinking the window below the placement; with resizing off,
  // its size stays fixed.
  gtk_widget_set_size_request(widget, rect.width, rect.height);
  gtk_window_move(window, rect.x, rect.y);
  // Black until the web view paints its own background.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #0e0e0e; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context holds its own reference to the provider.
  g_object_unref(css);
  g_signal_connect(widget, "destroy", G_CALLBACK(MainWindowSignals::OnDestroy), this);
  return true;
}

void MainWindow::WatchPointer(NativeHandle view) {
  // This object must outlive the view, since the handler gets this pointer.
  g_signal_connect(Widget(view), "button-press-event", G_CALLBACK(MainWindowSignals::OnButtonPress),
                   this);
}

void MainWindow::Show() {
  if (!window_) return;
  gtk_widget_show(Widget(window_));
}

void MainWindow::ShowAndRaise() {
  if (!window_) return;
  gtk_widget_show(Widget(window_));
  // Deiconify first so a minimized window is restored before present raises and focuses it.
  gtk_window_deiconify(GTK_WINDOW(Widget(window_)));
  gtk_window_present(GTK_WINDOW(Widget(window_)));
}

void MainWindow::Hide() {
  if (window_) gtk_widget_hide(Widget(window_));
}

void MainWindow::Minimize() {
  if (window_) gtk_window_iconify(GTK_WINDOW(Widget(window_)));
}

void MainWindow::Destroy() {
  // OnDestroy clears window_, so a second request finds nothing to destroy.
  if (window_) gtk_widget_destroy(Widget(window_));
}

void MainWindow::StartDrag() {
  if (!window_ || !last_press_) return;
  const GdkEventButton& press = Event(last_press_)->button;
  // Only while that button is still down: a move started after the release would leave the window
  // stuck to the pointer and swallow the next click.
  GdkWindow* gdk_window = gtk_widget_get_window(Widget(window_));
  GdkDevice* device = gdk_event_get_device(Event(last_press_));
  if (gdk_window == nullptr || device == nullptr) return;
  GdkModifierType mask = static_cast<GdkModifierType>(0);
  gdk_window_get_device_position(gdk_window, device, nullptr, nullptr, &mask);
  // Button n maps to the nth button mask: button 3 gives GDK_BUTTON1_MASK shifted by 2, that is
  // GDK_BUTTON3_MASK. Any other button never starts a drag.
  const guint held =
      press.button >= 1 && press.button <= 5 ? (GDK_BUTTON1_MASK << (press.button - 1)) : 0;
  if ((mask & held) == 0) return;
  // The move starts from the press's own screen position and time.
  gtk_window_begin_move_drag(GTK_WINDOW(Widget(window_)), static_cast<gint>(press.button),
                             static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                             press.time);
}

void MainWindow::ShowErrorBox(const std::string& text) {
  GtkWidget* dialog = gtk_message_dialog_new(
      window_ ? GTK_WINDOW(Widget(window_)) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  // Blocks in a nested main loop, so queue wake-ups and timers still run meanwhile, and a close
  // request handled there destroys the window along with the modal box.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace quellix
