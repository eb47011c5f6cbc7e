/*
 * Turns the text of the exclude and include lists into parsed patterns and tests paths against
 * them. Of reads both texts from the work-area record, and the constructor runs each through
 * Parse, which takes its lines from Patterns. Hides then asks Matches about the exclude patterns
 * first and the include patterns second, and Matches calls Glob for the path and each folder above
 * it. Patterns and List also serve the exclude command, so the stored format is defined here
 * alone.
 */
#include "ignore_rules.h"

#include <memory>

#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/records/work_area_metadata.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Tools {

namespace {

// Matches glob against text from their starts to their ends; '*' and '?' never take a '/',
// "**" takes any run of folders.
bool Glob(const char* glob, const char* text) {
  // Each case that goes on leaves glob at the last character of its element, and the ++glob here
  // steps past it.
  for (;; ++glob) {
    switch (*glob) {
      case '\0':
        return *text == '\0';
      case '*':
        if (glob[1] == '*') {
          glob += 2;
          if (*glob == '/') {
            // "**/": no folder, or any folders.
            for (const char* at = text;; ++at) {
              if ((at == text || at[-1] == '/') && Glob(glob + 1, at)) return true;
              if (*at == '\0') return false;
            }
          }
          for (const char* at = text;; ++at) {
            if (Glob(glob, at)) return true;
            if (*at == '\0') return false;
          }
        }
        for (const char* at = text;; ++at) {
          // The rest is tried before the stop below, so '*' can take nothing and the rest can
          // begin at a '/'.
          if (Glob(glob + 1, at)) return true;
          if (*at == '\0' || *at == '/') return false;
        }
      case '?':
        if (*text == '\0' || *text == '/') return false;
        ++text;
        break;
      case '[': {
        const char* end = glob + 1;
        if (*end == '!' || *end == '^') ++end;
        // A ']' right after the opening is a member, not the end: "[]a]" matches ']' or 'a'.
        if (*end == ']') ++end;
        while (*end != '\0' && *end != ']') ++end;
        if (*end != ']') {  // no class: a plain '['
          if (*text != '[') return false;
          ++text;
          break;
        }
        // Even a negated class such as "[!a]" never takes a '/'.
        if (*text == '\0' || *text == '/') return false;
        const char* at = glob + 1;
        const bool negated = *at == '!' || *at == '^';
        if (negated) ++at;
        bool found = false;
        while (at < end) {
          // A '-' is a range only with a member on both sides; in "[a-]" it stands for itself.
          if (at + 2 < end && at[1] == '-') {
            found = found || (*text >= at[0] && *text <= at[2]);
            at += 3;
          } else {
            found = found || *text == *at;
            ++at;
          }
        }
        if (found == negated) return false;
        ++text;
        glob = end;
        break;
      }
      case '\\':
        // The next character loses its special meaning, so "\*" matches a plain '*'; a backslash
        // at the very end matches itself.
        if (glob[1] != '\0') ++glob;
        if (*text != *glob) return false;
        ++text;
        break;
      default:
        if (*text != *glob) return false;
        ++text;
    }
  }
}

}  // namespace

IgnoreRules::IgnoreRules(const std::string& excludeList, const std::string& includeList)
    : m_exclude(Parse(excludeList)), m_include(Parse(includeList)) {}

IgnoreRules IgnoreRules::Of(const std::string& root) {
  std::unique_ptr<Metadata::MetadataOutput> session(Metadata::MetadataFactory::NewMetadataOutput());
  Metadata::WorkAreaMetadataWrite& write = session->NewWorkAreaMetadataWrite();
  Metadata::WorkAreaMetadata& record = session->GetWorkAreaMetadata(write);
  const std::string path =
      (root == "/" ? root : root + "/") + Metadata::WorkAreaMetadata::GetDefaultName();
  try {
    session->GetMetadataInput().Read(path.c_str(), record, false);
  } catch (const Metadata::NoMetadataException&) {
    // No record means no rules, so nothing is hidden; other exceptions pass to the caller.
    return IgnoreRules();
  }
  const char* exclude = record.GetLocalExcl();
  const char* include = record.GetLocalIncl();
  return IgnoreRules(exclude != nullptr ? exclude : "", include != nullptr ? include : "");
}

bool IgnoreRules::IsPattern(const std::string& text) {
  return !text.empty() && text[0] != '#' && text.find_first_of("\r\n") == std::string::npos;
}

std::vector<std::string> IgnoreRules::Patterns(const std::string& list) {
  std::vector<std::string> patterns;
  std::size_t start = 0;
  // The last line needs no line break. Setting start to end + 1 then puts it past the size, which
  // ends the loop, also for an empty list.
  while (start <= list.size()) {
    std::size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line[0] != '#') patterns.push_back(line);
    start = end + 1;
  }
  return patterns;
}

std::string IgnoreRules::List(const std::vector<std::string>& patterns) {
  std::string list;
  for (const std::string& pattern : patterns) list += pattern + "\n";
  return list;
}

std::vector<IgnoreRules::Pattern> IgnoreRules::Parse(const std::string& list) {
  std::vector<Pattern> patterns;
  for (std::string text : Patterns(list)) {
    Pattern pattern;
    // The trailing '/' goes before the search for a '/' below, so "build/" stays unanchored while
    // "a/b/" is anchored.
    if (text.size() > 1 && text.back() == '/') {
      pattern.folderOnly = true;
      text.pop_back();
    }
    // Paths are given below the root without a leading '/', so the glob must lose its own; "/doc/"
    // ends as "doc", anchored and for folders only.
    if (text[0] == '/') {
      pattern.anchored = true;
      text.erase(0, 1);
    }
    if (text.find('/') != std::string::npos) pattern.anchored = true;
    // A pattern of slashes alone, such as "/", has nothing left to match.
    if (text.empty()) continue;
    pattern.glob = text;
    patterns.push_back(pattern);
  }
  return patterns;
}

bool IgnoreRules::Matches(const std::vector<Pattern>& patterns, const std::string& path,
                          bool isFolder) {
  // The path itself, then each folder above it.
  std::string part = path;
  bool folder = isFolder;
  for (;;) {
    const std::size_t slash = part.rfind('/');
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    for (const Pattern& pattern : patterns) {
      if (pattern.folderOnly && !folder) continue;
      // Anchored globs see the path from the root, others just the last name. For "build/" and the
      // file "build/a.o", the first pass skips the pattern, and the second matches the folder
      // "build".
      if (Glob(pattern.glob.c_str(), (pattern.anchored ? part : name).c_str())) return true;
    }
    if (slash == std::string::npos) return false;
    part.resize(slash);
    folder = true;
  }
}

bool IgnoreRules::Hides(const std::string& path, bool isFolder) const {
  if (m_exclude.empty() || !Matches(m_exclude, path, isFolder)) return false;
  // An include match wins whatever the order of the patterns, even when it is on a folder above
  // the entry.
  return !Matches(m_include, path, isFolder);
}

}  // namespace Tools
}  // namespace Velmontari
