// vmeta blob and vmeta store get|put: the record-store side of the library. Records there are
// the flat records (blobs) that older callers keep per path in the record database
// (VM_RECORD_STORE); put writes a path's blob with the file's checksum, size and time, get
// reads it back, compared with the file, as its metadata string; blob asks for that string
// through the C entry point that such callers use, over a connection of its own.
#include <cstdio>
#include <string>

#include "command.h"
#include "subcommands.h"
#include "tree_walk.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/blob/mtacutil.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/messages/msg.h"
#include "velmontari/platform/recordstore/vel_record_store.h"
#include "velmontari/platform/utilities/os_symbols.h"

namespace Velmontari {
namespace Tools {

using Metadata::MetadataBlob;

namespace {

std::string Number(int value) { return std::to_string(value); }

// What a blob's result code means, for the message of a failed get or put.
[[noreturn]] void FailWith(int result, const std::string& path) {
  switch (result) {
    case MetadataBlob::RESULT_NO_METADATA:
      throw CommandError(CliCodes::NO_STORE_RECORD,
                         "The record store has no record of \"%1.path.s%\".", path);
    case MetadataBlob::RESULT_NO_METADATA_NO_FILE:
      throw CommandError(CliCodes::NO_STORE_RECORD,
                         "The record store has no record of \"%1.path.s%\", and there is no such "
                         "file.",
                         path);
    default:
      throw CommandError(CliCodes::STORE_FAILED,
                         "The record store could not do it for \"%1.path.s%\" (result %2.rc.s%).",
                         path, Number(result));
  }
}

// The metadata string of the blob, printed on a line of its own.
void PrintBlob(const MetadataBlob& blob) {
  Metadata::ScopedText text(blob.ToString());
  std::printf("%s\n", text.HasValue() ? text.Get() : "");
}

// A connection to the record store, closed when it goes.
class StoreConnection {
 public:
  StoreConnection() {
    char buffer[1000] = {0};
    int result = VelInitMetaData(&m_store, buffer, sizeof buffer);
    if (result != 0) {
      m_store = nullptr;
      std::string why = buffer;
      while (!why.empty() && why.back() == '.') why.pop_back();
      throw CommandError(CliCodes::STORE_FAILED,
                         "The record store cannot be opened (result %1.rc.s%): %2.why.s%.",
                         Number(result), why);
    }
    VelSetMsgStrPushFunc(m_store, MsgStrPush);
    VelSetOsGetSymbolFunc(m_store, OsGetSymbol);
  }
  ~StoreConnection() {
    if (m_store != nullptr) VelTermMetaData(m_store);
  }
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;
  void* Get() const { return m_store; }

 private:
  void* m_store = nullptr;
};

int RunBlob(int argc, char** argv) {
  Options options(argc, argv, {{"details", false, 'd'}});
  bool details = false;
  for (int id; (id = options.Next()) != -1;) {
    if (id == 'h') return 0;
    if (id == 'd') details = true;
  }
  if (options.Operands().size() != 1) throw UsageError("name one path");
  std::string path = RealPath(options.Operands()[0]);
  StoreConnection store;
  char* text = nullptr;
  int changeType = 0;
  long long diskSize = -1;
  int result = GetMetadataRecordStrEx(path.c_str(), store.Get(), &text, &changeType, &diskSize);
  Metadata::ScopedText owned(text);
  // A folder without a record still has a string that says so; anything else without a
  // string is a failure.
  if (text == nullptr) FailWith(result, path);
  std::printf("%s\n", text);
  if (details) {
    std::printf("result=%d\nchange-type=%d\ndisk-size=%lld\n", result, changeType, diskSize);
  }
  return 0;
}

int RunGet(int argc, char** argv) {
  Options options(argc, argv, {}, "store");
  for (int id; (id = options.Next()) != -1;) {
    if (id == 'h') return 0;
  }
  if (options.Operands().size() != 1) throw UsageError("name one path");
  std::string path = RealPath(options.Operands()[0]);
  MetadataBlob blob;
  int result = blob.ReadFromFile(path.c_str(), 0);
  if (result != MetadataBlob::RESULT_DONE) FailWith(result, path);
  PrintBlob(blob);
  return 0;
}

int RunPut(int argc, char** argv) {
  Options options(argc, argv,
                  {{"spec", true, 's'},
                   {"version", true, 'v'},
                   {"uid", true, 'u'},
                   {"keep", false, 'k'},
                   {"placeholders", false, 'p'}},
                  "store");
  std::string spec;
  int version = 1;
  int uid = 0;
  int flags = MetadataBlob::WRITE_LOCAL_PROPERTIES;
  bool fake = false;
  for (int id; (id = options.Next()) != -1;) {
    switch (id) {
      case 'h':
        return 0;
      case 's':
        spec = options.Value();
        break;
      case 'v':
        version = options.IntValue();
        break;
      case 'u':
        uid = options.IntValue();
        break;
      case 'k':
        flags = MetadataBlob::WRITE_KEEP_PROPERTIES;
        break;
      case 'p':
        fake = true;
        break;
    }
  }
  if (options.Operands().size() != 1) throw UsageError("name one file");
  if (fake) {
    // Placeholders instead of the file's facts, or where no stored ones can be kept.
    flags = (flags & MetadataBlob::WRITE_KEEP_PROPERTIES) | MetadataBlob::WRITE_FAKE_PROPERTIES;
  }
  std::string path = RealPath(options.Operands()[0]);
  if (!EntryExists(path)) {
    throw CommandError(CliCodes::NO_SUCH_PATH, "There is no file or folder \"%1.path.s%\".", path);
  }
  if (IsRealFolder(path)) {
    throw CommandError(CliCodes::NOT_A_FILE, "\"%1.path.s%\" is a folder; store put writes files.",
                       path);
  }
  MetadataBlob blob;
  blob.SetSpec(spec.empty() ? path.c_str() : spec.c_str());
  blob.SetFileVersion(version);
  blob.SetUid(uid);
  int result = blob.WriteToFile(path.c_str(), flags);
  if (result != MetadataBlob::RESULT_DONE) FailWith(result, path);
  return 0;
}

int RunStore(int argc, char** argv) {
  if (argc >= 2) {
    std::string verb = argv[1];
    if (verb == "get") return RunGet(argc - 1, argv + 1);
    if (verb == "put") return RunPut(argc - 1, argv + 1);
    if (verb == "--help" || verb == "-h") {
      PrintUsage("store");
      return 0;
    }
    throw UsageError("unknown store command '" + verb + "'");
  }
  throw UsageError("say get or put");
}

}  // namespace

const Command kBlobCommand = {
    "blob", "a path's record in the record store as its metadata string",
    "usage: vmeta blob PATH [--details]\n"
    "\n"
    "Prints the metadata string of PATH's record in the record store (see vmeta store),\n"
    "compared with the file: what older callers get through GetMetadataRecordStrEx. A record\n"
    "file's path is taken as the path it describes. A folder without a record prints the\n"
    "string that says so; a file without one is an error.\n"
    "\n"
    "  -d, --details   also print the result, the change type and the disk size\n"
    "  -h, --help      this text\n",
    RunBlob};

const Command kStoreCommand = {
    "store", "write and read a path's record in the record store",
    "usage: vmeta store get PATH\n"
    "       vmeta store put PATH [--spec S] [--version N] [--uid U] [--keep] [--placeholders]\n"
    "\n"
    "The record store (the database VM_RECORD_STORE names) keeps one flat record per path.\n"
    "put writes the record of the file PATH: its item spec (default: the path), file version\n"
    "(default 1) and uid (default 0), and the file's checksum, size and modification time.\n"
    "get reads it back, compares it with the file, and prints it as its metadata string.\n"
    "\n"
    "  -s, --spec S         the repository item\n"
    "  -v, --version N      the file version\n"
    "  -u, --uid U          the item uid\n"
    "  -k, --keep           keep the checksum, size and time already stored, when there are\n"
    "                       (item spec, version and uid are written as given)\n"
    "  -p, --placeholders   placeholders (checksum \"dummy\") instead of the file's facts\n"
    "  -h, --help           this text\n",
    RunStore};

}  // namespace Tools
}  // namespace Velmontari
