/*
 * Keeps a per-user text file of automation classes, one [progId] section each, where servers add
 * or remove entries and clients look them up by ProgID or class id. Every call reads the whole
 * file afresh through load and parse. A writer takes an exclusive flock on a side ".lock" file,
 * reloads the list, edits it, writes it to a pid-named temporary file beside the registry and
 * renames that over it, so a reader opens either the old file or the new one. describeType renders
 * a TypeInfo as the "member =" lines kept in a section.
 */
#include "platform/automation/class_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace till {

namespace {

constexpr const char* kSource = "ClassRegistry";
constexpr const char* kInprocKey = "inproc";
constexpr const char* kLocalServerKey = "localserver";

// Strips spaces, tabs and carriage returns from both ends, so a file saved with CRLF endings
// parses like one with LF endings.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The file holds one section per class:
//   [tillkit.dy3]
//   clsid = {...}
//   iid = {...}
//   inproc = /shop/Dava/tillkit.so        (or: localserver = command line)
//   typelib = {...} 1.0 1033
//   member = 1 method zucl(Pth: String byref): Boolean
std::vector<ClassEntry> parse(std::istream& in) {
  std::vector<ClassEntry> entries;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text = trim(line);
    // Only a '#' at the start of a trimmed line marks a comment; a '#' later in a line stays part
    // of the value.
    if (text.empty() || text.front() == '#') continue;
    // A bracketed line starts a new entry, and its inside becomes the ProgID verbatim:
    // "[ADODB.Recordset]" gives "ADODB.Recordset".
    if (text.front() == '[' && text.back() == ']') {
      entries.emplace_back();
      entries.back().progId = std::string(text.substr(1, text.size() - 2));
      continue;
    }
    auto eq = text.find('=');
    // Lines without '=' and key lines before the first section are skipped. The split is at the
    // first '=', so a localserver command line may itself contain '='. Unknown keys are dropped,
    // so they disappear the next time a writer stores the file. A repeated key overwrites the
    // earlier value, except member, which accumulates in order.
    if (eq == std::string_view::npos || entries.empty()) continue;
    std::string_view key = trim(text.substr(0, eq)), value = trim(text.substr(eq + 1));
    ClassEntry& e = entries.back();
    if (key == "clsid") e.clsid = value;
    else if (key == "iid") e.iid = value;
    else if (key == kInprocKey) e.kind = ServerKind::InProcess, e.server = value;
    else if (key == kLocalServerKey) e.kind = ServerKind::LocalServer, e.server = value;
    else if (key == "typelib") e.typeLibrary = value;
    else if (key == "member") e.typeDescription.emplace_back(value);
  }
  return entries;
}

// Writes each entry in the form parse reads back. clsid and the server line are always written;
// iid and typelib are left out when empty. Any kind other than InProcess is written as
// localserver.
void write(std::ostream& out, const std::vector<ClassEntry>& entries) {
  out << "# Automation classes of this user. Written by the servers' registration.\n";
  for (const auto& e : entries) {
    out << "\n[" << e.progId << "]\n";
    out << "clsid = " << e.clsid << "\n";
    if (!e.iid.empty()) out << "iid = " << e.iid << "\n";
    out << (e.kind == ServerKind::InProcess ? kInprocKey : kLocalServerKey) << " = " << e.server << "\n";
    if (!e.typeLibrary.empty()) out << "typelib = " << e.typeLibrary << "\n";
    for (const auto& m : e.typeDescription) out << "member = " << m << "\n";
  }
}

// A missing or unreadable file gives a failed stream, and so an empty list rather than an error.
std::vector<ClassEntry> load() {
  std::ifstream in(ClassRegistry::path());
  return parse(in);
}

// Holds an exclusive lock on "<registry>.lock" while a writer reads, changes
// and replaces the file.
class WriteLock {
 public:
  WriteLock() {
    std::filesystem::path file(ClassRegistry::path());
    std::error_code ec;
    // The folder is created first so the lock file can be made in it. The lock file is never
    // removed afterwards.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // O_CLOEXEC keeps the descriptor, and so the lock, from passing to programs this process
    // starts.
    fd_ = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw AutomationError(err::kSpreadsheetOperationFailed, kSource, "cannot lock the class registry " + file.string());
    ::flock(fd_, LOCK_EX);
  }
  // The lock lives as long as the object, which spans the load, edit and store steps in add and
  // remove.
  ~WriteLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  int fd_;
};

void store(const std::vector<ClassEntry>& entries) {
  std::string file = ClassRegistry::path();
  // The process id in the temporary name keeps writers in two processes from sharing one temporary
  // file.
  std::string temp = file + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::trunc);
    write(out, entries);
    // Flushing before the check makes a failed write of buffered data show in !out while the
    // registry itself is still untouched.
    out.flush();
    if (!out) throw AutomationError(err::kCannotCreateObject, kSource, "cannot write the class registry " + file);
  }
  std::error_code ec;
  // The temporary file sits in the registry's own folder, so the rename replaces the old file in
  // one step.
  std::filesystem::rename(temp, file, ec);
  if (ec) throw AutomationError(err::kCannotCreateObject, kSource, "cannot replace the class registry " + file);
}

}  // namespace

// TILL_REGISTRY wins when it is set and non-empty, then $XDG_DATA_HOME/till/registry. Without HOME
// the result is ./.local/share/till/registry, relative to the working directory.
std::string ClassRegistry::path() {
  if (const char* explicitFile = std::getenv("TILL_REGISTRY"); explicitFile && *explicitFile) return explicitFile;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/till/registry";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/till/registry";
}

// Returns an empty string when a write looks possible, else a phrase naming the first obstacle
// found. It creates the folder as a side effect. The registry and its .lock are checked only if
// they already exist, since a writable folder lets them be created.
std::string ClassRegistry::writeProblem() {
  namespace fs = std::filesystem;
  const fs::path file(path());
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return "its folder " + folder.string() + " cannot be made: " + ec.message();
  if (!fs::is_directory(folder, ec)) return folder.string() + " is not a folder";
  if (::access(folder.c_str(), W_OK) != 0) return "its folder " + folder.string() + " is not writable: " + std::strerror(errno);
  for (const std::string& written : {file.string(), file.string() + ".lock"})
    if (fs::exists(written, ec) && ::access(written.c_str(), W_OK) != 0)
      return written + " is not writable: " + std::strerror(errno);
  return {};
}

// Drops any entry sharing the class id or the ProgID and appends the new one. Registering again
// therefore moves the class to the end of the file, and a ProgID never maps to two class ids
// through this call.
void ClassRegistry::add(const ClassEntry& entry) {
  WriteLock lock;
  std::vector<ClassEntry> entries = load();
  std::erase_if(entries, [&](const ClassEntry& e) {
    return namesEqual(e.clsid, entry.clsid) || namesEqual(e.progId, entry.progId);
  });
  entries.push_back(entry);
  store(entries);
}

bool ClassRegistry::remove(std::string_view clsid) {
  WriteLock lock;
  std::vector<ClassEntry> entries = load();
  // The file is rewritten only when something matched; a class id that is not registered leaves it
  // untouched and returns false.
  auto removed = std::erase_if(entries, [&](const ClassEntry& e) { return namesEqual(e.clsid, clsid); });
  if (removed) store(entries);
  return removed > 0;
}

std::optional<ClassEntry> ClassRegistry::findByProgId(std::string_view progId) {
  // The first matching section in file order wins, which matters only for a file edited by hand.
  for (auto& e : load())
    if (namesEqual(e.progId, progId)) return e;
  return std::nullopt;
}

std::optional<ClassEntry> ClassRegistry::findByClsid(std::string_view clsid) {
  for (auto& e : load())
    if (namesEqual(e.clsid, clsid)) return e;
  return std::nullopt;
}

std::vector<ClassEntry> ClassRegistry::all() { return load(); }

// Produces one line per member in the form the "member =" key holds, e.g. "1 method zucl(Pth:
// String byref): Boolean". Optional parameters are wrapped in brackets.
std::vector<std::string> describeType(const TypeInfo& type) {
  std::vector<std::string> lines;
  for (const auto& m : type.members) {
    std::ostringstream line;
    line << m.dispid << ' ';
    const char* sep = "";
    const std::pair<InvokeKind, const char*> kinds[] = {{InvokeKind::Method, "method"},
                                                        {InvokeKind::PropertyGet, "get"},
                                                        {InvokeKind::PropertyPut, "put"},
                                                        {InvokeKind::PropertyPutRef, "putref"}};
    // Kinds appear in the fixed order method, get, put, putref, joined by commas without spaces,
    // so a property with both get and put writes "get,put".
    for (auto [kind, name] : kinds) {
      if (m.has(kind)) {
        line << sep << name;
        sep = ",";
      }
    }
    line << ' ' << m.name << '(';
    for (std::size_t i = 0; i < m.params.size(); ++i) {
      const ParamInfo& p = m.params[i];
      line << (i ? ", " : "") << (p.optional ? "[" : "") << p.name << ": " << paramTypeName(p.type)
           << (p.byRef ? " byref" : "") << (p.optional ? "]" : "");
    }
    line << ')';
    // A Void result leaves out the ": type" suffix, so a sub ends at its closing parenthesis.
    if (m.result != ParamType::Void) line << ": " << paramTypeName(m.result);
    lines.push_back(line.str());
  }
  return lines;
}

}  // namespace till
