/*
 * Searches text for shell redirection characters and words the message about the first.
 */
#include "platform/dos_view/batch_line.h"

namespace tova {

std::size_t RedirectionAt(std::string_view text) {
  return text.find_first_of("<>|");
}

std::string RedirectionProblem(std::string_view what, std::string_view text) {
  // For "a>b|c" this is 1, so only ">" is quoted.
  const std::size_t at = RedirectionAt(text);
  if (at == std::string_view::npos) {
    return std::string();
  }
  return std::string(what) + " holds \"" + text[at] +
         "\", which DOSBox would take as a redirection or a pipe";
}

}  // namespace tova
