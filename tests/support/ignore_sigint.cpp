// Preloaded (LD_PRELOAD) by the end-to-end tests into the launcher and what it starts: each
// program begins with SIGINT ignored, as a job started in the background of a shell does.
#include <signal.h>

namespace {

__attribute__((constructor)) void IgnoreSigint() {
  signal(SIGINT, SIG_IGN);
}

}  // namespace
