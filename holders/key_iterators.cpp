/*
 * Both iterators walk an index over their own vector, and Next tests for a missing container
 * before it tests for the end, so the two errors stay distinct.
 */
#include "velmontari/holders/key_iterators.h"

#include "velmontari/errors/message_codes.h"
#include "velmontari/platform/utilities/vm_exception.h"

namespace Velmontari {
namespace Metadata {

void ThrowIntKeyIteratorNoContainer() {
  throw Utilities::IllegalStateException(MessageCodes::INT_KEY_ITERATOR_NO_CONTAINER);
}

void ThrowTextListIteratorNoContainer() {
  throw Utilities::IllegalStateException(MessageCodes::TEXT_LIST_ITERATOR_NO_CONTAINER);
}

IntKeyIterator::~IntKeyIterator() = default;

bool IntKeyIterator::HasNext() const { return m_next < m_keys.size(); }

int IntKeyIterator::Next() {
  // Has to come first: without a container m_keys is empty too, so the next check would report
  // exhaustion instead.
  if (!m_hasContainer) ThrowIntKeyIteratorNoContainer();
  if (m_next >= m_keys.size()) Utilities::ThrowIteratorExhausted();
  return m_keys[m_next++];
}

TextListIterator::TextListIterator(const std::vector<std::string>* list)
    : m_hasContainer(list != nullptr) {
  if (list != nullptr) m_texts = *list;
}

TextListIterator::~TextListIterator() = default;

bool TextListIterator::HasNext() const { return m_next < m_texts.size(); }

const char* TextListIterator::Next() {
  if (!m_hasContainer) ThrowTextListIteratorNoContainer();
  if (m_next >= m_texts.size()) Utilities::ThrowIteratorExhausted();
  // No method changes m_texts after construction, so pointers handed out earlier stay valid as the
  // index moves on.
  return m_texts[m_next++].c_str();
}

}  // namespace Metadata
}  // namespace Velmontari
