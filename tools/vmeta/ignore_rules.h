// vmeta's ignore rules, kept in the work-area record's local exclude and include lists, one
// pattern a line (the record gives those lists no format; this is the tool's). They hide
// untracked entries from status and keep track from adding files; they never hide a tracked
// file, and the views' own filters never see them.
//
//   pattern        matches
//   *.o            a name at any depth: a.o, src/b.o ('*' and '?' never match '/')
//   build/         a folder of that name at any depth, and all below it; never a file
//   /TODO          TODO at the root only
//   doc/*.html     anchored at the root, as any pattern with a '/' before its end
//   **/tmp, a/**/b, logs/**   '**' as in git: any number of folders
//   # note, blank  nothing
//
// A path is hidden when it, or a folder above it, matches an exclude pattern, and neither it
// nor a folder above it matches an include pattern.
#ifndef VELMONTARI_TOOLS_VMETA_IGNORE_RULES_H
#define VELMONTARI_TOOLS_VMETA_IGNORE_RULES_H

#include <string>
#include <vector>

namespace Velmontari {
namespace Tools {

class IgnoreRules {
 public:
  IgnoreRules() = default;
  // The rules of the lists' texts (a pattern a line).
  IgnoreRules(const std::string& excludeList, const std::string& includeList);
  // The rules of the work area at root; none when its record has no lists.
  static IgnoreRules Of(const std::string& root);

  bool Empty() const { return m_exclude.empty(); }
  bool HasIncludes() const { return !m_include.empty(); }
  // Whether the entry at path (below the root) is hidden.
  bool Hides(const std::string& path, bool isFolder) const;

  // Whether text can be a pattern of a list: one line, not empty, not a note ('#').
  static bool IsPattern(const std::string& text);
  static constexpr const char* kPatternRule =
      "a pattern is one line, not empty and not starting with '#'";
  // The patterns of a list's text, in order; and a list's text of patterns.
  static std::vector<std::string> Patterns(const std::string& list);
  static std::string List(const std::vector<std::string>& patterns);

 private:
  struct Pattern {
    std::string glob;
    bool anchored = false;
    bool folderOnly = false;
  };
  static std::vector<Pattern> Parse(const std::string& list);
  static bool Matches(const std::vector<Pattern>& patterns, const std::string& path, bool isFolder);

  std::vector<Pattern> m_exclude;
  std::vector<Pattern> m_include;
};

}  // namespace Tools
}  // namespace Velmontari

#endif
