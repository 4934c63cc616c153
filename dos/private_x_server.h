// A private X server (Xvfb) for DOSBox to run on without a window anyone sees, so that keys
// sent to it through XTEST take DOSBox's own keyboard path: the emulated keyboard controller,
// which a DOS program that hooks the keyboard interrupt reads.
#pragma once

#include <sys/types.h>

#include <string>

namespace tova {

class PrivateXServer {
 public:
  PrivateXServer() = default;
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // Starts `xvfb` (the program's path) with its output going to `log_fd`, and waits for it to
  // name its display. False with `error` saying why.
  [[nodiscard]] bool Start(const std::string& xvfb, int log_fd, std::string& error) {
    return Launch(xvfb, log_fd, error) && WaitForDisplay(error);
  }
  // The two halves of Start, for work to be done while the server starts.
  [[nodiscard]] bool Launch(const std::string& xvfb, int log_fd, std::string& error);
  [[nodiscard]] bool WaitForDisplay(std::string& error);
  // ":N".
  const std::string& Display() const { return display_; }
  // Ends the server and waits for it (it removes its socket itself). Also on destruction.
  void Stop();

 private:
  pid_t pid_ = -1;
  int announce_ = -1;  // where the server names its display
  std::string xvfb_;
  std::string display_;
};

// Xvfb in `path` (a PATH value), or empty.
std::string FindXvfb(const std::string& path);

}  // namespace tova
