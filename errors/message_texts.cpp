/*
 * Pairs each catalogue code with its text and lets VmException describe exceptions from that
 * table. DescribeException finds the format through TextOf, copies it as it stands or fills in a
 * path, and returns false when it has no text to give.
 */
#include "velmontari/errors/message_texts.h"

#include <cstring>

#include "velmontari/errors/message_codes.h"
#include "velmontari/errors/metadata_exceptions.h"
#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/messages/msg.h"

namespace Velmontari {
namespace Metadata {
namespace MessageCodes {

namespace {

// The text of every code of the catalogue, from the same list as the codes.
#define VM_MESSAGE(NAME, CODE, TEXT) {NAME, TEXT},
#define VM_MESSAGE_FORMAT(NAME, CODE, TEXT) {NAME, NAME##_TEXT},
constexpr Utilities::MessageText kTexts[] = {
#include "velmontari/errors/message_catalogue.h"
};
#undef VM_MESSAGE
#undef VM_MESSAGE_FORMAT

// Constructed while the library loads; kTexts is constexpr, so the table is complete before then.
const Utilities::TextCatalogueRegistration kRegistration(&DescribeException);

}  // namespace

const char* TextOf(const char* code) {
  return Utilities::FindMessageText(kTexts, sizeof kTexts / sizeof kTexts[0], code);
}

bool DescribeException(const Utilities::VmException& exception, std::string& text) {
  const char* format = TextOf(exception.GetCode());
  if (format == nullptr) return false;
  const NoMetadataException* missing = dynamic_cast<const NoMetadataException*>(&exception);
  // A NoMetadataException raised with ITEM_NO_LOCAL_STAT has no "%1." in its text, so the text is
  // copied without formatting.
  if (missing == nullptr || std::strstr(format, "%1.") == nullptr) {
    text = format;
    return true;
  }
  ScopedText filled(MsgFormat(format, missing->GetPath()));
  if (!filled.HasValue()) return false;
  text = filled.Get();
  return true;
}

}  // namespace MessageCodes
}  // namespace Metadata
}  // namespace Velmontari
