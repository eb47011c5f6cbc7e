/*
 * Counts finished files and draws the count and the average rate on one terminal line that
 * overwrites itself. Whether to draw is settled once, at construction. Step adds to the count and
 * goes on to Draw only when enough time has passed; Draw keeps the line's width for the next
 * drawing and for Clear, which blanks it out. Steps that draw nothing still count, so the next
 * drawing includes them.
 */
#include "progress.h"

#include <cstdio>
#include <cstring>

#include "velmontari/holders/scoped_owner.h"
#include "velmontari/platform/utilities/option_parser.h"
#include "velmontari/platform/utilities/os_symbols.h"

namespace Velmontari {
namespace Tools {

namespace {
constexpr std::chrono::milliseconds kInterval(100);  // at most ten drawings a second
}

bool Progress::Enabled() {
  Metadata::ScopedText forced(OsGetSymbol("VMETA_PROGRESS"));
  // An empty value counts as unset; any text other than "0" turns drawing on, even "no".
  if (forced.HasValue() && *forced != '\0') return std::strcmp(forced.Get(), "0") != 0;
  return Utilities::OsIsTerminal(2);
}

Progress::Progress(const char* label, std::uint64_t total)
    : m_label(label), m_total(total), m_enabled(Enabled()) {
  m_start = std::chrono::steady_clock::now();
  m_lastDraw = m_start - kInterval;  // the first step draws at once
}

Progress::~Progress() { Clear(); }

void Progress::Step(std::uint64_t count) {
  m_done += count;
  if (!m_enabled) return;
  auto now = std::chrono::steady_clock::now();
  if (now - m_lastDraw < kInterval) return;
  m_lastDraw = now;
  Draw();
}

void Progress::Draw() {
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  unsigned long long rate =
      seconds > 0 ? static_cast<unsigned long long>(static_cast<double>(m_done) / seconds) : 0;
  char line[160];
  int n;
  if (m_total > 0) {
    n = std::snprintf(line, sizeof line, "%s: %llu/%llu files, %llu files/s", m_label.c_str(),
                      static_cast<unsigned long long>(m_done),
                      static_cast<unsigned long long>(m_total), rate);
  } else {
    n = std::snprintf(line, sizeof line, "%s: %llu files, %llu files/s", m_label.c_str(),
                      static_cast<unsigned long long>(m_done), rate);
  }
  if (n < 0) return;
  // Measured on the buffer, since n is the length the full text would have and can exceed what a
  // long label left room for.
  std::size_t width = std::strlen(line);
  // Pad over what is left of a longer earlier line.
  std::fprintf(stderr, "\r%s%*s", line, static_cast<int>(m_width > width ? m_width - width : 0),
               "");
  std::fflush(stderr);
  m_width = width;
  m_shown = true;
}

void Progress::Clear() {
  if (!m_shown) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(m_width), "");
  std::fflush(stderr);
  m_shown = false;
  m_width = 0;
}

}  // namespace Tools
}  // namespace Velmontari
