/*
 * Changes process-wide state in constructors and puts it back in destructors, so each helper must
 * outlive the code that relies on it.
 */
#include "tests/support/scoped_settings.h"

#include <cstdlib>

#include "velmontari/platform/messages/msg.h"
#include "velmontari/platform/utilities/os_symbols.h"

namespace Velmontari {
namespace Testing {

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
  const char* old = std::getenv(name);
  // Kept apart from the text, so a variable that was set but empty comes back empty, not unset.
  m_had = old != nullptr;
  if (m_had) m_old = old;
  Set(value);
}

ScopedEnv::~ScopedEnv() { Set(m_had ? m_old.c_str() : nullptr); }

void ScopedEnv::Set(const char* value) {
  if (value != nullptr) {
    setenv(m_name.c_str(), value, 1);
  } else {
    unsetenv(m_name.c_str());
  }
  OsSettingsChanged();  // settings the libraries keep are read anew
}

namespace {

void Collect(const char* code, const char* text, void* context) {
  static_cast<std::vector<MessageCollector::Message>*>(context)->push_back(
      {code ? code : "", text ? text : ""});
}

}  // namespace

MessageCollector::MessageCollector() { MsgSetSink(&Collect, &messages); }

// Collectors do not nest: when an inner one ends, the outer one stops receiving too.
MessageCollector::~MessageCollector() { MsgSetSink(nullptr, nullptr); }

}  // namespace Testing
}  // namespace Velmontari
