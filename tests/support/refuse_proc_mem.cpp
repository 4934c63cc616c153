// Preloaded (LD_PRELOAD) into the launcher by the end-to-end tests to stand in for a system
// that forbids reading another process's memory (a restricted ptrace): opening /proc/PID/mem
// fails with EACCES, as the kernel refuses it there; every other open goes through.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

bool IsProcessMemory(const char* path) {
  if (path == nullptr || std::strncmp(path, "/proc/", 6) != 0) {
    return false;
  }
  const char* rest = path + 6;
  while (*rest >= '0' && *rest <= '9') {
    ++rest;
  }
  return rest != path + 6 && std::strcmp(rest, "/mem") == 0;
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// True, with errno set as the system would, for the file that is refused.
bool Refused(const char* path) {
  if (!IsProcessMemory(path)) {
    return false;
  }
  errno = EACCES;
  return true;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  if (Refused(path)) {
    return -1;
  }
  static const auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  if (Refused(path)) {
    return -1;
  }
  static const auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open64"));
  return real(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  if (Refused(path)) {
    return -1;
  }
  static const auto real = reinterpret_cast<OpenAtFunction>(dlsym(RTLD_NEXT, "openat"));
  return real(directory, path, flags, mode);
}

}  // extern "C"
