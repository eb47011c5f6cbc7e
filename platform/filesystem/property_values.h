// The storage behind a property bag: (key, value) texts kept sorted by key, byte order, in one
// heap block: a header, the entries (a view of each key and value) and, after them, the texts
// themselves, each with its NUL. A record holds a dozen or two properties, read whole from a file
// whose lines are already in key order, so one block is both the smallest form and the fastest to
// fill, to read and to free: the property file reader reserves the block once (a file's text never
// grows when parsed: "key=value\n" becomes "key\0value\0"), appends, and sorts once at the end
// only when a file's lines were out of order.
//
// Changing the values (Set, Erase, Append, clear) may move every text: a view or text pointer
// taken from them is valid until they are next changed, moved from or destroyed. A text given to
// Set or Append may lie in the values themselves.
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_PROPERTY_VALUES_H
#define VELMONTARI_PLATFORM_FILESYSTEM_PROPERTY_VALUES_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

class VM_PLATFORM_API PropertyValues {
 public:
  // One property. Both views end before a NUL that the values hold, so data() is a C text.
  struct Entry {
    std::string_view first;   // the key, never empty
    std::string_view second;  // the value
  };
  using const_iterator = const Entry*;

  PropertyValues() = default;
  PropertyValues(const PropertyValues& other);
  PropertyValues& operator=(const PropertyValues& other);
  PropertyValues(PropertyValues&& other) noexcept : m_block(other.m_block) {
    other.m_block = nullptr;
  }
  PropertyValues& operator=(PropertyValues&& other) noexcept {
    swap(other);
    return *this;
  }
  ~PropertyValues() { Free(m_block); }

  const_iterator begin() const { return m_block == nullptr ? nullptr : Entries(m_block); }
  const_iterator end() const {
    return m_block == nullptr ? nullptr : Entries(m_block) + m_block->count;
  }
  std::size_t size() const { return m_block == nullptr ? 0 : m_block->count; }
  bool empty() const { return size() == 0; }
  // Removes every entry; the room stays.
  void clear() {
    if (m_block != nullptr) m_block->count = m_block->textUsed = 0;
  }
  // Room for entries entries whose keys and values take textBytes bytes with their NULs, in all.
  void Reserve(std::size_t entries, std::size_t textBytes);
  void swap(PropertyValues& other) noexcept { std::swap(m_block, other.m_block); }
  // Asks the processor to bring the values' memory into its cache ahead of their use: values
  // made on another core cost a miss on every line at their first look-up. Changes nothing; a
  // record's properties fit in the lines asked for.
  void Prefetch() const {
    const char* at = reinterpret_cast<const char*>(m_block);
    if (at == nullptr) return;
    for (int line = 0; line < kPrefetchLines; ++line) __builtin_prefetch(at + 64 * line);
  }

  const Entry* Find(std::string_view key) const {
    const Entry* at = LowerBound(begin(), end(), key);
    return at != end() && at->first == key ? at : nullptr;
  }

  // Lets shorten rewrite key's value where it lies: shorten(text, size) gets the value's text
  // and size and returns the size it leaves, no more than size (the values end it with a NUL).
  // False, with nothing done, when key is absent.
  template <class Shorten>
  bool ShortenInPlace(std::string_view key, Shorten shorten) {
    const Entry* found = Find(key);
    if (found == nullptr) return false;
    Entry& at = Entries(m_block)[found - begin()];
    char* text = const_cast<char*>(at.second.data());  // the values' own text
    const std::size_t size = shorten(text, at.second.size());
    text[size] = '\0';
    at.second = std::string_view(text, size);
    return true;
  }

  // Sets key to value, inserting the key at its place when it is new.
  void Set(std::string_view key, std::string_view value);

  // Appends an entry without looking at the order; SortAndCheckUnique puts the entries in order
  // once they are all in.
  void Append(std::string_view key, std::string_view value) {
    // The file reader reserves the room for all its entries: they go in without a call.
    Block* block = m_block;
    const std::size_t bytes = key.size() + value.size() + 2;
    if (block == nullptr || block->count == block->entryRoom ||
        bytes > block->textRoom - block->textUsed) {
      AppendGrowing(key, value);
      return;
    }
    char* text = Text(block) + block->textUsed;
    if (!key.empty()) std::memcpy(text, key.data(), key.size());
    text[key.size()] = '\0';
    char* valueText = text + key.size() + 1;
    if (!value.empty()) std::memcpy(valueText, value.data(), value.size());
    valueText[value.size()] = '\0';
    block->textUsed += bytes;
    new (Entries(block) + block->count)
        Entry{std::string_view(text, key.size()), std::string_view(valueText, value.size())};
    ++block->count;
  }

  // Puts appended entries in key order with one sort (none when they came in order, as a
  // writer leaves them), so that any order reads in n log n time; false when a key is held
  // twice.
  bool SortAndCheckUnique();

  // Puts appended entries in key order, keeping of each key only its last entry (what Set one
  // entry after the other would leave), with one stable sort (none when they came in strict
  // order), so that a text from outside that names its keys in any order, or a key many times,
  // reads in n log n time.
  void SortKeepingLast();

  void Erase(std::string_view key);

 private:
  static constexpr int kPrefetchLines = 8;

  struct Block {
    std::size_t count;      // entries in use
    std::size_t entryRoom;  // entries there is room for
    std::size_t textUsed;   // bytes of the text area in use (with texts no entry names any more)
    std::size_t textRoom;   // bytes of the text area
  };
  static Entry* Entries(Block* block) { return reinterpret_cast<Entry*>(block + 1); }
  static const Entry* Entries(const Block* block) {
    return reinterpret_cast<const Entry*>(block + 1);
  }
  static char* Text(Block* block) {
    return reinterpret_cast<char*>(Entries(block) + block->entryRoom);
  }
  static Block* Allocate(std::size_t entryRoom, std::size_t textRoom);
  static void Free(Block* block) noexcept;

  // Whether entry's key comes before key in byte order. The keys of a record mostly differ in
  // their first byte, which then answers without comparing the rest.
  static bool KeyBefore(const Entry& entry, std::string_view key) {
    const std::string_view own = entry.first;
    if (!own.empty() && !key.empty() && own[0] != key[0]) {
      return static_cast<unsigned char>(own[0]) < static_cast<unsigned char>(key[0]);
    }
    return own < key;
  }
  static const Entry* LowerBound(const Entry* first, const Entry* last, std::string_view key) {
    return std::lower_bound(first, last, key, KeyBefore);
  }

  // Makes room for entries more entries and textBytes more bytes of text. When the block had to
  // be replaced, the old one is returned, for the caller to free once it no longer copies from
  // it (a text given to Set may lie there); otherwise null.
  Block* MakeRoom(std::size_t entries, std::size_t textBytes);
  void AppendGrowing(std::string_view key, std::string_view value);
  // Copies text and a NUL to the end of the text area, which has the room; the copy's view.
  std::string_view Store(std::string_view text);

  Block* m_block = nullptr;
};

inline void swap(PropertyValues& a, PropertyValues& b) noexcept { a.swap(b); }

}  // namespace FileSystem
}  // namespace Velmontari

#endif
