/*
 * Sets up a load test: the tillshop command makes a demo shop, products are seeded, tills are
 * started as child processes, and the store is read back. LoadShop sets TILL_REGISTRY,
 * TILL_SETTINGS and TILLKIT_SO before it runs tillshop, so tillshop and every till started later
 * inherit them. TillProcess needs a finished LoadShop, since it takes the shop's dava path and
 * product codes. Each till writes stdout and stderr to its own file, and finish() parses that
 * file. readTotals and receiptCount each open and close their own connection, so they can poll the
 * store while tills are writing.
 */
#include "tests/tills/till_load.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>

#include "library/core/store_schema.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"

// posix_spawn is handed this process's environment, so each till sees the TILL_* variables the
// LoadShop constructor set.
extern char** environ;

namespace till::tills {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAdministrator = "boss";
constexpr const char* kAdministratorPassword = "load-pw";
constexpr double kUnboundedStock = 1e7;
constexpr double kPrice = 2.5;

// Wraps text in single quotes so that a path with spaces reaches the shell as one argument; the
// text must not contain a single quote itself.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A file that cannot be opened gives an empty string.
std::string readAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::shared_ptr<ado::Connection> openShop(const std::string& dava) {
  auto connection = ado::Connection::create();
  connection->open(tillkit::connectionString(dava));
  return connection;
}

// Every row of `sql`, through one read.
template <typename Row>
void eachRow(ado::Connection& connection, const std::string& sql, Row&& row) {
  // The recordset is read front to back until eof and closed after the last row has been handed to
  // `row`.
  auto rs = connection.execute(sql);
  for (; !rs->eof(); rs->moveNext()) row(*rs);
  rs->close();
}

}  // namespace

// The environment is changed before tillshop runs, because tillshop and the tills read these
// variables from the process that starts them; unsetting TILL_DATABASE_PASSWORD keeps any value
// from the caller's environment out of both.
LoadShop::LoadShop(const fs::path& folder, int products, const std::string& serverUri)
    : folder_(folder), shop_(folder / "shop") {
  ::setenv("TILL_REGISTRY", (folder / "registry").c_str(), 1);
  ::setenv("TILL_SETTINGS", (folder / "settings").c_str(), 1);
  ::setenv("TILLKIT_SO", TILLKIT_PATH, 1);
  ::unsetenv("TILL_DATABASE_PASSWORD");
  std::string said;
  // With no server the command is, for example, new '/tmp/x/shop'; with a server it is pg new
  // '/tmp/x/shop' 'URI'.
  const std::string made = serverUri.empty() ? "new " + quoted(shop_.string())
                                             : "pg new " + quoted(shop_.string()) + " " + quoted(serverUri);
  if (tillshop(made + " --demo --admin-code " + kAdministrator + " --admin-password " + kAdministratorPassword, said) !=
      0)
    throw std::runtime_error("tillshop new failed: " + said);
  auto store = openShop(dava());
  for (int i = 1; i <= products; ++i) {
    char code[16];
    // Codes are zero-padded to three digits: i = 7 gives "L007", and i = 1000 gives "L1000", which
    // still fits in 16 bytes.
    std::snprintf(code, sizeof code, "L%03d", i);
    codes_.push_back(code);
    // Each product gets exactly one 进货 row, with price kPrice and quantity kUnboundedStock;
    // std::to_string writes 2.5 as "2.500000".
    store->execute(std::string("INSERT INTO 进货 (编码, 名称, 单位, [出价/元], 数量, 时间) VALUES ('") + code +
                   "', '商品" + code + "', '个', " + std::to_string(kPrice) + ", " + std::to_string(kUnboundedStock) +
                   ", #2026-12-01#)");
  }
  store->close();
}

std::string LoadShop::dava() const { return (shop_ / "Dava").string(); }

// stdin is /dev/null and stdout plus stderr go to tillshop.out, which each call overwrites. The
// exit code is returned, or -1 when tillshop did not exit normally.
int LoadShop::tillshop(const std::string& arguments, std::string& said) const {
  const fs::path out = folder_ / "tillshop.out";
  const int status = std::system((std::string(TILLSHOP_PATH) + " " + arguments + " </dev/null >" +
                                  quoted(out.string()) + " 2>&1")
                                     .c_str());
  said = readAll(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TillProcess::TillProcess(const LoadShop& shop, std::string name, int receipts, int seed)
    : name_(std::move(name)), output_(fs::path(shop.dava()).parent_path().parent_path() / (name_ + ".out")) {
  std::vector<std::string> args = {TILLSCRIPT_PATH, std::string(TILL_SOURCE_DIR) + "/scripts/till_load.lua",
                                   shop.dava(), name_, std::to_string(receipts), std::to_string(seed)};
  // The product codes follow the seed as trailing arguments, one per code.
  args.insert(args.end(), shop.codes().begin(), shop.codes().end());
  std::vector<char*> argv;
  // argv points into the strings held by args, so args must stay alive until posix_spawn returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The file is opened on stdout first and then duplicated onto stderr, so both streams land in
  // the same file; in the other order stderr would not reach the file.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // If the spawn fails, pid_ is -1, so running() returns false and finish() reports status -1.
  if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

// A till still running at destruction is killed and then reaped, so it cannot outlive the test or
// keep writing to the store.
TillProcess::~TillProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool TillProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child runs; any result other than pid_ is treated as
  // still running.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  pid_ = -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

// This can follow running() returning false, because the exit status was kept in status_.
TillReport TillProcess::finish() {
  TillReport report;
  report.name = name_;
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  report.status = status_;
  report.output = readAll(output_);
  std::istringstream lines(report.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    // A line "stored 42 3 shown" gives number 42, 3 lines and shownNumberTaken true; without the
    // trailing word the flag is false.
    if (what == "stored") {
      StoredReceipt r{};
      words >> r.number >> r.lines;
      std::string shown;
      r.shownNumberTaken = static_cast<bool>(words >> shown) && shown == "shown";
      report.stored.push_back(r);
    } else if (what == "failed") {
      ++report.failed;
    }
  }
  return report;
}

SaleTotals readTotals(const std::string& dava) {
  SaleTotals totals;
  auto store = openShop(dava);
  eachRow(*store, "SELECT 单号, Count(*), Min(操作员), Max(操作员) FROM 出货 GROUP BY 单号", [&](ado::Recordset& rs) {
    // 单号 is read as a double and cast to a 64-bit integer key.
    ReceiptInStore& r = totals.receipts[static_cast<std::int64_t>(rs.value(0).toDouble())];
    r.lines = rs.value(1).toLong();
    // Min equal to Max means every line of the receipt has the same operator.
    r.till = rs.value(2).toText() == rs.value(3).toText() ? rs.value(2).toText() : "*";
  });
  eachRow(*store, "SELECT 编码, 库存 FROM 数量库存",
          [&](ado::Recordset& rs) { totals.products[rs.value(0).toText()].stock = rs.value(1).toDouble(); });
  eachRow(*store, "SELECT 编码, Sum(数量) FROM 进货 GROUP BY 编码", [&](ado::Recordset& rs) {
    // The 出货 sum is subtracted after the 进货 sum is added; a product that appears in only one of
    // the two tables still gets an entry.
    totals.products[rs.value(0).toText()].boughtLessSold += rs.value(1).toDouble();
  });
  eachRow(*store, "SELECT 编码, Sum(数量) FROM 出货 WHERE 编码 Is Not Null GROUP BY 编码", [&](ado::Recordset& rs) {
    totals.products[rs.value(0).toText()].boughtLessSold -= rs.value(1).toDouble();
  });
  store->close();
  return totals;
}

std::int64_t receiptCount(const std::string& dava) {
  auto store = openShop(dava);
  std::int64_t count = 0;
  eachRow(*store, "SELECT Count(*) FROM (SELECT DISTINCT 单号 FROM 出货)",
          [&](ado::Recordset& rs) { count = static_cast<std::int64_t>(rs.value(0).toDouble()); });
  store->close();
  return count;
}

}  // namespace till::tills
