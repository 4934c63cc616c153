/*
 * Loads Xlib and the XTEST library at run time and uses them to put key, button and pointer events
 * into an X server and to find the window shown there. Connect resolves the functions, opens the
 * display and checks for XTEST, so an XClient exists only with a working set of pointers and an
 * open display. The event methods just queue requests in Xlib's buffer; Flush sends them, as does
 * a query that waits for a reply, such as those in ShownWindow. Library owns the handles and the
 * display, and releases them when the XClient goes.
 */
#include "dos/x_client.h"

#include <dlfcn.h>

#include <utility>

namespace tova {
namespace {

using Window = unsigned long;

// Xlib's XWindowAttributes, as its ABI has it (X11/Xlib.h).
struct WindowAttributes {
  // XGetWindowAttributes fills the whole struct, so the order and types of the fields must stay as
  // they are, including those not read here: a shorter struct would be written past its end.
  int x, y;
  int width, height;
  int border_width;
  int depth;
  void* visual;
  Window root;
  int window_class;
  int bit_gravity;
  int win_gravity;
  int backing_store;
  unsigned long backing_planes;
  unsigned long backing_pixel;
  int save_under;
  unsigned long colormap;
  int map_installed;
  int map_state;
  long all_event_masks;
  long your_event_mask;
  long do_not_propagate_mask;
  int override_redirect;
  void* screen;
};
constexpr int kIsViewable = 2;

// Xlib's default ends the process on any error the server reports; a window that went between
// two requests is no reason to.
int IgnoreError(void*, void*) {
  return 0;
}

}  // namespace

struct XClient::Library {
  struct Display;
  void* x11 = nullptr;
  void* xtst = nullptr;
  Display* display = nullptr;
  Display* (*open_display)(const char*) = nullptr;
  int (*close_display)(Display*) = nullptr;
  unsigned char (*keysym_to_keycode)(Display*, unsigned long) = nullptr;
  int (*flush)(Display*) = nullptr;
  int (*auto_repeat_off)(Display*) = nullptr;
  Window (*default_root)(Display*) = nullptr;
  int (*query_tree)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  int (*window_attributes)(Display*, Window, WindowAttributes*) = nullptr;
  int (*free)(void*) = nullptr;
  void* (*set_error_handler)(int (*)(void*, void*)) = nullptr;
  int (*query_extension)(Display*, int*, int*, int*, int*) = nullptr;
  int (*fake_key)(Display*, unsigned, int, unsigned long) = nullptr;
  int (*fake_button)(Display*, unsigned, int, unsigned long) = nullptr;
  int (*fake_motion)(Display*, int, int, int, unsigned long) = nullptr;

  // Also runs when Connect gives up halfway, hence the null checks. The display is opened only
  // after every function was found, so close_display is set whenever display is. It must be closed
  // while both libraries are still loaded, as closing runs their code.
  ~Library() {
    if (display != nullptr) {
      close_display(display);
    }
    if (xtst != nullptr) {
      dlclose(xtst);
    }
    if (x11 != nullptr) {
      dlclose(x11);
    }
  }

  template <typename F>
  bool Load(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
  }
};

std::unique_ptr<XClient> XClient::Connect(const std::string& display, std::string& error) {
  auto x = std::make_unique<Library>();
  x->x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  x->xtst = x->x11 == nullptr ? nullptr : dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  // Covers both failures: without libX11 the second dlopen is not tried, so dlerror still tells of
  // the first.
  if (x->xtst == nullptr) {
    error = std::string("cannot load the X libraries: ") + dlerror();
    return nullptr;
  }
  if (!x->Load(x->x11, "XOpenDisplay", x->open_display) ||
      !x->Load(x->x11, "XCloseDisplay", x->close_display) ||
      !x->Load(x->x11, "XKeysymToKeycode", x->keysym_to_keycode) ||
      !x->Load(x->x11, "XFlush", x->flush) ||
      !x->Load(x->x11, "XAutoRepeatOff", x->auto_repeat_off) ||
      !x->Load(x->x11, "XDefaultRootWindow", x->default_root) ||
      !x->Load(x->x11, "XQueryTree", x->query_tree) ||
      !x->Load(x->x11, "XGetWindowAttributes", x->window_attributes) ||
      !x->Load(x->x11, "XFree", x->free) ||
      !x->Load(x->x11, "XSetErrorHandler", x->set_error_handler) ||
      !x->Load(x->xtst, "XTestQueryExtension", x->query_extension) ||
      !x->Load(x->xtst, "XTestFakeKeyEvent", x->fake_key) ||
      !x->Load(x->xtst, "XTestFakeButtonEvent", x->fake_button) ||
      !x->Load(x->xtst, "XTestFakeMotionEvent", x->fake_motion)) {
    error = "the X libraries lack XTEST's functions";
    return nullptr;
  }
  // Xlib keeps one error handler for the whole process, not one for each display. It is set before
  // the display opens, so no request goes out under the default one.
  x->set_error_handler(IgnoreError);
  x->display = x->open_display(display.c_str());
  if (x->display == nullptr) {
    error = "cannot open the private X display " + display;
    return nullptr;
  }
  int event = 0, failure = 0, major = 0, minor = 0;
  if (x->query_extension(x->display, &event, &failure, &major, &minor) == 0) {
    error = "the private X server has no XTEST";
    return nullptr;
  }
  return std::unique_ptr<XClient>(new XClient(std::move(x)));
}

XClient::XClient(std::unique_ptr<Library> library) : x_(std::move(library)) {}

XClient::~XClient() = default;

// Gives 0 when no key of the server's keyboard map has the keysym; Key then sends nothing.
unsigned XClient::KeycodeOf(unsigned long keysym) {
  return x_->keysym_to_keycode(x_->display, keysym);
}

// The server holds the event back for delay_ms before it acts on it.
void XClient::Key(unsigned keycode, bool press, unsigned long delay_ms) {
  if (keycode != 0) {
    x_->fake_key(x_->display, keycode, press ? 1 : 0, delay_ms);
  }
}

void XClient::Button(unsigned button, bool press) {
  x_->fake_button(x_->display, button, press ? 1 : 0, 0);
}

void XClient::Motion(int x, int y) {
  // Screen -1 means the one the pointer is on; x and y are absolute in its root window.
  x_->fake_motion(x_->display, -1, x, y, 0);
}

void XClient::AutoRepeatOff() {
  x_->auto_repeat_off(x_->display);
}

// Picks the viewable child of the root with the largest area: of 640x400 (256000) and 720x400
// (288000) the second; at equal areas the first listed stays. The position is relative to the
// root, as Motion takes it. On false the arguments are left as they were.
bool XClient::ShownWindow(int& x, int& y, int& width, int& height) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (x_->query_tree(x_->display, x_->default_root(x_->display), &root, &parent, &children,
                     &count) == 0) {
    return false;
  }
  long largest = 0;
  for (unsigned i = 0; i < count; ++i) {
    WindowAttributes attributes{};
    // A window destroyed since the query gives 0 here and is passed over.
    if (x_->window_attributes(x_->display, children[i], &attributes) != 0 &&
        attributes.map_state == kIsViewable &&
        static_cast<long>(attributes.width) * attributes.height > largest) {
      largest = static_cast<long>(attributes.width) * attributes.height;
      x = attributes.x;
      y = attributes.y;
      width = attributes.width;
      height = attributes.height;
    }
  }
  // Xlib allocated the list, so XFree must release it; it is null when the root has no children.
  if (children != nullptr) {
    x_->free(children);
  }
  return largest > 0;
}

void XClient::Flush() {
  x_->flush(x_->display);
}

}  // namespace tova
