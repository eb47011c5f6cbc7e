// Filter decides which entries a folder view shows: a scope (what kinds of entries) and two
// pattern lists. Each list is a text of glob patterns separated by ';' (blanks around a
// pattern are ignored), matched with fnmatch. A pattern without '/' is matched against the
// entry's name ("*.c", "build"); a pattern with '/' against the entry's path relative to the
// view's root folder, '/' matching only '/' ("src/*.c", "doc/*/tmp").
//   include: files (and record-only files) are shown only when they match one pattern; folders
//            are not subject to it, so that the files below them can still be found.
//   exclude: files and folders that match one pattern are not shown, and an excluded folder is
//            not entered.
// A null or empty list filters nothing.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_FILTER_H
#define VELMONTARI_PLATFORM_FILESYSTEM_FILTER_H

#include <string>
#include <vector>

#include "velmontari/platform/filesystem/local_folder_scope.h"

namespace Velmontari {
namespace FileSystem {

class VM_PLATFORM_API Filter : public Utilities::VmObject {
 public:
  static const char* const TYPENAME;  // "Velmontari::FileSystem::Filter"

  // A filter over a copy of scope.
  explicit Filter(const LocalFolderScope& scope);
  // A filter over scope, which it takes over (deletes); null means an empty scope.
  explicit Filter(LocalFolderScope* scope);
  Filter(const Filter& other);
  Filter& operator=(const Filter& other);
  ~Filter() override;

  const LocalFolderScope& GetScope() const { return m_scope; }

  // Replaces both pattern lists; each text may be null.
  void SetPatterns(const char* include, const char* exclude);
  const std::string& GetInclude() const { return m_includeText; }
  const std::string& GetExclude() const { return m_excludeText; }

  // Whether a file named name, at relative (its path below the view's root, '/'-separated),
  // passes the include list.
  bool IsIncluded(const char* name, const char* relative) const;
  // Whether an entry matches the exclude list.
  bool IsExcluded(const char* name, const char* relative) const;
  // True when some pattern is matched against relative paths (callers build them only then).
  bool UsesRelativePaths() const { return m_usesRelative; }

  const char* GetTypeName() const override;
  // The scope's element and attributes "include" and "exclude".
  void PopulateDocument(Utilities::VmDocumentWrite& document, int node) const override;
  // A new filter; InvalidArgumentException "QRXFSL0000506E" for a malformed element.
  static Utilities::VmObject* FromDocument(Utilities::VmDocument& document, int node);

 private:
  struct Pattern {
    std::string text;
    bool byPath;  // holds '/': matched against the relative path
  };
  static std::vector<Pattern> Parse(const char* text, bool& usesRelative);
  static bool Matches(const std::vector<Pattern>& patterns, const char* name, const char* relative);

  LocalFolderScope m_scope;
  std::string m_includeText;
  std::string m_excludeText;
  std::vector<Pattern> m_include;
  std::vector<Pattern> m_exclude;
  bool m_usesRelative = false;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
