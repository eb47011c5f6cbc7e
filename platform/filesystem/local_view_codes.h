// The message codes of the local views' failures (area "FSL", numbers 500 upward): stats,
// file lists, folder views, file deletion and their document forms.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_VIEW_CODES_H
#define VELMONTARI_PLATFORM_FILESYSTEM_LOCAL_VIEW_CODES_H

namespace Velmontari {
namespace FileSystem {
namespace Codes {

constexpr const char* kStatNoFile = "QRXFSL0000501E";       // the path names nothing on disk
constexpr const char* kStatFailed = "QRXFSL0000502E";       // lstat failed (permission, loop, ...)
constexpr const char* kNoLocalStat = "QRXFSL0000503E";      // the location has no local state
constexpr const char* kNoLocation = "QRXFSL0000504E";       // the view does not have the location
constexpr const char* kRootNotFolder = "QRXFSL0000505E";    // a folder view's root is not a folder
constexpr const char* kBadViewDocument = "QRXFSL0000506E";  // a malformed view or stat element
constexpr const char* kDeleteFailed = "QRXFSL0000507E";     // unlink failed (folder, permission)
constexpr const char* kNullArgument = "QRXFSL0000508E";     // a null or empty path or name
constexpr const char* kBadScope = "QRXFSL0000509E";         // scope flags that do not exist

}  // namespace Codes
}  // namespace FileSystem
}  // namespace Velmontari

#endif
