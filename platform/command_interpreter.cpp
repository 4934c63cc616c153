#include "platform/command_interpreter.h"

namespace tova {

CommandInterpreter::CommandInterpreter(Disk& disk, InterpreterHost& host)
    : disk_(disk), host_(host) {}

int CommandInterpreter::RunCommandLine(std::string_view) {
  return 0;
}

FoundCommand CommandInterpreter::FindCommand(std::string_view) {
  return {};
}

int RunTypedCommand(Disk&, std::string_view) {
  return 0;
}

}  // namespace tova
