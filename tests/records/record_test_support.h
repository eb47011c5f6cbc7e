// Small helpers shared by the record tests: a session held for one test, and the keys and
// values of a record as a map.
#ifndef VELMONTARI_TESTS_RECORDS_RECORD_TEST_SUPPORT_H
#define VELMONTARI_TESTS_RECORDS_RECORD_TEST_SUPPORT_H

#include <map>
#include <memory>
#include <string>

#include "velmontari/records/metadata_record.h"
#include "velmontari/session/metadata_factory.h"
#include "velmontari/session/metadata_output.h"

namespace Velmontari {
namespace Metadata {
namespace Testing {

inline std::unique_ptr<MetadataOutput> NewSession() {
  return std::unique_ptr<MetadataOutput>(MetadataFactory::NewMetadataOutput());
}

// Every key of the record with its value, through the record's own interface.
inline std::map<std::string, std::string> Properties(const MetadataRecord& record) {
  std::map<std::string, std::string> result;
  std::unique_ptr<Utilities::ConstIterator<char*>> keys(record.GetCustomKeys());
  while (keys->HasNext()) {
    const char* key = keys->Next();
    const char* value = record.GetCustomValue(key);
    result[key] = value != nullptr ? value : "(null)";
  }
  return result;
}

}  // namespace Testing
}  // namespace Metadata
}  // namespace Velmontari

#endif
