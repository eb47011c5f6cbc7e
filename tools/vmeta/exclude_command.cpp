// vmeta exclude: the work area's ignore rules (ignore_rules.h), kept one pattern a line in its
// record's local exclude list, or with --include in its local include list.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "ignore_rules.h"
#include "subcommands.h"
#include "velmontari/records/work_area_metadata.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Tools {

namespace {

// The two lists of a work-area record, seen alike.
std::string ListOf(const Metadata::WorkAreaMetadata& record, bool include) {
  // The getter's result can be null, and a std::string must not be built from null, so a null list
  // counts as an empty one.
  const char* list = include ? record.GetLocalIncl() : record.GetLocalExcl();
  return list != nullptr ? list : "";
}

// Takes the writing side of the record that ListOf reads; the same flag must go to both, or one
// list would be overwritten with the other's patterns.
void SetList(Metadata::WorkAreaMetadataWrite& record, bool include, const std::string& list) {
  if (include) {
    record.SetLocalIncl(list.c_str());
  } else {
    record.SetLocalExcl(list.c_str());
  }
}

// Checks the whole command line first, then reads the record, edits the chosen list as a vector
// and writes the record back. Errors are thrown before Write, so a refused command leaves the
// stored list as it was.
int RunExclude(int argc, char** argv) {
  Options options(argc, argv, {{"include", false, 'i'}});
  bool include = false;
  for (int id; (id = options.Next()) != -1;) {
    if (id == 'h') return 0;
    if (id == 'i') include = true;
  }
  std::vector<std::string> words = options.Operands();
  if (words.empty()) throw UsageError("say add, remove or list");
  // A copy, not a reference: the erase below shifts the words, and a reference would then name the
  // first pattern.
  const std::string action = words[0];
  words.erase(words.begin());
  if (action != "add" && action != "remove" && action != "list") {
    throw UsageError("'" + action + "' is not add, remove or list");
  }
  if (action == "list" && !words.empty()) throw UsageError("list takes no pattern");
  if (action != "list" && words.empty()) throw UsageError("name at least one pattern");
  // With list there are no words left to check. A line break would split one pattern into two when
  // the stored text is read again, and a leading '#' would make Patterns skip it.
  for (const std::string& pattern : words) {
    if (!IgnoreRules::IsPattern(pattern)) throw UsageError(IgnoreRules::kPatternRule);
  }
  const std::string root = WorkAreaRootOf(RealPath("."), false);
  std::unique_ptr<Metadata::MetadataOutput> session(Metadata::MetadataFactory::NewMetadataOutput());
  Metadata::WorkAreaMetadataWrite& write = session->NewWorkAreaMetadataWrite();
  Metadata::WorkAreaMetadata& record = session->GetWorkAreaMetadata(write);
  const std::string path =
      (root == "/" ? root : root + "/") + Metadata::WorkAreaMetadata::GetDefaultName();
  // NoMetadataException is not caught here, unlike in IgnoreRules::Of, so a missing record ends
  // the command instead of counting as empty lists.
  session->GetMetadataInput().Read(path.c_str(), record, false);
  // Notes and blank lines are dropped here, so the text written after an add or remove holds
  // patterns only.
  std::vector<std::string> patterns = IgnoreRules::Patterns(ListOf(record, include));
  if (action == "list") {
    for (const std::string& pattern : patterns) std::printf("%s\n", pattern.c_str());
    return 0;
  }
  for (const std::string& pattern : words) {
    auto at = std::find(patterns.begin(), patterns.end(), pattern);
    // Adding a pattern that is there already is no error. The search sees earlier additions too,
    // so "add a a" stores it once.
    if (action == "add" && at == patterns.end()) patterns.push_back(pattern);
    if (action == "remove") {
      if (at == patterns.end()) {
        throw CommandError(CliCodes::NO_SUCH_PATTERN,
                           "The pattern \"%1.pattern.s%\" is not in the %2.list.s% list.", pattern,
                           include ? "include" : "exclude");
      }
      // Earlier removals exist only in this vector: "remove a b" with b not in the list throws
      // before Write, and a stays stored.
      patterns.erase(at);
    }
  }
  SetList(write, include, IgnoreRules::List(patterns));
  session->Write(write, path.c_str(), false);
  return 0;
}

}  // namespace

const Command kExcludeCommand = {
    "exclude", "keep untracked files out of status and track",
    "usage: vmeta exclude add|remove [--include] PATTERN...\n"
    "       vmeta exclude list [--include]\n"
    "\n"
    "Keeps the work area's ignore rules, one pattern a line in its record's local exclude list\n"
    "(with --include, its include list). An untracked file or folder that a pattern of the\n"
    "exclude list matches, itself or a folder above it, is left out of status, and track does\n"
    "not add it, unless a pattern of the include list matches it or a folder above it; a\n"
    "tracked file is never hidden. Patterns as in git's ignore files: '*' and '?' within a\n"
    "name, '**' across folders, a leading '/' anchors at the root (as does any '/' before the\n"
    "end), a trailing '/' matches folders only: *.o, build/, /TODO, doc/**/*.html.\n"
    "\n"
    "  -i, --include   the include list\n"
    "  -h, --help      this text\n",
    RunExclude};

}  // namespace Tools
}  // namespace Velmontari
