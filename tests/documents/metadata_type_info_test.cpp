/*
 * Checks which type names count as derived from which others once MetadataTypeInfo::Init has run.
 * One table of base name, type name and expected answer drives the test, and each row is put to
 * VmTypeInfo::IsA. The true rows cover direct parents as well as ancestors further up, the false
 * rows cover reversed, sibling and unrelated pairs.
 */
#include "velmontari/documents/metadata_type_info.h"

#include <gtest/gtest.h>

#include <string>

#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/utilities/providers.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/platform/utilities/vm_object.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/providers/metadata_list_provider.h"
#include "velmontari/providers/metadata_provider.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/records/metadata_record.h"
#include "velmontari/records/work_area_metadata.h"
#include "velmontari/session/metadata_input.h"

namespace Velmontari {
namespace Metadata {
namespace {

using Utilities::VmTypeInfo;

TEST(MetadataTypeInfoTest, TheLibrarysTypesStandInTheHierarchy) {
  // Comes before the first query, since the rows ask about the library's own types.
  MetadataTypeInfo::Init();
  struct Case {
    const char* base;
    const char* type;
    bool isA;
  };
  const char* const kObject = Utilities::VmObject::TYPENAME;
  const char* const kException = Utilities::VmException::TYPENAME;
  const char* const kProvider = Utilities::UniPathProvider::TYPENAME;
  // The answers must hold across several steps: NoMetadataException counts as a VmException by way
  // of MetadataException, and as a VmObject too. WorkAreaMetadata is expected to be neither a
  // MetadataRecord nor a VmObject, unlike ItemMetadata and DirMetadata.
  for (const Case& c : {
           Case{kException, MetadataException::TYPENAME, true},
           Case{MetadataException::TYPENAME, NoMetadataException::TYPENAME, true},
           Case{kException, NoMetadataException::TYPENAME, true},
           Case{kObject, NoMetadataException::TYPENAME, true},
           Case{NoMetadataException::TYPENAME, MetadataException::TYPENAME, false},
           Case{kObject, MetadataInput::TYPENAME, true},
           Case{kProvider, Providers::MetadataProvider::TYPENAME, true},
           Case{kProvider, Providers::MetadataListProvider::TYPENAME, true},
           Case{kProvider, Providers::MetadataFolderProvider::TYPENAME, true},
           Case{kObject, Providers::MetadataProvider::TYPENAME, true},
           Case{MetadataRecord::TYPENAME, Providers::MetadataProvider::TYPENAME, false},
           Case{kObject, MetadataRecord::TYPENAME, true},
           Case{MetadataRecord::TYPENAME, DirMetadata::TYPENAME, true},
           Case{MetadataRecord::TYPENAME, ItemMetadata::TYPENAME, true},
           Case{kObject, ItemMetadata::TYPENAME, true},
           Case{DirMetadata::TYPENAME, ItemMetadata::TYPENAME, false},
           Case{MetadataRecord::TYPENAME, WorkAreaMetadata::TYPENAME, false},
           Case{kObject, WorkAreaMetadata::TYPENAME, false},
       }) {
    SCOPED_TRACE(std::string(c.base) + " / " + c.type);
    // The base goes first and the type second; swapping them turns the MetadataException /
    // NoMetadataException row from true to false.
    EXPECT_EQ(VmTypeInfo::Get().IsA(c.base, c.type), c.isA);
  }
}

}  // namespace
}  // namespace Metadata
}  // namespace Velmontari
