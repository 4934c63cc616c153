// The table of terminal input through the launcher's key decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/terminal/key_translation.h"
#include "tests/support/terminal_input_cases.h"

namespace tova {
namespace {

std::vector<int> LauncherKeys(const std::string& bytes) {
  KeyDecoder decoder(input_cases::TableKeys(), true);
  decoder.Feed(bytes, 0);
  std::vector<int> out;
  // All bytes arrive at 0. The first pass takes what is complete at once, the second what had to
  // wait for the Esc delay, such as a lone Esc at the end.
  for (const std::int64_t now : {std::int64_t{0}, std::int64_t{1000}}) {
    for (KeyDecoder::Result r = decoder.Next(now); r.kind != KeyDecoder::Result::Kind::kNothing;
         r = decoder.Next(now)) {
      switch (r.kind) {
        case KeyDecoder::Result::Kind::kKey:
          out.push_back(r.key);
          break;
        case KeyDecoder::Result::Kind::kMouse:
          out.push_back(input_cases::kMouse);
          break;
        default:
          // Whatever is neither key, mouse report nor nothing counts as a window size, so a
          // further kind of result would need a case of its own.
          out.push_back(input_cases::kWindowSize);
          break;
      }
    }
  }
  return out;
}

TEST(TerminalInputTableTest, TheLauncherReadsEachRowAsTheTableSays) {
  for (const input_cases::InputCase& c : input_cases::InputCases()) {
    // The table's row name goes into the failure, as the bytes themselves are mostly unprintable.
    EXPECT_EQ(LauncherKeys(c.bytes), c.launcher) << c.name;
  }
}

}  // namespace
}  // namespace tova
