// Reads a vmeta status document on standard input with the suite's XML reader and writes each
// entry as "STATE\0PATH\0FROM\0" (FROM empty when it did not move), hex-encoded values decoded,
// so that a test can set them beside the porcelain form. Exit status 1 when the text is not a
// status document.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/holders/scoped_owner.h"

namespace {

using Velmontari::Utilities::VmDocument;

std::string Value(const VmDocument& document, int node, const char* name) {
  const char* value = document.GetAttribute(node, name);
  if (value == nullptr) return "";
  const std::string encoding = std::string(name) + "-encoding";
  const char* how = document.GetAttribute(node, encoding.c_str());
  if (how == nullptr) return value;
  Velmontari::Metadata::ScopedText plain(Velmontari::Utilities::StrUtils::HexDecode(value));
  return plain.HasValue() ? plain.Get() : "";
}

}  // namespace

int main() {
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  try {
    std::unique_ptr<VmDocument> document(VmDocument::FromXml(text.data(), text.size()));
    const int top = document->GetChild(VmDocument::ROOT, 0);
    if (std::string(document->GetName(top)) != "status") return 1;
    for (int i = 0; i < document->GetChildCount(top); ++i) {
      const int entry = document->GetChild(top, i);
      for (const char* name : {"state", "path", "from"}) {
        const std::string value = Value(*document, entry, name);
        std::fwrite(value.data(), 1, value.size(), stdout);
        std::fputc('\0', stdout);
      }
    }
  } catch (const Velmontari::Utilities::VmException& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
