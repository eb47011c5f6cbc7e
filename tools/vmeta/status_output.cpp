/*
 * Turns a status report into text: entries the options do not ask for are dropped, and the rest is
 * printed in the form that options.form names. SelectEntries has to run before PrintStatus, since
 * the printers do not filter by these options, and it relies on an untracked folder standing ahead
 * of what lies below it. The human and short forms share one text builder, with paths from the
 * current folder; the porcelain and XML forms keep paths from the work-area root and use no
 * colour.
 */
#include "status_output.h"

#include <filesystem>
#include <vector>

#include "quoted_name.h"
#include "velmontari/platform/utilities/str_utils.h"

namespace Velmontari {
namespace Tools {

namespace {

namespace fs = std::filesystem;

const char* StateName(EntryState state) {
  switch (state) {
    case EntryState::UNCHANGED:
      return "unchanged";
    case EntryState::MODIFIED:
      return "modified";
    case EntryState::MISSING:
      return "missing";
    case EntryState::MOVED:
      return "moved";
    case EntryState::TYPE_CHANGED:
      return "typechange";
    case EntryState::UNTRACKED:
      return "untracked";
    case EntryState::NESTED:
      return "nested";
    case EntryState::UNKNOWN:
      return "unknown";
  }
  return "unknown";
}

// The first column tells of a move (R), the second of what differs on disk. A missing file takes
// its R from a non-empty from, a moved one its M from modified: moved and then deleted gives "RD",
// moved and edited "RM".
const char* PorcelainCode(const StatusEntry& entry) {
  const bool moved = !entry.from.empty();
  switch (entry.state) {
    case EntryState::MODIFIED:
      return " M";
    case EntryState::MISSING:
      return moved ? "RD" : " D";
    case EntryState::MOVED:
      return entry.modified ? "RM" : "R ";
    case EntryState::TYPE_CHANGED:
      return moved ? "RT" : " T";
    case EntryState::UNTRACKED:
    case EntryState::NESTED:
      return "??";
    case EntryState::UNKNOWN:
      return "!!";
    case EntryState::UNCHANGED:
      return "  ";
  }
  return "!!";
}

// ANSI colours, as git gives them: what is not recorded red, what is recorded green.
const char* Colour(EntryState state) {
  // An empty string means no colour; the printers test for it and then leave out the reset
  // sequence too. The default takes in modified, missing, type changed and untracked.
  switch (state) {
    case EntryState::MOVED:
      return "\033[32m";
    case EntryState::UNKNOWN:
    case EntryState::NESTED:
      return "\033[33m";
    case EntryState::UNCHANGED:
      return "";
    default:
      return "\033[31m";
  }
}

std::string Slashed(const std::string& path, bool isFolder) { return isFolder ? path + "/" : path; }

// The path as people see it: from the current folder, quoted where it could be misread.
std::string ForPeople(const std::string& path, bool isFolder, const OutputOptions& options) {
  // The relation is worked out from the text alone, so it holds for files that are gone. With root
  // /w and here /w/doc, src/a.c becomes ../src/a.c; an untracked folder that is the current one
  // becomes "./". When no relative path can be formed the result is empty and the path from the
  // root stands in.
  fs::path absolute = fs::path(options.root) / path;
  std::string shown = absolute.lexically_relative(options.here).string();
  if (shown.empty()) shown = path;
  return QuotedName(Slashed(shown, isFolder));
}

std::string PeopleText(const StatusEntry& entry, const OutputOptions& options, bool brief) {
  std::string text = ForPeople(entry.path, entry.isFolder, options);
  if (!entry.from.empty()) {
    const std::string from = ForPeople(entry.from, entry.isFolder, options);
    // A file that moved and is now missing reads "a -> b" in the short form but "b (moved from a)"
    // in the human one, where it stands under Missing and not under Moved.
    if (brief || entry.state == EntryState::MOVED) {
      text = from + " -> " + text;
    } else {
      text += " (moved from " + from + ")";
    }
  }
  if (entry.modified) text += " (modified)";
  if (!entry.note.empty() && (entry.state == EntryState::UNTRACKED || !brief)) {
    text += " (" + entry.note + ")";
  }
  return text;
}

void PrintHuman(const StatusReport& report, const OutputOptions& options, std::FILE* out) {
  std::fprintf(out, "Work area %s\n", QuotedName(options.root).c_str());
  // Changed entries first, grouped as git and svn group them; then what is not tracked.
  struct Group {
    const char* title;
    EntryState state;
  };
  // The table's order is the order of print. Each state stands in it once, so no entry is printed
  // twice; a state without a row would be left out of the human form silently.
  const Group groups[] = {{"Modified", EntryState::MODIFIED},
                          {"Type changed", EntryState::TYPE_CHANGED},
                          {"Moved", EntryState::MOVED},
                          {"Missing", EntryState::MISSING},
                          {"Cannot be judged", EntryState::UNKNOWN},
                          {"Untracked", EntryState::UNTRACKED},
                          {"Work areas inside", EntryState::NESTED},
                          {"Unchanged", EntryState::UNCHANGED}};
  bool anything = false;
  for (const Group& group : groups) {
    bool titled = false;
    for (const StatusEntry& entry : report.entries) {
      if (entry.state != group.state) continue;
      if (!titled) {
        std::fprintf(out, "\n%s:\n", group.title);
        titled = true;
      }
      // Under --all unchanged entries are listed too, and they alone must not suppress the closing
      // line that nothing changed.
      anything = anything || entry.state != EntryState::UNCHANGED;
      const std::string text = PeopleText(entry, options, false);
      if (options.colour && *Colour(entry.state) != '\0') {
        std::fprintf(out, "        %s%s\033[m\n", Colour(entry.state), text.c_str());
      } else {
        std::fprintf(out, "        %s\n", text.c_str());
      }
    }
  }
  // A walk that could not look everywhere does not say that nothing changed.
  if (!anything && report.errors.empty()) std::fputs("\nNothing changed.\n", out);
  if (!anything && !report.errors.empty()) {
    std::fputs("\nNothing changed in what could be read (see the errors above).\n", out);
  }
  if (!options.all) std::fprintf(out, "\n%zu tracked files unchanged.\n", report.unchanged);
}

void PrintShort(const StatusReport& report, const OutputOptions& options, std::FILE* out) {
  for (const StatusEntry& entry : report.entries) {
    const std::string text = PeopleText(entry, options, true);
    if (options.colour && *Colour(entry.state) != '\0') {
      std::fprintf(out, "%s%-9s\033[m %s\n", Colour(entry.state), StateName(entry.state),
                   text.c_str());
    } else {
      std::fprintf(out, "%-9s %s\n", StateName(entry.state), text.c_str());
    }
  }
}

void PrintPorcelain(const StatusReport& report, bool nul, std::FILE* out) {
  for (const StatusEntry& entry : report.entries) {
    const std::string path = Slashed(entry.path, entry.isFolder);
    const char* code = PorcelainCode(entry);
    // Only a code of a move (R) carries where it came from, as a reader of -z expects.
    const bool withFrom = code[0] == 'R' && !entry.from.empty();
    // A moved file comes out as "R  b", NUL, "a", NUL: the new path first, the reverse of the line
    // form's "R  a -> b". fwrite puts names out byte for byte, unquoted.
    if (nul) {
      std::fprintf(out, "%s ", code);
      std::fwrite(path.data(), 1, path.size(), out);
      std::fputc('\0', out);
      if (withFrom) {
        const std::string from = Slashed(entry.from, entry.isFolder);
        std::fwrite(from.data(), 1, from.size(), out);
        std::fputc('\0', out);
      }
    } else if (withFrom) {
      std::fprintf(out, "%s %s -> %s\n", code,
                   QuotedName(Slashed(entry.from, entry.isFolder)).c_str(),
                   QuotedName(path).c_str());
    } else {
      std::fprintf(out, "%s %s\n", code, QuotedName(path).c_str());
    }
  }
}

// Whether XML 1.0 can carry text as it is: valid UTF-8 without control characters other than
// tab, line feed and carriage return (written as character references).
bool XmlCarries(const std::string& text) {
  // The unsigned type matters: where plain char is signed, bytes from 0x80 up would be negative
  // and every non-ASCII name would count as holding control characters.
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return IsValidUtf8(text);
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // Written raw, a tab, line feed or carriage return would reach the reader as a space, since
      // XML normalizes white space in attribute values.
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Hex(const std::string& text) {
  std::string hex;
  for (unsigned char c : text) Utilities::StrUtils::AppendHexPair(hex, c, false);
  return hex;
}

void XmlAttribute(std::string& out, const char* name, const std::string& value) {
  if (XmlCarries(value)) {
    out += std::string(" ") + name + "=\"" + XmlEscaped(value) + "\"";
  } else {
    // A path of the letter a and a byte of value 1 becomes path="6101" path-encoding="hex": two
    // digits a byte, so a reader can restore the exact bytes.
    out += std::string(" ") + name + "=\"" + Hex(value) + "\" " + name + "-encoding=\"hex\"";
  }
}

void PrintXml(const StatusReport& report, const OutputOptions& options, std::FILE* out) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status";
  XmlAttribute(text, "root", options.root);
  text += ">\n";
  for (const StatusEntry& entry : report.entries) {
    text += "  <entry";
    XmlAttribute(text, "path", Slashed(entry.path, entry.isFolder));
    text += std::string(" state=\"") + StateName(entry.state) + "\"";
    if (!entry.from.empty()) XmlAttribute(text, "from", Slashed(entry.from, entry.isFolder));
    if (entry.modified) text += " modified=\"true\"";
    if (!entry.note.empty()) {
      XmlAttribute(text, entry.state == EntryState::UNKNOWN ? "why" : "note", entry.note);
    }
    text += "/>\n";
  }
  text += "</status>\n";
  std::fwrite(text.data(), 1, text.size(), out);
}

// Paths here are relative to the work-area root, so no folder is "/" and the byte after the prefix
// must be a slash: "tmp2" is not below "tmp".
bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

void SelectEntries(StatusReport& report, const OutputOptions& options) {
  std::vector<StatusEntry> kept;
  kept.reserve(report.entries.size());
  std::string folder;  // the untracked folder the last entries lie below, or empty
  for (StatusEntry& entry : report.entries) {
    const bool untracked =
        entry.state == EntryState::UNTRACKED || entry.state == EntryState::NESTED;
    // Done before any filter can skip the entry, so the folder is forgotten at the first path
    // outside it. For tmp (an untracked folder), tmp/a and tmp2/b, all untracked: tmp is kept and
    // remembered, tmp/a is dropped, and tmp2/b clears the folder and is kept.
    if (!folder.empty() && !Below(entry.path, folder)) folder.clear();
    if (entry.state == EntryState::UNCHANGED && !options.all) continue;
    if (untracked && options.untracked == UntrackedShown::NONE) continue;
    if (options.untracked == UntrackedShown::FOLDERS) {
      // Only untracked and nested entries are swallowed by the folder; a tracked file below it,
      // say a missing one, is still listed.
      if (!folder.empty() && untracked) continue;
      if (entry.state == EntryState::UNTRACKED && entry.isFolder) folder = entry.path;
    } else if (entry.state == EntryState::UNTRACKED && entry.isFolder && entry.note.empty()) {
      continue;  // every untracked file is listed on its own
    }
    // The path was copied into folder above, before this move takes it out of the entry.
    kept.push_back(std::move(entry));
  }
  report.entries = std::move(kept);
}

void PrintStatus(const StatusReport& report, const OutputOptions& options, std::FILE* out) {
  switch (options.form) {
    case StatusForm::HUMAN:
      PrintHuman(report, options, out);
      return;
    case StatusForm::SHORT:
      PrintShort(report, options, out);
      return;
    case StatusForm::PORCELAIN:
      PrintPorcelain(report, false, out);
      return;
    case StatusForm::NUL:
      PrintPorcelain(report, true, out);
      return;
    case StatusForm::XML:
      PrintXml(report, options, out);
      return;
  }
}

bool AnythingChanged(const StatusReport& report) {
  for (const StatusEntry& entry : report.entries) {
    if (entry.state != EntryState::UNCHANGED) return true;
  }
  return false;
}

}  // namespace Tools
}  // namespace Velmontari
