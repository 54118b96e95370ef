// The engine a test's stores are on, and the temporary PostgreSQL cluster
// behind the PostgreSQL one: one fixture for both engines.
//
// Contract
//   testEngine() is the engine named by the environment variable
//   TILL_TEST_ENGINE: "postgres" (kPostgres), anything else or nothing
//   SQLite. ctest runs the database-layer and library suites once per
//   engine.
//
//   newStoreDataSource(dir, fileName) is the Data Source of a new, not yet
//   made store: the path dir/fileName on SQLite; on PostgreSQL the URI of a
//   new, empty database on the temporary cluster.
//
//   TempCluster::instance() starts, on first use in the process, a
//   PostgreSQL cluster of its own: initdb and pg_ctl from TILL_PG_BIN, else
//   the newest /usr/lib/postgresql/<version>/bin; data and socket in a fresh
//   temporary folder; listening on 127.0.0.1 at a free port, with trust
//   logins for its one user "till". Under root it runs as the user
//   "postgres" (initdb refuses root), through runuser. It is stopped and
//   removed when the process exits. Nothing relies on a system service.
//   Without the binaries it fails the test loudly (CI installs them), unless
//   TILL_PG_OPTIONAL=1, when the test is skipped with a message saying so.
//   newDatabase() makes one more empty database and returns its URI;
//   anything, another test program too, may connect to it.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace till::testing {

enum class StoreEngine { kSqlite, kPostgres };

inline StoreEngine testEngine() {
  const char* name = std::getenv("TILL_TEST_ENGINE");
  return name && std::string(name) == "postgres" ? StoreEngine::kPostgres : StoreEngine::kSqlite;
}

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

  std::string newDatabase() {
    std::lock_guard lock(mutex_);
    const std::string name = "till_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
    if (!run({(bin_ / "createdb").string(), "-h", socketDir(), "-p", std::to_string(port_), "-U", kUser, name}, false))
      ADD_FAILURE() << "createdb " << name << " failed";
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

// The Data Source of a new store on the test's engine (see above); "" when
// the PostgreSQL cluster cannot run.
inline std::string newStoreDataSource(const std::filesystem::path& dir, const std::string& fileName) {
  if (testEngine() == StoreEngine::kSqlite) return (dir / fileName).string();
  TempCluster* cluster = TempCluster::instance();
  return cluster ? cluster->newDatabase() : std::string();
}

// In a fixture's SetUp, after newStoreDataSource gave "": skips the test
// when the environment allows it, else fails it, saying why.
#define TILL_REQUIRE_STORE(dataSource)                                                                       \
  do {                                                                                                        \
    if ((dataSource).empty()) {                                                                               \
      if (::till::testing::TempCluster::mayBeMissing())                                                       \
        GTEST_SKIP() << "PostgreSQL tests skipped: " << ::till::testing::TempCluster::problem();              \
      FAIL() << "PostgreSQL tests cannot run: " << ::till::testing::TempCluster::problem();                   \
    }                                                                                                         \
  } while (false)

}  // namespace till::testing
