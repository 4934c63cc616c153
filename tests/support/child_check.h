// Running part of a test in a forked child: as "nobody" when the tests run as root, whom
// permissions do not bind, or under a limit or an alarm that must not hold for the test itself.
// The child answers in text through a pipe, or through the test's own expectations.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace tova::testing_support {

// The user and group "nobody".
inline constexpr uid_t kNobodyId = 65534;

// Gives up root's rights for those of "nobody"; false when that cannot be done.
inline bool BecomeNobody() {
  return setgroups(0, nullptr) == 0 && setgid(kNobodyId) == 0 && setuid(kNobodyId) == 0;
}

// What a child wrote and how it ended (a wait status).
struct ChildReport {
  std::string text;
  int status = 0;
};

// Runs `body` in a forked child, which sends back the whole text that `body` left in its string
// and exits 0 (3 when the text could not be sent); `body` may end the child itself. With
// `alarm_seconds`, SIGALRM ends a child that takes longer. Call it inside
// ASSERT_NO_FATAL_FAILURE.
inline void RunInChild(const std::function<void(std::string&)>& body,
                       ChildReport& report,
                       unsigned alarm_seconds = 0) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    if (alarm_seconds > 0) {
      alarm(alarm_seconds);
    }
    std::string out;
    body(out);
    std::size_t written = 0;
    while (written < out.size()) {
      const ssize_t n = write(pipe_fds[1], out.data() + written, out.size() - written);
      if (n <= 0) {
        _exit(3);
      }
      written += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(pipe_fds[1]);
  report.text.clear();
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    report.text.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  ASSERT_EQ(waitpid(child, &report.status, 0), child);
}

// Runs `checks` as "nobody" in a child (a death test), whose failed expectations fail the test.
inline void ExpectPassesAsNobody(const std::function<void()>& checks) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        if (!BecomeNobody()) {
          std::_Exit(2);
        }
        checks();
        std::_Exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace tova::testing_support
