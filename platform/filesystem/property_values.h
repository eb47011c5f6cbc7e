// The storage behind a property bag: (key, value) texts kept in one vector sorted by key, byte
// order. A record holds a dozen or two properties, read whole from a file whose lines are
// already in key order, so a flat sorted vector is both the smallest form (one allocation
// besides the longer texts) and the fastest to fill: the property file reader appends, and
// sorts once at the end only when a file's lines were out of order.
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

  // Appends an entry without looking at the order; SortAndCheckUnique puts the entries in order
  // once they are all in.
  void Append(std::string_view key, std::string_view value) {
    m_entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                           std::forward_as_tuple(value));
  }

  // Puts appended entries in key order with one sort (none when they came in order, as a
  // writer leaves them), so that any order reads in n log n time; false when a key is held
  // twice.
  bool SortAndCheckUnique() {
    auto notBefore = [](const Entry& a, const Entry& b) { return !(a.first < b.first); };
    if (std::adjacent_find(m_entries.begin(), m_entries.end(), notBefore) == m_entries.end()) {
      return true;
    }
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.first < b.first; });
    return std::adjacent_find(m_entries.begin(), m_entries.end(),
                              [](const Entry& a, const Entry& b) { return a.first == b.first; }) ==
           m_entries.end();
  }

  // Puts appended entries in key order, keeping of each key only its last entry (what Set one
  // entry after the other would leave), with one stable sort (none when they came in strict
  // order), so that a text from outside that names its keys in any order, or a key many times,
  // reads in n log n time.
  void SortKeepingLast() {
    auto notBefore = [](const Entry& a, const Entry& b) { return !(a.first < b.first); };
    if (std::adjacent_find(m_entries.begin(), m_entries.end(), notBefore) == m_entries.end()) {
      return;
    }
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
    auto kept = m_entries.begin();
    for (auto at = m_entries.begin(); at != m_entries.end(); ++at) {
      auto next = at + 1;
      if (next != m_entries.end() && next->first == at->first) continue;  // a later one wins
      if (kept != at) *kept = std::move(*at);
      ++kept;
    }
    m_entries.erase(kept, m_entries.end());
  }

  void Erase(std::string_view key) {
    auto at = LowerBound(key);
    if (at != m_entries.end() && at->first == key) m_entries.erase(at);
  }

 private:
  // Whether entry's key comes before key in byte order. The keys of a record mostly differ in
  // their first byte, which then answers without comparing the rest.
  static bool KeyBefore(const Entry& entry, std::string_view key) {
    const std::string& own = entry.first;
    if (!own.empty() && !key.empty() && own[0] != key[0]) {
      return static_cast<unsigned char>(own[0]) < static_cast<unsigned char>(key[0]);
    }
    return std::string_view(own) < key;
  }
  std::vector<Entry>::iterator LowerBound(std::string_view key) {
    return std::lower_bound(m_entries.begin(), m_entries.end(), key, KeyBefore);
  }
  std::vector<Entry>::const_iterator LowerBound(std::string_view key) const {
    return std::lower_bound(m_entries.begin(), m_entries.end(), key, KeyBefore);
  }

  std::vector<Entry> m_entries;
};

}  // namespace FileSystem
}  // namespace Velmontari

#endif
