/*
 * Turns XML text into a document tree by running expat over it, with expat loaded at run time
 * rather than linked. FromXml creates the document and hands it to an XmlReader, whose Parse feeds
 * the text to expat; expat calls back through static handlers into Start, Text and End. Those
 * three share the stack m_open, whose back is the element now being filled, and write nodes
 * straight into the document's Impl. A refusal inside a handler is recorded by Fail and becomes a
 * VmException after the parser has returned, while the parser can still give the position.
 */
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "velmontari/platform/utilities/loaded_library.h"
#include "velmontari/platform/utilities/util_codes.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_document_tree.h"
#include "velmontari/platform/utilities/vm_exception.h"
#include "velmontari/platform/utilities/xml_names.h"

#ifndef VM_LIBEXPAT_SONAME
// A build may define another name, but it has to be a string literal, because LoadExpat joins it
// to the neighbouring literals of its message.
#define VM_LIBEXPAT_SONAME "libexpat.so.1"
#endif

namespace Velmontari {
namespace Utilities {

using namespace XmlNames;

namespace {

// The functions of expat that reading takes, resolved when a document is first read: most
// commands read none, and expat is not loaded for them.
struct Expat {
  // decltype takes each signature from expat.h without evaluating the name, so the pointers follow
  // the header and add no link-time reference to expat.
  decltype(&XML_ParserCreate) create = nullptr;
  decltype(&XML_ParserFree) free = nullptr;
  decltype(&XML_SetUserData) setUserData = nullptr;
  decltype(&XML_SetElementHandler) setElementHandler = nullptr;
  decltype(&XML_SetCharacterDataHandler) setCharacterDataHandler = nullptr;
  decltype(&XML_SetStartDoctypeDeclHandler) setStartDoctypeDeclHandler = nullptr;
  decltype(&XML_StopParser) stop = nullptr;
  decltype(&XML_Parse) parse = nullptr;
  decltype(&XML_GetErrorCode) errorCode = nullptr;
  decltype(&XML_ErrorString) errorString = nullptr;
  decltype(&XML_GetCurrentLineNumber) line = nullptr;
  decltype(&XML_GetCurrentColumnNumber) column = nullptr;

  // Ties each exported name to the pointer for it. A function added to the struct needs an entry
  // here too, or its pointer stays null.
  std::vector<LibrarySymbol> Entries() {
    return {Symbol("XML_ParserCreate", create),
            Symbol("XML_ParserFree", free),
            Symbol("XML_SetUserData", setUserData),
            Symbol("XML_SetElementHandler", setElementHandler),
            Symbol("XML_SetCharacterDataHandler", setCharacterDataHandler),
            Symbol("XML_SetStartDoctypeDeclHandler", setStartDoctypeDeclHandler),
            Symbol("XML_StopParser", stop),
            Symbol("XML_Parse", parse),
            Symbol("XML_GetErrorCode", errorCode),
            Symbol("XML_ErrorString", errorString),
            Symbol("XML_GetCurrentLineNumber", line),
            Symbol("XML_GetCurrentColumnNumber", column)};
  }
};

// expat; a VmException when it cannot be loaded.
const Expat& LoadExpat() {
  std::string error;
  const Expat* expat = LoadTable<Expat>(VM_LIBEXPAT_SONAME, &error);
  if (expat == nullptr) {
    // A missing library is reported under the same code as bad text; the detail is what tells the
    // two apart.
    throw VmException(UtilCodes::XML_MALFORMED,
                      "cannot read document text: cannot load " VM_LIBEXPAT_SONAME ": " + error);
  }
  return *expat;
}

}  // namespace

namespace {

// Builds a document from expat's events. Handlers never let an exception cross expat: the first
// failure is kept, the parser stopped, and the failure raised once XML_Parse returns.
class XmlReader {
 public:
  explicit XmlReader(VmDocumentWrite& document) : m_document(document) {}

  void Parse(const char* text, std::size_t length);

 private:
  // One started and not yet ended element. The wrapper's entry holds ROOT as its node, so elements
  // directly inside it become top elements. The two text flags are set from the start tag but
  // acted on in End, when the text is complete.
  struct Open {
    int node;
    bool hexText;
    bool emptyText;
    bool wrapper;
  };

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    XmlReader* self = static_cast<XmlReader*>(data);
    // expat may still deliver some events after it has been told to stop; they must not touch the
    // tree or the stack.
    if (self->m_failed) return;
    try {
      self->Start(name, attributes);
    } catch (const VmException& e) {
      // The detail is passed on instead of what(), which would put the code and its message into
      // the reason a second time.
      self->Fail(e.GetCode(), e.GetDetail());
    } catch (const std::exception& e) {
      self->Fail(UtilCodes::XML_MALFORMED, e.what());
    }
  }
  static void XMLCALL OnEnd(void* data, const XML_Char*) {
    XmlReader* self = static_cast<XmlReader*>(data);
    if (self->m_failed) return;
    try {
      self->End();
    } catch (const std::exception& e) {
      self->Fail(UtilCodes::XML_MALFORMED, e.what());
    }
  }
  static void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    XmlReader* self = static_cast<XmlReader*>(data);
    if (self->m_failed) return;
    try {
      self->Text(text, length);
    } catch (const std::exception& e) {
      self->Fail(UtilCodes::XML_MALFORMED, e.what());
    }
  }
  // Refusing the declaration at its start stops the parse before any entity declared inside it
  // could be used.
  static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                int) {
    static_cast<XmlReader*>(data)->Fail(UtilCodes::XML_MALFORMED,
                                        "document type declarations are not accepted");
  }

  void Fail(const char* code, const std::string& reason);
  void Start(const char* name, const char** attributes);
  void End();
  void Text(const char* text, int length);
  DocumentNode& NodeOf(int node);

  VmDocumentWrite& m_document;
  XML_Parser m_parser = nullptr;
  std::vector<Open> m_open;
  bool m_failed = false;
  std::string m_code;
  std::string m_reason;
  // Scratch strings for decoded names, kept as members so that their storage is reused from one
  // element to the next.
  std::string m_name;
  std::string m_attributeName;
  // Element names as they stand in the text, with their id in the document's name pool: most
  // elements repeat a name already seen, and then need neither decoding nor a new string.
  std::deque<std::string> m_rawNames;
  // The keys are views into m_rawNames, which therefore has to be a container that leaves its
  // strings in place as it grows.
  std::unordered_map<std::string_view, int> m_rawNameIds;
  std::vector<std::pair<std::string, std::string>> m_attributes;
};

void XmlReader::Fail(const char* code, const std::string& reason) {
  if (m_failed) return;
  m_failed = true;
  // The code can be null, since a caught VmException may carry none.
  m_code = code == nullptr ? UtilCodes::XML_MALFORMED : code;
  m_reason = reason;
  // XML_FALSE makes the stop final: XML_Parse then returns an error status, which ends the loop in
  // Parse.
  LoadExpat().stop(m_parser, XML_FALSE);
}

void XmlReader::Start(const char* name, const char** attributes) {
  // The wrapper counts as such only as the outermost element of a still empty document. Its
  // attributes are ignored, and a vm:doc found deeper falls through to the reserved-name refusal
  // below.
  if (m_open.empty() && std::strcmp(name, kWrapper) == 0 &&
      m_document.GetChildCount(VmDocument::ROOT) == 0) {
    m_open.push_back(Open{VmDocument::ROOT, false, false, true});
    return;
  }
  int depth = static_cast<int>(m_open.size()) + 1;
  // The wrapper is not a level of the tree. With it and 999 elements open, m_open holds 1000
  // entries, so the next element gets 1001 - 1 = 1000 and is accepted; one level further gives
  // 1001 and is refused.
  if (!m_open.empty() && m_open.front().wrapper) --depth;
  if (depth > VmDocument::MAX_DEPTH) {
    Fail(UtilCodes::XML_TOO_DEEP,
         "elements nest deeper than " + std::to_string(VmDocument::MAX_DEPTH) + " levels");
    return;
  }
  if (std::strncmp(name, "vm:", 3) == 0) {
    Fail(UtilCodes::XML_MALFORMED, std::string("unknown reserved element ") + name);
    return;
  }
  auto& impl = DocumentAccess::Of(m_document);
  int nameId;
  auto known = m_rawNameIds.find(name);
  if (known != m_rawNameIds.end()) {
    nameId = known->second;
  } else {
    // An attribute may have the empty name, written "_", but an element may not.
    if (!DecodeName(name, m_name) || m_name.empty()) {
      Fail(UtilCodes::XML_MALFORMED, std::string("unusable element name ") + name);
      return;
    }
    nameId = impl.Intern(m_name);
    m_rawNames.emplace_back(name);
    // The key must view the stored copy, because expat's name lasts only for the callback. Two
    // spellings that decode alike get separate entries with the same id.
    m_rawNameIds.emplace(m_rawNames.back(), nameId);
  }
  bool hexText = false;
  bool emptyText = false;
  const char* hexPositions = nullptr;
  m_attributes.clear();
  // expat passes names and values alternately, ended by a null. Reserved attributes are taken out
  // here, so m_attributes holds just the document's own, in their written order.
  for (const char** a = attributes; *a != nullptr; a += 2) {
    const char* attributeName = a[0];
    const char* value = a[1];
    if (std::strncmp(attributeName, "vm:", 3) == 0) {
      if (std::strcmp(attributeName, kTextMarker) == 0 && std::strcmp(value, kHexText) == 0) {
        hexText = true;
      } else if (std::strcmp(attributeName, kTextMarker) == 0 &&
                 std::strcmp(value, kEmptyText) == 0) {
        emptyText = true;
      } else if (std::strcmp(attributeName, kHexAttributesMarker) == 0) {
        hexPositions = value;
      } else {
        Fail(UtilCodes::XML_MALFORMED,
             std::string("unknown reserved attribute ") + attributeName + "=\"" + value + "\"");
        return;
      }
      continue;
    }
    if (!DecodeName(attributeName, m_attributeName)) {
      Fail(UtilCodes::XML_MALFORMED, std::string("unusable attribute name ") + attributeName);
      return;
    }
    m_attributes.emplace_back(m_attributeName, value);
  }
  // Two spellings from elsewhere ("a.b" and "a::b") can decode to one name; keeping both would
  // make a document that cannot be written back.
  if (m_attributes.size() > 1) {
    // expat's own check for repeated attributes compares names as spelled, so this one has to come
    // after decoding.
    std::unordered_set<std::string_view> seen;
    for (const auto& attribute : m_attributes) {
      if (!seen.insert(attribute.first).second) {
        Fail(UtilCodes::XML_MALFORMED, "attribute " + attribute.first + " is given twice");
        return;
      }
    }
  }
  if (hexPositions != nullptr) {
    // The list holds zero-based positions in m_attributes, separated by spaces: "0 2" decodes the
    // first and third values and leaves the second as it is.
    const char* p = hexPositions;
    while (*p != '\0') {
      if (*p == ' ') {
        ++p;
        continue;
      }
      std::size_t position = 0;
      bool digits = false;
      // Stopping once position exceeds the attribute count keeps the number from overflowing. With
      // 3 attributes, "999" stops after its first 9; the digit left over then fails the check
      // below.
      while (*p >= '0' && *p <= '9' && position <= m_attributes.size()) {
        position = position * 10 + static_cast<std::size_t>(*p - '0');
        digits = true;
        ++p;
      }
      std::string decoded;
      if (!digits || (*p != ' ' && *p != '\0') || position >= m_attributes.size() ||
          !DecodeHex(m_attributes[position].second, decoded)) {
        Fail(UtilCodes::XML_MALFORMED,
             std::string("bad hex-encoded attribute list \"") + hexPositions + "\"");
        return;
      }
      m_attributes[position].second.swap(decoded);
    }
  }
  int parent = m_open.empty() ? VmDocument::ROOT : m_open.back().node;
  // Several top elements are possible only inside the wrapper, where m_open is not empty.
  if (m_open.empty() && m_document.GetChildCount(VmDocument::ROOT) > 0) {
    Fail(UtilCodes::XML_MALFORMED, "more than one root element");
    return;
  }
  // The node starts without text, so an element for which neither Text nor End sets hasText reads
  // back as null rather than as an empty string.
  int node = impl.Add(parent, nameId, nullptr, 0);
  impl.nodes[node].attributes.swap(m_attributes);
  m_open.push_back(Open{node, hexText, emptyText, false});
}

// The reference holds only until the next Add, which may move the nodes vector.
DocumentNode& XmlReader::NodeOf(int node) { return DocumentAccess::Of(m_document).nodes[node]; }

void XmlReader::End() {
  // The stack cannot be empty here: every start either pushed an entry or failed, and after a
  // failure OnEnd returns before this call.
  Open open = m_open.back();
  m_open.pop_back();
  if (open.wrapper) return;
  DocumentNode& n = NodeOf(open.node);
  // Empty text produces no text event, so the marker is the sole sign that sets it apart from no
  // text.
  if (open.emptyText) {
    if (n.hasText) {
      Fail(UtilCodes::XML_MALFORMED, "an element marked as having empty text has text");
      return;
    }
    n.hasText = true;
  } else if (open.hexText) {
    // Decoding waits for the end tag because expat may split the digits over several text events,
    // even between the two digits of a byte.
    std::string decoded;
    if (!n.hasText || !DecodeHex(n.text, decoded)) {
      Fail(UtilCodes::XML_MALFORMED, "an element marked as hex-encoded has no valid hex text");
      return;
    }
    n.text.swap(decoded);
  }
}

void XmlReader::Text(const char* text, int length) {
  if (m_open.empty()) return;
  if (m_open.back().wrapper) return;  // layout between top elements
  DocumentNode& n = NodeOf(m_open.back().node);
  // Pieces are joined untrimmed, also across child elements: in <a>x<b/>y</a> the text of a
  // becomes "xy".
  n.text.append(text, static_cast<std::size_t>(length));
  n.hasText = true;
}

void XmlReader::Parse(const char* text, std::size_t length) {
  const Expat& expat = LoadExpat();
  // The parser is freed on every way out, including the throw below, which reads the error and
  // position from it first.
  std::unique_ptr<std::remove_pointer<XML_Parser>::type, void (*)(XML_Parser)> parser(
      expat.create(nullptr), expat.free);
  // No namespace processing is asked for, so names arrive with their prefix as written, which the
  // "vm:" comparisons in Start rely on.
  if (!parser) throw std::bad_alloc();
  // Fail stops the parser through this member, so it has to be set before the first piece is
  // parsed.
  m_parser = parser.get();
  expat.setUserData(m_parser, this);
  expat.setElementHandler(m_parser, OnStart, OnEnd);
  expat.setCharacterDataHandler(m_parser, OnText);
  expat.setStartDoctypeDeclHandler(m_parser, OnDoctype);

  // XML_Parse takes an int length: long texts go in pieces.
  const std::size_t kPiece = 1u << 30;
  XML_Status status = XML_STATUS_OK;
  std::size_t offset = 0;
  // The body runs once even for empty text, so that expat gets its final call and reports the
  // missing root element. A text of 2.5 GiB goes as 1, 1 and 0.5 GiB, with last true for the third
  // piece.
  do {
    std::size_t piece = length - offset < kPiece ? length - offset : kPiece;
    bool last = offset + piece == length;
    status = expat.parse(m_parser, text + offset, static_cast<int>(piece), last ? 1 : 0);
    offset += piece;
  } while (status == XML_STATUS_OK && offset < length);

  if (status != XML_STATUS_OK || m_failed) {
    // After a stop expat itself would report just an aborted parse, so the reader's own reason
    // takes precedence.
    std::string reason = m_failed ? m_reason : expat.errorString(expat.errorCode(m_parser));
    // expat counts lines from 1 but columns from 0, hence the added 1.
    std::string where = "line " + std::to_string(expat.line(m_parser)) + ", column " +
                        std::to_string(expat.column(m_parser) + 1);
    throw VmException(m_failed ? m_code.c_str() : UtilCodes::XML_MALFORMED,
                      "malformed document text at " + where + ": " + reason);
  }
}

}  // namespace

VmDocumentWrite* VmDocument::FromXml(const char* text, std::size_t length) {
  if (text == nullptr) {
    throw VmException(UtilCodes::XML_MALFORMED, std::string("malformed document text: no text"));
  }
  std::unique_ptr<VmDocumentWrite> document(new VmDocumentWrite());
  // An element takes some tens of bytes of text; room for them saves regrowing the nodes.
  document->m_impl->nodes.reserve(std::min<std::size_t>(length / 64, std::size_t{1} << 22));
  XmlReader reader(*document);
  // If this throws, the unique_ptr deletes the partly built document.
  reader.Parse(text, length);
  return document.release();
}

VmDocumentWrite* VmDocument::FromXml(const char* text) {
  // Null is passed on with length 0, so strlen does not see it and the other overload raises its
  // usual exception.
  return FromXml(text, text == nullptr ? 0 : std::strlen(text));
}

}  // namespace Utilities
}  // namespace Velmontari
