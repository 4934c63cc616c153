// How the pickers reach the program they serve: its message table. The launcher implements it.
#pragma once

namespace tova {

// The numbers of the launcher's messages, for ShowMessage; each names what the message says.
enum MessageNumber : int {
  kNoMessage = 0,                  // none: shows nothing
  kSeveralProgramsMessage = 1,     // only one program may be picked
  kNoProgramNameMessage = 2,       // "/RUN" needs a program
  kSeveralLibrariesMessage = 3,    // only one Quick library may be picked
  kNoLibrariesMessage = 4,         // no QLB files in the QLB directory
  kNoProgramsMessage = 5,          // no file matches the mask in the program directory
  kNoProgramDirectoryMessage = 6,  // F4 first
  kSeveralDirectoriesMessage = 7,  // only one directory may be picked
  kBufferTooLargeMessage = 8,      // a buffer size above 32,767
  kNoKeyDirectoryMessage = 9,      // F8 first
  kNoKeyFilesMessage = 10,         // no KEY files in the key directory
  kEaWithEsMessage = 11,           // "/Ea" and "/Es" exclude each other
  kSeveralDrivesMessage = 12,      // only one drive may be picked
  kSeveralKeyFilesMessage = 13,    // only one key file may be picked
  kNoQlbDirectoryMessage = 14,     // F2 first
  kControlCharacterMessage = 15,   // F7 refused: a control character in a setting or directory
  kRedirectionMessage = 16,        // F7 refused: "<", ">" or "|" in the command line
  kBlankInNumberMessage = 17,      // a blank before or between the digits of "/C:" or "/E:"
  kLastMessage = kBlankInNumberMessage,
};

class PickerHost {
 public:
  // Shows the launcher's message and returns once it has been closed.
  virtual void ShowMessage(MessageNumber message) = 0;

 protected:
  ~PickerHost() = default;
};

}  // namespace tova
