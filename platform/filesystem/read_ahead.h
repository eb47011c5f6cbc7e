// ReadAhead is the scan engine's reading ahead of record files (ScanEngine::ReadAheadOf), for a
// construction that knows which record files it is about to read and in which order: a folder
// provider reads the record of every node of its folder view, one at a time, and most of that
// time is system time spent opening and reading small files. PropertiesSession::Read, given the
// engine, asks it for the bytes of the path it reads and parses them instead of reading the
// file. A path that was not read ahead is read by the reader itself, relative to the metadata
// folder it read from last (kept open while the read-ahead lives, so that each file is opened by
// its name, not by its whole path); a path whose read failed in any way is read on demand
// exactly as without a read-ahead, so results, exceptions, traces and their order do not depend
// on it. With reading ahead off, a folder view's read-ahead still knows the record files the
// view worked out while it listed its folders: the reader reads each by its name, as that
// listing showed it, and the provider passes on the very text instead of working it out again.
//
// The threads touch bytes only (they open, check, read and close files and parse their text
// into the property values a bag takes over): never a record, a session, a bag, a trace or a
// message sink. They stay at most a window of paths ahead of the reader, so memory stays small
// on any tree. The read-ahead lives no longer than the engine that made it: its destructor
// stops the threads and waits for them, also while reads are in flight.
//
// Use, in the construction that reads:
//   ScanEngine engine;
//   folder.Populate(root, include, exclude, engine);
//   engine.ReadAheadOf(folder);  // the record files of every node, in tree order
//   ... read the records of the nodes in pre-order, through PropertiesSession::Read(.., &engine)
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_READ_AHEAD_H
#define VELMONTARI_PLATFORM_FILESYSTEM_READ_AHEAD_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

class FolderCache;
class LocalFileList;
class LocalFolder;
class LocalStat;
class PropertyValues;
class ScanEngine;
struct RecordFileBytes;

// The record-file paths a read-ahead reads, one NUL-terminated text after the other, in order.
// A folder view asked to prepare a read-ahead (LocalFolder::PrepareReadAhead) works out those
// of its nodes while it lists its folders, on its listing threads, one block per folder, and
// joins the blocks in the tree's pre-order; ReadAhead(folder) then takes them over instead of
// working them out itself. A text worked out for a node keeps the node's stat as its owner.
class VM_PLATFORM_API ReadAheadPaths {
 public:
  // Adds the record file of each child of one folder, in the order given: a folder's directory
  // record, a file's item record, as the metadata path rules name it for the child's path text
  // (owned by the child's stat); an empty text for a child whose path the rules refuse.
  // listedRegular (may be null): for each child, whether the listing of the folder's metadata
  // folder showed the child's record file as a regular file. It is kept for a text that names
  // that file in that folder (the folder's metadata folder, then the child's name and suffix).
  void AddChildren(const LocalStat* const* children, std::size_t count,
                   const bool* listedRegular = nullptr);
  // Adds path (owned by owner, or by none).
  void Add(const std::string& path, const LocalStat* owner = nullptr);
  // Adds the path made of firstLength bytes of first, then the texts second and third (either
  // may be null), owned by owner, or by none.
  void Append(const char* first, std::size_t firstLength, const char* second, const char* third,
              const LocalStat* owner = nullptr);
  // Appends the texts first to end (exclusive) of other, with their owners and what their
  // listing showed, the empty ones left out. The texts are not copied: this table takes over
  // the blocks that hold them, and they stay where they are. The rest of other can still be
  // joined in later pieces, but nothing may be added to other once a piece of it is joined.
  void AppendFrom(ReadAheadPaths& other, std::size_t first, std::size_t end);

  std::size_t Size() const { return m_texts.size(); }
  const char* At(std::size_t i) const { return m_texts[i]; }
  std::size_t LengthAt(std::size_t i) const { return m_lengths[i]; }
  // The stat whose path text i was worked out from, or null.
  const LocalStat* OwnerAt(std::size_t i) const { return m_owners[i]; }
  // Whether text i names a record file that its folder's listing showed as a regular file (the
  // file may have changed since; a reader still refuses what is not a regular file).
  bool ListedRegularAt(std::size_t i) const { return m_listedRegular[i] != 0; }
  std::size_t Bytes() const { return m_bytes; }
  void Reserve(std::size_t paths, std::size_t bytes);

 private:
  // Room for bytes more bytes of text, in the last block or a new one.
  char* Room(std::size_t bytes);

  // The texts live in blocks that never move, so that adding a text never copies the ones
  // before it: a table joined from many folders grows without copies.
  std::vector<std::unique_ptr<char[]>> m_blocks;
  std::size_t m_used = 0;   // of the last block
  std::size_t m_room = 0;   // the size of the last block
  std::size_t m_bytes = 0;  // of every text, their NULs included
  std::vector<const char*> m_texts;
  std::vector<std::uint32_t> m_lengths;
  std::vector<const LocalStat*> m_owners;
  std::vector<std::uint8_t> m_listedRegular;
};

class VM_PLATFORM_API ReadAhead {
 public:
  // Reads the given record-file paths (the texts PropertiesSession::Read will be given), in
  // this order, on the engine's threads.
  ReadAhead(ScanEngine& engine, std::vector<std::string> paths);
  // The record file of every node of folder that has a stat, the root excepted, in the tree's
  // pre-order: a folder's directory record, a file's item record, each as the metadata path
  // rules name it for the node's path text. When the view prepared them
  // (LocalFolder::PrepareReadAhead) they are taken from it, else worked out here. With reading
  // ahead off, nothing is read ahead and nothing worked out; the files the view prepared are
  // kept for the reader (NextPathOf, ReadHere).
  ReadAhead(ScanEngine& engine, const LocalFolder& folder);
  // The item record of every entry of list, in the list's order (an entry that names a record
  // file stands for itself).
  ReadAhead(ScanEngine& engine, const LocalFileList& list);
  // Stops the threads and waits for them.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The number of threads VM_READ_THREADS asks for (ScanEngine::GetThreadCount).
  static int GetThreadCount();

  // When path has been read ahead, moves its properties (as the property file reader parses
  // them) into values and returns true. Returns false (values untouched) when path is not one
  // of the paths, was taken already, is not read yet (it will not be read ahead any more) or
  // could not be read or parsed.
  bool Take(const char* path, PropertyValues& values);
  // The path the reader is expected to ask for next, when its text was worked out from stat's
  // path (a folder view's read-ahead, or, with reading ahead off, the files the view prepared);
  // null otherwise. A reader that has not changed stat's path since the view was listed may
  // pass this very text on instead of working the record file out again.
  const char* NextPathOf(const LocalStat& stat) const;
  // Reads the bytes of the record file path here, relative to the kept metadata folder, for
  // PropertiesSession::Read. False when that did not give them (the file is missing, refused or
  // unreadable); the caller then reads the path itself and reports what it finds. With reading
  // ahead off, a path of the files the view prepared moves the reader past it, as Take does.
  bool ReadHere(const char* path, RecordFileBytes& bytes);

  // The number of paths to read ahead (none with reading ahead off), and whether threads are
  // reading them.
  std::size_t GetPathCount() const;
  // The paths to read ahead, in their order (for tests).
  std::vector<std::string> GetPaths() const;
  bool IsActive() const;
  // Waits until every path within the window has been read or found unreadable (benchmarks
  // and tests, which need a known state).
  void WaitForReads();

 private:
  class Pool;
  class ReaderPaths;

  std::unique_ptr<Pool> m_pool;
  std::unique_ptr<ReaderPaths> m_reader;   // with reading ahead off
  std::unique_ptr<FolderCache> m_folders;  // the reader's own
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
