// An InterpreterHost that starts nothing: it records what the command interpreter asked of the
// outside world, and breaks off a batch after a budget of lines, so that a batch file that starts
// itself ends the run instead of looping for ever.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_interpreter.h"

namespace tova::fuzz {

class StubInterpreterHost final : public InterpreterHost {
 public:
  struct Started {
    enum class Kind { kDos, kHost, kReplace };
    Kind kind;
    std::string path;
    std::vector<std::string> argv;  // kHost, kReplace
    std::string tail;               // kDos
  };

  // `path` is the PATH the interpreter sees; `launcher` the host file that stands for tova.
  StubInterpreterHost(std::string path, std::filesystem::path launcher)
      : path_(std::move(path)), launcher_(std::move(launcher)) {}

  void Print(std::string_view text) override { printed += text; }
  void EndLine() override { printed += '\n'; }
  void ClearScreen() override { ++clears; }
  void WaitForKey() override { ++key_waits; }
  std::string EnvironmentValue(std::string_view name) override {
    return name == "PATH" ? path_ : std::string();
  }
  bool ContinueBatch() override { return ++batch_lines <= kBatchLineBudget; }
  bool IsLauncher(const std::string& path) override {
    std::error_code error;
    return std::filesystem::equivalent(path, launcher_, error);
  }
  int RunHostProgram(const std::string& path,
                     const std::vector<std::string>& argv,
                     std::string&) override {
    started.push_back({Started::Kind::kHost, path, argv, {}});
    return 0;
  }
  int RunDosProgram(const DosCommand& command, std::string&) override {
    started.push_back({Started::Kind::kDos,
                       command.host_path.empty() ? command.dos_path : command.host_path,
                       {},
                       command.tail});
    return 0;
  }
  void ReplaceProcess(const std::string& path,
                      const std::vector<std::string>& argv,
                      std::string& error) override {
    started.push_back({Started::Kind::kReplace, path, argv, {}});
    error = "not started in a fuzz run";
  }

  static constexpr int kBatchLineBudget = 500;

  std::string printed;
  int batch_lines = 0;
  int clears = 0;
  int key_waits = 0;
  std::vector<Started> started;

 private:
  std::string path_;
  std::filesystem::path launcher_;
};

}  // namespace tova::fuzz
