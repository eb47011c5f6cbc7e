// The document reader and the comparer of sessions.
//
// A session's element holds one element per live record, in creation order (the session's
// PopulateDocument). The reader gives back a new session that holds those records again, in
// the same order, each created by the new session and filled from its element, so that a
// session written and read back compares equal to the one written.
#include <memory>
#include <string>

#include "velmontari/errors/message_codes.h"
#include "velmontari/platform/filesystem/property_bag.h"
#include "velmontari/platform/utilities/const_iterator.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/vm_disp.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/records/dir_metadata_impl.h"
#include "velmontari/records/item_metadata_impl.h"
#include "velmontari/records/work_area_metadata_impl.h"
#include "velmontari/session/metadata_input.h"
#include "velmontari/session/metadata_session.h"

namespace Velmontari {
namespace Metadata {

using Utilities::StrUtils;
using Utilities::VmDocument;
using Utilities::VmObject;

Utilities::VmObject* MetadataInput::FromDocument(VmDocument& document, int node) {
  std::unique_ptr<MetadataSession> session(new MetadataSession());
  std::unique_ptr<Utilities::ConstIterator<int>> children(document.FindChildren(node, nullptr));
  while (children->HasNext()) {
    const int child = children->Next();
    const char* name = document.GetName(child);
    // The new record is the session's from its creation on: a failure while it is filled
    // deletes it with the session.
    MetadataBase* record = nullptr;
    if (StrUtils::Equals(name, DirMetadata::TYPENAME)) {
      record = &session->NewDirMetadataImpl();
    } else if (StrUtils::Equals(name, ItemMetadata::TYPENAME)) {
      record = &session->NewItemMetadataImpl();
    } else if (StrUtils::Equals(name, WorkAreaMetadata::TYPENAME)) {
      record = &session->NewWorkAreaMetadataImpl();
    } else {
      throw Utilities::InvalidArgumentException(
          MessageCodes::DOCUMENT_BAD_PART,
          std::string("a session element holds an element that is no record: ") + name);
    }
    FileSystem::PropertyBag::FromDocument(document, child, *record);
  }
  MetadataInput* result = session.release();
  return result;
}

namespace {

// Two records of one session pair. Records of the kinds the dispatcher knows are compared
// through it; work-area records, which it deliberately does not know, by the one record
// comparer, so that two equal work-area records do not make two sessions differ.
bool SameRecord(const MetadataRecord& a, const MetadataRecord& b) {
  if (StrUtils::Equals(a.GetTypeName(), WorkAreaMetadata::TYPENAME) &&
      StrUtils::Equals(b.GetTypeName(), WorkAreaMetadata::TYPENAME)) {
    return WorkAreaMetadata::Equals(a, b, 0, 0) != 0;
  }
  return Utilities::VmDisp::GetDouble().Equals(a, b, 0, 0) != 0;
}

}  // namespace

int MetadataInput::Equals(const VmObject& a, const VmObject& b, int, int) {
  const auto* first = dynamic_cast<const MetadataSession*>(&a);
  const auto* second = dynamic_cast<const MetadataSession*>(&b);
  if (first == nullptr || second == nullptr) return 0;
  for (std::size_t i = 0;; ++i) {
    const bool moreFirst = i < first->GetRecordCount();
    const bool moreSecond = i < second->GetRecordCount();
    if (!moreFirst || !moreSecond) return moreFirst == moreSecond ? 1 : 0;
    if (!SameRecord(first->GetRecordAt(i), second->GetRecordAt(i))) return 0;
  }
}

}  // namespace Metadata
}  // namespace Velmontari
