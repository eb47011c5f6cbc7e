#include "command.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "subcommands.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/filesystem/metadata_utils.h"
#include "velmontari/platform/messages/msg.h"

namespace Velmontari {
namespace Tools {

namespace fs = std::filesystem;
using Metadata::MetadataUtils;

const char* const kVersion = "0.1.0";

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      kInitCommand, kTrackCommand,   kStatusCommand, kMoveCommand,  kForgetCommand,
      kShowCommand, kExcludeCommand, kBlobCommand,   kStoreCommand, kDemoCommand};
  return commands;
}

const Command* FindCommand(const std::string& name) {
  for (const Command& command : Commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

CommandError::CommandError(const char* code, const char* format, const std::string& value,
                           const std::string& value2) {
  Metadata::ScopedText text(MsgFormat(format, value.c_str(), value2.c_str()));
  m_text = code;
  m_text += ' ';
  // If formatting yields no text, the unfilled format is shown, so the code still comes with a
  // message.
  m_text += text.HasValue() ? text.Get() : format;
}

CommandError CommandError::OfText(std::string text) {
  CommandError error;
  error.m_text = std::move(text);
  return error;
}

Options::Options(int argc, char** argv, std::vector<Utilities::OptionParser::Option> options,
                 const char* usageOf)
    : m_parser(argc, argv, 1,
               [&options] {
                 // Added before the parser is built. Next gives 'h' and '?' fixed meanings, so no
                 // subcommand may use them as ids of its own.
                 options.push_back({"help", false, 'h'});
                 return options;
               }()),
      m_name(usageOf != nullptr ? usageOf
             : argc > 0         ? argv[0]
                                : "") {}

int Options::Next() {
  int id = m_parser.Next();
  if (id == '?') throw UsageError(m_parser.Error());
  if (id == 'h') PrintUsage(m_name.c_str());
  return id;
}

int Options::IntValue() const {
  const char* text = m_parser.Value();
  char* end = nullptr;
  // strtol sets errno only on failure, so an older value must be cleared first.
  errno = 0;
  long value = std::strtol(text != nullptr ? text : "", &end, 10);
  // "12x" fails because end stops at the x. 2147483648 fits a 64-bit long without an error, so the
  // int range needs its own check.
  if (text == nullptr || *text == '\0' || *end != '\0' || errno != 0 || value < INT32_MIN ||
      value > INT32_MAX) {
    throw UsageError(std::string("not a number: ") + (text != nullptr ? text : ""));
  }
  return static_cast<int>(value);
}

void PrintUsage(const char* name) {
  const Command* command = FindCommand(name);
  if (command != nullptr) std::fputs(command->usage, stdout);
}

// In folder /w, "a/../b/" becomes "/w/b", and an empty path becomes "/w".
std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(path.empty() ? "." : path), error);
  if (error) absolute = fs::path(path);
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string RealPath(const std::string& path) {
  std::string absolute = AbsolutePath(path);
  if (absolute == "/") return absolute;
  std::error_code error;
  // weakly_canonical accepts parts that do not exist yet, so the target of a move or a new file
  // can be resolved too.
  fs::path parent = fs::weakly_canonical(fs::path(ParentOf(absolute)), error);
  if (error) return absolute;
  std::string text = (parent / BaseName(absolute)).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string WorkAreaRootOf(const std::string& path, bool isFile) {
  // Tested first, so that a path within a metadata folder is refused even when a root lies above
  // it.
  if (MetadataUtils::IsPath(path.c_str(), isFile)) {
    throw CommandError(CliCodes::IN_METADATA_FOLDER,
                       "\"%1.path.s%\" lies inside a metadata folder; name the file it describes.",
                       path);
  }
  Metadata::ScopedText root(MetadataUtils::GetWorkAreaRoot(path.c_str(), isFile));
  if (!root.HasValue()) {
    throw CommandError(CliCodes::OUTSIDE_WORK_AREA,
                       "\"%1.path.s%\" is not inside a work area (see vmeta init).", path);
  }
  return root.Get();
}

std::string RelativeTo(const std::string& path, const std::string& root) {
  if (path == root) return std::string();
  // The added slash keeps "/w2/a" from matching root "/w"; that path falls through and gives
  // "../w2/a".
  std::string prefix = root == "/" ? root : root + "/";
  if (path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
  return fs::path(path).lexically_relative(root).string();
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". The path should have no trailing slash, as
// "/a/" would give "/a".
std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace Tools
}  // namespace Velmontari
