#include "velmontari/platform/utilities/option_parser.h"

#include <getopt.h>
#include <unistd.h>

#include <mutex>

namespace Velmontari {
namespace Utilities {

namespace {
std::mutex& ParserLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

bool IsShortLetter(int id) {
  return (id >= 'a' && id <= 'z') || (id >= 'A' && id <= 'Z') || (id >= '0' && id <= '9');
}
}  // namespace

OptionParser::OptionParser(int argc, char** argv, int first, const std::vector<Option>& options) {
  // getopt_long reads argv[1..]: a copy whose first entry stands for the program.
  std::vector<char*> args;
  args.push_back(argc > 0 ? argv[0] : const_cast<char*>("vmeta"));
  for (int i = first; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  int count = static_cast<int>(args.size()) - 1;

  // '-' would hand operands out one by one; the default order moves them behind the options.
  // ':' reports a missing value as ':' rather than '?'.
  std::string shortOptions = ":";
  std::vector<struct option> longOptions;
  for (const Option& o : options) {
    if (IsShortLetter(o.id)) {
      shortOptions += static_cast<char>(o.id);
      if (o.hasValue) shortOptions += ':';
    }
    longOptions.push_back({o.name, o.hasValue ? required_argument : no_argument, nullptr, o.id});
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  std::lock_guard<std::mutex> lock(ParserLock());
  opterr = 0;
  optind = 0;  // 0 makes glibc start afresh, forgetting any earlier command line
  for (;;) {
    int longIndex = -1;
    int id = getopt_long(count, args.data(), shortOptions.c_str(), longOptions.data(), &longIndex);
    if (id == -1) break;
    // The argument that held the option just read (getopt_long has moved past it).
    const char* where = optind - 1 >= 1 && optind - 1 < count ? args[optind - 1] : "";
    if (id == '?' || id == ':') {
      std::string reason;
      if (id == ':') {
        reason = "option ";
        reason += optopt != 0 && IsShortLetter(optopt) && where[1] != '-'
                      ? std::string("-") + static_cast<char>(optopt)
                      : std::string(where);
        reason += " needs a value";
      } else if (optopt != 0 && IsShortLetter(optopt)) {
        reason = std::string("unknown option -") + static_cast<char>(optopt);
      } else {
        reason = std::string("unknown option ") + where;
      }
      m_found.push_back({'?', true, reason});
      continue;
    }
    bool hasValue = optarg != nullptr;
    m_found.push_back({id, hasValue, hasValue ? std::string(optarg) : std::string()});
  }
  for (int i = optind; i < count; ++i) m_operands.emplace_back(args[i]);
  optind = 0;
}

int OptionParser::Next() {
  if (m_next >= m_found.size()) return -1;
  const Found& found = m_found[m_next++];
  if (found.id == '?') m_error = found.value;
  return found.id;
}

const char* OptionParser::Value() const {
  if (m_next == 0 || m_next > m_found.size()) return nullptr;
  const Found& found = m_found[m_next - 1];
  return found.hasValue && found.id != '?' ? found.value.c_str() : nullptr;
}

bool OsIsTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace Utilities
}  // namespace Velmontari
