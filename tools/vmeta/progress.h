// The progress line of work over many files: "track: 1200/5000 files, 3400 files/s" on
// standard error, redrawn in place at most ten times a second and cleared at the end. Shown
// only when standard error is a terminal, so that scripts and logs never see it.
#ifndef VELMONTARI_TOOLS_VMETA_PROGRESS_H
#define VELMONTARI_TOOLS_VMETA_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

namespace Velmontari {
namespace Tools {

class Progress {
 public:
  // total 0: the total is not known yet.
  Progress(const char* label, std::uint64_t total);
  ~Progress();  // clears the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void SetTotal(std::uint64_t total) { m_total = total; }
  // One more file done; redraws when the last drawing is 100 ms old.
  void Step(std::uint64_t count = 1);
  // Takes the line away (before other output goes to the terminal).
  void Clear();

  // Whether progress lines are drawn at all (standard error is a terminal; the setting
  // VMETA_PROGRESS=1 forces them on, 0 off).
  static bool Enabled();

 private:
  void Draw();

  std::string m_label;
  std::uint64_t m_total;
  std::uint64_t m_done = 0;
  bool m_enabled;
  bool m_shown = false;
  std::chrono::steady_clock::time_point m_start;
  std::chrono::steady_clock::time_point m_lastDraw;
  std::size_t m_width = 0;  // characters of the line drawn last
};

}  // namespace Tools
}  // namespace Velmontari

#endif
