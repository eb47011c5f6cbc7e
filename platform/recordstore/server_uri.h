// The libpq connection URI of a record store on a PostgreSQL server, as VM_RECORD_STORE gives
// it, and the form of it that texts may show: without the password of its user part or of a
// password parameter, so that no error text, log or trace ever holds one.
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_SERVER_URI_H
#define VELMONTARI_PLATFORM_RECORDSTORE_SERVER_URI_H

#include <string>
#include <vector>

namespace Velmontari {
namespace RecordStore {

// True when setting is a libpq URI (postgresql:// or postgres://) rather than a file path.
bool IsServerUri(const std::string& setting);

class ServerUri {
 public:
  explicit ServerUri(const std::string& uri);

  // The URI without any password, for texts.
  const std::string& Shown() const { return m_shown; }
  // text with every password of the URI in it (as written or decoded) replaced by "***".
  std::string Scrubbed(std::string text) const;

 private:
  std::string m_shown;
  std::vector<std::string> m_secrets;
};

}  // namespace RecordStore
}  // namespace Velmontari

#endif
