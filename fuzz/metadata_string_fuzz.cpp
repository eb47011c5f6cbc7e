// The blob's metadata-string reader on arbitrary text, in a buffer of exactly the text's size,
// so that a read or write outside it shows. A string that parses is written out and read back:
// the second blob holds the same facts and writes the same string. A parse that fails leaves a
// blob made by the constructor cleared.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/platform/utilities/os_memory.h"

using Velmontari::Metadata::MetadataBlob;
using Velmontari::Utilities::OwnedText;

namespace {

std::string S(const Velmontari::Utilities::CXString* text) { return text->data(); }

std::vector<char> Buffer(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  return buffer;
}

bool IsFresh(const MetadataBlob& b) {
  return b.GetResultCode() == -1 && b.GetUid() == -1 && b.GetFileVersion() == -1 &&
         b.IsModified() == -1 && b.IsExtracted() == -1 && b.GetChangeType() == 8 &&
         b.GetFetchSize() == -1 && b.IsDir() == 0 && b.GetModTime() == 0 &&
         S(b.GetSpec()).empty() && S(b.GetMovedFrom()).empty() && S(b.GetChecksum()).empty() &&
         S(b.GetStatus()).empty() && S(b.GetRelPath()).empty() && S(b.GetRevisionList()).empty();
}

void CheckRoundTrip(const MetadataBlob& first) {
  OwnedText written(first.ToString());
  if (written == nullptr) {
    FUZZ_CHECK(first.GetResultCode() != 0 || first.IsDir() == 0);
    return;
  }
  const std::string text = written.get();
  FUZZ_CHECK(!text.empty() && text.back() == ' ');
  std::vector<char> buffer = Buffer(text);
  MetadataBlob second;
  FUZZ_CHECK(second.FromString(first.GetResultCode(), buffer.data(), 0x400, 2) == 1);
  FUZZ_CHECK(second.IsDir() == (first.IsDir() != 0 ? 1 : 0));
  // A directory without metadata is written as just that: its moved-from path is left out.
  if (first.GetResultCode() == 0) FUZZ_CHECK(S(second.GetMovedFrom()) == S(first.GetMovedFrom()));
  if (first.IsDir() == 0) {
    FUZZ_CHECK(S(second.GetSpec()) == S(first.GetSpec()));
    FUZZ_CHECK(S(second.GetStatus()) == S(first.GetStatus()));
    FUZZ_CHECK(S(second.GetChecksum()) == S(first.GetChecksum()));
    FUZZ_CHECK(S(second.GetRelPath()) == S(first.GetRelPath()));
    FUZZ_CHECK(S(second.GetRevisionList()) == S(first.GetRevisionList()));
    FUZZ_CHECK(second.GetUid() == first.GetUid());
    FUZZ_CHECK(second.GetFileVersion() == first.GetFileVersion());
    FUZZ_CHECK(second.GetFetchSize() == first.GetFetchSize());
    FUZZ_CHECK(second.GetModTime() == first.GetModTime());
    FUZZ_CHECK(second.IsExtracted() == (first.IsExtracted() == 1 ? 1 : 0));
    FUZZ_CHECK(second.IsHeaderSubstitutionOn() == (first.IsHeaderSubstitutionOn() == 1 ? 1 : 0));
  }
  // What the second blob writes is what the first wrote, but for the change type, which the
  // string carries only as IS_MODIFIED.
  MetadataBlob third(second);
  third.SetChangeType(first.GetChangeType());
  third.SetResultCode(first.GetResultCode());
  OwnedText again(third.ToString());
  FUZZ_CHECK(again != nullptr);
  FUZZ_CHECK(text == again.get());
}

}  // namespace

// Input: one byte of options (bit 0: result code 2 instead of 0, bit 1: item spec and status as
// given, bit 2: quiet), then the text (up to the first NUL, as a C text).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const int resultCode = (options & 1) ? 2 : 0;
  const int flags = (options & 2) ? 0x400 : 0;
  const int quiet = (options & 4) ? 2 : 0;

  std::vector<char> buffer = Buffer(text);
  MetadataBlob blob;
  const int parsed = blob.FromString(resultCode, buffer.data(), flags, quiet | 2);
  FUZZ_CHECK(parsed == 0 || parsed == 1);
  // The split only ever writes NULs over the text's own bytes.
  for (std::size_t i = 0; i < text.size(); ++i) {
    FUZZ_CHECK(buffer[i] == text[i] || buffer[i] == '\0');
  }
  FUZZ_CHECK(buffer[text.size()] == '\0');

  std::vector<char> again = Buffer(text);
  MetadataBlob constructed(resultCode, again.data(), flags, 2);
  if (parsed == 0) {
    FUZZ_CHECK(IsFresh(constructed));
    return 0;
  }
  FUZZ_CHECK(S(constructed.GetSpec()) == S(blob.GetSpec()));
  FUZZ_CHECK(constructed.GetChangeType() == blob.GetChangeType());
  CheckRoundTrip(blob);
  return 0;
}
