// The table of terminal input through the DOS road's key decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos_keyboard.h"
#include "tests/support/terminal_input_cases.h"

namespace tova {
namespace {

std::vector<std::string> DosKeys(const std::string& bytes) {
  DosKeyDecoder decoder(input_cases::TableKeys(), true);
  std::vector<DosKey> keys = decoder.Feed(bytes, 0);
  const std::vector<DosKey> later = decoder.Due(1000);
  keys.insert(keys.end(), later.begin(), later.end());
  std::vector<std::string> out;
  for (const DosKey& key : keys) {
    if (key.kind == DosKey::Kind::kMouse) {
      continue;  // the mouse's own road, not a key
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", key.Scan(), key.Char(), key.shift);
    out.emplace_back(key.kind == DosKey::Kind::kStop ? "stop" : text);
  }
  return out;
}

TEST(DosInputTableTest, TheDosRoadReadsEachRowAsTheTableSays) {
  for (const input_cases::InputCase& c : input_cases::InputCases()) {
    EXPECT_EQ(DosKeys(c.bytes), c.dos) << c.name;
  }
}

}  // namespace
}  // namespace tova
