#include "velmontari/platform/filesystem/property_values.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Velmontari {
namespace FileSystem {

namespace {

// The room a block made by growing has at least: a record's dozen properties in one block.
constexpr std::size_t kFirstEntries = 8;
constexpr std::size_t kFirstText = 128;

// The text bytes the entries [first, last) name, each text with its NUL.
template <class Entry>
std::size_t TextOf(const Entry* first, const Entry* last) {
  std::size_t bytes = 0;
  for (; first != last; ++first) bytes += first->first.size() + first->second.size() + 2;
  return bytes;
}

}  // namespace

PropertyValues::PropertyValues(const PropertyValues& other) {
  if (other.empty()) return;
  m_block = Allocate(other.size(), TextOf(other.begin(), other.end()));
  for (const Entry& entry : other) {
    const std::string_view key = Store(entry.first);
    new (Entries(m_block) + m_block->count) Entry{key, Store(entry.second)};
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
  auto* block =
      static_cast<Block*>(::operator new(sizeof(Block) + entryRoom * sizeof(Entry) + textRoom));
  block->count = 0;
  block->entryRoom = entryRoom;
  block->textUsed = 0;
  block->textRoom = textRoom;
  return block;
}

void PropertyValues::Free(Block* block) noexcept { ::operator delete(block); }

std::string_view PropertyValues::Store(std::string_view text) {
  char* at = Text(m_block) + m_block->textUsed;
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  m_block->textUsed += text.size() + 1;
  return std::string_view(at, text.size());
}

PropertyValues::Block* PropertyValues::MakeRoom(std::size_t entries, std::size_t textBytes) {
  Block* old = m_block;
  if (old != nullptr && entries <= old->entryRoom - old->count &&
      textBytes <= old->textRoom - old->textUsed) {
    return nullptr;
  }
  const std::size_t count = size();
  const std::size_t entryNeed = count + entries;
  const std::size_t textNeed = TextOf(begin(), end()) + textBytes;
  // Texts no entry names any more are dropped; what is still short of room doubles.
  const std::size_t entryRoom = old != nullptr && entryNeed <= old->entryRoom
                                    ? old->entryRoom
                                    : std::max({entryNeed, 2 * count, kFirstEntries});
  const std::size_t textRoom = old != nullptr && textNeed <= old->textRoom
                                   ? old->textRoom
                                   : std::max(2 * textNeed, kFirstText);
  m_block = Allocate(entryRoom, textRoom);
  for (std::size_t i = 0; i < count; ++i) {
    const Entry& entry = Entries(old)[i];
    const std::string_view key = Store(entry.first);
    new (Entries(m_block) + i) Entry{key, Store(entry.second)};
  }
  m_block->count = count;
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
  const Entry* found = LowerBound(begin(), end(), key);
  const std::size_t index = static_cast<std::size_t>(found - begin());
  const bool present = found != end() && found->first == key;
  if (present && value.size() <= found->second.size()) {
    // A value no longer than the one it replaces takes its place (value may be part of it).
    Entry* at = Entries(m_block) + index;
    char* text = const_cast<char*>(at->second.data());
    if (!value.empty()) std::memmove(text, value.data(), value.size());
    text[value.size()] = '\0';
    at->second = std::string_view(text, value.size());
    return;
  }
  // key and value may lie in the old block: it goes only once they are copied.
  Block* old = MakeRoom(present ? 0 : 1, (present ? 0 : key.size() + 1) + value.size() + 1);
  Entry* at = Entries(m_block) + index;
  if (present) {
    at->second = Store(value);
  } else {
    std::memmove(static_cast<void*>(at + 1), at, (m_block->count - index) * sizeof(Entry));
    const std::string_view storedKey = Store(key);
    new (at) Entry{storedKey, Store(value)};
    ++m_block->count;
  }
  Free(old);
}

void PropertyValues::AppendGrowing(std::string_view key, std::string_view value) {
  Block* old = MakeRoom(1, key.size() + value.size() + 2);
  const std::string_view storedKey = Store(key);
  new (Entries(m_block) + m_block->count) Entry{storedKey, Store(value)};
  ++m_block->count;
  Free(old);
}

bool PropertyValues::SortAndCheckUnique() {
  if (m_block == nullptr) return true;
  Entry* first = Entries(m_block);
  Entry* last = first + m_block->count;
  auto notBefore = [](const Entry& a, const Entry& b) { return !(a.first < b.first); };
  if (std::adjacent_find(first, last, notBefore) == last) return true;
  std::sort(first, last, [](const Entry& a, const Entry& b) { return a.first < b.first; });
  return std::adjacent_find(first, last, [](const Entry& a, const Entry& b) {
           return a.first == b.first;
         }) == last;
}

void PropertyValues::SortKeepingLast() {
  if (m_block == nullptr) return;
  Entry* first = Entries(m_block);
  Entry* last = first + m_block->count;
  auto notBefore = [](const Entry& a, const Entry& b) { return !(a.first < b.first); };
  if (std::adjacent_find(first, last, notBefore) == last) return;
  std::stable_sort(first, last, [](const Entry& a, const Entry& b) { return a.first < b.first; });
  Entry* kept = first;
  for (Entry* at = first; at != last; ++at) {
    Entry* next = at + 1;
    if (next != last && next->first == at->first) continue;  // a later one wins
    *kept++ = *at;
  }
  m_block->count = static_cast<std::size_t>(kept - first);
}

void PropertyValues::Erase(std::string_view key) {
  const Entry* found = Find(key);
  if (found == nullptr) return;
  const std::size_t index = static_cast<std::size_t>(found - begin());
  Entry* at = Entries(m_block) + index;
  std::memmove(static_cast<void*>(at), at + 1, (m_block->count - index - 1) * sizeof(Entry));
  if (--m_block->count == 0) m_block->textUsed = 0;
}

}  // namespace FileSystem
}  // namespace Velmontari
