// Test helpers that change process-wide state for one test and put it back when they go: an
// environment setting, and the message service's sink.
#ifndef VELMONTARI_TESTS_SUPPORT_SCOPED_SETTINGS_H
#define VELMONTARI_TESTS_SUPPORT_SCOPED_SETTINGS_H

#include <string>
#include <vector>

namespace Velmontari {
namespace Testing {

// Sets (or, for a null value, unsets) an environment variable; restores what was there. Settings
// the libraries read once (VM_HOST) are read anew after each change.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const char* value);

 private:
  std::string m_name;
  std::string m_old;
  bool m_had = false;
};

// Collects every message sent through the message service while it lives; the default sink
// comes back when it goes.
class MessageCollector {
 public:
  struct Message {
    std::string code;
    std::string text;
  };

  MessageCollector();
  ~MessageCollector();
  MessageCollector(const MessageCollector&) = delete;
  MessageCollector& operator=(const MessageCollector&) = delete;

  std::vector<Message> messages;
};

}  // namespace Testing
}  // namespace Velmontari

#endif
