// vmeta status checked against git on real files. Each round builds one tree twice: W, a vmeta
// work area (vmeta init, vmeta track), and G, a git repository (add, commit). The same random
// changes are made to both with system calls, `vmeta mv` in W where `git mv` runs in G, and after
// every change `vmeta -C W status --short --untracked=all` must tell what `git status
// --porcelain=v1 -z -uall` tells of G, path by path; so must `vmeta status --porcelain -z`, read
// with git's codes. At the end of a round `--all` must show as unchanged exactly the files git
// holds and does not list. The built vmeta and git are run as child processes.
//
// How the two tools' states are mapped onto one text per path:
//
//   git (XY PATH [ORIG])        vmeta --short                         common text
//   ?? P                        untracked  P                          untracked P
//    M P                        modified   P                          modified P
//    D P                        missing    P                          missing P
//    T P                        typechange P                          typechange P
//   R  F -> P                   moved      F -> P                     moved F -> P
//   RM F -> P                   moved      F -> P (modified)          moved F -> P (modified)
//   RD F -> P                   missing    F -> P                     missing F -> P
//   RT F -> P                   typechange F -> P                     typechange F -> P
//   (nothing)                   unchanged  P (only with --all)        -
//   any other XY                -                                     always a mismatch
//
// Folder lines of vmeta have no git line; they stand for the git lines of the files below:
//   missing   D/              covers every git "missing" path below D/; D must not be a folder
//                             on disk (git cannot show an empty folder, so none is required)
//   missing   A/ -> B/        the same for a folder moved and then gone: RD A/x -> B/x; a
//                             file moved into a folder that is gone is covered by the folder
//                             whatever its from-place, as its record went with the folder
//   moved     A/ -> B/        covers every git "R  A/x -> B/x"; a file line of vmeta below B/
//                             without a from-place takes A/x as its from-place (modified B/x is
//                             then RM A/x -> B/x, missing B/x is RD A/x -> B/x); B must be a folder
//   untracked D/ (holds N..)  a folder renamed by hand or a new folder: its files come one a line;
//                             the line is only checked to name a folder on disk
//   unknown, nested, others   always a mismatch
// Times are set in W alone: git is the oracle of content, kind and mode, and its index compares
// whole seconds, so a time set back in G could hide a same-size edit from git itself.
// Renames: every file's content is unique in a round (a counter in its first bytes), so git pairs
// a `git mv` with its source exactly; move targets are always new names, never a name git knows.
// Left out, as the two tools cannot agree there: a folder made where a tracked folder was
// replaced by a file (the old folder's records went with it), and `git mv` into a folder that
// replaced a tracked file (git drops the file from its index; vmeta keeps its record). Files are
// tracked and committed only at the start of a round: a commit would make a move final for git.
//
// Settings: VMETA_ORACLE_SEED (the first round's seed; printed, random when unset),
// VMETA_ORACLE_ROUNDS (how many rounds, default set by the build; round i uses seed + i),
// VMETA_ORACLE_KEEP=1 (keep the trees of failed rounds and print where), VMETA_ORACLE_SHOWN (how
// many failed rounds are printed in full). A longer run: VMETA_ORACLE_ROUNDS=5000.
// A failure that depends on where a second ends (the racy cases) may need its replay repeated.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

// The build sets the default number of rounds; this one serves a build that does not.
#ifndef VM_ORACLE_ROUNDS
#define VM_ORACLE_ROUNDS 40
#endif

namespace {

using Velmontari::Testing::RemoveTree;

struct Output {
  int code = -1;
  std::string out;
  std::string err;
};

// The environment of every child: the caller's, without anything that configures git or vmeta,
// with a home of its own so that no user's configuration is read or written.
std::vector<std::string> ChildEnvironment(const std::string& home) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    static const char* const kDropped[] = {
        "GIT_", "VM_", "VMETA_", "HOME=", "XDG_", "LANG", "LC_", "TZ="};
    bool dropped = false;
    for (const char* prefix : kDropped) dropped = dropped || text.rfind(prefix, 0) == 0;
    if (!dropped) env.push_back(text);
  }
  env.push_back("HOME=" + home);
  env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
  env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
  env.push_back("GIT_CONFIG_GLOBAL=/dev/null");
  env.push_back("GIT_CONFIG_NOSYSTEM=1");
  env.push_back("VM_RECORD_STORE=" + home + "/records.db");
  env.push_back("LC_ALL=C");
  env.push_back("TZ=UTC");
  return env;
}

// Runs a program with stdin from /dev/null and both outputs captured.
Output Run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  Output result;
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    result.err = "pipe failed";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
    return result;
  }
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// What lies in a tree, every list sorted, paths relative to the tree's root.
struct Listing {
  std::vector<std::string> files;
  std::vector<std::string> links;
  std::vector<std::string> folders;  // without the root
};

void ListInto(const std::string& root, const std::string& rel, Listing& listing) {
  std::string dir = rel.empty() ? root : root + "/" + rel;
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(handle)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || name == ".git" || name == ".vmeta") continue;
    names.push_back(name);
  }
  closedir(handle);
  for (const std::string& name : names) {
    std::string path = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (lstat((root + "/" + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      listing.folders.push_back(path);
      ListInto(root, path, listing);
    } else if (S_ISLNK(st.st_mode)) {
      listing.links.push_back(path);
    } else if (S_ISREG(st.st_mode)) {
      listing.files.push_back(path);
    }
  }
}

Listing List(const std::string& root) {
  Listing listing;
  ListInto(root, "", listing);
  for (auto* list : {&listing.files, &listing.links, &listing.folders}) {
    std::sort(list->begin(), list->end());
  }
  return listing;
}

bool IsKind(const std::string& path, mode_t kind) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Parent(const std::string& rel) {
  size_t slash = rel.rfind('/');
  return slash == std::string::npos ? "" : rel.substr(0, slash);
}

bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// One entry as both tools are compared: "STATE [FROM -> ]PATH[ (modified)]".
struct Entry {
  std::string state;
  std::string from;
  std::string path;
  bool modified = false;
  std::string Text() const {
    return state + " " + (from.empty() ? "" : from + " -> ") + path +
           (modified ? " (modified)" : "");
  }
  // The text without its paths, to count mismatches of one kind together.
  std::string Shape() const {
    return state + (from.empty() ? "" : " F ->") + " P" + (modified ? " (modified)" : "");
  }
};

// A mismatch, and its kind: the same text without paths.
struct Fault {
  std::string text;
  std::string kind;
};

// The entries of a porcelain -z output, git's or vmeta's (which has git's codes and "!!" for an
// entry it cannot judge), in the common vocabulary.
std::vector<Entry> ParsePorcelain(const std::string& out, const std::string& tool,
                                  std::vector<Fault>& faults) {
  std::vector<Entry> entries;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\0', at);
    if (end == std::string::npos || end - at < 4) {
      faults.push_back({tool + " porcelain output not understood", tool + " porcelain output"});
      break;
    }
    std::string xy = out.substr(at, 2);
    Entry entry;
    entry.path = out.substr(at + 3, end - at - 3);
    at = end + 1;
    if (xy[0] == 'R') {
      end = out.find('\0', at);
      if (end == std::string::npos) end = out.size();
      entry.from = out.substr(at, end - at);
      at = end + 1;
    }
    static const std::map<std::string, std::pair<const char*, bool>> kStates = {
        {"??", {"untracked", false}},  {" M", {"modified", false}},  {" D", {"missing", false}},
        {" T", {"typechange", false}}, {"R ", {"moved", false}},     {"RM", {"moved", true}},
        {"RD", {"missing", false}},    {"RT", {"typechange", false}}};
    auto known = kStates.find(xy);
    if (known != kStates.end()) {
      entry.state = known->second.first;
      entry.modified = known->second.second;
    } else {
      entry.state = xy == "!!" && tool == "vmeta" ? "unknown" : tool + "'" + xy + "'";
    }
    entries.push_back(entry);
  }
  return entries;
}

std::map<std::string, Entry> ParseGit(const std::string& out, std::vector<Fault>& faults) {
  std::map<std::string, Entry> entries;
  for (const Entry& entry : ParsePorcelain(out, "git", faults)) entries[entry.path] = entry;
  return entries;
}

// Porcelain entries written as --short writes them, one a line.
std::string AsShort(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& entry : entries) text += entry.Text() + "\n";
  return text;
}

struct VmetaStatus {
  std::map<std::string, Entry> files;
  std::vector<Entry> folders;  // paths without the trailing '/'
};

VmetaStatus ParseVmeta(const std::string& out, std::vector<Fault>& faults) {
  VmetaStatus status;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t space = line.find(' ');
    size_t text = line.find_first_not_of(' ', space);
    if (space == std::string::npos || text == std::string::npos) {
      faults.push_back({"vmeta line not understood: " + line, "vmeta line"});
      continue;
    }
    Entry entry;
    entry.state = line.substr(0, space);
    std::string rest = line.substr(text);
    const std::string kModified = " (modified)";
    if (rest.size() > kModified.size() &&
        rest.compare(rest.size() - kModified.size(), kModified.size(), kModified) == 0) {
      entry.modified = true;
      rest.resize(rest.size() - kModified.size());
    }
    size_t holds = rest.find(" (holds ");
    if (holds != std::string::npos) rest.resize(holds);
    size_t arrow = rest.find(" -> ");
    if (arrow != std::string::npos) {
      entry.from = rest.substr(0, arrow);
      rest = rest.substr(arrow + 4);
    }
    entry.path = rest;
    if (!entry.path.empty() && entry.path.back() == '/') {
      entry.path.pop_back();
      if (!entry.from.empty() && entry.from.back() == '/') entry.from.pop_back();
      status.folders.push_back(entry);
    } else if (!status.files.emplace(entry.path, entry).second) {
      faults.push_back({"vmeta lists one path twice: " + entry.path, "vmeta lists a path twice"});
    }
  }
  return status;
}

// The mismatches between the two outputs; W is the work area on disk, for the folder lines.
std::vector<Fault> Compare(const std::string& work, const std::string& gitOut,
                           const std::string& vmetaOut) {
  std::vector<Fault> faults;
  std::map<std::string, Entry> git = ParseGit(gitOut, faults);
  VmetaStatus vmeta = ParseVmeta(vmetaOut, faults);
  std::vector<const Entry*> movedFolders;
  std::vector<const Entry*> missingFolders;
  for (const Entry& folder : vmeta.folders) {
    std::string where = work + "/" + folder.path;
    bool isFolder = IsKind(where, S_IFDIR);
    if (folder.state == "missing" && folder.from != folder.path && !isFolder) {
      missingFolders.push_back(&folder);
    } else if (folder.state == "moved" && !folder.from.empty() && folder.from != folder.path &&
               isFolder && !folder.modified) {
      movedFolders.push_back(&folder);
    } else if (!(folder.state == "untracked" && folder.from.empty() && isFolder)) {
      faults.push_back({"vmeta folder line not borne out on disk: " + folder.Text() + "/",
                        "vmeta folder line: " + folder.Shape() + "/"});
    }
  }
  // A file line below a moved folder, with no from-place of its own, came from below the old one.
  auto inheritedFrom = [&](const std::string& path) -> std::string {
    const Entry* best = nullptr;
    for (const Entry* folder : movedFolders) {
      if (Below(path, folder->path) && (best == nullptr || folder->path.size() > best->path.size()))
        best = folder;
    }
    return best == nullptr ? "" : best->from + path.substr(best->path.size());
  };
  for (auto& [path, entry] : vmeta.files) {
    if (entry.state == "unknown")
      faults.push_back({"vmeta cannot judge: " + entry.Text(), "unknown"});
    if (!entry.from.empty() || entry.state == "untracked" || entry.state == "moved") continue;
    std::string from = inheritedFrom(path);
    if (from.empty()) continue;
    entry.from = from;
    if (entry.state == "modified") {
      entry.state = "moved";
      entry.modified = true;
    }
  }
  std::set<std::string> paths;
  for (const auto& item : git) paths.insert(item.first);
  for (const auto& item : vmeta.files) paths.insert(item.first);
  for (const std::string& path : paths) {
    auto inGit = git.find(path);
    auto inVmeta = vmeta.files.find(path);
    if (inGit != git.end() && inVmeta != vmeta.files.end()) {
      if (inGit->second.Text() != inVmeta->second.Text()) {
        faults.push_back(
            {"git: " + inGit->second.Text() + " | vmeta: " + inVmeta->second.Text(),
             "git: " + inGit->second.Shape() + " | vmeta: " + inVmeta->second.Shape()});
      }
      continue;
    }
    if (inVmeta != vmeta.files.end()) {
      faults.push_back({"git: (clean) | vmeta: " + inVmeta->second.Text(),
                        "git: (clean) | vmeta: " + inVmeta->second.Shape()});
      continue;
    }
    const Entry& entry = inGit->second;
    bool covered = false;
    if (entry.state == "missing") {
      // Whatever was moved into a folder that is gone had its record inside it, gone too.
      for (const Entry* folder : missingFolders) covered = covered || Below(path, folder->path);
    }
    if (entry.state == "moved" && !entry.modified) covered = inheritedFrom(path) == entry.from;
    if (!covered) {
      faults.push_back({"git: " + entry.Text() + " | vmeta: (nothing)",
                        "git: " + entry.Shape() + " | vmeta: (nothing)"});
    }
  }
  return faults;
}

// The changes of one round, made to both trees alike.
class Round {
 public:
  Round(uint64_t seed, const std::string& base, const std::string& vmeta, const std::string& git)
      : m_seed(seed), m_rng(seed), m_base(base), m_vmeta(vmeta), m_git(git) {
    m_work = base + "/W";
    m_repo = base + "/G";
    m_stash[0] = base + "/stashW";
    m_stash[1] = base + "/stashG";
    m_env = ChildEnvironment(base + "/home");
  }

  // Builds and records the tree; false (with the reason in Log) when a tool refuses.
  bool Start();
  // One random change to both trees; false when a tool fails where it must not.
  bool Step();
  // Empty when both tools agree.
  std::vector<Fault> Check();
  // The same with --all at the end of a round: every file git holds and does not list is
  // "unchanged" in vmeta, and no other.
  std::vector<Fault> CheckAll();
  // What the last change was, without its paths.
  const std::string& LastKind() const { return m_lastKind; }

  const std::vector<std::string>& Log() const { return m_log; }
  std::string Outputs() const { return m_lastOutputs; }

 private:
  uint64_t Next(uint64_t bound) { return bound == 0 ? 0 : m_rng() % bound; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Next(items.size())];
  }
  std::string Roots(size_t i) const { return i == 0 ? m_work : m_repo; }
  std::string Fresh(const std::string& folder) {
    std::string name = "n" + std::to_string(++m_names);
    return folder.empty() ? name : folder + "/" + name;
  }
  // Unique content: a counter in the first bytes, then letters up to size (never below the
  // counter's width, so that a same-size edit can always be made).
  std::string Content(size_t size) {
    char head[32];
    std::snprintf(head, sizeof head, "%08x%08x\n", static_cast<unsigned>(m_seed & 0xffffffffu),
                  ++m_contents);
    std::string text = head;
    while (text.size() < size) text.push_back(static_cast<char>('a' + Next(26)));
    return text;
  }
  size_t NewSize() { return 18 + Next(Next(4) == 0 ? 3000 : 120); }
  Output Git(std::vector<std::string> args) {
    args.insert(args.begin(), {m_git, "-C", m_repo});
    return Run(args, m_env);
  }
  Output Vmeta(std::vector<std::string> args) {
    args.insert(args.begin(), m_vmeta);
    return Run(args, m_env);
  }
  bool Note(const std::string& kind, const std::string& what) {
    m_lastKind = kind;
    m_log.push_back(what);
    return true;
  }
  bool Fail(const std::string& what, const Output& output) {
    m_log.push_back(what + " failed (" + std::to_string(output.code) + "): " + output.out +
                    output.err);
    return false;
  }
  // Folders a new name may go into: the root and every folder, outside `except`.
  std::vector<std::string> Places(const Listing& listing, const std::string& except) {
    std::vector<std::string> places = {""};
    for (const std::string& folder : listing.folders) {
      if (except.empty() || (folder != except && !Below(folder, except))) places.push_back(folder);
    }
    return places;
  }
  std::string LinkTarget(const std::string& link, const Listing& listing);

  uint64_t m_seed;
  std::mt19937_64 m_rng;
  std::string m_base, m_vmeta, m_git, m_work, m_repo;
  std::string m_stash[2];
  std::vector<std::string> m_env;
  std::vector<std::string> m_log;
  std::string m_lastOutputs;
  std::string m_lastKind;
  unsigned m_names = 0;
  unsigned m_contents = 0;
  std::vector<std::string> m_deleted;
  std::map<std::string, std::string> m_turned;   // path made a folder or link -> its old content
  std::map<std::string, std::string> m_stashed;  // folder replaced by a file -> its stash name
};

void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
}

void SetTime(const std::string& path, int64_t seconds, long nanoseconds) {
  timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
      << path << ": " << std::strerror(errno);
}

std::string ReadFile(const std::string& path) { return Velmontari::Testing::ReadWholeFile(path); }

std::string Round::LinkTarget(const std::string& link, const Listing& listing) {
  std::string up;
  for (char c : Parent(link)) up += c == '/' ? "../" : "";
  if (!Parent(link).empty()) up += "../";
  switch (Next(4)) {
    case 0:
      if (!listing.files.empty()) return up + Pick(listing.files);
      break;
    case 1:
      if (!listing.folders.empty()) return up + Pick(listing.folders);
      break;
    case 2:
      return "nowhere" + std::to_string(++m_names);
  }
  return up + "gone/" + std::to_string(++m_names);
}

bool Round::Start() {
  if (mkdir(m_work.c_str(), 0755) != 0 || mkdir(m_repo.c_str(), 0755) != 0 ||
      mkdir((m_base + "/home").c_str(), 0755) != 0 || mkdir(m_stash[0].c_str(), 0755) != 0 ||
      mkdir(m_stash[1].c_str(), 0755) != 0) {
    Note("start", "cannot make the round's folders");
    return false;
  }
  std::vector<std::string> folders = {""};
  for (uint64_t i = 0, n = 2 + Next(4); i < n; ++i) {
    std::string folder = Fresh(Next(2) == 0 ? "" : Pick(folders));
    folders.push_back(folder);
  }
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    for (size_t i = 0; i < 2; ++i) mkdir((Roots(i) + "/" + folder).c_str(), 0755);
  }
  // Half the rounds start with odd times on some files, half with links.
  const bool oddStart = Next(2) == 0;
  const bool links = Next(2) == 0;
  std::vector<std::string> files;
  for (uint64_t i = 0, n = 20 + Next(21); i < n; ++i) {
    std::string file = Fresh(Pick(folders));
    std::string content = Content(NewSize());
    mode_t mode = Next(5) == 0 ? 0755 : 0644;
    // A few files start with times git and vmeta must both cope with.
    static const int64_t kOddTimes[] = {0, -1234567890, 4102444800};
    uint64_t odd = oddStart ? Next(10) : 10;
    for (size_t t = 0; t < 2; ++t) {
      std::string path = Roots(t) + "/" + file;
      WriteFile(path, content, mode);
      chmod(path.c_str(), mode);
    }
    if (odd < 3) SetTime(m_work + "/" + file, kOddTimes[odd], static_cast<long>(Next(1000000000)));
    files.push_back(file);
  }
  Listing listing = List(m_repo);
  for (uint64_t i = 0, n = links ? 1 + Next(3) : 0; i < n; ++i) {
    std::string link = Fresh(Pick(folders));
    std::string target = LinkTarget(link, listing);
    for (size_t t = 0; t < 2; ++t) symlink(target.c_str(), (Roots(t) + "/" + link).c_str());
  }
  Note("start", "tree of " + std::to_string(files.size()) + " files");
  Output out = Vmeta({"init", m_work});
  if (out.code != 0) return Fail("vmeta init", out);
  out = Vmeta({"track", m_work});
  if (out.code != 0) return Fail("vmeta track", out);
  const std::vector<std::vector<std::string>> setup = {
      {"init", "-q"},
      {"config", "user.name", "Oracle"},
      {"config", "user.email", "oracle@example.invalid"},
      {"config", "core.fileMode", "true"},
      {"config", "core.symlinks", "true"},
      {"config", "core.autocrlf", "false"},
      {"config", "commit.gpgSign", "false"},
      {"config", "gc.auto", "0"},
      {"config", "status.renames", "true"},
      {"add", "-A"},
      {"commit", "-q", "--no-verify", "-m", "start"}};
  for (const auto& args : setup) {
    out = Git(args);
    if (out.code != 0) return Fail("git " + args[0], out);
  }
  return true;
}

bool Round::Step() {
  Listing listing = List(m_repo);
  std::vector<std::string> entries = listing.files;
  entries.insert(entries.end(), listing.links.begin(), listing.links.end());
  const std::string& W = m_work;
  const std::string& G = m_repo;
  auto both = [&](auto&& change) {
    for (size_t i = 0; i < 2; ++i) change(Roots(i) + "/", i);
  };
  uint64_t pick = Next(20);
  switch (pick) {
    case 0:
    case 1: {  // an edit that changes the size
      if (listing.files.empty()) break;
      std::string file = Pick(listing.files);
      struct stat st;
      lstat((G + "/" + file).c_str(), &st);
      size_t size = NewSize();
      if (size == static_cast<size_t>(st.st_size)) ++size;
      std::string content = Content(size);
      both([&](const std::string& root, size_t) { WriteFile(root + file, content); });
      return Note("edit with a new size",
                  "edit " + file + " to " + std::to_string(size) + " bytes");
    }
    case 2:
    case 3: {  // a same-size edit in the same second, or with the exact old time
      std::vector<std::string> files;
      for (const std::string& file : listing.files) {
        struct stat st;
        if (lstat((G + "/" + file).c_str(), &st) == 0 && st.st_size >= 18) files.push_back(file);
      }
      if (files.empty()) break;
      std::string file = Pick(files);
      struct stat st;
      lstat((G + "/" + file).c_str(), &st);
      std::string content = Content(static_cast<size_t>(st.st_size));
      bool exact = Next(2) == 0;
      long ns = static_cast<long>(Next(1000000000));
      struct stat old;
      lstat((W + "/" + file).c_str(), &old);
      WriteFile(W + "/" + file, content);
      SetTime(W + "/" + file, old.st_mtim.tv_sec, exact ? old.st_mtim.tv_nsec : ns);
      WriteFile(G + "/" + file, content);
      return Note(
          exact ? "same-size edit keeping the mtime" : "same-size edit in the same second",
          "same-size edit " + file + (exact ? " keeping its mtime" : " in the same second"));
    }
    case 4: {  // a deletion
      if (entries.empty()) break;
      std::string path = Pick(entries);
      both([&](const std::string& root, size_t) { unlink((root + path).c_str()); });
      m_deleted.push_back(path);
      return Note("rm", "rm " + path);
    }
    case 5: {  // an addition
      std::string file = Fresh(Pick(Places(listing, "")));
      std::string content = Content(NewSize());
      both([&](const std::string& root, size_t) { WriteFile(root + file, content); });
      return Note("add", "add " + file);
    }
    case 6:
    case 7: {  // vmeta mv beside git mv, when git accepts the move
      std::vector<std::string> sources = entries;
      sources.insert(sources.end(), listing.folders.begin(), listing.folders.end());
      std::string from = Pick(sources);
      // Not into a folder that replaced a file: git would drop the file from its index then.
      std::vector<std::string> places;
      for (const std::string& place : Places(listing, from)) {
        bool turned = false;
        for (const auto& item : m_turned) {
          turned = turned || place == item.first || Below(place, item.first);
        }
        if (!turned) places.push_back(place);
      }
      std::string to = Fresh(Pick(places));
      Output out = Git({"mv", "-n", from, to});
      if (out.code != 0) return Note("git mv refused", "git mv " + from + " " + to + " refused");
      // vmeta refuses a move into a folder renamed by hand, whose records it would adopt.
      out = Vmeta({"mv", W + "/" + from, W + "/" + to});
      if (out.code != 0 && out.err.find("QRXCLI0000137E") != std::string::npos) {
        return Note("vmeta mv refused", "vmeta mv " + from + " " + to + " refused");
      }
      if (out.code != 0) return Fail("vmeta mv " + from + " " + to, out);
      out = Git({"mv", from, to});
      if (out.code != 0) return Fail("git mv " + from + " " + to, out);
      return Note("vmeta mv", "vmeta mv / git mv " + from + " " + to);
    }
    case 8: {  // a plain mv of a file or link
      if (entries.empty()) break;
      std::string from = Pick(entries);
      std::string to = Fresh(Pick(Places(listing, "")));
      both([&](const std::string& root, size_t) {
        rename((root + from).c_str(), (root + to).c_str());
      });
      return Note("mv", "mv " + from + " " + to);
    }
    case 9: {  // a plain mv of a folder
      if (listing.folders.empty()) break;
      std::string from = Pick(listing.folders);
      std::string to = Fresh(Pick(Places(listing, from)));
      both([&](const std::string& root, size_t) {
        rename((root + from).c_str(), (root + to).c_str());
      });
      return Note("mv folder", "mv folder " + from + " " + to);
    }
    case 10: {  // a file becomes a folder or a link
      // Not where a folder was replaced by a file: the folder's records went with it.
      std::vector<std::string> files;
      for (const std::string& file : listing.files) {
        if (m_stashed.count(file) == 0) files.push_back(file);
      }
      if (files.empty()) break;
      std::string file = Pick(files);
      m_turned[file] = ReadFile(G + "/" + file);
      if (Next(2) == 0) {
        std::string inner = Content(NewSize());
        std::string name = "n" + std::to_string(++m_names);
        both([&](const std::string& root, size_t) {
          unlink((root + file).c_str());
          mkdir((root + file).c_str(), 0755);
          WriteFile(root + file + "/" + name, inner);
        });
        return Note("file to folder", "file " + file + " to folder holding " + name);
      }
      std::string target = LinkTarget(file, listing);
      both([&](const std::string& root, size_t) {
        unlink((root + file).c_str());
        symlink(target.c_str(), (root + file).c_str());
      });
      return Note("file to link", "file " + file + " to link -> " + target);
    }
    case 11: {  // and back to a file, with its old content or a new one
      std::vector<std::string> back;
      for (const auto& item : m_turned) {
        std::string path = item.first;
        bool ok = true;
        for (size_t i = 0; i < 2 && ok; ++i) {
          std::string where = Roots(i) + "/" + path;
          if (IsKind(where, S_IFLNK)) continue;
          Listing inside;
          ListInto(Roots(i), path, inside);
          ok = IsKind(where, S_IFDIR) && inside.folders.empty() && inside.links.empty() &&
               !Exists(where + "/.vmeta");
        }
        if (ok) back.push_back(path);
      }
      if (back.empty()) break;
      std::string path = Pick(back);
      bool same = Next(2) == 0;
      std::string content = same ? m_turned[path] : Content(NewSize());
      m_turned.erase(path);
      both([&](const std::string& root, size_t) {
        std::string where = root + path;
        if (IsKind(where, S_IFDIR)) {
          Listing inside;
          ListInto(root, path, inside);
          for (const std::string& file : inside.files) unlink((root + file).c_str());
          rmdir(where.c_str());
        } else {
          unlink(where.c_str());
        }
        WriteFile(where, content);
      });
      return Note(
          same ? "back to a file, old content" : "back to a file, new content",
          "back to a file " + path + (same ? " with its old content" : " with new content"));
    }
    case 12: {  // chmod +x or -x
      if (listing.files.empty()) break;
      std::string file = Pick(listing.files);
      struct stat st;
      lstat((G + "/" + file).c_str(), &st);
      mode_t mode = (st.st_mode & S_IXUSR) ? 0644 : 0755;
      both([&](const std::string& root, size_t) { chmod((root + file).c_str(), mode); });
      return Note(mode == 0755 ? "chmod +x" : "chmod -x",
                  std::string("chmod ") + (mode == 0755 ? "+x " : "-x ") + file);
    }
    case 13: {  // touch
      if (entries.empty()) break;
      std::string path = Pick(entries);
      timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
      utimensat(AT_FDCWD, (W + "/" + path).c_str(), now, AT_SYMLINK_NOFOLLOW);
      return Note("touch", "touch " + path);
    }
    case 14:
    case 15: {  // a time of 0, before 1970 or after 2038, with or without a same-size edit
      if (listing.files.empty()) break;
      std::string file = Pick(listing.files);
      static const int64_t kTimes[] = {0, -1, -1234567890, 2147483648LL, 4102444800LL};
      int64_t seconds = kTimes[Next(5)];
      long ns = static_cast<long>(Next(3) == 0 ? 0 : Next(1000000000));
      bool edit = Next(2) == 0;
      struct stat st;
      lstat((G + "/" + file).c_str(), &st);
      std::string content = edit ? Content(std::max<size_t>(18, st.st_size)) : "";
      if (edit) both([&](const std::string& root, size_t) { WriteFile(root + file, content); });
      SetTime(W + "/" + file, seconds, ns);
      return Note(edit ? "odd mtime after an edit" : "odd mtime",
                  "mtime " + std::to_string(seconds) + "." + std::to_string(ns) + " on " + file +
                      (edit ? " after an edit" : ""));
    }
    case 16: {  // a folder replaced by a file; the folder is kept aside
      if (listing.folders.empty()) break;
      std::string folder = Pick(listing.folders);
      std::string stash = "s" + std::to_string(++m_names);
      std::string content = Content(NewSize());
      both([&](const std::string& root, size_t i) {
        rename((root + folder).c_str(), (m_stash[i] + "/" + stash).c_str());
        WriteFile(root + folder, content);
      });
      for (auto it = m_stashed.begin(); it != m_stashed.end();) {
        it = Below(it->first, folder) ? m_stashed.erase(it) : std::next(it);
      }
      m_stashed[folder] = stash;
      return Note("folder to file", "folder " + folder + " to a file");
    }
    case 17: {  // and back to the folder as it was
      std::vector<std::string> back;
      for (const auto& item : m_stashed) {
        bool ok = true;
        for (size_t i = 0; i < 2; ++i) {
          std::string where = Roots(i) + "/" + item.first;
          std::string parent = Parent(item.first);
          ok = ok && (IsKind(where, S_IFREG) || !Exists(where)) &&
               (parent.empty() || IsKind(Roots(i) + "/" + parent, S_IFDIR));
        }
        if (ok) back.push_back(item.first);
      }
      if (back.empty()) break;
      std::string folder = Pick(back);
      std::string stash = m_stashed[folder];
      m_stashed.erase(folder);
      both([&](const std::string& root, size_t i) {
        unlink((root + folder).c_str());
        rename((m_stash[i] + "/" + stash).c_str(), (root + folder).c_str());
      });
      return Note("file back to folder", "file " + folder + " back to its folder");
    }
    case 18: {  // a deleted path made again
      std::vector<std::string> again;
      for (const std::string& path : m_deleted) {
        std::string parent = Parent(path);
        if (!Exists(G + "/" + path) && !Exists(W + "/" + path) &&
            (parent.empty() ||
             (IsKind(G + "/" + parent, S_IFDIR) && IsKind(W + "/" + parent, S_IFDIR)))) {
          again.push_back(path);
        }
      }
      if (again.empty()) break;
      std::string path = Pick(again);
      std::string content = Content(NewSize());
      both([&](const std::string& root, size_t) { WriteFile(root + path, content); });
      return Note("make again", "make " + path + " again");
    }
    case 19: {  // a link pointed elsewhere
      if (listing.links.empty()) break;
      std::string link = Pick(listing.links);
      std::string target = LinkTarget(link, listing);
      both([&](const std::string& root, size_t) {
        unlink((root + link).c_str());
        symlink(target.c_str(), (root + link).c_str());
      });
      return Note("retarget link", "link " + link + " -> " + target);
    }
  }
  return Note("nothing", "(nothing to change)");
}

std::vector<Fault> Round::Check() {
  Output git = Git({"status", "--porcelain=v1", "-z", "-uall"});
  Output vmeta = Vmeta({"-C", m_work, "status", "--short", "--untracked=all", "--no-color"});
  Output porcelain = Vmeta({"-C", m_work, "status", "--porcelain", "-z", "--untracked=all"});
  std::vector<Fault> faults;
  std::string gitText = AsShort(ParsePorcelain(git.out, "git", faults));
  std::string porcelainText = AsShort(ParsePorcelain(porcelain.out, "vmeta", faults));
  m_lastOutputs = "git status, in the common vocabulary:\n" + gitText + git.err +
                  "vmeta status --short (exit " + std::to_string(vmeta.code) + "):\n" + vmeta.out +
                  vmeta.err + "vmeta status --porcelain, in the common vocabulary:\n" +
                  porcelainText;
  if (git.code != 0) faults.push_back({"git status failed: " + git.err, "git status fails"});
  for (const Output* out : {&vmeta, &porcelain}) {
    if (out->code != 0) {
      faults.push_back({"vmeta status exits " + std::to_string(out->code), "vmeta status exit"});
    }
    if (!out->err.empty()) {
      faults.push_back({"vmeta status writes errors: " + out->err, "vmeta status stderr"});
    }
  }
  std::vector<Fault> found = Compare(m_work, git.out, vmeta.out);
  faults.insert(faults.end(), found.begin(), found.end());
  // The porcelain form must tell the same, in git's codes.
  for (Fault& fault : Compare(m_work, git.out, porcelainText)) {
    faults.push_back({"porcelain: " + fault.text, "porcelain: " + fault.kind});
  }
  return faults;
}

std::vector<Fault> Round::CheckAll() {
  Output held = Git({"ls-files", "-z"});
  Output git = Git({"status", "--porcelain=v1", "-z", "-uall"});
  Output all = Vmeta({"-C", m_work, "status", "--short", "--all", "--untracked=all", "--no-color"});
  m_lastOutputs =
      "vmeta status --all (exit " + std::to_string(all.code) + "):\n" + all.out + all.err;
  std::vector<Fault> faults;
  std::map<std::string, Entry> listed = ParseGit(git.out, faults);
  std::set<std::string> clean;
  for (size_t at = 0; at < held.out.size();) {
    size_t end = std::min(held.out.find('\0', at), held.out.size());
    std::string path = held.out.substr(at, end - at);
    if (listed.count(path) == 0) clean.insert(path);
    at = end + 1;
  }
  std::string rest;
  std::istringstream lines(all.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string kUnchanged = "unchanged ";
    if (line.rfind(kUnchanged, 0) != 0) {
      rest += line + "\n";
      continue;
    }
    std::string path = line.substr(line.find_first_not_of(' ', kUnchanged.size()));
    // A file below a folder moved as a whole is unchanged to vmeta and a plain rename to git.
    auto inGit = listed.find(path);
    bool renamed =
        inGit != listed.end() && inGit->second.state == "moved" && !inGit->second.modified;
    if (clean.erase(path) == 0 && !renamed) {
      faults.push_back({"--all: vmeta: unchanged " + path + " | git: not clean",
                        "--all: unchanged where git lists a change"});
    }
  }
  for (const std::string& path : clean) {
    faults.push_back({"--all: git: clean " + path + " | vmeta: no unchanged line",
                      "--all: a clean file not unchanged"});
  }
  // Without its unchanged lines, --all tells what the short form tells.
  for (Fault& fault : Compare(m_work, git.out, rest)) {
    faults.push_back({"--all: " + fault.text, "--all: " + fault.kind});
  }
  if (all.code != 0 || !all.err.empty()) {
    faults.push_back({"--all: vmeta status fails: " + all.err, "--all: vmeta status fails"});
  }
  return faults;
}

uint64_t Setting(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

TEST(StatusOracle, AgreesWithGitOnRandomChanges) {
#ifdef VM_GIT_PROGRAM
  const std::string git = VM_GIT_PROGRAM;
#else
  const std::string git;
#endif
  if (git.empty()) GTEST_SKIP() << "git was not found when the build was configured";
  const std::string vmeta = VM_VMETA_PROGRAM;
  const uint64_t seed = Setting("VMETA_ORACLE_SEED", std::random_device{}());
  const uint64_t rounds = Setting("VMETA_ORACLE_ROUNDS", VM_ORACLE_ROUNDS);
  const bool keep = Setting("VMETA_ORACLE_KEEP", 0) != 0;
  std::printf("status oracle: VMETA_ORACLE_SEED=%llu VMETA_ORACLE_ROUNDS=%llu\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(rounds));
  // The rounds' trees: kept after a failure when asked, so they are not in a TempDir.
  const char* tmp = std::getenv("TMPDIR");
  std::string top =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vmeta-oracle-XXXXXX";
  ASSERT_NE(mkdtemp(top.data()), nullptr);
  uint64_t failed = 0;
  std::map<std::string, int> kinds;
  for (uint64_t round = 0; round < rounds; ++round) {
    const uint64_t roundSeed = seed + round;
    std::string base = top + "/r" + std::to_string(round);
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    Round run(roundSeed, base, vmeta, git);
    std::vector<Fault> faults;
    if (!run.Start()) {
      faults.push_back({"the round could not start", "start"});
    } else {
      faults = run.Check();
      for (uint64_t step = 0, steps = 10 + roundSeed % 16; faults.empty() && step < steps; ++step) {
        if (!run.Step()) {
          faults.push_back({"a tool failed", "tool failed"});
          break;
        }
        faults = run.Check();
      }
      if (faults.empty()) faults = run.CheckAll();
    }
    if (!faults.empty()) {
      std::ostringstream report;
      report << "round " << round << ": replay with VMETA_ORACLE_SEED=" << roundSeed
             << " VMETA_ORACLE_ROUNDS=1\nchanges:\n";
      for (const std::string& line : run.Log()) report << "  " << line << "\n";
      report << "mismatches:\n";
      for (const Fault& fault : faults) report << "  " << fault.text << "\n";
      report << run.Outputs();
      if (keep) report << "trees kept in " << base << "\n";
      if (++failed <= Setting("VMETA_ORACLE_SHOWN", 5)) ADD_FAILURE() << report.str();
      std::set<std::string> roundKinds;
      for (const Fault& fault : faults) roundKinds.insert(run.LastKind() + " => " + fault.kind);
      for (const std::string& kind : roundKinds) ++kinds[kind];
    }
    if (!keep || faults.empty()) RemoveTree(base);
  }
  if (keep && failed > 0) {
    std::printf("trees of failed rounds kept under %s\n", top.c_str());
  } else {
    RemoveTree(top);
  }
  for (const auto& item : kinds)
    std::printf("rounds failed after %s: %d\n", item.first.c_str(), item.second);
  EXPECT_EQ(failed, 0u) << "rounds with mismatches, of " << rounds;
}

}  // namespace
