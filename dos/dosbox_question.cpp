#include "dos/dosbox_question.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "dos/child_group_on_death.h"
#include "platform/process/child_process.h"

namespace tova {
namespace {

// What `fd` gives within a second (a few kilobytes at most), until it ends.
std::string ReadForASecond(int fd) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0 || text.size() > 4096) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

std::string AskDosbox(const std::string& dosbox,
                      std::string_view option,
                      std::vector<std::string> environment) {
  int answer[2] = {-1, -1};
  if (pipe2(answer, O_CLOEXEC) != 0) {
    return std::string();
  }
  // DOSBox starts SDL before some answers: with the dummy drivers it touches no display (a real
  // one would have to take a client that leaves at once) and no sound device.
  std::erase_if(environment, [](const std::string& entry) {
    return entry.starts_with("SDL_VIDEODRIVER=") || entry.starts_with("SDL_AUDIODRIVER=");
  });
  environment.push_back("SDL_VIDEODRIVER=dummy");
  environment.push_back("SDL_AUDIODRIVER=dummy");
  ChildStart start;
  start.path = dosbox;
  start.argv = {dosbox, std::string(option)};
  start.environment = std::move(environment);
  start.output_fd = answer[1];
  start.own_process_group = true;
  // A DOSBox that does not answer goes with us, however we end.
  start.parent_death_signal = SIGKILL;
  std::string error;
  ChildGroupOnDeath taken_along;
  const pid_t child = StartChild(start, error);
  taken_along.Watch(child);
  close(answer[1]);
  std::string text;
  if (child > 0) {
    text = ReadForASecond(answer[0]);
    kill(-child, SIGKILL);
    WaitForChild(child);
  }
  close(answer[0]);
  return text;
}

}  // namespace tova
