/*
 * Computes MD5 digests through libcrypto functions looked up at run time. The constructor gets the
 * function table and starts a context, Add feeds it bytes, Finish turns the result into hex text,
 * and the destructor frees the context. DigestFile drives that sequence over a descriptor the
 * caller opened and still has to close, and stops at the first failure.
 */
#include "velmontari/platform/filesystem/md5.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "velmontari/platform/utilities/loaded_library.h"
#include "velmontari/platform/utilities/str_utils.h"

#ifndef VM_LIBCRYPTO_SONAME
#define VM_LIBCRYPTO_SONAME "libcrypto.so.3"
#endif

namespace Velmontari {
namespace FileSystem {

namespace {

// The few functions of libcrypto a digest takes, resolved by name once.
struct Crypto {
  decltype(&EVP_MD_CTX_new) contextNew = nullptr;
  decltype(&EVP_MD_CTX_free) contextFree = nullptr;
  decltype(&EVP_md5) md5 = nullptr;
  decltype(&EVP_DigestInit_ex) init = nullptr;
  decltype(&EVP_DigestUpdate) update = nullptr;
  decltype(&EVP_DigestFinal_ex) finish = nullptr;

  std::vector<Utilities::LibrarySymbol> Entries() {
    return {Utilities::Symbol("EVP_MD_CTX_new", contextNew),
            Utilities::Symbol("EVP_MD_CTX_free", contextFree),
            Utilities::Symbol("EVP_md5", md5),
            Utilities::Symbol("EVP_DigestInit_ex", init),
            Utilities::Symbol("EVP_DigestUpdate", update),
            Utilities::Symbol("EVP_DigestFinal_ex", finish)};
  }
};

// Sets why only on failure, to the library name followed by the loader's error.
const Crypto* LoadCrypto(std::string& why) {
  std::string error;
  const Crypto* crypto = Utilities::LoadTable<Crypto>(VM_LIBCRYPTO_SONAME, &error);
  if (crypto == nullptr) why = "cannot load " VM_LIBCRYPTO_SONAME ": " + error;
  return crypto;
}

}  // namespace

Md5::Md5() {
  const Crypto* crypto = LoadCrypto(m_why);
  if (crypto == nullptr) return;
  EVP_MD_CTX* context = crypto->contextNew();
  if (context == nullptr || crypto->init(context, crypto->md5(), nullptr) != 1) {
    // m_context is still null here, so Ok() is false and Add and Finish return false without
    // calling libcrypto.
    if (context != nullptr) crypto->contextFree(context);
    m_why = "cannot start an MD5 digest";
    return;
  }
  m_context = context;
}

Md5::~Md5() {
  std::string ignored;
  // A non-null context means the constructor already got the table, hence no null check on it.
  if (m_context != nullptr) LoadCrypto(ignored)->contextFree(static_cast<EVP_MD_CTX*>(m_context));
}

bool Md5::Add(const void* bytes, std::size_t count) {
  std::string ignored;
  return m_context != nullptr &&
         LoadCrypto(ignored)->update(static_cast<EVP_MD_CTX*>(m_context), bytes, count) == 1;
}

bool Md5::Finish(char hex[33]) {
  // Emptied first, so a failed call leaves an empty string instead of stale text.
  hex[0] = '\0';
  std::string ignored;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (m_context == nullptr ||
      LoadCrypto(ignored)->finish(static_cast<EVP_MD_CTX*>(m_context), digest, &length) != 1 ||
      length != 16)
    return false;
  for (unsigned int i = 0; i < 16; ++i) {
    // Byte i fills characters 2i and 2i+1: digest[15] lands in hex[30] and hex[31], leaving
    // hex[32] for the NUL.
    Utilities::StrUtils::WriteHexPair(hex + 2 * i, digest[i], false);
  }
  hex[32] = '\0';
  return true;
}

int DigestFile(int fd, char hex[33], std::int64_t& size, std::string& why) {
  hex[0] = '\0';
  size = 0;
  Md5 digest;
  if (!digest.Ok()) {
    why = digest.Why();
    return EIO;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // Large reads keep the system-call cost far below the hashing cost.
  constexpr std::size_t kChunk = 1 << 20;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), kChunk);
    // A signal arrived before any byte was read; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return errno;
    }
    if (n == 0) break;
    if (!digest.Add(buffer.get(), static_cast<std::size_t>(n))) {
      why = "the digest failed";
      return EIO;
    }
    // Short reads are fine, since only a read of 0 ends the loop. After a later error, size keeps
    // the count hashed so far.
    size += n;
  }
  if (!digest.Finish(hex)) {
    why = "the digest failed";
    return EIO;
  }
  return 0;
}

}  // namespace FileSystem
}  // namespace Velmontari
