// The code of the exception a call raises, for tests that compare codes in tables.
#ifndef VELMONTARI_TESTS_SUPPORT_CODES_H
#define VELMONTARI_TESTS_SUPPORT_CODES_H

#include <functional>
#include <string>

#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Testing {

// The code of the Exception (a VmException unless named) that call raises: "none" when call
// returns, "no code" when the exception carries none. Other exceptions pass through.
template <class Exception = Utilities::VmException>
std::string CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.GetCode() != nullptr ? e.GetCode() : "no code";
  }
  return "none";
}

}  // namespace Testing
}  // namespace Velmontari

#endif
