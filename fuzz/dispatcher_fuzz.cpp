// Arbitrary documents read through the dispatcher as each registered type: the platform's types
// and the metadata library's records, exceptions, sessions and the three providers. The top
// element of the input is read as it is when a reader is registered for its name, and otherwise
// renamed to one of the registered types (its attributes, text and children kept). Refusals are
// exceptions with a code; an object that is read writes a document that reads back as an
// object that writes the same document again and that the type's comparer finds equal (a
// comparer may refuse with a coded exception, as a provider does for a node it cannot show).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "velmontari/documents/metadata_dispatching.h"
#include "velmontari/documents/metadata_type_info.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/platform/filesystem/filter.h"
#include "velmontari/platform/filesystem/item_properties.h"
#include "velmontari/platform/filesystem/local_file_list.h"
#include "velmontari/platform/filesystem/local_folder.h"
#include "velmontari/platform/filesystem/local_folder_scope.h"
#include "velmontari/platform/filesystem/local_stat.h"
#include "velmontari/platform/platform_init.h"
#include "velmontari/platform/utilities/navigators.h"
#include "velmontari/platform/utilities/providers.h"
#include "velmontari/platform/utilities/uni_path.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/platform/utilities/vm_object.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/providers/metadata_list_provider.h"
#include "velmontari/providers/metadata_provider.h"
#include "velmontari/records/dir_metadata.h"
#include "velmontari/records/item_metadata.h"
#include "velmontari/session/metadata_input.h"

using namespace Velmontari;
using Utilities::VmDisp;
using Utilities::VmDocument;
using Utilities::VmDocumentWrite;
using Utilities::VmException;
using Utilities::VmObject;

namespace {

const char* const kTypes[] = {
    Utilities::VmNULL::TYPENAME,
    Utilities::VmBool::TYPENAME,
    Utilities::VmException::TYPENAME,
    Utilities::InvalidArgumentException::TYPENAME,
    Utilities::AtomNavigator::TYPENAME,
    Utilities::ListNavigator::TYPENAME,
    Utilities::TreeNavigator::TYPENAME,
    Utilities::UniPath::TYPENAME,
    FileSystem::LocalStat::TYPENAME,
    FileSystem::LocalFileList::TYPENAME,
    FileSystem::LocalFolder::TYPENAME,
    FileSystem::LocalFolderScope::TYPENAME,
    FileSystem::Filter::TYPENAME,
    Providers::ItemProperties::TYPENAME,
    Metadata::DirMetadata::TYPENAME,
    Metadata::ItemMetadata::TYPENAME,
    Metadata::MetadataException::TYPENAME,
    Metadata::NoMetadataException::TYPENAME,
    Metadata::MetadataInput::TYPENAME,
    Providers::MetadataProvider::TYPENAME,
    Providers::MetadataListProvider::TYPENAME,
    Providers::MetadataFolderProvider::TYPENAME,
};
const size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

void CopyContent(const VmDocument& from, int source, VmDocumentWrite& to, int target) {
  for (int i = 0; i < from.GetAttributeCount(source); ++i) {
    to.SetAttribute(target, from.GetAttributeName(source, i), from.GetAttributeValue(source, i));
  }
  to.SetValue(target, from.GetValue(source));
  for (int i = 0; i < from.GetChildCount(source); ++i) {
    int child = from.GetChild(source, i);
    int copy = to.AddElement(target, from.GetName(child), nullptr);
    CopyContent(from, child, to, copy);
  }
}

bool Init() {
  Utilities::PlatformDispatching::Init();
  Metadata::MetadataDispatching::Init();
  Metadata::MetadataTypeInfo::Init();
  // Readers look at no disk, but run in a private folder all the same.
  if (chdir(fuzz::TempFolder().c_str()) != 0) abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = Init();
  (void)initialised;
  std::unique_ptr<VmDocumentWrite> input;
  try {
    input.reset(VmDocument::FromXml(reinterpret_cast<const char*>(data), size));
  } catch (const VmException&) {
    return 0;
  }
  if (input->GetChildCount(VmDocument::ROOT) == 0) return 0;
  int top = input->GetChild(VmDocument::ROOT, 0);

  VmDocumentWrite* document = input.get();
  VmDocumentWrite renamed;
  if (!VmDisp::Get().HasReader(input->GetName(top))) {
    const char* type = kTypes[std::strlen(input->GetName(top)) % kTypeCount];
    int node = renamed.AddElement(VmDocument::ROOT, type, nullptr);
    CopyContent(*input, top, renamed, node);
    document = &renamed;
    top = node;
  }

  std::unique_ptr<VmObject> object;
  try {
    object.reset(VmDisp::Get().FromDocument(*document, top));
  } catch (const VmException& e) {
    FUZZ_CHECK(e.GetCode() != nullptr);
    return 0;
  }
  FUZZ_CHECK(object != nullptr);
  FUZZ_CHECK(std::string(object->GetTypeName()) == document->GetName(top) ||
             Utilities::VmTypeInfo::Get().IsA(document->GetName(top), object->GetTypeName()));

  // What was read writes a document that reads back as an equal object.
  VmDocumentWrite written;
  int node = written.AddElement(VmDocument::ROOT, object->GetTypeName(), nullptr);
  object->PopulateDocument(written, node);
  std::unique_ptr<VmDocumentWrite> reread(VmDocument::FromXml(written.ToXmlString().c_str()));
  std::unique_ptr<VmObject> back;
  try {
    back.reset(VmDisp::Get().FromDocument(*reread, reread->GetChild(VmDocument::ROOT, 0)));
  } catch (const VmException& e) {
    fprintf(stderr, "written document refused: %s\n%s\n", e.what(), written.ToXmlString().c_str());
    abort();
  }
  FUZZ_CHECK(std::string(back->GetTypeName()) == object->GetTypeName());
  // Written again before anything is compared: comparing a provider may read records into it.
  VmDocumentWrite rewritten;
  int again = rewritten.AddElement(VmDocument::ROOT, back->GetTypeName(), nullptr);
  back->PopulateDocument(rewritten, again);
  FUZZ_CHECK(rewritten.SameTree(written));
  // Types with a comparer find the two equal. The metadata library registers none for its
  // exceptions: they are compared as exceptions, and by their path.
  const std::string type = object->GetTypeName();
  if (type == Metadata::MetadataException::TYPENAME ||
      type == Metadata::NoMetadataException::TYPENAME) {
    FUZZ_CHECK(VmException::Equals(*object, *back, 0, 0) != 0);
    const auto* path = dynamic_cast<const Metadata::NoMetadataException*>(object.get());
    if (path != nullptr) {
      const char* other = dynamic_cast<const Metadata::NoMetadataException&>(*back).GetPath();
      FUZZ_CHECK((path->GetPath() == nullptr) == (other == nullptr));
      FUZZ_CHECK(other == nullptr || std::string(other) == path->GetPath());
    }
  } else if (type != FileSystem::Filter::TYPENAME &&
             type != FileSystem::LocalFolderScope::TYPENAME) {
    try {
      FUZZ_CHECK(VmDisp::GetDouble().Equals(*object, *back, 0, 0) != 0);
      FUZZ_CHECK(VmDisp::GetDouble().Equals(*back, *object, 0, 0) != 0);
    } catch (const VmException& e) {
      // Only a provider's comparer reaches into parts that may refuse (a node without a stat).
      FUZZ_CHECK(
          Utilities::VmTypeInfo::Get().IsA(Utilities::UniPathProvider::TYPENAME, type.c_str()));
      FUZZ_CHECK(e.GetCode() != nullptr);
    }
  }
  return 0;
}
