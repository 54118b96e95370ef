#include "workbook/server_backup.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "platform/settings/settings.h"
#include "workbook/shop_folder.h"

extern char** environ;

namespace till::workbook {

namespace fs = std::filesystem;

namespace {

// The setting the store's engine takes the server's password from.
constexpr const char* kServerPasswordSetting = "store_server_password";
constexpr const char* kPasswordVariable = "PGPASSWORD";
constexpr const char* kNullInCopy = "\\N";
constexpr const char* kEndOfCopy = "\\.";

// This process's environment, with PGPASSWORD from the setting when it is set.
std::vector<std::string> toolEnvironment() {
  const std::string fromSetting = settings::get(kServerPasswordSetting, "");
  const std::string prefix = std::string(kPasswordVariable) + "=";
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable = *entry;
    if (!fromSetting.empty() && variable.rfind(prefix, 0) == 0) continue;
    variables.push_back(variable);
  }
  if (!fromSetting.empty()) variables.push_back(prefix + fromSetting);
  return variables;
}

std::vector<char*> pointersTo(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (auto& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  ::lseek(fd, 0, SEEK_SET);
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A tool run from the PATH as a child process, with its standard input and
// output on pipes of ours when asked for, and its error output kept in a
// temporary file for the message when it fails.
class Child {
 public:
  enum Pipes { kNone = 0, kInput = 1, kOutput = 2 };

  Child(std::vector<std::string> argv, int pipes) : name_(argv[0]) {
    char errorPattern[] = "/tmp/till_tool_XXXXXX";
    errorFd_ = ::mkstemp(errorPattern);
    if (errorFd_ < 0) throw ShopError("no temporary file for the errors of " + name_);
    ::unlink(errorPattern);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (((pipes & kInput) && ::pipe2(in, O_CLOEXEC) != 0) || ((pipes & kOutput) && ::pipe2(out, O_CLOEXEC) != 0))
      throw ShopError("no pipe for " + name_);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipes & kInput)
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    else
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (pipes & kOutput)
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorFd_, STDERR_FILENO);
    auto environment = toolEnvironment();
    auto arguments = pointersTo(argv);
    auto variables = pointersTo(environment);
    const int spawned = ::posix_spawnp(&pid_, name_.c_str(), &actions, nullptr, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipes & kInput) {
      ::close(in[0]);
      input_ = ::fdopen(in[1], "w");
    }
    if (pipes & kOutput) {
      ::close(out[1]);
      output_ = ::fdopen(out[0], "r");
    }
    if (spawned != 0) {
      pid_ = -1;
      closePipes();
      ::close(errorFd_);
      throw ShopError(name_ + " could not be started (is PostgreSQL's client installed?)");
    }
  }
  ~Child() {
    closePipes();
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    if (errorFd_ >= 0) ::close(errorFd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  FILE* input() const { return input_; }

  // Each line the child writes, without its line end, until it closes its output.
  void readLines(const std::function<void(const std::string&)>& eachLine) {
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t length;
    while ((length = ::getline(&line, &capacity, output_)) >= 0) {
      std::string text(line, static_cast<std::size_t>(length));
      if (!text.empty() && text.back() == '\n') text.pop_back();
      eachLine(text);
    }
    std::free(line);
  }

  // Closes our ends of its pipes and waits for it. ShopError naming the
  // tool and what it wrote to its error output when it did not exit with 0.
  void finish() {
    closePipes();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    const std::string errors = readAll(errorFd_);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw ShopError(name_ + " failed" + (errors.empty() ? std::string() : ": " + errors));
  }

 private:
  void closePipes() {
    if (input_) std::fclose(input_);
    if (output_) std::fclose(output_);
    input_ = output_ = nullptr;
  }

  std::string name_;
  pid_t pid_ = -1;
  int errorFd_ = -1;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
};

// Runs the tool to its end; each line of its output goes to `eachLine`.
void runTool(std::vector<std::string> argv, const std::function<void(const std::string&)>& eachLine) {
  Child child(std::move(argv), Child::kOutput);
  child.readLines(eachLine);
  child.finish();
}

void runTool(std::vector<std::string> argv) {
  Child child(std::move(argv), Child::kNone);
  child.finish();
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0, tab;
  while ((tab = line.find('\t', start)) != std::string::npos) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// "COPY public.\"出货\" (\"序号\", ...) FROM stdin;": the table's name and its columns.
struct CopyHeader {
  std::string schema;
  std::string table;
  std::map<std::string, std::size_t> column;
};

std::string unquoted(std::string name) {
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return name;
}

CopyHeader parseCopyHeader(const std::string& line) {
  CopyHeader header;
  const std::size_t open = line.find(" (");
  const std::size_t close = line.rfind(") FROM stdin;");
  std::string name = line.substr(5, open - 5);
  if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
    header.schema = unquoted(name.substr(0, dot));
    name = name.substr(dot + 1);
  }
  header.table = unquoted(name);
  if (open == std::string::npos || close == std::string::npos) return header;
  std::stringstream columns(line.substr(open + 2, close - open - 2));
  std::string column;
  for (std::size_t i = 0; std::getline(columns, column, ','); ++i) header.column[unquoted(column)] = i;
  return header;
}

// A name as the server reads it whatever it holds: in double quotes, a quote in it doubled.
std::string quotedName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string qualifiedName(const CopyHeader& header) {
  return (header.schema.empty() ? std::string() : quotedName(header.schema) + ".") + quotedName(header.table);
}

double numberIn(const std::string& field) { return field == kNullInCopy ? 0 : std::strtod(field.c_str(), nullptr); }

// The table whose rows follow from the purchase and sale lines: the store's
// triggers make it anew as a restore loads those lines.
constexpr const char* kStockTotals = "till_stock";

// The counts gathered from the data lines of the archive's tables, and the
// tables it holds data for (named as its COPY statements name them, quoted
// anew here).
class ArchiveCounter {
 public:
  void line(const std::string& text) {
    if (!current_) {
      if (text.rfind("COPY ", 0) == 0) {
        current_ = parseCopyHeader(text);
        tables_.push_back(qualifiedName(*current_));
        if (current_->table == "出货") sawSales_ = true;
      }
      return;
    }
    if (text == kEndOfCopy) {
      current_.reset();
      return;
    }
    row(splitTabs(text));
  }

  bool sawSales() const { return sawSales_; }
  const std::vector<std::string>& tables() const { return tables_; }
  StoreCounts counts() const {
    StoreCounts c = counts_;
    c.receipts = static_cast<std::int64_t>(receiptNumbers_.size());
    return c;
  }

 private:
  const std::string& field(const std::vector<std::string>& fields, const char* name) const {
    static const std::string null = kNullInCopy;
    auto at = current_->column.find(name);
    return at == current_->column.end() || at->second >= fields.size() ? null : fields[at->second];
  }

  void row(const std::vector<std::string>& fields) {
    const std::string& table = current_->table;
    if (table == "出货") {
      ++counts_.saleLines;
      receiptNumbers_.insert(field(fields, "单号"));
    } else if (table == "进货") {
      ++counts_.purchaseLines;
    } else if (table == "操作员") {
      ++counts_.operators;
    } else if (table == "会员资料") {
      ++counts_.members;
    } else if (table == kStockTotals && numberIn(field(fields, "进货行数")) > 0) {
      ++counts_.products;
      counts_.stock += numberIn(field(fields, "进货数量")) - numberIn(field(fields, "出货数量"));
    }
  }

  std::optional<CopyHeader> current_;
  StoreCounts counts_;
  std::set<std::string> receiptNumbers_;
  std::vector<std::string> tables_;
  bool sawSales_ = false;
};

// The archive read whole and counted; ShopError when it cannot be.
ArchiveCounter readArchive(const std::string& file) {
  if (!fs::is_regular_file(file)) throw ShopError("there is no backup file " + file);
  ArchiveCounter counter;
  try {
    runTool({"pg_restore", "--file=-", "--", file}, [&](const std::string& line) { counter.line(line); });
  } catch (const ShopError& e) {
    throw ShopError("the backup " + file + " cannot be read whole: " + e.what());
  }
  if (!counter.sawSales()) throw ShopError("the backup " + file + " holds no store (no 出货 table)");
  return counter;
}

// pg_restore's script empties the search path; the store's triggers name its
// tables as the tills do, on the connection's own path.
constexpr const char* kEmptySearchPath = "SELECT pg_catalog.set_config('search_path', '', false);";

// The archive's rows, except the stock totals, as psql reads them.
class DataFilter {
 public:
  explicit DataFilter(FILE* to) : to_(to) {}
  void line(const std::string& text) {
    if (text.rfind("COPY ", 0) == 0 && parseCopyHeader(text).table == kStockTotals) skipping_ = true;
    if (!skipping_ && text != kEmptySearchPath) {
      std::fputs(text.c_str(), to_);
      std::fputc('\n', to_);
    }
    if (skipping_ && text == kEndOfCopy) skipping_ = false;
  }

 private:
  FILE* to_;
  bool skipping_ = false;
};

// A write to a tool that has stopped must fail as an error, not end tillshop.
class PipeSignalIgnored {
 public:
  PipeSignalIgnored() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}
  ~PipeSignalIgnored() { std::signal(SIGPIPE, previous_); }
  PipeSignalIgnored(const PipeSignalIgnored&) = delete;
  PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

 private:
  void (*previous_)(int);
};

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

StoreCounts dumpServerStore(const std::string& uri, const std::string& file, const std::string& snapshot) {
  if (fs::exists(file)) throw ShopError("the backup file " + file + " already exists; give a new name");
  try {
    runTool({"pg_dump", "--format=custom", "--snapshot=" + snapshot, "--file=" + file, "--dbname=" + uri});
    return readArchive(file).counts();
  } catch (...) {
    std::error_code ignored;
    fs::remove(file, ignored);
    throw;
  }
}

StoreCounts restoreServerStore(const std::string& uri, const std::string& file) {
  const ArchiveCounter archive = readArchive(file);
  PipeSignalIgnored pipeSignal;
  Child loader({"psql", "--no-psqlrc", "--quiet", "--set=ON_ERROR_STOP=1", "--dbname=" + uri}, Child::kInput);
  FILE* script = loader.input();
  std::fputs(("BEGIN;\nTRUNCATE " + joined(archive.tables()) + ";\n").c_str(), script);
  DataFilter filter(script);
  try {
    runTool({"pg_restore", "--data-only", "--file=-", "--", file}, [&](const std::string& line) { filter.line(line); });
  } catch (const ShopError& e) {
    // psql reads no COMMIT: the transaction ends with its session, undone.
    try {
      loader.finish();
    } catch (const ShopError&) {
    }
    throw ShopError("the store was left as it was: the backup " + file + " could not be read: " + e.what());
  }
  std::fputs("COMMIT;\n", script);
  try {
    loader.finish();
  } catch (const ShopError& e) {
    throw ShopError("the store was left as it was: the server refused the backup " + file + ": " + e.what());
  }
  return archive.counts();
}

}  // namespace till::workbook
