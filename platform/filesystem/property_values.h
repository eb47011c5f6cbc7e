// The storage behind a property bag: (key, value) texts kept in one vector sorted by key, byte
// order. A record holds a dozen or two properties, read whole from a file whose lines are
// already in key order, so a flat sorted vector is both the smallest form (one allocation
// besides the longer texts) and the fastest to fill: the property file reader appends.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_PROPERTY_VALUES_H
#define VELMONTARI_PLATFORM_FILESYSTEM_PROPERTY_VALUES_H

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace Velmontari {
namespace FileSystem {

class PropertyValues {
 public:
  using Entry = std::pair<std::string, std::string>;
  using const_iterator = std::vector<Entry>::const_iterator;

  const_iterator begin() const { return m_entries.begin(); }
  const_iterator end() const { return m_entries.end(); }
  std::size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  void clear() { m_entries.clear(); }
  void reserve(std::size_t count) { m_entries.reserve(count); }
  void swap(PropertyValues& other) { m_entries.swap(other.m_entries); }

  const Entry* Find(std::string_view key) const {
    auto at = LowerBound(key);
    return at != m_entries.end() && at->first == key ? &*at : nullptr;
  }

  // Sets key to value, inserting the key at its place when it is new.
  void Set(std::string_view key, std::string_view value) {
    auto at = LowerBound(key);
    if (at != m_entries.end() && at->first == key) {
      at->second.assign(value.data(), value.size());
    } else {
      m_entries.emplace(at, std::piecewise_construct, std::forward_as_tuple(key),
                        std::forward_as_tuple(value));
    }
  }

  // Adds a key that is not held yet; false (and nothing changes) when it is. Keys that come in
  // order are appended in constant time.
  bool Insert(std::string_view key, std::string_view value) {
    auto at = m_entries.end();
    if (!m_entries.empty() && !(std::string_view(m_entries.back().first) < key)) {
      at = LowerBound(key);
      if (at != m_entries.end() && at->first == key) return false;
    }
    m_entries.emplace(at, std::piecewise_construct, std::forward_as_tuple(key),
                      std::forward_as_tuple(value));
    return true;
  }

  void Erase(std::string_view key) {
    auto at = LowerBound(key);
    if (at != m_entries.end() && at->first == key) m_entries.erase(at);
  }

 private:
  std::vector<Entry>::iterator LowerBound(std::string_view key) {
    return std::lower_bound(m_entries.begin(), m_entries.end(), key,
                            [](const Entry& entry, std::string_view k) { return entry.first < k; });
  }
  std::vector<Entry>::const_iterator LowerBound(std::string_view key) const {
    return std::lower_bound(m_entries.begin(), m_entries.end(), key,
                            [](const Entry& entry, std::string_view k) { return entry.first < k; });
  }

  std::vector<Entry> m_entries;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
