// The message texts of the catalogue (errors/message_codes.h): for every code, the text a user
// reads beside it. Coded messages sent through MsgX use their format as it stands; the
// exceptions' texts say what failed, and those of NoMetadataException name its path. The
// library adds this catalogue to VmException when it loads, so that what() of every exception
// it raises reads "CODE text", values filled in.
#ifndef VELMONTARI_ERRORS_MESSAGE_TEXTS_H
#define VELMONTARI_ERRORS_MESSAGE_TEXTS_H

#include <string>

#include "velmontari/metadata_export.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Metadata {
namespace MessageCodes {

// The text (a format with placeholders such as "%1.filename.s%") of a code of the catalogue;
// null for any other code.
VM_METADATA_API const char* TextOf(const char* code);

// The catalogue as VmException asks it: the text of the exception's code, a
// NoMetadataException's path filled in for its "%1.filename.s%".
VM_METADATA_API bool DescribeException(const Utilities::VmException& exception, std::string& text);

}  // namespace MessageCodes
}  // namespace Metadata
}  // namespace Velmontari

#endif
