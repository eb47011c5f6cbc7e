// Enumerations shared by records and item properties: what permissions a file gets after
// download or upload, and how an item was deleted. The numbers are stable.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_PROVIDER_TYPES_H
#define VELMONTARI_PLATFORM_FILESYSTEM_PROVIDER_TYPES_H

namespace Velmontari {
namespace Providers {

enum PermsType {
  PERMS_DEFAULT = 0,    // no rule stored
  PERMS_KEEP = 1,       // keep the file's permissions
  PERMS_READ_ONLY = 2,  // make the file read-only
  PERMS_WRITABLE = 3,   // make the file writable
};

enum DeletionType {
  DELETION_DEFAULT = 0,          // no deletion type stored
  DELETION_FROM_PROJECT = 1,     // deleted from the project
  DELETION_FROM_REPOSITORY = 2,  // deleted from the repository
};

}  // namespace Providers
}  // namespace Velmontari

#endif
