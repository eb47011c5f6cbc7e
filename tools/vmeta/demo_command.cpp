// vmeta demo: a sample work area from scratch, shown step by step. It runs the same
// subcommands a user would (init, track, status, mv, show) on files it writes, then changes
// the files in every way status tells apart and shows the status before and after.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "subcommands.h"
#include "tree_walk.h"

namespace Velmontari {
namespace Tools {

namespace fs = std::filesystem;

namespace {

// A new, empty folder for the demo: DIR when given (made when missing; it must be empty), else
// a fresh folder under the temporary folder.
std::string DemoFolder(const std::vector<std::string>& operands) {
  std::error_code error;
  if (!operands.empty()) {
    std::string dir = AbsolutePath(operands[0]);
    fs::create_directories(dir, error);
    // An existing folder is no error to create_directories, so the same check serves a folder just
    // made and one that was there.
    if (error || !IsRealFolder(dir)) {
      throw CommandError(CliCodes::FOLDER_FAILED,
                         "Cannot make the folder \"%1.path.s%\": %2.why.s%.", dir,
                         error ? error.message() : "it is not a folder");
    }
    if (!fs::is_empty(dir, error)) {
      throw CommandError(CliCodes::TARGET_EXISTS,
                         "\"%1.path.s%\" is not empty; the demo needs a folder of its own.", dir);
    }
    return dir;
  }
  fs::path base = fs::temp_directory_path(error);
  if (error) base = "/tmp";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // The mask keeps 24 bits, so the name ends in exactly six hex digits: 0x1a2b gives
    // vmeta-demo-001a2b, 17 characters, well inside the buffer.
    std::snprintf(name, sizeof name, "vmeta-demo-%06x", random() & 0xffffffu);
    fs::path dir = base / name;
    // True only when this call made the folder, so a name already taken leads to another try and
    // the folder handed back is new.
    if (fs::create_directory(dir, error)) return AbsolutePath(dir.string());
  }
  throw CommandError(CliCodes::FOLDER_FAILED, "Cannot make a folder in \"%1.path.s%\": %2.why.s%.",
                     base.string(), error ? error.message() : "every name is taken");
}

// Replaces the file or adds to its end, making the folders above it first. A folder that cannot be
// made is not reported there: the open then fails, and the check at the end throws.
void WriteText(const std::string& path, const std::string& text, bool append = false) {
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  std::ofstream out(path, append ? std::ios::app : std::ios::trunc);
  out << text;
  // Closing writes out what is still buffered and marks the stream on failure, so the check must
  // come after it.
  out.close();
  if (!out) {
    throw CommandError(CliCodes::FOLDER_FAILED, "Cannot write \"%1.path.s%\": %2.why.s%.", path,
                       "write failed");
  }
}

// Runs a subcommand as "vmeta NAME ARGS..." would, after printing that command line.
void Step(const std::string& root, std::vector<std::string> words) {
  std::string line = "$ vmeta";
  for (const std::string& word : words) {
    std::string shown = word;
    // Only the printed line is shortened: with root /tmp/d the word /tmp/d/src/main.c shows as
    // ./src/main.c, while the command still gets the full path.
    if (shown.compare(0, root.size(), root) == 0) shown = "." + shown.substr(root.size());
    if (shown.empty()) shown = ".";
    line += " " + shown;
  }
  std::printf("\n%s\n", line.c_str());
  // Flushed before the command runs, or its messages on standard error could appear above its
  // command line.
  std::fflush(stdout);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const Command* command = FindCommand(words[0]);
  int status = command->run(static_cast<int>(words.size()), argv.data());
  std::fflush(stdout);
  if (status != 0) {
    throw CommandError(CliCodes::MOVE_FAILED, "The demo step \"%1.step.s%\" failed.", line);
  }
}

// The path of the running program, for the reader to start it again; empty when the system
// does not tell.
fs::path ThisProgram() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self;
}

void Say(const char* text) {
  std::printf("\n# %s\n", text);
  std::fflush(stdout);
}

int RunDemo(int argc, char** argv) {
  Options options(argc, argv, {});
  for (int id; (id = options.Next()) != -1;) {
    if (id == 'h') return 0;
  }
  if (options.Operands().size() > 1) throw UsageError("demo takes at most one folder");
  const std::string w = DemoFolder(options.Operands());
  std::printf("A sample work area in %s\n", w.c_str());

  Step(w, {"init", w, "--project", "demo", "--part", "main"});
  // The steps run inside the work area, as a user would type them there: status shows paths
  // from the current folder.
  std::error_code inside;
  fs::current_path(w, inside);
  Say("Six files, as a fetch from the repository would leave them.");
  WriteText(w + "/README.txt", "A sample project.\n");
  WriteText(w + "/src/main.c", "int main(void) { return helper(); }\n");
  WriteText(w + "/src/helper.c", "int helper(void) { return 0; }\n");
  WriteText(w + "/src/helper.h", "int helper(void);\n");
  WriteText(w + "/docs/guide.txt", "How to use it.\n");
  WriteText(w + "/docs/old-notes.txt", "Notes nobody reads.\n");
  Step(w, {"track", w, "--spec", "/demo/main", "--version", "1", "--uid", "1000"});
  Step(w, {"status", w});

  Say("Now a change of every kind: edit, delete, move, add.");
  WriteText(w + "/src/main.c", "/* prints nothing */\n", true);
  std::printf("edited  src/main.c\n");
  std::error_code error;
  fs::remove(w + "/docs/old-notes.txt", error);
  std::printf("deleted docs/old-notes.txt\n");
  fs::create_directories(w + "/include", error);
  Step(w, {"mv", w + "/src/helper.h", w + "/include/helper.h"});
  WriteText(w + "/TODO.txt", "Write more tests.\n");
  std::printf("added   TODO.txt\n");
  Step(w, {"status", w});
  Step(w, {"status", "--short", w});

  Say("The moved file's record remembers where it came from.");
  Step(w, {"show", w + "/include/helper.h"});

  const fs::path self = ThisProgram();
  std::printf("\nThe work area stays in %s; try 'vmeta status %s'.\n", w.c_str(), w.c_str());
  if (self.has_parent_path()) {
    std::printf("This vmeta is %s (export PATH=\"%s:$PATH\" puts it on your PATH).\n", self.c_str(),
                self.parent_path().c_str());
  }
  return 0;
}

}  // namespace

const Command kDemoCommand = {
    "demo", "build a sample work area and show its status",
    "usage: vmeta demo [DIR]\n"
    "\n"
    "Builds a sample work area in DIR (made when missing; it must be empty), by default in a\n"
    "new folder under the temporary folder; tracks its files; then edits, deletes, moves and\n"
    "adds files, and prints the status before and after, with the commands it runs.\n"
    "\n"
    "  -h, --help   this text\n",
    RunDemo};

}  // namespace Tools
}  // namespace Velmontari
