// OptionParser reads the options of a command line the way POSIX tools do, through the C
// library's getopt_long: short options ("-x", "-xVALUE", "-x VALUE"), long options ("--name",
// "--name=VALUE", "--name VALUE"), "--" ending the options, and operands anywhere among the
// options (as in "init DIR --project P"); the operands keep their order.
#ifndef VELMONTARI_PLATFORM_UTILITIES_OPTION_PARSER_H
#define VELMONTARI_PLATFORM_UTILITIES_OPTION_PARSER_H

#include <string>
#include <vector>

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace Utilities {

class VM_PLATFORM_API OptionParser {
 public:
  struct Option {
    const char* name;  // the long name, without "--"
    bool hasValue;     // takes a value
    int id;            // what Next returns for it; a printable id is also its short letter
  };

  // Reads argv[first..argc) at once (getopt_long's state is process-wide, so the whole
  // command line is read under one lock); the parser keeps copies of what it found.
  OptionParser(int argc, char** argv, int first, const std::vector<Option>& options);

  // The id of the next option; -1 when the options are over. An unknown option or a missing
  // value returns '?' and leaves the reason in Error().
  int Next();
  // The value of the option Next returned last, or null.
  const char* Value() const;
  // Why the last Next returned '?'.
  const std::string& Error() const { return m_error; }
  // The operands: what follows the options.
  const std::vector<std::string>& Operands() const { return m_operands; }

 private:
  struct Found {
    int id;
    bool hasValue;
    std::string value;  // the value, or the reason for '?'
  };
  std::vector<Found> m_found;
  std::vector<std::string> m_operands;
  std::size_t m_next = 0;
  std::string m_error;
};

// True when the descriptor (0 standard input, 1 output, 2 error) is a terminal.
VM_PLATFORM_API bool OsIsTerminal(int fd);

}  // namespace Utilities
}  // namespace Velmontari

#endif
