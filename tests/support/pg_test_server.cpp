/*
 * Finds or starts a PostgreSQL server through a control script and runs SQL on it through psql.
 * Both ways of getting a server end in Attach, which reads the folder's files into the paths that
 * Uri and Sql build on. An empty m_why is the one sign of readiness: a failed step puts its reason
 * there, and Sql, Crash and Restart then do nothing and report failure. Only an object that
 * started its server stops it.
 */
#include "tests/support/pg_test_server.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace Velmontari {
namespace Testing {

namespace {

// The value of key in the server's ready file ("key=value" lines).
std::string Setting(const std::string& ready, const std::string& key) {
  std::istringstream lines(ready);
  std::string line;
  while (std::getline(lines, line)) {
    // Comparing the "=" too keeps a longer key from matching: "bin" takes "bin=/x" but not
    // "binary=/x". The first match wins.
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  }
  return "";
}

std::string ProgramName() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  // readlink adds no terminating null, so the length it returns bounds the name.
  std::string name(path, static_cast<std::size_t>(length));
  return name.substr(name.rfind('/') + 1);
}

// Runs argv (no shell), its standard output into *output; true when it exits with 0.
bool RunProgram(const char* const* argv, std::string* output) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(pipeEnds[1], 1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execv(argv[0], const_cast<char* const*>(argv));
    // Reached only when execv fails; _exit ends the child without running the parent's exit
    // handlers or flushing its copied stdio buffers.
    _exit(127);
  }
  // While the parent holds this write end, the read loop would never see end of file.
  close(pipeEnds[1]);
  char buffer[4096];
  ssize_t got;
  // Reading to the end before waitpid matters: a child blocked on a full pipe would never exit.
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    if (output != nullptr) output->append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

PgTestServer& PgTestServer::Shared() {
  // Initialized once and never deleted, so references stay valid until the program ends.
  static PgTestServer* server = [] {
    auto* shared = new PgTestServer();
    const char* folder = std::getenv("VM_TEST_PG_SERVER");
    if (folder == nullptr || *folder == '\0') {
      shared->m_why =
          "no PostgreSQL test server: VM_TEST_PG_SERVER is not set (run the tests through "
          "ctest, whose fixture starts one)";
    } else {
      shared->Attach(folder, ProgramName());
    }
    return shared;
  }();
  return *server;
}

PgTestServer::PgTestServer(const std::string& folder, const std::string& db) {
  m_folder = folder;
  if (!Run("start " + db)) {
    m_why = "the PostgreSQL test server in " + folder + " did not start";
    return;
  }
  // Set before Attach, so a server that started is stopped even if Attach can't use it.
  m_own = true;
  Attach(folder, db);
}

PgTestServer::~PgTestServer() {
  if (m_own) Run("stop");
}

void PgTestServer::Attach(const std::string& folder, const std::string& db) {
  m_folder = folder;
  m_db = db;
  // A non-empty skip file wins over the ready file, and its first line becomes the reason.
  const std::string skip = ReadWholeFile(folder + "/skip");
  if (!skip.empty()) {
    m_why = skip.substr(0, skip.find('\n'));
    return;
  }
  const std::string ready = ReadWholeFile(folder + "/ready");
  m_bin = Setting(ready, "bin");
  m_socket = Setting(ready, "socket");
  if (m_bin.empty() || m_socket.empty()) {
    m_why = "the PostgreSQL test server in " + folder + " is not running (see its server.log)";
  }
}

std::string PgTestServer::Uri(const std::string& extra) const {
  return "postgresql://vmtest@/" + m_db + "?host=" + m_socket + (extra.empty() ? "" : "&" + extra);
}

std::string PgTestServer::Sql(const std::string& sql, bool* ok) const {
  const std::string psql = m_bin + "/psql";
  const std::string uri = Uri("options=-c%20client_min_messages%3Dwarning");
  const char* argv[] = {psql.c_str(),      "-X", "-q",        "-A", "-t",        "-v",
                        "ON_ERROR_STOP=1", "-d", uri.c_str(), "-c", sql.c_str(), nullptr};
  std::string output;
  // Testing Ready() first avoids running psql from an empty m_bin. Output read before a failure is
  // still returned.
  bool succeeded = Ready() && RunProgram(argv, &output);
  if (ok != nullptr) *ok = succeeded;
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

bool PgTestServer::Run(const std::string& action) const {
  // With folder /tmp/pg, "start db1" becomes start '/tmp/pg' db1: the folder goes between the
  // action's first word and the rest, which keeps its leading space.
  const std::string command =
      "bash '" VM_PG_TEST_SERVER_SCRIPT "' " + action.substr(0, action.find(' ')) + " '" +
      m_folder + "'" +
      (action.find(' ') == std::string::npos ? "" : action.substr(action.find(' '))) +
      " >/dev/null";
  return std::system(command.c_str()) == 0;
}

bool PgTestServer::Crash() const { return Ready() && Run("crash"); }
bool PgTestServer::Restart() const { return Ready() && Run("restart"); }

}  // namespace Testing
}  // namespace Velmontari
