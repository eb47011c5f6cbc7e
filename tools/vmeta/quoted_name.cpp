/*
 * Decides whether a path can be printed as it is and, if not, builds its quoted form. Both the
 * decision and the escaping walk the text by UTF-8 sequences, so readable non-ASCII letters
 * survive inside quotes.
 */
#include "quoted_name.h"

#include "velmontari/platform/utilities/utf8.h"

namespace Velmontari {
namespace Tools {

namespace {

// The length of the UTF-8 sequence at text[at], or 0 when none starts there. Names hold no NUL.
std::size_t SequenceAt(const std::string& text, std::size_t at) {
  return _utfseqlen(text.c_str() + at);
}

bool NeedsQuotes(const std::string& path) {
  if (path.empty()) return false;
  if (path.front() == ' ' || path.back() == ' ') return true;
  if (path.find(" -> ") != std::string::npos) return true;
  // Taken as unsigned, since bytes from 0x80 up could otherwise be negative and pass for control
  // characters.
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') return true;
  }
  return !IsValidUtf8(path);
}

// Always writes three digits, so a digit that follows in the name is not read as part of the
// escape. For 0xff they are 3, 7 and 7.
void Octal(std::string& out, unsigned char c) {
  out += '\\';
  out += static_cast<char>('0' + ((c >> 6) & 7));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace

bool IsValidUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = SequenceAt(text, at);
    // A length of 0 must stop the loop, which could not advance.
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string QuotedName(const std::string& path) {
  if (!NeedsQuotes(path)) return path;
  std::string out = "\"";
  for (std::size_t at = 0; at < path.size();) {
    const unsigned char c = static_cast<unsigned char>(path[at]);
    const std::size_t length = SequenceAt(path, at);
    if (length > 1) {
      out.append(path, at, length);
      at += length;
      continue;
    }
    // An invalid byte is passed singly, so a valid sequence right after it is still recognised.
    ++at;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (length == 0 || c < 0x20 || c == 0x7f) {
          Octal(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace Tools
}  // namespace Velmontari
