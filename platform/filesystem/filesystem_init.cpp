// The file-system library's registrations with the dispatchers and the type registry: the
// readers, comparers and type hierarchy of the local views and of the item properties.
#include "velmontari/platform/filesystem/filter.h"
#include "velmontari/platform/filesystem/item_properties.h"
#include "velmontari/platform/filesystem/local_file_list.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/filesystem/local_folder_scope.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/platform_init.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_object.h"

namespace Velmontari {
namespace Utilities {

// Builds two tables and hands both over in one call. A new type needs a row in the first for its
// reader and comparer, and a pair in the second for its parent.
void RegisterFileSystemTypes() {
  using FileSystem::Filter;
  using FileSystem::LocalFileList;
  using FileSystem::LocalFolder;
  using FileSystem::LocalFolderScope;
  using FileSystem::LocalStat;
  using Providers::ItemProperties;
  // The scope and the filter register no comparer. ItemProperties goes through
  // FromDocumentAsObject because its FromDocument returns ItemProperties*, and such a function
  // pointer does not convert to one returning VmObject*. Its Equals is overloaded, and the field's
  // type selects the overload.
  const VmTypeRegistration types[] = {
      {LocalStat::TYPENAME, &LocalStat::FromDocument, &LocalStat::Equals},
      {LocalFileList::TYPENAME, &LocalFileList::FromDocument, &LocalFileList::Equals},
      {LocalFolder::TYPENAME, &LocalFolder::FromDocument, &LocalFolder::Equals},
      {LocalFolderScope::TYPENAME, &LocalFolderScope::FromDocument, nullptr},
      {Filter::TYPENAME, &Filter::FromDocument, nullptr},
      {ItemProperties::TYPENAME, &ItemProperties::FromDocumentAsObject, &ItemProperties::Equals},
  };
  // Each pair names the parent first, then the child; all the types here sit directly below
  // VmObject.
  const char* const hierarchy[][2] = {
      {VmObject::TYPENAME, LocalStat::TYPENAME},   {VmObject::TYPENAME, LocalFileList::TYPENAME},
      {VmObject::TYPENAME, LocalFolder::TYPENAME}, {VmObject::TYPENAME, LocalFolderScope::TYPENAME},
      {VmObject::TYPENAME, Filter::TYPENAME},      {VmObject::TYPENAME, ItemProperties::TYPENAME},
  };
  RegisterTypes(types, hierarchy);
}

}  // namespace Utilities
}  // namespace Velmontari
