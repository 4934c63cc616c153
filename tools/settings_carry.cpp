// Carries the settings record from one launcher executable into another, so that installing a
// launcher over an older one keeps what its user saved with F6.
//
//   settings_carry --keep LAUNCHER   sets an installed launcher aside as LAUNCHER.saved, whole
//                                    or not at all, and says "kept" when there was one
//   settings_carry OLD NEW           carries OLD's settings into NEW
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/launch_settings.h"
#include "core/settings_storage.h"
#include "platform/host/host_file.h"

namespace {

// Far more than any build of the launcher, the sanitizers' included.
constexpr std::size_t kLauncherLimit = std::size_t{1} << 30;

int Fail(const std::string& message) {
  std::fprintf(stderr, "settings_carry: %s\n", message.c_str());
  return 1;
}

// A copy that a full disk cuts short is never left as the saved launcher: it is written beside
// it and renamed into place once whole. One the installing user may not read is renamed aside
// as it is (no reading needed); its settings cannot be carried then, which the install says.
int Keep(const std::string& launcher) {
  struct stat status {};
  if (lstat(launcher.c_str(), &status) != 0) {
    return errno == ENOENT ? 0 : Fail("cannot look at " + launcher + ": " + std::strerror(errno));
  }
  const std::string saved = launcher + ".saved";
  std::string content;
  std::string reason;
  if (tova::ReadWholeFile(launcher, kLauncherLimit, content, reason)) {
    tova::NewFileAttributes attributes;
    attributes.permissions = status.st_mode & 07777;
    tova::HostFileFailure failure;
    if (!tova::ReplaceFile(saved, attributes, content, failure) &&
        failure.step != tova::HostFileFailure::Step::kSyncDirectory) {
      return Fail("cannot keep " + launcher + " as " + saved + ": " +
                  std::strerror(failure.error_number));
    }
  } else if (errno == EACCES) {
    if (std::rename(launcher.c_str(), saved.c_str()) != 0) {
      return Fail("cannot keep " + launcher + " as " + saved + ": " + std::strerror(errno));
    }
  } else {
    return Fail("cannot read " + launcher + ": " + reason);
  }
  std::fputs("kept", stdout);
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot say what was kept");
}

int Carry(const std::string& old_launcher, const std::string& new_launcher) {
  tova::LaunchSettings saved;
  tova::LaunchSettings shipped;
  std::string error;
  if (!tova::LoadSettings(old_launcher, saved, error) ||
      !tova::LoadSettings(new_launcher, shipped, error)) {
    return Fail(error);
  }
  // An unchanged record needs no new copy of the file.
  if (std::memcmp(&saved, &shipped, sizeof saved) == 0) {
    return 0;
  }
  if (!tova::SaveSettings(new_launcher, saved, error)) {
    return Fail(error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--keep") {
    return Keep(argv[2]);
  }
  if (argc != 3) {
    std::fputs("usage: settings_carry --keep LAUNCHER | settings_carry OLD NEW\n", stderr);
    return 2;
  }
  return Carry(argv[1], argv[2]);
}
