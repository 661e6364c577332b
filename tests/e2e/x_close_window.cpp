// SPDX-License-Identifier: GPL-3.0-or-later
// Asks an X window to close the way a window manager's close box, window menu or Alt+F4 does:
// a WM_DELETE_WINDOW client message. Xvfb has no window manager, and destroying the window
// (xdotool windowclose) would skip the program's own close handling.
// Usage: x_close_window WINDOW-ID. Exits 0 when sent, 2 when the window does not take part in
// WM_DELETE_WINDOW, 1 on other errors.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_close_window WINDOW-ID\n");
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_close_window: cannot open the display\n");
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);

  Atom* offered = nullptr;
  int count = 0;
  bool takesPart = false;
  if (XGetWMProtocols(display, window, &offered, &count) != 0) {
    for (int i = 0; i < count; ++i) {
      takesPart = takesPart || offered[i] == deleteWindow;
    }
    XFree(offered);
  }
  if (!takesPart) {
    std::fprintf(stderr, "x_close_window: window %s does not offer WM_DELETE_WINDOW\n", argv[1]);
    XCloseDisplay(display);
    return 2;
  }

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(deleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent != 0 ? 0 : 1;
}
