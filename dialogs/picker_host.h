// How the pickers reach the program they serve: its message table. The launcher implements it.
#pragma once

namespace tova {

class PickerHost {
 public:
  // Shows message n of the launcher's message table and returns once it has been closed.
  virtual void ShowMessage(int n) = 0;

 protected:
  ~PickerHost() = default;
};

}  // namespace tova
