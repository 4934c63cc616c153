// Keys for DOSBox on a private X server, sent as the X server's own key presses (the XTEST
// extension), so that DOSBox's emulated keyboard controller gives them to the DOS program as a
// keyboard would: make and break codes on port 60h, the shift keys pressed and released around
// the key. libX11 and libXtst are loaded when a run needs them, so that TOVA itself does not
// depend on them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dos/dos_keyboard.h"
#include "dos/x_client.h"

namespace tova {

class XTestKeyboard {
 public:
  // Connects to `display` and turns the server's auto-repeat off. Nullptr with `error` saying
  // why (no libraries, no XTEST).
  static std::unique_ptr<XTestKeyboard> Connect(const std::string& display, std::string& error);
  ~XTestKeyboard();
  XTestKeyboard(const XTestKeyboard&) = delete;
  XTestKeyboard& operator=(const XTestKeyboard&) = delete;

  // The connection, for the mouse to share.
  XClient& Client() { return *x_; }
  // Puts the pointer over DOSBox's window, which takes the keys (there is no window manager
  // to give it the focus).
  void PointAtWindow();
  // DOSBox runs with DosboxMapperText's mapper file, in which its hot keys do nothing: those
  // keys go to the DOS program like the others.
  void HotkeysUnbound() { hotkeys_unbound_ = true; }
  // Whether Send takes the key.
  [[nodiscard]] bool Takes(const DosKey& key) const;
  // Presses and releases the key (one make and one break), with its Shift, Ctrl and Alt held; they
  // stay held for the keys after it that need them, and are released by Tick once no key has come
  // for a while. False for a key the keyboard has none for, and, unless they are unbound, for
  // DOSBox's own hot keys, which its window would act on itself (Ctrl with a function key,
  // Alt-Enter, Alt-F12).
  bool Send(const DosKey& key, std::int64_t now_ms);
  void Tick(std::int64_t now_ms);
  // Releases what is held, now; true once nothing is held.
  bool Idle(std::int64_t now_ms);

 private:
  explicit XTestKeyboard(std::unique_ptr<XClient> client);
  void Press(unsigned keycode, bool press);
  void SetModifiers(std::uint8_t shift);

  std::unique_ptr<XClient> x_;
  unsigned last_released_ = 0;  // the last event sent, when it released a key
  std::uint8_t held_ = 0;
  std::int64_t release_at_ = 0;
  bool hotkeys_unbound_ = false;
};

// The X keysym of the key that gives `key` (its scan code with the shift keys taken away): Up
// for Ctrl-Up, F1 for Alt-F1, "a" for Ctrl-A; 0 when there is none.
unsigned long KeysymOf(const DosKey& key);
bool IsDosboxHotkey(const DosKey& key);

// A mapper file for DOSBox 0.74 (its [sdl] mapperfile): every key of its keyboard bound as
// DOSBox binds it by default, and none of its own hot keys (the mapper, shutting down, full
// screen, pause, speed, captures, swapping disks) bound at all, so that those keys reach the
// DOS program. Other builds keep their mapper files in other forms.
std::string DosboxMapperText();
inline constexpr std::string_view kDosboxMapperName = "MAPPER.MAP";

}  // namespace tova
