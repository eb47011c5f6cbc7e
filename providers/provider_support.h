// The steps the three providers share: the options store keyed by type name, the session made
// on the first record read, the record-reading procedure (a new record in the provider's
// session, filled from the element's metadata file, item spec and item status hex-decoded), the
// moved-from application of the single-item and list views, the check that keeps a moved-from
// value inside the work area, and item properties filled from an item record.
#ifndef VELMONTARI_PROVIDERS_PROVIDER_SUPPORT_H
#define VELMONTARI_PROVIDERS_PROVIDER_SUPPORT_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/filesystem/item_properties.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/utilities/providers.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_output.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Providers {
namespace Support {

// Option values by record type name; created on the first value stored.
using OptionsMap = std::map<std::string, int>;

// Nothing happens for a null or empty type name; a later value replaces an earlier one.
void SetOptionsByType(std::unique_ptr<OptionsMap>& options, const char* typeName, int value);
// 0 without a store, for a null or empty name, or for a type without a value.
int GetOptionsByType(const OptionsMap* options, const char* typeName);
// 0 when flag is true, else the options stored for the type name of the element at location
// (the null object's type name when it has no record).
int GetOptions(const OptionsMap* options, const Utilities::Provider& provider, int location,
               bool flag);

// The provider's session, made with MetadataFactory::NewMetadataOutput on first need, with room
// for expected records when it is made. Only SessionOf fills a provider's session.
Metadata::MetadataSession& SessionOf(std::unique_ptr<Metadata::MetadataOutput>& session,
                                     std::size_t expected = 0);

// A record read for an element: both interfaces of one record of the provider's session, and
// whether the record holds a moved-from value that is not empty (as its session's read found).
template <class Write, class Record>
struct ReadRecord {
  Write& write;
  const Record& record;
  bool moved;
};

// ReadItem or ReadDir.
template <class Write, class Record>
using Reader = ReadRecord<Write, Record> (*)(std::unique_ptr<Metadata::MetadataOutput>& session,
                                             const char* path, bool recordFile,
                                             FileSystem::ScanEngine* engine);

// Makes a new record in the session and reads it from path (an element path, which the session
// maps to the metadata file; with recordFile, the metadata file itself). An item record's item
// spec and item status, when not empty, are hex-decoded in place. Exceptions of the read pass;
// the new record then stays empty in the session. engine (may be null): the scan engine of the
// construction that reads, whose read-ahead the read takes from.
ReadRecord<Metadata::ItemMetadataWrite, Metadata::ItemMetadata> ReadItem(
    std::unique_ptr<Metadata::MetadataOutput>& session, const char* path, bool recordFile = false,
    FileSystem::ScanEngine* engine = nullptr);
ReadRecord<Metadata::DirMetadataWrite, Metadata::DirMetadata> ReadDir(
    std::unique_ptr<Metadata::MetadataOutput>& session, const char* path, bool recordFile = false,
    FileSystem::ScanEngine* engine = nullptr);

// The record's moved-from value as a path on platform (a folder path for a directory record),
// when it is one the view may show: a relative path that stays inside the work-area root (no
// ".." component), names something below it (not empty, not "." alone: the root's own record
// lies outside the work area), is not inside the metadata store and, for an item record, names
// a file. Null when the record has no moved-from value or its value is none of these; such a value
// comes from a file anyone may edit and is treated as no moved-from value.
std::unique_ptr<Utilities::UniPath> MovedFromPath(const char* movedPath, bool isFolder,
                                                  Utilities::UniPlatform::Platform platform);
// Whether root is the root of a work area (a path outside any work area has the file system's
// root as its root, and nothing is relative to that).
bool IsWorkAreaRoot(const Utilities::UniPath& root);
// root joined with relative, or null when the two cannot be joined.
std::unique_ptr<Utilities::UniPath> JoinedOrNull(const Utilities::UniPath& root,
                                                 const Utilities::UniPath& relative);

// The single-item and list views' moved-from application: when the record has a moved-from
// value it may show and the element lies in a work area, the record's moved path becomes the
// element's current path relative to its root, and the stat's path the root joined with the value.
// A value it may not show is cleared from the record in memory and the stat is left as it is.
template <class Write, class Record>
void ApplyMovedFromSimple(const ReadRecord<Write, Record>& read, bool isFolder,
                          FileSystem::LocalStat& stat);

// A part handed to a ready-parts constructor, or, when it is null, an empty one made here and
// held until Take: a failure before Take frees only what was made here and leaves a given part
// to its caller. The constructors take their parts over with Take once nothing can fail any more.
template <class Part>
class GivenOrMade {
 public:
  explicit GivenOrMade(Part* given)
      : m_given(given), m_made(given == nullptr ? new Part() : nullptr) {}
  Part& operator*() const { return m_given != nullptr ? *m_given : *m_made; }
  Part* operator->() const { return &**this; }
  Part* Take() noexcept { return m_given != nullptr ? m_given : m_made.release(); }

 private:
  Part* m_given;
  std::unique_ptr<Part> m_made;
};

// Deletes every record of given, a record given twice once, and empties given.
void DeleteGivenRecords(std::vector<const Utilities::VmObject*>& given);

// Asks for an object to be brought into the cache ahead of use: the stats and paths of a tree
// lie wherever the listing threads made them, and walking them in pre-order meets them cold.
// Without effect on anything but time.
template <class Object>
void Prefetch(const Object* object) {
  if (object == nullptr) return;
  const char* bytes = reinterpret_cast<const char*>(object);
  for (std::size_t offset = 0; offset < sizeof(Object); offset += 64) {
    __builtin_prefetch(bytes + offset);
  }
  __builtin_prefetch(bytes + sizeof(Object) - 1);
}

// Copies comment, deletion type, issues and both permissions from record into properties.
void FillItemProperties(const Metadata::ItemMetadata& record, ItemProperties& properties);

}  // namespace Support
}  // namespace Providers
}  // namespace Velmontari

#endif
