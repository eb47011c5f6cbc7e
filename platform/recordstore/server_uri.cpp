/*
 * Recognises PostgreSQL URIs and splits one into a text fit for messages and a list of password
 * spellings. The constructor collects both, and Scrubbed later replaces those spellings in texts
 * from libpq or the server.
 */
#include "velmontari/platform/recordstore/server_uri.h"

#include <cctype>
#include <cstring>

namespace Velmontari {
namespace RecordStore {

namespace {

const char* const kSchemes[] = {"postgresql://", "postgres://"};

// The scheme's length when uri starts with one of libpq's URI schemes, else 0.
std::size_t SchemeLength(const std::string& uri) {
  // The comparison is case-sensitive and includes the "://", so neither scheme can be taken for
  // the other.
  for (const char* scheme : kSchemes) {
    std::size_t length = std::strlen(scheme);
    if (uri.compare(0, length, scheme) == 0) return length;
  }
  return 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Percent-decoding as libpq does it; a malformed escape is kept as it stands.
std::string Decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two hex digits must follow: "%41" gives 'A', while "%4" at the end stays as it is.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

bool IsServerUri(const std::string& setting) { return SchemeLength(setting) != 0; }

ServerUri::ServerUri(const std::string& uri) {
  std::size_t scheme = SchemeLength(uri);
  std::string rest = uri.substr(scheme);
  m_shown = uri.substr(0, scheme);
  // libpq takes what comes before the first '@' as the user part, unless a '/' comes first; a
  // password holding an '@' of its own is hidden whole, and so is each piece of it.
  std::size_t end = rest.find('/');
  // For "bob:a@b@host/db" this finds the last '@' before the '/'. The secrets become "a@b", "a"
  // and "b", and the shown text is "bob@host/db".
  std::size_t at = rest.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at != std::string::npos && (end == std::string::npos || at < end)) {
    std::string user = rest.substr(0, at);
    std::size_t colon = user.find(':');
    if (colon != std::string::npos) {
      std::string password = user.substr(colon + 1);
      m_secrets.push_back(password);
      for (std::size_t start = 0; start <= password.size();) {
        std::size_t piece = password.find('@', start);
        if (piece == std::string::npos) piece = password.size();
        if (piece > start) m_secrets.push_back(password.substr(start, piece - start));
        start = piece + 1;
      }
      user.erase(colon);
    }
    m_shown += user.substr(0, user.find('@')) + "@";
    rest.erase(0, at + 1);
  }
  std::size_t query = rest.find('?');
  m_shown += rest.substr(0, query);
  if (query == std::string::npos) return;
  std::string kept;
  std::size_t start = query + 1;
  while (start <= rest.size()) {
    std::size_t end = rest.find('&', start);
    if (end == std::string::npos) end = rest.size();
    std::string parameter = rest.substr(start, end - start);
    std::size_t equals = parameter.find('=');
    // The name is decoded before comparing, so "pass%77ord" is left out of the shown text as well.
    if (Decoded(parameter.substr(0, equals)) == "password") {
      if (equals != std::string::npos) m_secrets.push_back(parameter.substr(equals + 1));
    } else if (!parameter.empty()) {
      kept += (kept.empty() ? "?" : "&") + parameter;
    }
    start = end + 1;
  }
  m_shown += kept;
  // Messages may quote a password in its decoded form. The count is taken first because the loop
  // lengthens the list it reads.
  std::size_t written = m_secrets.size();
  for (std::size_t i = 0; i < written; ++i) m_secrets.push_back(Decoded(m_secrets[i]));
}

std::string ServerUri::Scrubbed(std::string text) const {
  for (const std::string& secret : m_secrets) {
    // An empty secret would match everywhere and the replacing would never end.
    if (secret.empty()) continue;
    // The search goes on behind the inserted "***", so a password of "*" does not match its own
    // replacement. The whole password comes before its pieces in the list and is replaced in one
    // go.
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

}  // namespace RecordStore
}  // namespace Velmontari
