// The XML text form of documents: the reserved names of the "vm:" prefix, the one-to-one mapping
// of any name to a valid XML name, and the escaping of texts. Shared by the XML writer and the
// XML reader; not installed.
#ifndef VELMONTARI_PLATFORM_UTILITIES_XML_NAMES_H
#define VELMONTARI_PLATFORM_UTILITIES_XML_NAMES_H

#include <string>

namespace Velmontari {
namespace Utilities {
namespace XmlNames {

// The reserved prefix: mapped names never contain a single ':', so nothing a caller names can
// collide with these.
inline constexpr const char* kWrapper = "vm:doc";
inline constexpr const char* kWrapperNamespace = "xmlns:vm";
inline constexpr const char* kNamespaceUri = "urn:velmontari:document";
inline constexpr const char* kTextMarker = "vm:text";  // "empty" or "hex"
// Positions of the hex-encoded attribute values.
inline constexpr const char* kHexAttributesMarker = "vm:hex";
inline constexpr const char* kEmptyText = "empty";
inline constexpr const char* kHexText = "hex";

// Maps any non-empty byte string to a valid XML name, one-to-one: letters, digits and '-' stay,
// "::" becomes '.', every other byte becomes "_HH". The empty name (attributes only) is "_".
void EncodeName(const std::string& name, std::string& out);
// The reverse of EncodeName; characters it would never write (as in documents from elsewhere)
// are kept as they are. False for a name that decodes to a NUL byte.
bool DecodeName(const char* name, std::string& out);
// True when text is well-formed UTF-8 made only of characters XML 1.0 can carry.
bool IsXmlSafe(const std::string& text);
// Appends the bytes as upper-case hex digits, two a byte.
void AppendHex(std::string& out, const std::string& bytes);
// The bytes of hex (two digits a byte); false for an odd length, a non-hex digit or a NUL byte.
bool DecodeHex(const std::string& hex, std::string& out);
// Escapes XML-safe text; inAttribute also protects quotes and the white space that attribute
// normalisation would turn into spaces.
void AppendEscaped(std::string& out, const std::string& text, bool inAttribute);

}  // namespace XmlNames
}  // namespace Utilities
}  // namespace Velmontari

#endif
