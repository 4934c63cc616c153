// Names for the cases of parameterized tests. A case's name is part of its CTest name, so it is
// made of the case's own values, never of its bytes or of the order of the table alone, and it
// holds only what GoogleTest allows in a name: letters, digits and '_'.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace tova::testing_support {

// `text` with each run of other characters as one '_', without '_' at either end; "Empty" for a
// text with no letter or digit.
inline std::string CaseName(std::string_view text) {
  std::string name;
  for (const char ch : text) {
    if (std::isalnum(static_cast<unsigned char>(ch)) != 0) {
      name += ch;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') {
    name.pop_back();
  }
  return name.empty() ? "Empty" : name;
}

// For the cases that carry their name: INSTANTIATE_TEST_SUITE_P(...,
// tova::testing_support::ByName{}).
struct ByName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return CaseName(info.param.name);
  }
};

}  // namespace tova::testing_support
