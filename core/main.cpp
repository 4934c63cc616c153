// The tova program: takes over the terminal, paints the background and waits for F10.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/terminal/terminal_backend.h"

namespace {

// "/B" anywhere on the command line, compared in capitals.
bool MonochromeRequested(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    line += ' ';
    line += argv[i];
  }
  for (char& c : line) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return line.find("/B") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::unique_ptr<tova::TerminalBackend> backend = tova::TerminalBackend::Create(error);
  if (!backend) {
    std::fprintf(stderr, "tova: %s\n", error.c_str());
    return 1;
  }
  tova::Console console(*backend);
  console.SetMonochrome(MonochromeRequested(argc, argv));
  console.ClearScreen();
  const std::string shade(tova::kScreenCols, '\xB0');
  for (int row = 1; row < tova::kScreenRows; ++row) {
    console.WriteTextAt(shade, row, 1, 0x1F);
  }
  console.SetCursor(tova::kScreenRows, 1, 0);
  while (console.WaitForKey() != tova::key::kF10) {
  }
  backend->Close();
  return 0;
}
