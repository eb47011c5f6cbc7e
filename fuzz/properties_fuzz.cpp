// Reads arbitrary bytes as property text, from memory and from a file. Refused text leaves the
// bag as it was; accepted text gives the same bag both ways and round-trips through ToString.
// The marks the reader finds a text's lines by are the same from the vector pass and the pass
// that takes one byte at a time.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "velmontari/platform/filesystem/properties_session.h"
#include "velmontari/platform/filesystem/property_bag.h"
#include "velmontari/platform/filesystem/property_text.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_exception.h"

using Velmontari::FileSystem::PropertiesSession;
using Velmontari::FileSystem::PropertyBag;
using Velmontari::FileSystem::PropertyTextMarks;
using Velmontari::Utilities::OwnedText;
using Velmontari::Utilities::VmException;

namespace {

// A bag holding one marker property, to see whether a refused read touched it.
std::unique_ptr<PropertyBag> MarkedBag(const PropertiesSession& session) {
  std::unique_ptr<PropertyBag> bag(session.NewCustomProperties());
  bag->SetValue("marker", "untouched");
  return bag;
}

bool IsMarked(const PropertyBag& bag) {
  const char* value = bag.GetValue("marker");
  return bag.GetCount() == 1 && value != nullptr && std::string(value) == "untouched";
}

bool SameBag(const PropertyBag& a, const PropertyBag& b) {
  return PropertyBag::Equals(a, b, PropertyBag::EQUALS_EXACT, PropertyBag::EQUALS_EXACT) != 0;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) abort();
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PropertiesSession session;
  const char* bytes = reinterpret_cast<const char*>(data);

  {
    PropertyTextMarks vector;
    PropertyTextMarks oneByOne;
    vector.Mark(bytes, size);
    oneByOne.MarkByteByByte(bytes, size);
    FUZZ_CHECK(vector.Lines() == oneByOne.Lines());
    FUZZ_CHECK(vector.AnyNul() == oneByOne.AnyNul());
    FUZZ_CHECK(vector.AnyEscape() == oneByOne.AnyEscape());
    FUZZ_CHECK(vector.AnyRawControl() == oneByOne.AnyRawControl());
    FUZZ_CHECK(vector.Words() == oneByOne.Words());
    for (size_t i = 0; i < vector.Words(); ++i) {
      FUZZ_CHECK(vector.LineFeeds()[i] == oneByOne.LineFeeds()[i]);
      FUZZ_CHECK(vector.Equals()[i] == oneByOne.Equals()[i]);
    }
  }

  std::unique_ptr<PropertyBag> fromBytes = MarkedBag(session);
  bool bytesAccepted = true;
  try {
    session.FromBytes(bytes, size, *fromBytes);
  } catch (const VmException& e) {
    FUZZ_CHECK(e.GetCode() != nullptr);
    FUZZ_CHECK(IsMarked(*fromBytes));
    bytesAccepted = false;
  }

  // The same bytes as a NUL-terminated string: the text up to the first NUL.
  std::string text(bytes, size);
  text = text.c_str();
  std::unique_ptr<PropertyBag> fromString = MarkedBag(session);
  bool stringAccepted = true;
  try {
    session.FromString(text.c_str(), *fromString);
  } catch (const VmException& e) {
    FUZZ_CHECK(e.GetCode() != nullptr);
    FUZZ_CHECK(IsMarked(*fromString));
    stringAccepted = false;
  }
  if (text.size() == size) {
    FUZZ_CHECK(stringAccepted == bytesAccepted);
    if (bytesAccepted) FUZZ_CHECK(SameBag(*fromString, *fromBytes));
  }

  // Through a file.
  const std::string path = fuzz::TempFolder() + "/input.properties";
  WriteFile(path, data, size);
  std::unique_ptr<PropertyBag> fromFile = MarkedBag(session);
  bool fileAccepted = true;
  try {
    session.Read(path.c_str(), *fromFile);
  } catch (const VmException& e) {
    FUZZ_CHECK(e.GetCode() != nullptr);
    FUZZ_CHECK(IsMarked(*fromFile));
    fileAccepted = false;
  }
  FUZZ_CHECK(fileAccepted == bytesAccepted);
  if (bytesAccepted) FUZZ_CHECK(SameBag(*fromFile, *fromBytes));

  if (bytesAccepted) {
    // Accepted text round-trips: the written text reads back as the same bag and is the
    // written form of that bag again.
    OwnedText written(session.ToString(*fromBytes));
    FUZZ_CHECK(written != nullptr);
    std::unique_ptr<PropertyBag> back;
    try {
      back.reset(session.FromString(written.get()));
    } catch (const VmException& e) {
      fprintf(stderr, "written text refused: %s\n", e.what());
      abort();
    }
    FUZZ_CHECK(SameBag(*back, *fromBytes));
    OwnedText rewritten(session.ToString(*back));
    FUZZ_CHECK(std::string(written.get()) == rewritten.get());

    // And through a written file.
    const std::string out = fuzz::TempFolder() + "/written.properties";
    session.Write(*fromBytes, out.c_str(), PropertiesSession::WRITE_ATOMIC);
    std::unique_ptr<PropertyBag> reread(session.Read(out.c_str()));
    FUZZ_CHECK(SameBag(*reread, *fromBytes));
  }
  return 0;
}
