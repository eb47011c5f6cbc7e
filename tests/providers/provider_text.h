// Text pictures of providers for the tests: one line per node or entry, in the view's order,
// so that a whole view is compared at once and a failure shows what the view holds.
#ifndef VELMONTARI_TESTS_PROVIDERS_PROVIDER_TEXT_H
#define VELMONTARI_TESTS_PROVIDERS_PROVIDER_TEXT_H

#include <string>

#include "velmontari/platform/utilities/vm_object.h"
#include "velmontari/providers/metadata_folder_provider.h"
#include "velmontari/providers/metadata_list_provider.h"

namespace Velmontari {
namespace Testing {

// "I", "D" or "-" for an item record, a directory record or none, then " <" and the record's
// moved path when it has one.
std::string ElementText(const Utilities::VmObject& element);
// Per node in pre-order: one space per level, the node's path below the work-area root ("/" for
// the root itself), a space and its ElementText.
std::string TreeText(const Providers::MetadataFolderProvider& provider);
// Per entry in list order: its path below the work-area root, a space and its ElementText.
std::string ListText(const Providers::MetadataListProvider& provider);

}  // namespace Testing
}  // namespace Velmontari

#endif
