// Asks a window to close the way a window manager does when its user clicks the close button: a
// WM_DELETE_WINDOW message, which the program answers by closing the window itself. Destroying
// the window from outside instead pulls it away under a program that may still be drawing to it.
//   quellix_close_window WINDOW_ID      (decimal, as xdotool prints it)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quellix_close_window WINDOW_ID\n");
    return 2;
  }
  char* end = nullptr;
  const Window window = std::strtoul(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "not a window id: %s\n", argv[1]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // Only a window that says it takes the message gets it: any other would ignore it.
  Atom* offered = nullptr;
  int count = 0;
  bool takes_delete = false;
  if (XGetWMProtocols(display, window, &offered, &count) != 0) {
    for (int i = 0; i < count; ++i) takes_delete = takes_delete || offered[i] == delete_window;
    XFree(offered);
  }
  if (!takes_delete) {
    std::fprintf(stderr, "window %lu does not take WM_DELETE_WINDOW\n", window);
    XCloseDisplay(display);
    return 1;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(delete_window);
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent != 0 ? 0 : 1;
}
