// The storage behind a property bag: (key, value) texts kept sorted by key, byte order, in one
// heap block: a header, the entries (where each key starts and its value's size, 8 bytes) and,
// after them, the texts themselves, each key followed by its value, each with its NUL. Keys hold
// no NUL (a bag's keys are C texts): a key ends at its NUL. A record holds a dozen or two
// properties, read whole from a file whose lines are already in key order, so one block is both the
// smallest form and the fastest to fill, to read and to free: the property file reader reserves the
// block once (a file's text never grows when parsed: "key=value\n" becomes "key\0value\0"),
// appends, and sorts once at the end only when a file's lines were out of order.
//
// Changing the values (Set, Erase, Append, clear) may move every text: a view or text pointer
// taken from them is valid until they are next changed, moved from or destroyed. A text given to
// Set or Append may lie in the values themselves.
//
// A block's counts and places are 32-bit: its entries and its text each stay below 4 GiB. A
// change or a reserve that needs more throws std::bad_alloc, the values as they were, as when
// the memory cannot be had; as a block that grows doubles its text room, values whose text has
// passed 2 GiB may be refused short of 4 GiB. (A property file is at most 16 MiB.)
#ifndef VELMONTARI_PLATFORM_FILESYSTEM_PROPERTY_VALUES_H
#define VELMONTARI_PLATFORM_FILESYSTEM_PROPERTY_VALUES_H

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "velmontari/platform/platform_export.h"

namespace Velmontari {
namespace FileSystem {

class VM_PLATFORM_API PropertyValues {
  struct Block;
  struct Slot;

 public:
  // One property. Both views end before a NUL that the values hold, so data() is a C text.
  struct Entry {
    std::string_view first;   // the key, never empty
    std::string_view second;  // the value
  };

  // Walks the entries in key order; what it points at is an Entry made from the values' own
  // texts, as valid as they are.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Entry;

    // What operator-> answers: the entry, held for as long as the expression lasts.
    class Arrow {
     public:
      const Entry* operator->() const { return &m_entry; }

     private:
      friend class const_iterator;
      explicit Arrow(const Entry& entry) : m_entry(entry) {}
      Entry m_entry;
    };

    const_iterator() = default;
    Entry operator*() const { return EntryOf(m_text, *m_slot); }
    Arrow operator->() const { return Arrow(**this); }
    const_iterator& operator++() {
      ++m_slot;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++m_slot;
      return before;
    }
    bool operator==(const const_iterator& other) const { return m_slot == other.m_slot; }
    bool operator!=(const const_iterator& other) const { return m_slot != other.m_slot; }

   private:
    friend class PropertyValues;
    const_iterator(const Slot* slot, const char* text) : m_slot(slot), m_text(text) {}
    const Slot* m_slot = nullptr;
    const char* m_text = nullptr;
  };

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

  const_iterator begin() const {
    return m_block == nullptr ? const_iterator() : const_iterator(Slots(m_block), Text(m_block));
  }
  const_iterator end() const {
    return m_block == nullptr ? const_iterator()
                              : const_iterator(Slots(m_block) + m_block->count, Text(m_block));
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

  // Key's entry, or nothing when key is absent.
  std::optional<Entry> Find(std::string_view key) const {
    const Slot* at = FindSlot(key);
    if (at == nullptr) return std::nullopt;
    return EntryOf(Text(m_block), *at);
  }

  // Lets shorten rewrite key's value where it lies: shorten(text, size) gets the value's text
  // and size and returns the size it leaves, no more than size (the values end it with a NUL).
  // False, with nothing done, when key is absent.
  template <class Shorten>
  bool ShortenInPlace(std::string_view key, Shorten shorten) {
    Slot* at = const_cast<Slot*>(FindSlot(key));
    if (at == nullptr) return false;
    char* text = Text(m_block) + at->key + key.size() + 1;
    const std::size_t size = shorten(text, static_cast<std::size_t>(at->valueSize));
    text[size] = '\0';
    at->valueSize = static_cast<Size>(size);
    return true;
  }

  // Sets key to value, inserting the key at its place when it is new.
  void Set(std::string_view key, std::string_view value);

  // Appends an entry without looking at the order; SortAndCheckUnique puts the entries in order
  // once they are all in.
  void Append(std::string_view key, std::string_view value) {
    // The file reader reserves the room for all its entries: they go in without a call.
    assert(key.find('\0') == std::string_view::npos);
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
    new (Slots(block) + block->count) Slot{block->textUsed, static_cast<Size>(value.size())};
    block->textUsed += static_cast<Size>(bytes);
    ++block->count;
  }

  // Appends the lines of text, lines line feeds in all, the last of them its last byte: each
  // line a key, '=' and a value, with no escape in either, the key ending at the line's first
  // '='. lineFeeds and equals mark where the text's line feeds and '=' are (bit i % 64 of word
  // i / 64 for byte i, as PropertyTextMarks gives them). The whole text is copied at once and
  // the lines are cut where the marks put them, which costs far less than appending them one by
  // one. False, with the values as they were, when a line has no '=' or starts with one, or
  // when the text does not end with a line feed.
  bool AppendLines(const char* text, std::size_t length, std::size_t lines,
                   const std::uint64_t* lineFeeds, const std::uint64_t* equals);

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

  // Counts, sizes and places within a block: a block never holds 4 GiB or more.
  using Size = std::uint32_t;

  // A block is this header, entryRoom slots and textRoom bytes of text. Each entry's text is
  // its key, a NUL, its value and a NUL, one after the other: a slot names where the key
  // starts and the value's size (a value may hold a NUL).
  struct Block {
    Size count;      // entries in use
    Size entryRoom;  // entries there is room for
    Size textUsed;   // bytes of the text area in use (with texts no entry names any more)
    Size textRoom;   // bytes of the text area
  };
  struct Slot {
    Size key;  // where the key starts in the text area
    Size valueSize;
  };

  static Slot* Slots(Block* block) { return reinterpret_cast<Slot*>(block + 1); }
  static const Slot* Slots(const Block* block) { return reinterpret_cast<const Slot*>(block + 1); }
  static char* Text(Block* block) {
    return reinterpret_cast<char*>(Slots(block) + block->entryRoom);
  }
  static const char* Text(const Block* block) {
    return reinterpret_cast<const char*>(Slots(block) + block->entryRoom);
  }
  static Entry EntryOf(const char* text, const Slot& slot) {
    const std::string_view key(text + slot.key);
    return Entry{key, std::string_view(key.data() + key.size() + 1, slot.valueSize)};
  }
  static Block* Allocate(std::size_t entryRoom, std::size_t textRoom);
  static void Free(Block* block) noexcept;

  // Whether the stored key own comes before key in byte order; and whether it is key. A
  // record's keys are short and mostly differ in their first bytes: compared here byte by byte,
  // they answer without a call, which costs more than the few bytes compared (keys such as
  // "item-spec" and "item-uid" share six). A stored key ends at its NUL, which comes before
  // every other byte of a key: a key comes after the keys it starts with. A key asked for may
  // hold a NUL where own ends: own is then shorter, and the bytes after its NUL (its value) are
  // not compared.
  static bool KeyBefore(const char* own, std::string_view key) {
    for (std::size_t i = 0; i < key.size(); ++i) {
      const auto byte = static_cast<unsigned char>(own[i]);
      const auto asked = static_cast<unsigned char>(key[i]);
      // Where own ends (byte 0), own is the shorter: it comes before.
      if (byte != asked || byte == 0) return byte <= asked;
    }
    return false;  // own is key, or starts with it
  }
  // KeyIs is asked only of the slot LowerBound found, whose key does not come before key: it
  // differs from key before it ends, or it is no shorter, so no byte past its NUL is read.
  static bool KeyIs(const char* own, std::string_view key) {
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (own[i] != key[i]) return false;
    }
    return own[key.size()] == '\0';
  }
  // The same order between two stored keys.
  static bool StoredKeyBefore(const char* a, const char* b) {
    for (;; ++a, ++b) {
      if (*a != *b || *a == '\0') {
        return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
      }
    }
  }
  // Orders slots by their keys in the text area text.
  struct SlotBefore {
    const char* text;
    bool operator()(const Slot& a, const Slot& b) const {
      return StoredKeyBefore(text + a.key, text + b.key);
    }
  };
  // Whether each key comes before the next: the slots need no sort and hold no key twice.
  bool InKeyOrder() const;
  // The first slot whose key does not come before key (the end when there is none).
  const Slot* LowerBound(std::string_view key) const {
    if (m_block == nullptr) return nullptr;
    const char* text = Text(m_block);
    return std::lower_bound(
        Slots(m_block), Slots(m_block) + m_block->count, key,
        [text](const Slot& slot, std::string_view k) { return KeyBefore(text + slot.key, k); });
  }
  // Key's slot, or null.
  const Slot* FindSlot(std::string_view key) const {
    const Slot* at = LowerBound(key);
    if (at == nullptr || at == Slots(m_block) + m_block->count) return nullptr;
    return KeyIs(Text(m_block) + at->key, key) ? at : nullptr;
  }

  // Makes room for entries more entries and textBytes more bytes of text. When the block had to
  // be replaced, the old one is returned, for the caller to free once it no longer copies from
  // it (a text given to Set may lie there); otherwise null.
  Block* MakeRoom(std::size_t entries, std::size_t textBytes);
  void AppendGrowing(std::string_view key, std::string_view value);
  // Copies key, value and their NULs to the end of the text area, which has the room; their
  // slot. key holds no NUL.
  Slot Store(std::string_view key, std::string_view value);
  // The text bytes the slots [first, last) of the text area text name, each text with its NUL.
  static std::size_t TextOf(const char* text, const Slot* first, const Slot* last);

  Block* m_block = nullptr;
};

inline void swap(PropertyValues& a, PropertyValues& b) noexcept { a.swap(b); }

}  // namespace FileSystem
}  // namespace Velmontari

#endif
