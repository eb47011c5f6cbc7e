#include "velmontari/platform/messages/msg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "velmontari/platform/utilities/os_memory.h"

namespace {

// Values are numbered 1..kMaxValues; a larger number is not a placeholder.
constexpr int kMaxValues = 64;

struct Placeholder {
  std::size_t begin = 0;  // offset of the opening '%'
  std::size_t end = 0;    // offset just after the closing '%'
  int number = 0;
  char kind = 0;  // 'd' or 's'
};

// Recognises "%n.label.t%" at format[at] (which is '%'): n a decimal number from 1, label
// letters, digits, '_' or '-', t 'd' or 's'.
bool ParsePlaceholder(const char* format, std::size_t at, Placeholder& out) {
  std::size_t i = at + 1;
  int number = 0;
  std::size_t digits = 0;
  while (format[i] >= '0' && format[i] <= '9') {
    number = number * 10 + (format[i] - '0');
    if (number > kMaxValues) return false;
    ++i;
    ++digits;
  }
  if (digits == 0 || number == 0 || format[i] != '.') return false;
  ++i;
  while ((format[i] >= 'a' && format[i] <= 'z') || (format[i] >= 'A' && format[i] <= 'Z') ||
         (format[i] >= '0' && format[i] <= '9') || format[i] == '_' || format[i] == '-') {
    ++i;
  }
  if (format[i] != '.') return false;
  ++i;
  char kind = format[i];
  if ((kind != 'd' && kind != 's') || format[i + 1] != '%') return false;
  out.begin = at;
  out.end = i + 2;
  out.number = number;
  out.kind = kind;
  return true;
}

struct Value {
  char kind = 0;  // 0: not given (no placeholder names it, or a lower number is missing)
  int number = 0;
  const char* text = nullptr;
};

// The text of a message: placeholders replaced by their values, "%%" by '%', anything else
// (a stray '%', a malformed placeholder) copied as it stands.
std::string Fill(const char* format, va_list values) {
  std::vector<Placeholder> placeholders;
  Value table[kMaxValues + 1];
  int highest = 0;
  for (std::size_t i = 0; format[i] != '\0'; ++i) {
    if (format[i] != '%') continue;
    if (format[i + 1] == '%') {
      ++i;
      continue;
    }
    Placeholder placeholder;
    if (!ParsePlaceholder(format, i, placeholder)) continue;
    placeholders.push_back(placeholder);
    // The first placeholder of a number decides the value's type.
    if (table[placeholder.number].kind == 0) table[placeholder.number].kind = placeholder.kind;
    if (placeholder.number > highest) highest = placeholder.number;
    i = placeholder.end - 1;
  }
  // The values come in number order. A number no placeholder names leaves its type unknown:
  // no value at or after it is read, and placeholders from there on stay as text.
  for (int n = 1; n <= highest; ++n) {
    Value& value = table[n];
    if (value.kind == 0) {
      for (int rest = n + 1; rest <= highest; ++rest) table[rest].kind = 0;
      break;
    }
    if (value.kind == 'd') {
      value.number = va_arg(values, int);
    } else {
      value.text = va_arg(values, const char*);
    }
  }

  std::string out;
  out.reserve(std::strlen(format) + 32);
  std::size_t next = 0;  // index into placeholders
  for (std::size_t i = 0; format[i] != '\0';) {
    if (next < placeholders.size() && placeholders[next].begin == i) {
      const Placeholder& placeholder = placeholders[next++];
      const Value& value = table[placeholder.number];
      if (value.kind == 'd') {
        out += std::to_string(value.number);
      } else if (value.kind == 's') {
        out += value.text != nullptr ? value.text : "(null)";
      } else {
        out.append(format + placeholder.begin, placeholder.end - placeholder.begin);
      }
      i = placeholder.end;
      continue;
    }
    if (format[i] == '%' && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    out += format[i++];
  }
  return out;
}

void DefaultSink(const char* code, const char* text, void* /*context*/) {
  if (code != nullptr && *code != '\0') {
    std::fprintf(stderr, "%s %s\n", code, text != nullptr ? text : "");
  } else {
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
  }
  std::fflush(stderr);
}

// The sink and its context. Deliveries hold the lock, so that MsgSetSink returns only when no
// message is still going to the old sink; it is recursive so that a sink may post or swap.
struct SinkSlot {
  std::recursive_mutex mutex;
  MsgSink sink = DefaultSink;
  void* context = nullptr;
};

SinkSlot& Slot() {
  static SinkSlot* slot = new SinkSlot();  // lives to the end of the process
  return *slot;
}

void Deliver(const char* code, const char* text) {
  SinkSlot& slot = Slot();
  std::lock_guard<std::recursive_mutex> lock(slot.mutex);
  slot.sink(code, text, slot.context);
}

}  // namespace

int MsgX(int /*reserved*/, const char* code, const char* format, int reserved2, ...) {
  if (format == nullptr) {
    Deliver(code, "");
    return 0;
  }
  va_list values;
  va_start(values, reserved2);
  std::string text = Fill(format, values);
  va_end(values);
  Deliver(code, text.c_str());
  return 0;
}

char* MsgFormat(const char* format, ...) {
  if (format == nullptr) return nullptr;
  va_list values;
  va_start(values, format);
  char* result = nullptr;
  try {
    std::string text = Fill(format, values);
    result = StrAllocN(text.data(), text.size());
  } catch (...) {
    result = nullptr;  // out of memory: no text
  }
  va_end(values);
  return result;
}

int MsgStrPush(const char* code, const char* text) {
  Deliver(code, text != nullptr ? text : "");
  return 0;
}

void MsgSetSink(MsgSink sink, void* context) {
  SinkSlot& slot = Slot();
  std::lock_guard<std::recursive_mutex> lock(slot.mutex);
  slot.sink = sink != nullptr ? sink : DefaultSink;
  slot.context = sink != nullptr ? context : nullptr;
}
