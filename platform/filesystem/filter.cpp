/*
 * Parses the pattern texts once, when they are set, and then answers queries by running fnmatch
 * over the parsed lists. The texts are kept as well, because the document stores them and
 * FromDocument parses them again through SetPatterns. Callers for whom UsesRelativePaths is true
 * need to supply relative paths, since patterns holding '/' cannot match without one.
 */
#include "velmontari/platform/filesystem/filter.h"

#include <fnmatch.h>

#include <memory>

#include "velmontari/platform/filesystem/local_view_support.h"
#include "velmontari/platform/utilities/vm_document.h"

namespace Velmontari {
namespace FileSystem {

namespace {
const char kIncludeAttr[] = "include";
const char kExcludeAttr[] = "exclude";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

const char* const Filter::TYPENAME = "Velmontari::FileSystem::Filter";

Filter::Filter(const LocalFolderScope& scope) : m_scope(scope) {}

Filter::Filter(LocalFolderScope* scope) {
  // Owns the scope from the first statement, so it is deleted even if the copy throws.
  std::unique_ptr<LocalFolderScope> owned(scope);
  if (owned) m_scope = *owned;
}

Filter::Filter(const Filter& other) = default;
Filter& Filter::operator=(const Filter& other) = default;
Filter::~Filter() = default;

std::vector<Filter::Pattern> Filter::Parse(const char* text, bool& usesRelative) {
  std::vector<Pattern> patterns;
  if (text == nullptr) return patterns;
  const char* p = text;
  while (*p != '\0') {
    const char* end = p;
    while (*end != '\0' && *end != ';') ++end;
    const char* first = p;
    const char* last = end;
    while (first < last && IsBlank(*first)) ++first;
    while (last > first && IsBlank(last[-1])) --last;
    if (first < last) {
      Pattern pattern{std::string(first, last), false};
      pattern.byPath = pattern.text.find('/') != std::string::npos;
      // Only ever turns the flag on, so SetPatterns can collect it over both lists.
      usesRelative = usesRelative || pattern.byPath;
      patterns.push_back(std::move(pattern));
    }
    // Steps over a ';' but stays on the final NUL, which ends the loop.
    p = *end == ';' ? end + 1 : end;
  }
  return patterns;
}

void Filter::SetPatterns(const char* include, const char* exclude) {
  bool usesRelative = false;
  // Both texts are parsed before any member changes, so a failed allocation here leaves the old
  // patterns in place.
  std::vector<Pattern> includes = Parse(include, usesRelative);
  std::vector<Pattern> excludes = Parse(exclude, usesRelative);
  m_includeText = include != nullptr ? include : "";
  m_excludeText = exclude != nullptr ? exclude : "";
  m_include = std::move(includes);
  m_exclude = std::move(excludes);
  m_usesRelative = usesRelative;
}

bool Filter::Matches(const std::vector<Pattern>& patterns, const char* name, const char* relative) {
  for (const Pattern& pattern : patterns) {
    if (pattern.byPath) {
      if (relative != nullptr && ::fnmatch(pattern.text.c_str(), relative, FNM_PATHNAME) == 0) {
        return true;
      }
    } else if (::fnmatch(pattern.text.c_str(), name, 0) == 0) {
      return true;
    }
  }
  return false;
}

bool Filter::IsIncluded(const char* name, const char* relative) const {
  // Tests the parsed list, not the text, so an include text of only blanks and ';' also lets every
  // name through.
  return m_include.empty() || Matches(m_include, name, relative);
}

bool Filter::IsExcluded(const char* name, const char* relative) const {
  return !m_exclude.empty() && Matches(m_exclude, name, relative);
}

const char* Filter::GetTypeName() const { return TYPENAME; }

void Filter::PopulateDocument(Utilities::VmDocumentWrite& document, int node) const {
  document.SetAttribute(node, kIncludeAttr, m_includeText.c_str());
  document.SetAttribute(node, kExcludeAttr, m_excludeText.c_str());
  m_scope.AddToDocument(document, node);
}

Utilities::VmObject* Filter::FromDocument(Utilities::VmDocument& document, int node) {
  int scopeNode = ViewSupport::FindChildOrNone(document, node, LocalFolderScope::TYPENAME);
  if (scopeNode < 0) ViewSupport::ThrowBadDocument("a filter without its scope");
  std::unique_ptr<Utilities::VmObject> scope(LocalFolderScope::FromDocument(document, scopeNode));
  // The cast is unchecked and relies on the scope's reader returning a LocalFolderScope. The
  // filter copies it, so the temporary may go at return.
  std::unique_ptr<Filter> filter(new Filter(static_cast<const LocalFolderScope&>(*scope)));
  filter->SetPatterns(document.GetAttribute(node, kIncludeAttr),
                      document.GetAttribute(node, kExcludeAttr));
  return filter.release();
}

}  // namespace FileSystem
}  // namespace Velmontari
