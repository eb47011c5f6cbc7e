// What a record store does for a connection, whichever kind it is (a SQLite file or a
// PostgreSQL server): read, store and delete the records of paths. The connection's state keeps
// the current record, its search and the file-system facts, and hands these calls to its store.
// Failures set the information text of the connection's report.
#ifndef VELMONTARI_PLATFORM_RECORDSTORE_STORE_CONNECTION_H
#define VELMONTARI_PLATFORM_RECORDSTORE_STORE_CONNECTION_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace Velmontari {
namespace RecordStore {

// Receives the stored attributes of a record, each code once, by code.
class AttributeSink {
 public:
  virtual void Add(std::int32_t code, const char* bytes, std::size_t length) = 0;

 protected:
  ~AttributeSink() = default;
};

class StoreConnection {
 public:
  // The attributes a put writes: code -> bytes.
  using Updates = std::map<std::int32_t, std::string>;

  virtual ~StoreConnection() = default;
  // Reads the record (path, kind) into sink; *found says whether the record exists.
  virtual int Load(const std::string& path, int kind, AttributeSink& sink, bool* found) = 0;
  // Writes updates into the record (path, kind), creating it, in one transaction: all or none.
  virtual int Put(const std::string& path, int kind, const Updates& updates) = 0;
  // Deletes the record (path, kind) and its attributes; VEL_NO_RECORD when there is none.
  virtual int Delete(const std::string& path, int kind) = 0;
};

}  // namespace RecordStore
}  // namespace Velmontari

#endif
