// Creates a session and an item record through the installed umbrella header and prints the
// record's version.
#include <velmontari/metadata.h>

#include <cstdio>
#include <memory>

int main() {
  using namespace Velmontari::Metadata;
  try {
    std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
    ItemMetadataWrite& write = session->NewItemMetadataWrite();
    write.SetFetchSize(int64_t{5} << 30);
    ItemMetadata& read = session->GetItemMetadata(write);
    if (read.GetFetchSize() != (int64_t{5} << 30)) return 2;
    std::printf("%s\n", read.GetVersion());
  } catch (const Velmontari::Utilities::VmException& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
