// The frame every vmeta subcommand runs in: its name, one-line summary, usage text and body;
// the two kinds of failure a subcommand reports (a usage error, exit status 2, and a failure
// with a message code, exit status 1); and the path helpers the subcommands share: absolute
// paths, the work area a path lies in, and the path of an entry inside its work area.
#ifndef VELMONTARI_TOOLS_VMETA_COMMAND_H
#define VELMONTARI_TOOLS_VMETA_COMMAND_H

#include <exception>
#include <string>
#include <vector>

#include "velmontari/platform/utilities/option_parser.h"

namespace Velmontari {
namespace Tools {

// The program's version, as --version prints it.
extern const char* const kVersion;

struct Command {
  const char* name;
  const char* summary;  // one line, for "vmeta --help"
  const char* usage;    // the whole help text of the subcommand, ending in a line break
  // The body: argv[0] is the subcommand's name; returns the exit status.
  int (*run)(int argc, char** argv);
};

// Every subcommand, in the order "vmeta --help" lists them.
const std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);

// A command line that does not say what to do: main prints the reason and the usage of the
// subcommand, and exits with status 2.
class UsageError : public std::exception {
 public:
  explicit UsageError(std::string reason) : m_reason(std::move(reason)) {}
  const char* what() const noexcept override { return m_reason.c_str(); }

 private:
  std::string m_reason;
};

// A failure of the program itself (not of the library): a code of the program's own area
// "CLI" and its text with the values filled in. main prints "vmeta: CODE text", exit status 1.
class CommandError : public std::exception {
 public:
  CommandError(const char* code, const char* format, const std::string& value = std::string(),
               const std::string& value2 = std::string());
  // The error of a message already made ("CODE text").
  static CommandError OfText(std::string text);
  const char* what() const noexcept override { return m_text.c_str(); }

 private:
  CommandError() = default;
  std::string m_text;  // "CODE text"
};

// The program's own message codes.
namespace CliCodes {
inline constexpr char OUTSIDE_WORK_AREA[] = "QRXCLI0000101E";
inline constexpr char IN_METADATA_FOLDER[] = "QRXCLI0000102E";
inline constexpr char NO_SUCH_PATH[] = "QRXCLI0000103E";
inline constexpr char NOT_TRACKED[] = "QRXCLI0000104E";
inline constexpr char TARGET_EXISTS[] = "QRXCLI0000105E";
inline constexpr char OTHER_WORK_AREA[] = "QRXCLI0000106E";
inline constexpr char MOVE_INTO_ITSELF[] = "QRXCLI0000107E";
inline constexpr char MOVE_FAILED[] = "QRXCLI0000108E";
inline constexpr char UNDO_FAILED[] = "QRXCLI0000109E";
inline constexpr char NOT_A_FILE[] = "QRXCLI0000110E";
inline constexpr char CHECKSUM_FAILED[] = "QRXCLI0000111E";
inline constexpr char FOLDER_FAILED[] = "QRXCLI0000112E";
inline constexpr char WORK_AREA_ROOT[] = "QRXCLI0000113E";
inline constexpr char TARGET_TRACKED[] = "QRXCLI0000114E";
inline constexpr char NO_STORE_RECORD[] = "QRXCLI0000115E";
inline constexpr char STORE_FAILED[] = "QRXCLI0000116E";
inline constexpr char OUTPUT_FAILED[] = "QRXCLI0000131E";
inline constexpr char NO_SUCH_FOLDER[] = "QRXCLI0000132E";
inline constexpr char NO_SUCH_PATTERN[] = "QRXCLI0000134E";
inline constexpr char NO_MEMORY[] = "QRXCLI0000135E";
inline constexpr char FAILED[] = "QRXCLI0000136E";
inline constexpr char UNLINKED_FOLDER[] = "QRXCLI0000137E";  // a failure of the system's own, its text
inline constexpr char FILE_CHANGING[] = "QRXCLI0000151E";
inline constexpr char SOURCE_EXISTS[] = "QRXCLI0000152E";
inline constexpr char KIND_DIFFERS[] = "QRXCLI0000153E";
inline constexpr char MOVE_ENDED[] = "QRXCLI0000154I";
inline constexpr char MOVE_UNFINISHED[] = "QRXCLI0000155E";
inline constexpr char LOCKED[] = "QRXCLI0000156E";
inline constexpr char LOCK_FAILED[] = "QRXCLI0000157E";
inline constexpr char NAME_TOO_LONG[] = "QRXCLI0000158E";
inline constexpr char GONE_WHILE_TRACKED[] = "QRXCLI0000159E";
}  // namespace CliCodes

// Parses the options of a subcommand. --help (-h) prints the usage and makes the subcommand
// return 0 at once (Next returns 'h'); an unknown option or a missing value is a UsageError.
class Options {
 public:
  // usageOf: the command whose usage --help prints (default: argv[0]).
  Options(int argc, char** argv, std::vector<Utilities::OptionParser::Option> options,
          const char* usageOf = nullptr);
  int Next();  // the next option's id, -1 at the end
  const char* Value() const { return m_parser.Value(); }
  const std::vector<std::string>& Operands() const { return m_parser.Operands(); }
  // A number given to an option; anything else is a UsageError.
  int IntValue() const;

 private:
  Utilities::OptionParser m_parser;
  std::string m_name;
};

// Prints the usage text of the named subcommand on standard output.
void PrintUsage(const char* command);

// The absolute form of path, with "." and ".." taken away lexically and no trailing
// separator (except for the file-system root).
std::string AbsolutePath(const std::string& path);
// The path with its folder resolved through symbolic links (the last part is kept as it is),
// so that a path reaching outside the work area through a linked folder is seen as what it is.
std::string RealPath(const std::string& path);
// The work-area root at or above path (the nearest folder with a work-area record); a
// CommandError when there is none or when path lies inside a metadata folder.
std::string WorkAreaRootOf(const std::string& path, bool isFile);
// The part of path below root ("" for the root itself).
std::string RelativeTo(const std::string& path, const std::string& root);
// The file name of path (its last part).
std::string BaseName(const std::string& path);
std::string ParentOf(const std::string& path);

}  // namespace Tools
}  // namespace Velmontari

#endif
