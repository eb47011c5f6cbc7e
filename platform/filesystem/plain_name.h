// The one rule of what a name in a path may be for the metadata path rules to apply to it as
// text: a plain name is not empty, holds no '/', and is neither ".", ".." nor the metadata
// folder's name. A path made of plain names needs no resolving and lies outside every metadata
// folder, so its record file is its folder's metadata folder, its name and a suffix.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_PLAIN_NAME_H
#define VELMONTARI_PLATFORM_FILESYSTEM_PLAIN_NAME_H

#include <cstring>
#include <string_view>

#include "velmontari/platform/utilities/os_symbols.h"

namespace Velmontari {
namespace FileSystem {

// "." or "..": the entries every listing shows that name no element.
inline bool IsDotName(std::string_view name) {
  return !name.empty() && name[0] == '.' &&
         (name.size() == 1 || (name.size() == 2 && name[1] == '.'));
}

// Whether name is a plain name, meta being the metadata folder's name.
inline bool IsPlainName(std::string_view name, std::string_view meta) {
  return !name.empty() && !IsDotName(name) && name != meta &&
         std::memchr(name.data(), '/', name.size()) == nullptr;
}

inline bool IsPlainName(std::string_view name) {
  return IsPlainName(name, GetMetadataDirNameSymbol());
}

// The same for a text that may be null.
inline bool IsPlainName(const char* name) {
  return name != nullptr && IsPlainName(std::string_view(name));
}

}  // namespace FileSystem
}  // namespace Velmontari

#endif
