#include "velmontari/platform/filesystem/property_values.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>

namespace Velmontari {
namespace FileSystem {

namespace {

// The room a block made by growing has at least: a record's dozen properties in one block.
constexpr std::size_t kFirstEntries = 8;
constexpr std::size_t kFirstText = 128;

// The first marked byte of [from, end), or end when none is; words marks the text (see
// AppendLines).
std::size_t NextMarked(const std::uint64_t* words, std::size_t from, std::size_t end) {
  std::size_t word = from / 64;
  std::uint64_t bits = words[word] & (~std::uint64_t{0} << (from % 64));
  while (bits == 0) {
    if (++word * 64 >= end) return end;
    bits = words[word];
  }
  const std::size_t at = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
  return at < end ? at : end;
}

}  // namespace

std::size_t PropertyValues::TextOf(const char* text, const Slot* first, const Slot* last) {
  std::size_t bytes = 0;
  for (; first != last; ++first) bytes += std::strlen(text + first->key) + first->valueSize + 2;
  return bytes;
}

PropertyValues::PropertyValues(const PropertyValues& other) {
  if (other.empty()) return;
  const Slot* first = Slots(other.m_block);
  const Slot* last = first + other.m_block->count;
  const char* text = Text(other.m_block);
  m_block = Allocate(other.size(), TextOf(text, first, last));
  for (const Slot* at = first; at != last; ++at) {
    const Entry entry = EntryOf(text, *at);
    new (Slots(m_block) + m_block->count) Slot(Store(entry.first, entry.second));
    ++m_block->count;
  }
}

PropertyValues& PropertyValues::operator=(const PropertyValues& other) {
  if (this != &other) {
    PropertyValues copy(other);
    swap(copy);
  }
  return *this;
}

PropertyValues::Block* PropertyValues::Allocate(std::size_t entryRoom, std::size_t textRoom) {
  // Every count, size and place in a block is a Size.
  constexpr std::size_t kMost = std::numeric_limits<Size>::max();
  if (entryRoom > kMost || textRoom > kMost) throw std::bad_alloc();
  auto* block =
      static_cast<Block*>(::operator new(sizeof(Block) + entryRoom * sizeof(Slot) + textRoom));
  block->count = 0;
  block->entryRoom = static_cast<Size>(entryRoom);
  block->textUsed = 0;
  block->textRoom = static_cast<Size>(textRoom);
  return block;
}

void PropertyValues::Free(Block* block) noexcept { ::operator delete(block); }

PropertyValues::Slot PropertyValues::Store(std::string_view key, std::string_view value) {
  assert(key.find('\0') == std::string_view::npos);
  char* at = Text(m_block) + m_block->textUsed;
  if (!key.empty()) std::memcpy(at, key.data(), key.size());
  at[key.size()] = '\0';
  char* valueText = at + key.size() + 1;
  if (!value.empty()) std::memcpy(valueText, value.data(), value.size());
  valueText[value.size()] = '\0';
  const Slot slot{m_block->textUsed, static_cast<Size>(value.size())};
  m_block->textUsed += static_cast<Size>(key.size() + value.size() + 2);
  return slot;
}

PropertyValues::Block* PropertyValues::MakeRoom(std::size_t entries, std::size_t textBytes) {
  Block* old = m_block;
  if (old != nullptr && entries <= old->entryRoom - old->count &&
      textBytes <= old->textRoom - old->textUsed) {
    return nullptr;
  }
  const std::size_t count = size();
  const std::size_t entryNeed = count + entries;
  const std::size_t textNeed =
      (old == nullptr ? 0 : TextOf(Text(old), Slots(old), Slots(old) + count)) + textBytes;
  // Texts no entry names any more are dropped; what is still short of room doubles.
  const std::size_t entryRoom = old != nullptr && entryNeed <= old->entryRoom
                                    ? old->entryRoom
                                    : std::max({entryNeed, 2 * count, kFirstEntries});
  const std::size_t textRoom = old != nullptr && textNeed <= old->textRoom
                                   ? old->textRoom
                                   : std::max(2 * textNeed, kFirstText);
  m_block = Allocate(entryRoom, textRoom);
  // Each entry's text (its key, a NUL, its value and a NUL) goes over as it is; texts that lie
  // one after the other (a record read whole, in the order of its keys) go over at once.
  const char* from = old == nullptr ? nullptr : Text(old);
  char* to = Text(m_block);
  Size used = 0;
  Size runStart = 0;  // where the texts not copied yet begin, in the old block
  Size runEnd = 0;
  Size runTo = 0;     // where they go
  for (std::size_t i = 0; i < count; ++i) {
    const Slot& slot = Slots(old)[i];
    const Size length = static_cast<Size>(std::strlen(from + slot.key) + slot.valueSize + 2);
    if (slot.key != runEnd) {
      if (runEnd > runStart) std::memcpy(to + runTo, from + runStart, runEnd - runStart);
      runStart = slot.key;
      runEnd = slot.key;
      runTo = used;
    }
    new (Slots(m_block) + i) Slot{used, slot.valueSize};
    runEnd += length;
    used += length;
  }
  if (runEnd > runStart) std::memcpy(to + runTo, from + runStart, runEnd - runStart);
  m_block->textUsed = used;
  m_block->count = static_cast<Size>(count);
  return old;
}

void PropertyValues::Reserve(std::size_t entries, std::size_t textBytes) {
  if (m_block == nullptr) {
    if (entries == 0 && textBytes == 0) return;
    // The common case, a file's properties read into new values: exactly the room asked for.
    m_block = Allocate(entries, textBytes);
    return;
  }
  const std::size_t count = size();
  const std::size_t used = m_block->textUsed;
  Free(MakeRoom(entries > count ? entries - count : 0, textBytes > used ? textBytes - used : 0));
}

void PropertyValues::Set(std::string_view key, std::string_view value) {
  const Slot* found = LowerBound(key);
  const std::size_t index = found == nullptr ? 0 : static_cast<std::size_t>(found - Slots(m_block));
  const bool present =
      found != nullptr && index < m_block->count && KeyIs(Text(m_block) + found->key, key);
  if (present && value.size() <= found->valueSize) {
    // A value no longer than the one it replaces takes its place (value may be part of it).
    Slot* at = Slots(m_block) + index;
    char* text = Text(m_block) + at->key + key.size() + 1;
    if (!value.empty()) std::memmove(text, value.data(), value.size());
    text[value.size()] = '\0';
    at->valueSize = static_cast<Size>(value.size());
    return;
  }
  // A longer value goes to the end of the text with a copy of its key, as a key's value follows
  // it. key and value may lie in the old block: it goes only once they are copied.
  Block* old = MakeRoom(present ? 0 : 1, key.size() + value.size() + 2);
  Slot* at = Slots(m_block) + index;
  if (!present) {
    std::memmove(static_cast<void*>(at + 1), at, (m_block->count - index) * sizeof(Slot));
    ++m_block->count;
  }
  new (at) Slot(Store(key, value));
  Free(old);
}

void PropertyValues::AppendGrowing(std::string_view key, std::string_view value) {
  Block* old = MakeRoom(1, key.size() + value.size() + 2);
  new (Slots(m_block) + m_block->count) Slot(Store(key, value));
  ++m_block->count;
  Free(old);
}

bool PropertyValues::AppendLines(const char* text, std::size_t length, std::size_t lines,
                                 const std::uint64_t* lineFeeds, const std::uint64_t* equals) {
  if (length == 0) return true;
  if (text[length - 1] != '\n') return false;
  Free(MakeRoom(lines, length));
  const Size firstUsed = m_block->textUsed;
  char* const start = Text(m_block) + firstUsed;
  std::memcpy(start, text, length);
  Slot* slot = Slots(m_block) + m_block->count;
  Slot* const slotEnd = Slots(m_block) + m_block->entryRoom;
  for (std::size_t p = 0; p < length;) {
    if (slot == slotEnd) return false;  // more lines than counted
    // The text ends with a line feed: every line has one.
    const std::size_t lineEnd = NextMarked(lineFeeds, p, length);
    const std::size_t separator = NextMarked(equals, p, lineEnd);
    // Nothing is counted until the end: the values are as they were.
    if (separator == lineEnd || separator == p) return false;
    start[separator] = '\0';
    start[lineEnd] = '\0';
    new (slot++) Slot{static_cast<Size>(firstUsed + p), static_cast<Size>(lineEnd - separator - 1)};
    p = lineEnd + 1;
  }
  m_block->count = static_cast<Size>(slot - Slots(m_block));
  m_block->textUsed = static_cast<Size>(firstUsed + length);
  return true;
}

bool PropertyValues::InKeyOrder() const {
  if (m_block == nullptr) return true;
  const Slot* first = Slots(m_block);
  const Slot* last = first + m_block->count;
  const SlotBefore before{Text(m_block)};
  return std::adjacent_find(first, last, [&before](const Slot& a, const Slot& b) {
           return !before(a, b);
         }) == last;
}

bool PropertyValues::SortAndCheckUnique() {
  if (InKeyOrder()) return true;
  Slot* first = Slots(m_block);
  Slot* last = first + m_block->count;
  const SlotBefore before{Text(m_block)};
  std::sort(first, last, before);
  // Sorted, a slot that does not come before the next holds the same key.
  return std::adjacent_find(first, last, [&before](const Slot& a, const Slot& b) {
           return !before(a, b);
         }) == last;
}

void PropertyValues::SortKeepingLast() {
  if (InKeyOrder()) return;
  Slot* first = Slots(m_block);
  Slot* last = first + m_block->count;
  const SlotBefore before{Text(m_block)};
  std::stable_sort(first, last, before);
  Slot* kept = first;
  for (Slot* at = first; at != last; ++at) {
    Slot* next = at + 1;
    if (next != last && !before(*at, *next)) continue;  // the same key: a later one wins
    *kept++ = *at;
  }
  m_block->count = static_cast<Size>(kept - first);
}

void PropertyValues::Erase(std::string_view key) {
  const Slot* found = FindSlot(key);
  if (found == nullptr) return;
  const std::size_t index = static_cast<std::size_t>(found - Slots(m_block));
  Slot* at = Slots(m_block) + index;
  std::memmove(static_cast<void*>(at), at + 1, (m_block->count - index - 1) * sizeof(Slot));
  if (--m_block->count == 0) m_block->textUsed = 0;
}

}  // namespace FileSystem
}  // namespace Velmontari
