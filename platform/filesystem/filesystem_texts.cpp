// The message texts of the file-system library's codes, added to VmException's catalogues when
// the library loads, so that what() of its failures reads "CODE text: detail".
#include <string>

#include "velmontari/platform/filesystem/filesystem_codes.h"
#include "velmontari/platform/filesystem/local_view_codes.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace FileSystem {

namespace {

// Pairs each code with its sentence, covering both the property-file codes and those of the local
// views. A code added to either header without a row here gets no text from this catalogue,
// because Describe then reports that it found none.
const Utilities::MessageText kTexts[] = {
    {Codes::kBagNullKey, "A property needs a key."},
    {Codes::kBagBadDocument, "A property element has no name."},
    {Codes::kNoFile, "The property file does not exist."},
    {Codes::kReadFailed, "The property file cannot be read."},
    {Codes::kIsFolder, "The path of the property file names a folder."},
    {Codes::kTooLarge, "The property file is larger than a property file may be."},
    {Codes::kMalformed, "The property file is not in the property-file format."},
    {Codes::kTruncated, "The property file is cut short: its last line has no line end."},
    {Codes::kBinary, "The property file holds a NUL byte."},
    {Codes::kDuplicateKey, "The property file gives one key twice."},
    {Codes::kWriteFailed, "The property file cannot be written."},
    {Codes::kRenameFailed, "The new property file cannot replace the old one."},
    {Codes::kNullPath, "No path was given for the property file."},
    {Codes::kBadItemProperties, "An item-properties element is malformed."},
    {Codes::kBadMetadataPath, "No record can be kept for this path."},
    {Codes::kMakeFolderFailed, "The metadata folder cannot be made or is not a real folder."},
    {Codes::kLinkedFolder, "A folder on the way to a record file is a symbolic link."},
    {Codes::kStatNoFile, "Nothing is at the path."},
    {Codes::kStatFailed, "The entry cannot be examined."},
    {Codes::kNoLocalStat, "The entry has no local state."},
    {Codes::kNoLocation, "The view has no such entry."},
    {Codes::kRootNotFolder, "The root of a folder view is not a folder."},
    {Codes::kBadViewDocument, "A view or stat element is malformed."},
    {Codes::kDeleteFailed, "The file cannot be deleted."},
    {Codes::kNullArgument, "No path or name was given."},
    {Codes::kBadScope, "The scope names flags that do not exist."},
};

// Returns false and leaves text untouched when the code is not in the table, so the caller can
// tell an unknown code from a described one. For kNoFile it sets text to "The property file does
// not exist." and returns true.
bool Describe(const Utilities::VmException& exception, std::string& text) {
  // The division yields the number of rows, so a new row needs no other edit; it holds only while
  // kTexts is an array and not a pointer.
  const char* found =
      Utilities::FindMessageText(kTexts, sizeof kTexts / sizeof kTexts[0], exception.GetCode());
  if (found == nullptr) return false;
  text = found;
  return true;
}

// Nothing refers to this object by name; its constructor does the work while the library's static
// objects are set up. It stands after kTexts so that the table is initialised before Describe can
// be called through the registration.
const Utilities::TextCatalogueRegistration kRegistration(&Describe);

}  // namespace

}  // namespace FileSystem
}  // namespace Velmontari
