/*
 * Reads attributes and children of document elements for the local views and refuses what does not
 * fit. Every refusal made here goes through ThrowBadDocument, so callers see one exception type
 * and code. ReadInt narrows what ReadInt64 parsed, and ReadFolderPath finds its two nested
 * elements through RequireChild.
 */
#include "velmontari/platform/filesystem/local_view_support.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "velmontari/platform/filesystem/local_view_codes.h"
#include "velmontari/platform/filesystem/xml_file_tags.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {
namespace ViewSupport {

// Never returns, which callers rely on: ReadBool ends with this call and has no return after it.
void ThrowBadDocument(const std::string& why) {
  throw Utilities::InvalidArgumentException(Codes::kBadViewDocument, why);
}

std::int64_t ReadInt64(const Utilities::VmDocument& document, int node, const char* name) {
  const char* text = document.GetAttribute(node, name);
  if (text == nullptr || *text == '\0') {
    ThrowBadDocument(std::string("attribute \"") + name + "\" is missing");
  }
  // strtoll sets errno on overflow but does not clear it on success, so an old error would make a
  // good number look bad.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  // A stop before the end of the text refuses "12x". The strchr test refuses a leading space, tab,
  // newline or plus sign, which strtoll would accept; "-5" passes. The text is known not to be
  // empty here, which matters because strchr would also find the terminating zero.
  if (errno != 0 || end == text || *end != '\0' || std::strchr(" \t\n+", *text) != nullptr) {
    ThrowBadDocument(std::string("attribute \"") + name + "\" is not a decimal integer: \"" + text +
                     "\"");
  }
  return static_cast<std::int64_t>(value);
}

int ReadInt(const Utilities::VmDocument& document, int node, const char* name) {
  std::int64_t value = ReadInt64(document, node, name);
  // Checked before narrowing: 4294967297 fits in 64 bits but would typically become 1 as an int.
  if (value < INT_MIN || value > INT_MAX) {
    ThrowBadDocument(std::string("attribute \"") + name + "\" is out of range");
  }
  return static_cast<int>(value);
}

bool ReadBool(const Utilities::VmDocument& document, int node, const char* name) {
  const char* text = document.GetAttribute(node, name);
  if (text != nullptr && std::strcmp(text, "true") == 0) return true;
  if (text != nullptr && std::strcmp(text, "false") == 0) return false;
  ThrowBadDocument(std::string("attribute \"") + name + "\" is not \"true\" or \"false\"");
}

int FindChildOrNone(const Utilities::VmDocument& document, int node, const char* name) {
  int count = document.GetChildCount(node);
  for (int i = 0; i < count; ++i) {
    int child = document.GetChild(node, i);
    const char* childName = document.GetName(child);
    // The first match wins, so later children of the same name are ignored.
    if (childName != nullptr && std::strcmp(childName, name) == 0) return child;
  }
  return -1;
}

int RequireChild(const Utilities::VmDocument& document, int node, const char* name,
                 const char* missing) {
  int child = FindChildOrNone(document, node, name);
  if (child < 0) ThrowBadDocument(missing);
  return child;
}

Utilities::UniPath ReadFolderPath(Utilities::VmDocument& document, int node, const char* missing) {
  // The path lies two levels down, in a UniPath element inside the folder element; the same
  // message serves when either is absent.
  int folder = RequireChild(document, node, XmlFileTags::FOLDER, missing);
  int pathNode = RequireChild(document, folder, Utilities::UniPath::TYPENAME, missing);
  std::unique_ptr<Utilities::VmObject> path(Utilities::UniPath::FromDocument(document, pathNode));
  // Returns a copy, because the object read is freed when this function ends.
  return static_cast<const Utilities::UniPath&>(*path);
}

}  // namespace ViewSupport
}  // namespace FileSystem
}  // namespace Velmontari
