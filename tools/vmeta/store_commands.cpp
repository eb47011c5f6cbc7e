// vmeta store get|put: the record-store side of the library. Records there are the flat
// records (blobs) that older callers keep per path in the record database (VM_RECORD_STORE);
// put writes a path's blob with the file's checksum, size and time, get reads it back, compared
// with the file, as its metadata string.
#include <cstdio>
#include <string>

#include "command.h"
#include "subcommands.h"
#include "tree_walk.h"
#include "velmontari/blob/metablob.h"
#include "velmontari/platform/utilities/os_memory.h"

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
  Utilities::OwnedText text(blob.ToString());
  std::printf("%s\n", text != nullptr ? text.get() : "");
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
    "                       (the spec, version and uid are written as given)\n"
    "  -p, --placeholders   placeholders (checksum \"dummy\") instead of the file's facts\n"
    "  -h, --help           this text\n",
    RunStore};

}  // namespace Tools
}  // namespace Velmontari
