#include "dos/private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/host_file.h"
#include "platform/process/child_process.h"
#include "platform/process/child_stop.h"

namespace tova {
namespace {

constexpr int kStartTimeoutMs = 10000;

}  // namespace

std::string FindXvfb(const std::string& path) {
  for (const std::string& directory : SplitSearchPath(path)) {
    const std::string candidate = JoinPath(directory, "Xvfb");
    if (IsExecutableFile(candidate)) {
      return candidate;
    }
  }
  return std::string();
}

PrivateXServer::~PrivateXServer() {
  Stop();
}

bool PrivateXServer::Launch(const std::string& xvfb, int log_fd, std::string& error) {
  // The server writes its display number here; only the write end goes to it.
  int announce[2] = {-1, -1};
  if (pipe2(announce, O_CLOEXEC) != 0) {
    error = std::string("cannot start Xvfb: ") + std::strerror(errno);
    return false;
  }
  const int child_end = fcntl(announce[1], F_DUPFD, 3);
  close(announce[1]);
  ChildStart start;
  start.path = xvfb;
  // Only DOSBox and TOVA talk to it: no TCP, no access control file. Without GLX it starts in
  // a third of the time (the extension loads Mesa's renderer, which DOSBox's surface output
  // never uses); the screen holds DOSBox's window in any mode, at the depth Xvfb draws fastest.
  start.argv = {xvfb,        "-displayfd", std::to_string(child_end),
                "-nolisten", "tcp",        "-extension",
                "GLX",       "-screen",    "0",
                "640x480x24"};
  start.output_fd = log_fd;
  start.own_process_group = true;
  // A killed launcher takes it along; SIGTERM lets it remove its socket.
  start.parent_death_signal = SIGTERM;
  pid_ = StartChild(start, error);
  close(child_end);
  if (pid_ < 0) {
    close(announce[0]);
    error = "cannot start " + xvfb + ": " + error;
    return false;
  }
  announce_ = announce[0];
  xvfb_ = xvfb;
  return true;
}

bool PrivateXServer::WaitForDisplay(std::string& error) {
  if (announce_ < 0) {
    error = "Xvfb was not started";
    return false;
  }
  std::string number;
  pollfd readable{announce_, POLLIN, 0};
  while (number.empty() || number.back() != '\n') {
    const int ready = poll(&readable, 1, kStartTimeoutMs);
    char c = 0;
    if (ready <= 0 || read(announce_, &c, 1) != 1) {
      break;
    }
    number += c;
  }
  close(announce_);
  announce_ = -1;
  if (number.size() < 2 || number.back() != '\n') {
    Stop();
    error = xvfb_ + " did not start";
    return false;
  }
  number.pop_back();
  display_ = ":" + number;
  return true;
}

void PrivateXServer::Stop() {
  if (announce_ >= 0) {
    close(announce_);
    announce_ = -1;
  }
  if (pid_ > 0) {
    // It ends at once on SIGTERM, and removes its socket.
    StopChild(pid_);
    pid_ = -1;
  }
}

}  // namespace tova
