// Prints what the record of one tracked file says: the item, its version, the facts taken when
// it was fetched, and where it was moved from.
#include <velmontari/metadata.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  using namespace Velmontari::Metadata;
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_record FILE\n");
    return 2;
  }
  try {
    // A session owns the records it makes; the writing side owns the reading side.
    std::unique_ptr<MetadataOutput> session(MetadataFactory::NewMetadataOutput());
    ItemMetadata& record = session->GetItemMetadata(session->NewItemMetadataWrite());
    session->GetMetadataInput().Read(argv[1], record, false);
    std::printf("item spec (hex): %s\n", record.GetItemSpec());
    std::printf("version:    %d\n", record.GetFileVersion());
    std::printf("size:       %lld\n", static_cast<long long>(record.GetFetchSize()));
    std::printf("checksum:   %s\n", record.GetChecksum());
    const char* moved = record.GetMovedPath();
    if (moved != nullptr && *moved != '\0') std::printf("moved from: %s\n", moved);
  } catch (const NoMetadataException& e) {
    std::fprintf(stderr, "%s has no record: %s\n", argv[1], e.what());
    return 1;
  } catch (const Velmontari::Utilities::VmException& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
