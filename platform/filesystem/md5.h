// The MD5 digest of bytes, as the lowercase hex text a record's checksum holds, through
// OpenSSL's libcrypto, which is loaded on the first digest taken.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_MD5_H
#define VELMONTARI_PLATFORM_FILESYSTEM_MD5_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace Velmontari {
namespace FileSystem {

class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  // False when libcrypto cannot be loaded or the digest cannot start; Why() tells.
  bool Ok() const { return m_context != nullptr; }
  const std::string& Why() const { return m_why; }
  bool Add(const void* bytes, std::size_t count);
  // The digest of everything added, 32 hex characters and a NUL; false when it fails.
  bool Finish(char hex[33]);

 private:
  void* m_context = nullptr;
  std::string m_why;
};

// Reads the open regular file fd from where it stands to its end into a digest: 0, with hex
// and the bytes read in size, or an errno value (EIO: the digest failed) with why set.
int DigestFile(int fd, char hex[33], std::int64_t& size, std::string& why);

}  // namespace FileSystem
}  // namespace Velmontari

#endif
