#include "platform/utilities/vm_document.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/utilities/navigators.h"
#include "platform/utilities/os_memory.h"
#include "platform/utilities/util_codes.h"
#include "platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Utilities {

const int VmDocument::ROOT;
const int VmDocument::MAX_DEPTH;

const char* const XmlUtilTags::NAME = "name";
const char* const XmlUtilTags::VALUE = "value";
const char* const XmlUtilTags::INDEX = "index";
const char* const XmlUtilTags::PROPERTIES = "properties";
const char* const XmlUtilTags::CODE = "code";
const char* const XmlUtilTags::CAUSE = "cause";
const char* const XmlUtilTags::PROPERTY = "property";
const char* const XmlUtilTags::DETAIL = "detail";
const char* const XmlUtilTags::NEXT = "next";

namespace {

// The reserved prefix: mapped names never contain a single ':', so nothing a caller names can
// collide with these.
const char* const kWrapper = "vm:doc";
const char* const kWrapperNamespace = "xmlns:vm";
const char* const kNamespaceUri = "urn:velmontari:document";
const char* const kTextMarker = "vm:text";          // "empty" or "hex"
const char* const kHexAttributesMarker = "vm:hex";  // positions of hex-encoded attribute values
const char* const kEmptyText = "empty";
const char* const kHexText = "hex";
const char kHexDigits[] = "0123456789ABCDEF";

struct Node {
  int name = 0;  // in the document's name pool
  std::string text;
  bool hasText = false;
  int parent = -1;
  std::vector<int> children;
  std::vector<std::pair<std::string, std::string>> attributes;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

void AppendEscapedByte(std::string& out, unsigned char c) {
  out += '_';
  out += kHexDigits[c >> 4];
  out += kHexDigits[c & 0xF];
}

// Maps any non-empty byte string to a valid XML name, one-to-one: letters, digits and '-' stay,
// "::" becomes '.', every other byte becomes "_HH". The empty name (attributes only) is "_".
void EncodeName(const std::string& name, std::string& out) {
  if (name.empty()) {
    out += '_';
    return;
  }
  const std::size_t n = name.size();
  // Names beginning with "xml" are reserved by XML (namespace declarations among them).
  bool reservedStart =
      n >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l';
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (i == 0 && (reservedStart || !IsAsciiLetter(c))) {
      AppendEscapedByte(out, c);
    } else if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-') {
      out += static_cast<char>(c);
    } else if (c == ':' && i + 1 < n && name[i + 1] == ':') {
      out += '.';
      ++i;
    } else {
      AppendEscapedByte(out, c);
    }
  }
}

// The reverse of EncodeName; characters it would never write (as in documents from elsewhere)
// are kept as they are. False for a name that decodes to a NUL byte.
bool DecodeName(const char* name, std::string& out) {
  if (std::strpbrk(name, "._") == nullptr) {  // the common case: nothing was mapped
    out.assign(name);
    return true;
  }
  out.clear();
  if (name[0] == '_' && name[1] == '\0') return true;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '.') {
      out += "::";
    } else if (*p == '_' && HexValue(p[1]) >= 0 && HexValue(p[2]) >= 0) {
      char byte = static_cast<char>(HexValue(p[1]) * 16 + HexValue(p[2]));
      if (byte == '\0') return false;
      out += byte;
      p += 2;
    } else {
      out += *p;
    }
  }
  return true;
}

// True when text is well-formed UTF-8 made only of characters XML 1.0 can carry.
bool IsXmlSafe(const std::string& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++p;
      continue;
    }
    int length;
    unsigned int code;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    if (end - p < length) return false;
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return false;
    p += length;
  }
  return true;
}

void AppendHex(std::string& out, const std::string& bytes) {
  for (unsigned char c : bytes) {
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0xF];
  }
}

bool DecodeHex(const std::string& hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = HexValue(hex[i]);
    int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    out += static_cast<char>(high * 16 + low);
  }
  return true;
}

// Escapes XML-safe text; inAttribute also protects quotes and the white space that attribute
// normalisation would turn into spaces.
void AppendEscaped(std::string& out, const std::string& text, bool inAttribute) {
  std::size_t start = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char* replacement = nullptr;
    switch (text[i]) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      case '\r':
        replacement = "&#13;";
        break;
      case '"':
        replacement = inAttribute ? "&quot;" : nullptr;
        break;
      case '\t':
        replacement = inAttribute ? "&#9;" : nullptr;
        break;
      case '\n':
        replacement = inAttribute ? "&#10;" : nullptr;
        break;
      default:
        break;
    }
    if (replacement != nullptr) {
      out.append(text, start, i - start);
      out += replacement;
      start = i + 1;
    }
  }
  out.append(text, start, n - start);
}

[[noreturn]] void ThrowNoNode(int node) {
  throw UnavailableException(UtilCodes::DOC_NO_NODE,
                             "the document has no node " + std::to_string(node));
}

}  // namespace

// The document's own tree view: locations are the nodes, the root is ROOT.
class DocumentTree : public TreeNavigator {
 public:
  explicit DocumentTree(const std::vector<Node>& nodes) : m_nodes(nodes) {}
  const char* GetTypeName() const override { return TreeNavigator::TYPENAME; }
  ConstIterator<int>* GetIterator(int flags) const override {
    if (flags != 0) {
      throw InvalidArgumentException(
          UtilCodes::NAV_BAD_FLAGS, "iterator flags " + std::to_string(flags) + " are not defined");
    }
    std::vector<int> order;
    order.push_back(VmDocument::ROOT);
    AppendDescendants(VmDocument::ROOT, order);
    return new VectorIterator<int>(std::move(order));
  }
  bool Contains(int location) const override {
    return location >= 0 && static_cast<std::size_t>(location) < m_nodes.size();
  }
  int GetCount() const override { return static_cast<int>(m_nodes.size()); }
  int GetRoot() const override { return VmDocument::ROOT; }
  int GetChildCount(int node) const override { return static_cast<int>(At(node).children.size()); }
  int GetChild(int node, int position) const override {
    const Node& n = At(node);
    if (position < 0 || static_cast<std::size_t>(position) >= n.children.size()) {
      throw UnavailableException(
          UtilCodes::NAV_BAD_INDEX,
          "node " + std::to_string(node) + " has no child at position " + std::to_string(position));
    }
    return n.children[position];
  }
  int GetParent(int node) const override { return At(node).parent; }
  ConstIterator<int>* GetChildren(int node, bool all) const override {
    std::vector<int> order;
    if (all) {
      At(node);
      AppendDescendants(node, order);
    } else {
      order = At(node).children;
    }
    return new VectorIterator<int>(std::move(order));
  }

 private:
  const Node& At(int node) const {
    if (!Contains(node)) {
      throw UnavailableException(UtilCodes::NAV_NO_LOCATION,
                                 "the tree has no location " + std::to_string(node));
    }
    return m_nodes[node];
  }
  // Pre-order, without recursion: documents may be deep.
  void AppendDescendants(int node, std::vector<int>& order) const {
    std::vector<std::pair<int, std::size_t>> stack;
    stack.emplace_back(node, 0);
    while (!stack.empty()) {
      auto& top = stack.back();
      const Node& n = m_nodes[top.first];
      if (top.second == n.children.size()) {
        stack.pop_back();
        continue;
      }
      int child = n.children[top.second++];
      order.push_back(child);
      stack.emplace_back(child, 0);
    }
  }

  const std::vector<Node>& m_nodes;
};

struct VmDocument::Impl {
  Impl() : tree(nodes) {
    nodes.emplace_back();
    Intern("");
  }
  Impl(const Impl& other) : nodes(other.nodes), names(other.names), tree(nodes) {
    for (std::size_t i = 0; i < names.size(); ++i) nameIds.emplace(names[i], static_cast<int>(i));
  }

  // Element names repeat (a document of records has a handful of distinct ones), so each is
  // kept once; the deque keeps every name in place, so GetName pointers stay valid.
  int Intern(std::string_view name) {
    auto it = nameIds.find(name);
    if (it != nameIds.end()) return it->second;
    int id = static_cast<int>(names.size());
    names.emplace_back(name);
    nameIds.emplace(names.back(), id);
    return id;
  }
  // -1 when no element has this name.
  int NameId(const char* name) const {
    auto it = nameIds.find(name);
    return it == nameIds.end() ? -1 : it->second;
  }

  Node& At(int node) {
    if (node < 0 || static_cast<std::size_t>(node) >= nodes.size()) ThrowNoNode(node);
    return nodes[node];
  }
  const Node& At(int node) const {
    if (node < 0 || static_cast<std::size_t>(node) >= nodes.size()) ThrowNoNode(node);
    return nodes[node];
  }
  int Add(int parent, int name, const char* text, std::size_t textLength) {
    int id = static_cast<int>(nodes.size());
    nodes.emplace_back();
    Node& n = nodes.back();
    n.name = name;
    if (text != nullptr) {
      n.text.assign(text, textLength);
      n.hasText = true;
    }
    n.parent = parent;
    nodes[parent].children.push_back(id);
    return id;
  }

  std::vector<Node> nodes;
  std::deque<std::string> names;
  std::unordered_map<std::string_view, int> nameIds;
  DocumentTree tree;
};

VmDocument::VmDocument() : m_impl(new Impl()) {}

VmDocument::VmDocument(const VmDocument& other) : m_impl(new Impl(*other.m_impl)) {}

VmDocument& VmDocument::operator=(const VmDocument& other) {
  if (this != &other) m_impl.reset(new Impl(*other.m_impl));
  return *this;
}

VmDocument::~VmDocument() = default;

int VmDocument::FindChild(int node, const char* name) const {
  const Node& n = m_impl->At(node);
  int id = name == nullptr ? -1 : m_impl->NameId(name);
  if (id >= 0) {
    for (int child : n.children) {
      if (m_impl->nodes[child].name == id) return child;
    }
  }
  throw UnavailableException(UtilCodes::DOC_NO_CHILD,
                             "element " + std::to_string(node) + " (" + m_impl->names[n.name] +
                                 ") has no child named " + (name == nullptr ? "(null)" : name));
}

ConstIterator<int>* VmDocument::FindChildren(int node, const char* name) const {
  const Node& n = m_impl->At(node);
  std::vector<int> found;
  if (name == nullptr) {
    found = n.children;
  } else {
    int id = m_impl->NameId(name);
    for (int child : n.children) {
      if (m_impl->nodes[child].name == id) found.push_back(child);
    }
  }
  return new VectorIterator<int>(std::move(found));
}

const char* VmDocument::GetAttribute(int node, const char* name) const {
  const Node& n = m_impl->At(node);
  if (name == nullptr) return nullptr;
  for (const auto& attribute : n.attributes) {
    if (attribute.first == name) return attribute.second.c_str();
  }
  return nullptr;
}

const char* VmDocument::GetValue(int node) const {
  const Node& n = m_impl->At(node);
  return n.hasText ? n.text.c_str() : nullptr;
}

const char* VmDocument::GetName(int node) const {
  return m_impl->names[m_impl->At(node).name].c_str();
}

int VmDocument::GetParent(int node) const { return m_impl->At(node).parent; }

int VmDocument::GetChildCount(int node) const {
  return static_cast<int>(m_impl->At(node).children.size());
}

int VmDocument::GetChild(int node, int position) const {
  return m_impl->tree.GetChild(node, position);
}

int VmDocument::GetAttributeCount(int node) const {
  return static_cast<int>(m_impl->At(node).attributes.size());
}

const char* VmDocument::GetAttributeName(int node, int position) const {
  const Node& n = m_impl->At(node);
  if (position < 0 || static_cast<std::size_t>(position) >= n.attributes.size()) return nullptr;
  return n.attributes[position].first.c_str();
}

const char* VmDocument::GetAttributeValue(int node, int position) const {
  const Node& n = m_impl->At(node);
  if (position < 0 || static_cast<std::size_t>(position) >= n.attributes.size()) return nullptr;
  return n.attributes[position].second.c_str();
}

const TreeNavigator& VmDocument::GetTree() const { return m_impl->tree; }

bool VmDocument::SameTree(const VmDocument& other) const {
  const std::vector<Node>& a = m_impl->nodes;
  const std::vector<Node>& b = other.m_impl->nodes;
  const std::deque<std::string>& aNames = m_impl->names;
  const std::deque<std::string>& bNames = other.m_impl->names;
  std::vector<std::pair<int, int>> stack;
  stack.emplace_back(ROOT, ROOT);
  while (!stack.empty()) {
    std::pair<int, int> pair = stack.back();
    stack.pop_back();
    const Node& x = a[pair.first];
    const Node& y = b[pair.second];
    if (aNames[x.name] != bNames[y.name] || x.hasText != y.hasText ||
        (x.hasText && x.text != y.text) || x.attributes != y.attributes ||
        x.children.size() != y.children.size()) {
      return false;
    }
    for (std::size_t i = 0; i < x.children.size(); ++i) {
      stack.emplace_back(x.children[i], y.children[i]);
    }
  }
  return true;
}

std::string VmDocument::ToXmlString() const {
  const std::vector<Node>& nodes = m_impl->nodes;
  std::string out;
  out.reserve(64 + nodes.size() * 48);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
  out += kWrapper;
  out += ' ';
  out += kWrapperNamespace;
  out += "=\"";
  out += kNamespaceUri;
  out += "\">";

  struct Frame {
    int node;
    std::size_t next;     // next child to write
    std::size_t nameEnd;  // the element's mapped name, at the end of names
    std::size_t nameStart;
  };
  std::string names;  // mapped names of the open elements, end to end
  std::vector<Frame> stack;
  std::string hexPositions;
  for (int top : nodes[ROOT].children) {
    stack.push_back(Frame{top, 0, 0, 0});
    bool entering = true;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const Node& n = nodes[frame.node];
      if (entering) {
        if (stack.size() > static_cast<std::size_t>(MAX_DEPTH)) {
          throw VmException(UtilCodes::DOC_NOT_WRITABLE,
                            "elements nest deeper than " + std::to_string(MAX_DEPTH) +
                                " levels and cannot be written as text");
        }
        frame.nameStart = names.size();
        EncodeName(m_impl->names[n.name], names);
        frame.nameEnd = names.size();
        out += '<';
        out.append(names, frame.nameStart, frame.nameEnd - frame.nameStart);
        hexPositions.clear();
        for (std::size_t i = 0; i < n.attributes.size(); ++i) {
          const auto& attribute = n.attributes[i];
          out += ' ';
          EncodeName(attribute.first, out);
          out += "=\"";
          if (IsXmlSafe(attribute.second)) {
            AppendEscaped(out, attribute.second, true);
          } else {
            AppendHex(out, attribute.second);
            if (!hexPositions.empty()) hexPositions += ' ';
            hexPositions += std::to_string(i);
          }
          out += '"';
        }
        if (!hexPositions.empty()) {
          out += ' ';
          out += kHexAttributesMarker;
          out += "=\"";
          out += hexPositions;
          out += '"';
        }
        bool textSafe = IsXmlSafe(n.text);
        if (n.hasText && n.text.empty()) {
          out += ' ';
          out += kTextMarker;
          out += "=\"";
          out += kEmptyText;
          out += '"';
        } else if (n.hasText && !textSafe) {
          out += ' ';
          out += kTextMarker;
          out += "=\"";
          out += kHexText;
          out += '"';
        }
        if (n.children.empty() && (!n.hasText || n.text.empty())) {
          out += "/>";
          names.resize(frame.nameStart);
          stack.pop_back();
          entering = false;
          continue;
        }
        out += '>';
        if (n.hasText) {
          if (textSafe) {
            AppendEscaped(out, n.text, false);
          } else {
            AppendHex(out, n.text);
          }
        }
      }
      if (frame.next < n.children.size()) {
        int child = n.children[frame.next++];
        stack.push_back(Frame{child, 0, 0, 0});
        entering = true;
        continue;
      }
      out += "</";
      out.append(names, frame.nameStart, frame.nameEnd - frame.nameStart);
      out += '>';
      names.resize(frame.nameStart);
      stack.pop_back();
      entering = false;
    }
    out += '\n';
  }
  out += "</";
  out += kWrapper;
  out += ">\n";
  return out;
}

char* VmDocument::ToXml() const {
  std::string text = ToXmlString();
  return StrAllocN(text.data(), text.size());
}

namespace {

// Builds a document from expat's events. Handlers never let an exception cross expat: the first
// failure is kept, the parser stopped, and the failure raised once XML_Parse returns.
class XmlReader {
 public:
  explicit XmlReader(VmDocumentWrite& document) : m_document(document) {}

  void Parse(const char* text, std::size_t length);

 private:
  struct Open {
    int node;
    bool hexText;
    bool emptyText;
    bool wrapper;
  };

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    XmlReader* self = static_cast<XmlReader*>(data);
    if (self->m_failed) return;
    try {
      self->Start(name, attributes);
    } catch (const VmException& e) {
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
  static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                int) {
    static_cast<XmlReader*>(data)->Fail(UtilCodes::XML_MALFORMED,
                                        "document type declarations are not accepted");
  }

  void Fail(const char* code, const std::string& reason);
  void Start(const char* name, const char** attributes);
  void End();
  void Text(const char* text, int length);
  Node& NodeOf(int node);

  VmDocumentWrite& m_document;
  XML_Parser m_parser = nullptr;
  std::vector<Open> m_open;
  bool m_failed = false;
  std::string m_code;
  std::string m_reason;
  std::string m_name;
  std::string m_attributeName;
  // Element names as they stand in the text, with their id in the document's name pool: most
  // elements repeat a name already seen, and then need neither decoding nor a new string.
  std::deque<std::string> m_rawNames;
  std::unordered_map<std::string_view, int> m_rawNameIds;
  std::vector<std::pair<std::string, std::string>> m_attributes;
};

}  // namespace

// Reaches the nodes of the document being read; the reader is the only writer while it runs.
struct DocumentAccess {
  static VmDocument::Impl& Of(VmDocument& document) { return *document.m_impl; }
};

namespace {

void XmlReader::Fail(const char* code, const std::string& reason) {
  if (m_failed) return;
  m_failed = true;
  m_code = code == nullptr ? UtilCodes::XML_MALFORMED : code;
  m_reason = reason;
  XML_StopParser(m_parser, XML_FALSE);
}

void XmlReader::Start(const char* name, const char** attributes) {
  if (m_open.empty() && std::strcmp(name, kWrapper) == 0 &&
      m_document.GetChildCount(VmDocument::ROOT) == 0) {
    m_open.push_back(Open{VmDocument::ROOT, false, false, true});
    return;
  }
  int depth = static_cast<int>(m_open.size()) + 1;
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
    if (!DecodeName(name, m_name) || m_name.empty()) {
      Fail(UtilCodes::XML_MALFORMED, std::string("unusable element name ") + name);
      return;
    }
    nameId = impl.Intern(m_name);
    m_rawNames.emplace_back(name);
    m_rawNameIds.emplace(m_rawNames.back(), nameId);
  }
  bool hexText = false;
  bool emptyText = false;
  const char* hexPositions = nullptr;
  m_attributes.clear();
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
    std::unordered_set<std::string_view> seen;
    for (const auto& attribute : m_attributes) {
      if (!seen.insert(attribute.first).second) {
        Fail(UtilCodes::XML_MALFORMED, "attribute " + attribute.first + " is given twice");
        return;
      }
    }
  }
  if (hexPositions != nullptr) {
    const char* p = hexPositions;
    while (*p != '\0') {
      if (*p == ' ') {
        ++p;
        continue;
      }
      std::size_t position = 0;
      bool digits = false;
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
  if (m_open.empty() && m_document.GetChildCount(VmDocument::ROOT) > 0) {
    Fail(UtilCodes::XML_MALFORMED, "more than one root element");
    return;
  }
  int node = impl.Add(parent, nameId, nullptr, 0);
  impl.nodes[node].attributes.swap(m_attributes);
  m_open.push_back(Open{node, hexText, emptyText, false});
}

Node& XmlReader::NodeOf(int node) { return DocumentAccess::Of(m_document).nodes[node]; }

void XmlReader::End() {
  Open open = m_open.back();
  m_open.pop_back();
  if (open.wrapper) return;
  Node& n = NodeOf(open.node);
  if (open.emptyText) {
    if (n.hasText) {
      Fail(UtilCodes::XML_MALFORMED, "an element marked as having empty text has text");
      return;
    }
    n.hasText = true;
  } else if (open.hexText) {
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
  Node& n = NodeOf(m_open.back().node);
  n.text.append(text, static_cast<std::size_t>(length));
  n.hasText = true;
}

void XmlReader::Parse(const char* text, std::size_t length) {
  std::unique_ptr<std::remove_pointer<XML_Parser>::type, void (*)(XML_Parser)> parser(
      XML_ParserCreate(nullptr), XML_ParserFree);
  if (!parser) throw std::bad_alloc();
  m_parser = parser.get();
  XML_SetUserData(m_parser, this);
  XML_SetElementHandler(m_parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(m_parser, OnText);
  XML_SetStartDoctypeDeclHandler(m_parser, OnDoctype);

  // XML_Parse takes an int length: long texts go in pieces.
  const std::size_t kPiece = 1u << 30;
  XML_Status status = XML_STATUS_OK;
  std::size_t offset = 0;
  do {
    std::size_t piece = length - offset < kPiece ? length - offset : kPiece;
    bool last = offset + piece == length;
    status = XML_Parse(m_parser, text + offset, static_cast<int>(piece), last ? 1 : 0);
    offset += piece;
  } while (status == XML_STATUS_OK && offset < length);

  if (status != XML_STATUS_OK || m_failed) {
    std::string reason = m_failed ? m_reason : XML_ErrorString(XML_GetErrorCode(m_parser));
    std::string where = "line " + std::to_string(XML_GetCurrentLineNumber(m_parser)) + ", column " +
                        std::to_string(XML_GetCurrentColumnNumber(m_parser) + 1);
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
  reader.Parse(text, length);
  return document.release();
}

VmDocumentWrite* VmDocument::FromXml(const char* text) {
  return FromXml(text, text == nullptr ? 0 : std::strlen(text));
}

int VmDocumentWrite::AddElement(int parent, const char* name, const char* text) {
  if (parent < 0 || static_cast<std::size_t>(parent) >= m_impl->nodes.size()) {
    throw InvalidArgumentException(UtilCodes::DOC_BAD_ELEMENT,
                                   "the document has no parent node " + std::to_string(parent));
  }
  if (name == nullptr || *name == '\0') {
    throw InvalidArgumentException(UtilCodes::DOC_BAD_ELEMENT,
                                   std::string("an element needs a name"));
  }
  return m_impl->Add(parent, m_impl->Intern(name), text, text == nullptr ? 0 : std::strlen(text));
}

void VmDocumentWrite::SetAttribute(int node, const char* name, const char* value) {
  Node& n = m_impl->At(node);
  if (name == nullptr) {
    throw InvalidArgumentException(UtilCodes::DOC_BAD_ATTRIBUTE,
                                   std::string("an attribute needs a name"));
  }
  for (auto it = n.attributes.begin(); it != n.attributes.end(); ++it) {
    if (it->first == name) {
      if (value == nullptr) {
        n.attributes.erase(it);
      } else {
        it->second = value;
      }
      return;
    }
  }
  if (value != nullptr) n.attributes.emplace_back(name, value);
}

void VmDocumentWrite::SetValue(int node, const char* text) {
  Node& n = m_impl->At(node);
  n.hasText = text != nullptr;
  n.text = text == nullptr ? "" : text;
}

}  // namespace Utilities
}  // namespace Velmontari
