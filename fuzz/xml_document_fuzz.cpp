// Reads arbitrary text as a document; a document that is accepted must be written and read back
// as the same tree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"

using Velmontari::Utilities::OwnedText;
using Velmontari::Utilities::VmDocument;
using Velmontari::Utilities::VmDocumentWrite;
using Velmontari::Utilities::VmException;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<VmDocumentWrite> first;
  try {
    first.reset(VmDocument::FromXml(reinterpret_cast<const char*>(data), size));
  } catch (const VmException& e) {
    FUZZ_CHECK(e.GetCode() != nullptr);
    return 0;
  }
  FUZZ_CHECK(first != nullptr);
  // A tree that was read is never too deep to write.
  std::string text = first->ToXmlString();
  OwnedText again(first->ToXml());
  FUZZ_CHECK(again != nullptr && text == again.get());

  std::unique_ptr<VmDocumentWrite> second;
  try {
    second.reset(VmDocument::FromXml(text.data(), text.size()));
  } catch (const VmException& e) {
    fprintf(stderr, "written text refused: %s\n%s\n", e.what(), text.c_str());
    abort();
  }
  FUZZ_CHECK(first->SameTree(*second));
  FUZZ_CHECK(second->SameTree(*first));
  // The written form is stable: the second tree writes the same text.
  FUZZ_CHECK(second->ToXmlString() == text);

  // A copy is the same tree too.
  VmDocument copy(*second);
  FUZZ_CHECK(copy.SameTree(*first));
  return 0;
}
