// A connection to the private X server, through libX11 and libXtst loaded when a run needs
// them, so that TOVA itself does not depend on them: the few calls the XTEST keyboard and mouse
// make, by the X protocol's own numbers.
#pragma once

#include <memory>
#include <string>

namespace tova {

// The X server's pointer as the mouse drives it; XClient's, or a test's.
class XPointer {
 public:
  virtual ~XPointer() = default;
  // A pointer button (1 left, 2 middle, 3 right) or the pointer's move to (x, y) on the screen.
  virtual void Button(unsigned button, bool press) = 0;
  virtual void Motion(int x, int y) = 0;
  // The place and size of the largest window shown on the screen; false when none is shown.
  virtual bool ShownWindow(int& x, int& y, int& width, int& height) = 0;
  virtual void Flush() = 0;
};

class XClient final : public XPointer {
 public:
  // Connects to `display`. Nullptr with `error` saying why (no libraries, no XTEST).
  static std::unique_ptr<XClient> Connect(const std::string& display, std::string& error);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  // The keycode of `keysym`, 0 when the server's keyboard has none.
  unsigned KeycodeOf(unsigned long keysym);
  // A key, a pointer button (1 left, 2 middle, 3 right) or the pointer's move to (x, y) on
  // the screen, as if the server's own devices gave it; `delay_ms` holds the event that long
  // in the server, and this client's requests after it with it.
  void Key(unsigned keycode, bool press, unsigned long delay_ms = 0);
  void Button(unsigned button, bool press);
  void Motion(int x, int y);
  // The X server's keys repeat by themselves while held; never wanted for keys sent here.
  void AutoRepeatOff();
  // The place and size of the largest window shown on the screen; false when none is shown.
  bool ShownWindow(int& x, int& y, int& width, int& height);
  void Flush();

 private:
  struct Library;
  explicit XClient(std::unique_ptr<Library> library);
  std::unique_ptr<Library> x_;
};

}  // namespace tova
