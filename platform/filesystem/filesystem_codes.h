// The message codes of the file-system library's failures (area "FSL"). Every exception the
// library raises carries one of these codes; what each one means is written beside it.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_FILESYSTEM_CODES_H
#define VELMONTARI_PLATFORM_FILESYSTEM_FILESYSTEM_CODES_H

namespace Velmontari {
namespace FileSystem {
namespace Codes {

// Property bags.
constexpr const char* kBagNullKey = "QRXFSL0000101E";      // SetValue with a null or empty key
constexpr const char* kBagBadDocument = "QRXFSL0000102E";  // a property element without a name

// Property files and property strings.
constexpr const char* kNoFile = "QRXFSL0000201E";        // the property file does not exist
constexpr const char* kReadFailed = "QRXFSL0000202E";    // open or read failed (permission, I/O)
constexpr const char* kIsFolder = "QRXFSL0000203E";      // the path names a folder
constexpr const char* kTooLarge = "QRXFSL0000204E";      // larger than a property file may be
constexpr const char* kMalformed = "QRXFSL0000205E";     // not in the property-file format
constexpr const char* kTruncated = "QRXFSL0000206E";     // the last line has no line end
constexpr const char* kBinary = "QRXFSL0000207E";        // holds a NUL byte
constexpr const char* kDuplicateKey = "QRXFSL0000208E";  // one key given twice
constexpr const char* kWriteFailed = "QRXFSL0000209E";   // creating, writing or flushing failed
constexpr const char* kRenameFailed = "QRXFSL0000210E";  // the new file could not replace the old
constexpr const char* kNullPath = "QRXFSL0000211E";      // a null or empty path

// Item properties.
constexpr const char* kBadItemProperties = "QRXFSL0000301E";  // a malformed item-properties element

// Metadata path rules.
constexpr const char* kBadMetadataPath = "QRXFSL0000401E";   // a path no record can be kept for
constexpr const char* kMakeFolderFailed = "QRXFSL0000402E";  // the metadata folder was not made,
                                                             // or its name is taken by a non-folder
constexpr const char* kLinkedFolder = "QRXFSL0000403E";  // a folder on the way to a record file is
                                                         // a symbolic link or not a folder

}  // namespace Codes
}  // namespace FileSystem
}  // namespace Velmontari

#endif
