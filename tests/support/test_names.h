// Names for the cases of parameterized tests, made from their labels.
#ifndef VELMONTARI_TESTS_SUPPORT_TEST_NAMES_H
#define VELMONTARI_TESTS_SUPPORT_TEST_NAMES_H

#include <cctype>
#include <string>

namespace Velmontari {
namespace Testing {

// label with every character that cannot stand in a test name (anything but ASCII letters,
// digits and '_') turned into '_'.
inline std::string TestNameOf(const char* label) {
  std::string name;
  for (const char* p = label; *p != '\0'; ++p) {
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

}  // namespace Testing
}  // namespace Velmontari

#endif
