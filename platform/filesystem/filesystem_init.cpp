// The file-system library's registrations with the dispatchers and the type registry: the
// readers, comparers and type hierarchy of the local views and of the item properties.
#include "platform/filesystem/filter.h"
#include "platform/filesystem/item_properties.h"
#include "platform/filesystem/local_file_list.h"
#include "platform/filesystem/local_folder.h"
#include "platform/filesystem/local_folder_scope.h"
#include "platform/filesystem/local_stat.h"
#include "platform/platform_init.h"
#include "platform/utilities/vm_disp.h"
#include "platform/utilities/vm_object.h"

namespace Velmontari {
namespace Utilities {

void RegisterFileSystemTypes() {
  using FileSystem::Filter;
  using FileSystem::LocalFileList;
  using FileSystem::LocalFolder;
  using FileSystem::LocalFolderScope;
  using FileSystem::LocalStat;
  using Providers::ItemProperties;
  const VmTypeRegistration types[] = {
      {LocalStat::TYPENAME, &LocalStat::FromDocument, &LocalStat::Equals},
      {LocalFileList::TYPENAME, &LocalFileList::FromDocument, &LocalFileList::Equals},
      {LocalFolder::TYPENAME, &LocalFolder::FromDocument, &LocalFolder::Equals},
      {LocalFolderScope::TYPENAME, &LocalFolderScope::FromDocument, nullptr},
      {Filter::TYPENAME, &Filter::FromDocument, nullptr},
      {ItemProperties::TYPENAME, &ItemProperties::FromDocumentAsObject, &ItemProperties::Equals},
  };
  const char* const hierarchy[][2] = {
      {VmObject::TYPENAME, LocalStat::TYPENAME},   {VmObject::TYPENAME, LocalFileList::TYPENAME},
      {VmObject::TYPENAME, LocalFolder::TYPENAME}, {VmObject::TYPENAME, LocalFolderScope::TYPENAME},
      {VmObject::TYPENAME, Filter::TYPENAME},      {VmObject::TYPENAME, ItemProperties::TYPENAME},
  };
  RegisterTypes(types, hierarchy);
}

}  // namespace Utilities
}  // namespace Velmontari
