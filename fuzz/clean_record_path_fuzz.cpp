// CleanMetadataRecordPath on arbitrary texts, in a buffer of exactly the text's size. Its answer
// is checked against the record-file rule worked out here on its own: a path is cleaned exactly
// when its last folder is the record folder (in any case) and its file name ends with the item
// or directory record suffix (in any case); the cleaned path is the folder above the record
// folder with the file name less its suffix.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "velmontari/blob/mtacutil.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/os_symbols.h"
#include "velmontari/platform/utilities/utf8.h"

using Velmontari::Utilities::OwnedText;

namespace {

bool Caseless(const std::string& a, const char* b) { return _utcsicmp(a.c_str(), b) == 0; }

// The cleaned path the rule gives, or false when the path is not a record file's path.
bool Expected(const std::string& path, char separator, std::string* cleaned) {
  const std::size_t lastSeparator = path.rfind(separator);
  if (lastSeparator == std::string::npos) return false;
  const std::string name = path.substr(lastSeparator + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string suffix = name.substr(dot);
  if (!Caseless(suffix, GetItemMetadataSuffixSymbol()) &&
      !Caseless(suffix, GetDirMetadataSuffixSymbol())) {
    return false;
  }
  const std::string folderPath = path.substr(0, lastSeparator);
  const std::size_t folderStart = folderPath.rfind(separator);
  const std::string folder =
      folderStart == std::string::npos ? folderPath : folderPath.substr(folderStart + 1);
  if (!Caseless(folder, GetMetadataDirNameSymbol())) return false;
  *cleaned = folderPath.substr(0, folderPath.size() - folder.size()) + name.substr(0, dot);
  return true;
}

}  // namespace

// Input: one byte selecting the platform (its low bits: 0 Unix, 1 Windows), then the path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int platform = (data[0] & 1) ? 1 : 6;  // UP_WINDOWS, UP_UNIX
  std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
  path = path.c_str();
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');

  char* allocated = reinterpret_cast<char*>(1);
  const char* result = CleanMetadataRecordPath(buffer.data(), platform, &allocated);
  OwnedText owned(allocated);
  FUZZ_CHECK(std::string(buffer.data()) == path);  // the caller's text is left as it was

  std::string cleaned;
  const bool record = Expected(path, OsGetDirSeparator(platform), &cleaned);
  if (!record) {
    FUZZ_CHECK(result == buffer.data());
    FUZZ_CHECK(allocated == nullptr);
    return 0;
  }
  FUZZ_CHECK(allocated != nullptr && result == allocated);
  if (cleaned != allocated) {
    fprintf(stderr, "cleaned %s to %s, expected %s\n", path.c_str(), allocated, cleaned.c_str());
    abort();
  }
  return 0;
}
