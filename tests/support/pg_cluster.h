// A PostgreSQL cluster of a test or benchmark program's own.
//
// Contract
//   TempCluster::instance() starts, on first use in the process, a
//   PostgreSQL cluster of its own: initdb and pg_ctl from TILL_PG_BIN, else
//   the newest /usr/lib/postgresql/<version>/bin; data and socket in a fresh
//   temporary folder; listening on 127.0.0.1 at a free port, with trust
//   logins for its one user "till". Under root it runs as the user
//   "postgres" (initdb refuses root), through runuser. It is stopped and
//   removed when the process exits. Nothing relies on a system service.
//   It returns nullptr when the cluster cannot start; problem() says why.
//   newDatabase() makes one more empty database and returns its URI;
//   anything, another test program too, may connect to it.
//   The cluster is tuned for tests: no fsync, no synchronous commit.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace till::testing {

class TempCluster {
 public:
  // The cluster of this process, started on first call; nullptr when the
  // binaries are missing (the caller has then failed or skipped the test).
  static TempCluster* instance() {
    static std::once_flag once;
    static TempCluster* cluster = nullptr;
    std::call_once(once, [] {
      std::string& problem = problemText();
      auto bin = binDir();
      if (!bin) {
        problem = "PostgreSQL's initdb and pg_ctl were not found (set TILL_PG_BIN or install postgresql-15)";
        return;
      }
      cluster = new TempCluster(*bin);
      if (!cluster->start(problem)) {
        delete cluster;
        cluster = nullptr;
        return;
      }
      std::atexit([] { cluster->stop(); });
    });
    return cluster;
  }

  // Why the cluster could not start, and whether the environment lets the
  // tests be skipped for it (TILL_PG_OPTIONAL=1).
  static const std::string& problem() { return problemText(); }
  static bool mayBeMissing() {
    const char* optional = std::getenv("TILL_PG_OPTIONAL");
    return optional && std::string(optional) == "1";
  }

  int port() const { return port_; }

  // A new empty database's URI, or "" when createdb fails (problem() says why).
  std::string newDatabase() {
    std::lock_guard lock(mutex_);
    const std::string name = "till_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
    if (!run({(bin_ / "createdb").string(), "-h", socketDir(), "-p", std::to_string(port_), "-U", kUser, name}, false)) {
      problemText() = "createdb " + name + " failed (see " + (root_ / "commands.log").string() + ")";
      return {};
    }
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/" + name;
  }

 private:
  static std::string& problemText() {
    static std::string text;
    return text;
  }

  static constexpr const char* kUser = "till";
  static constexpr const char* kServiceUser = "postgres";

  explicit TempCluster(std::filesystem::path bin) : bin_(std::move(bin)) {}

  static std::optional<std::filesystem::path> binDir() {
    if (const char* given = std::getenv("TILL_PG_BIN"))
      if (std::filesystem::exists(std::filesystem::path(given) / "initdb")) return std::filesystem::path(given);
    std::optional<std::filesystem::path> best;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      auto bin = entry.path() / "bin";
      if (std::filesystem::exists(bin / "initdb") && (!best || bin > *best)) best = bin;
    }
    return best;
  }

  std::string socketDir() const { return (root_ / "socket").string(); }

  static int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
    ::close(fd);
    return port;
  }

  // Runs argv (as the service user when `asService` and this process is
  // root); true when it exits with 0. Its output goes to the cluster's log.
  bool run(std::vector<std::string> argv, bool asService) const {
    if (asService && ::geteuid() == 0) argv.insert(argv.begin(), {"runuser", "-u", kServiceUser, "--"});
    const std::string log = (root_ / "commands.log").string();
    std::fflush(nullptr);  // the child's freopen would write out what the parent has buffered
    pid_t pid = ::fork();
    if (pid == 0) {
      if (FILE* out = std::freopen(log.c_str(), "a", stdout)) (void)out;
      ::dup2(STDOUT_FILENO, STDERR_FILENO);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  bool start(std::string& problem) {
    char pattern[] = "/tmp/till_pg_XXXXXX";
    if (!::mkdtemp(pattern)) {
      problem = "no temporary folder";
      return false;
    }
    root_ = pattern;
    std::filesystem::create_directories(root_ / "socket");
    std::filesystem::permissions(root_, std::filesystem::perms::all);
    std::filesystem::permissions(root_ / "socket", std::filesystem::perms::all);
    if (::geteuid() == 0) {
      run({"chown", "-R", kServiceUser, root_.string()}, false);
    }
    const std::string data = (root_ / "data").string();
    if (!run({(bin_ / "initdb").string(), "-D", data, "-U", kUser, "--auth=trust", "-E", "UTF8", "--locale=C",
              "--no-sync"},
             true)) {
      problem = "initdb failed (see " + (root_ / "commands.log").string() + ")";
      return false;
    }
    port_ = freePort();
    const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + socketDir() +
                                " -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200";
    if (!run({(bin_ / "pg_ctl").string(), "-D", data, "-o", options, "-l", (root_ / "server.log").string(), "-w",
              "start"},
             true)) {
      problem = "pg_ctl start failed (see " + (root_ / "server.log").string() + ")";
      return false;
    }
    started_ = true;
    return true;
  }

  void stop() {
    if (started_) run({(bin_ / "pg_ctl").string(), "-D", (root_ / "data").string(), "-m", "immediate", "stop"}, true);
    started_ = false;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path bin_;
  std::filesystem::path root_;
  int port_ = 0;
  bool started_ = false;
  int databases_ = 0;
  std::mutex mutex_;
};

}  // namespace till::testing
