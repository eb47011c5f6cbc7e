/*
 * Writes a document as XML text and supplies the name, hex and escaping helpers that the reader
 * uses as well. ToXmlString walks the tree with its own stack, mapping names and escaping values
 * as it goes. Values that XML cannot carry are written as hex, with reserved attributes marking
 * which ones, so that reading can undo it. ToXml copies the result into an allocated C string.
 */
#include <cstring>
#include <string>
#include <vector>

#include "velmontari/platform/utilities/os_memory.h"
#include "velmontari/platform/utilities/str_utils.h"
#include "velmontari/platform/utilities/vm_document.h"
#include "velmontari/platform/utilities/vm_document_tree.h"
#include "velmontari/platform/utilities/xml_names.h"

namespace Velmontari {
namespace Utilities {
namespace XmlNames {

namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

void AppendEscapedByte(std::string& out, unsigned char c) {
  out += '_';
  StrUtils::AppendHexPair(out, c, true);
}

}  // namespace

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
    // An XML name cannot start with a digit or '-', so "1a" becomes "_31a" and "xmlns" becomes
    // "_78mlns". A leading "::" is escaped byte by byte, since '.' cannot come first either.
    if (i == 0 && (reservedStart || !IsAsciiLetter(c))) {
      AppendEscapedByte(out, c);
    } else if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-') {
      out += static_cast<char>(c);
    } else if (c == ':' && i + 1 < n && name[i + 1] == ':') {
      out += '.';
      ++i;
    } else {
      // The characters that carry meaning in mapped names are escaped too, which keeps the mapping
      // reversible: "a_b" becomes "a_5Fb", "a.b" becomes "a_2Eb" and "a:b" becomes "a_3Ab".
      AppendEscapedByte(out, c);
    }
  }
}

bool DecodeName(const char* name, std::string& out) {
  if (std::strpbrk(name, "._") == nullptr) {  // the common case: nothing was mapped
    out.assign(name);
    return true;
  }
  out.clear();
  // A lone underscore is how EncodeName writes the empty name.
  if (name[0] == '_' && name[1] == '\0') return true;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '.') {
      out += "::";
    } else if (*p == '_' && StrUtils::HexPairValue(p + 1) >= 0) {
      int byte = StrUtils::HexPairValue(p + 1);
      if (byte == 0) return false;
      out += static_cast<char>(byte);
      // Skips the two hex digits; the loop's own step passes the underscore.
      p += 2;
    } else {
      out += *p;
    }
  }
  return true;
}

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
    // The lead bytes C0 and C1 could only begin overlong forms, so they are refused here and
    // two-byte codes need no minimum check later.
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
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (end - p < length) return false;
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, such as E0 80 AF, which yields 0x2F, and codes beyond the Unicode
    // range.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return false;
    p += length;
  }
  return true;
}

void AppendHex(std::string& out, const std::string& bytes) {
  for (unsigned char c : bytes) StrUtils::AppendHexPair(out, c, true);
}

bool DecodeHex(const std::string& hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int byte = StrUtils::HexPairValue(hex.data() + i);
    // Zero is the pair "00" and a negative value a non-hex digit. On failure out may hold the
    // bytes decoded so far, so callers must not use it then.
    if (byte <= 0) return false;
    out += static_cast<char>(byte);
  }
  return true;
}

// Unchanged runs are copied in one go, with start marking the first byte not yet written. For
// "a<b", the "a" and "&lt;" are appended at index 1, and the "b" after the loop.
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
      // Escaping this one keeps "]]>", which XML forbids in text, from appearing.
      case '>':
        replacement = "&gt;";
        break;
      // Escaped in text as well, because line-end normalisation would turn a bare carriage return
      // into a line feed.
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

}  // namespace XmlNames

using namespace XmlNames;

std::string VmDocument::ToXmlString() const {
  const std::vector<DocumentNode>& nodes = m_impl->nodes;
  std::string out;
  out.reserve(64 + nodes.size() * 48);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
  out += kWrapper;
  out += ' ';
  out += kWrapperNamespace;
  out += "=\"";
  out += kNamespaceUri;
  out += "\">";

  // One open element of the walk. The name is held as offsets because names can be reallocated as
  // it grows: with "a" and "bc" open, names is "abc" and the ranges are 0 to 1 and 1 to 3.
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
      const DocumentNode& n = nodes[frame.node];
      if (entering) {
        // The reader applies the same limit, also without counting the wrapper, so text nested too
        // deeply for it is not produced.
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
            // Positions count from 0 in attribute order: if the first and third values are unsafe,
            // the list is "0 2".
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
        // An empty text counts as XML-safe, so the two markers exclude each other.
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
        // The empty-text marker is already written, so the short form does not lose the difference
        // between empty and absent text.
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
        // The index advances before the push, which may move the frames and leave the reference
        // dangling; the loop then starts over with a fresh one.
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
    // Line breaks go only between top elements, where the reader drops text inside the wrapper.
    // Within an element they would become part of its text.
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

}  // namespace Utilities
}  // namespace Velmontari
