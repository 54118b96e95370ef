// ClassRegistry: which class a ProgID names and which server makes it.
//
// Contract
//   A registered class has a ProgID ("tillkit.dy3"), a class identifier, the
//   identifier of its default interface, a server (an in-process library
//   path, or a local-server command line), the type library it belongs to,
//   and the type description of its interface (one line per member).
//
//   The registry is a per-user text file: the file named by the environment
//   variable TILL_REGISTRY, else $XDG_DATA_HOME/till/registry
//   (~/.local/share/till/registry). Writes lock the file and replace it
//   atomically, so concurrent registrations never lose one another's entries.
//   Entries are keyed by class identifier; adding an entry replaces any
//   entry with the same class identifier or ProgID.
//
//   Lookups read the file afresh (it is small and changes rarely, and another
//   process may have just registered a class).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/dispatch.h"

namespace till {

enum class ServerKind { InProcess, LocalServer };

struct ClassEntry {
  std::string progId;
  std::string clsid;  // "{8-4-4-4-12}" upper-case hex
  std::string iid;
  ServerKind kind = ServerKind::InProcess;
  std::string server;       // library path, or local-server command
  std::string typeLibrary;  // "{libid} 1.0 1033"
  std::vector<std::string> typeDescription;  // describeType() lines
};

class ClassRegistry {
 public:
  // The registry file in use.
  static std::string path();
  // Why the registry file cannot be written, in words, for a message to the
  // user ("" when no reason shows): its folder cannot be made or written, or
  // the file or its lock file is not writable.
  static std::string writeProblem();

  // Adds or replaces an entry. Throws AutomationError on an unwritable file.
  static void add(const ClassEntry& entry);
  // Removes the entry with that class identifier; false when there was none.
  static bool remove(std::string_view clsid);

  static std::optional<ClassEntry> findByProgId(std::string_view progId);  // case-insensitive
  static std::optional<ClassEntry> findByClsid(std::string_view clsid);    // case-insensitive
  static std::vector<ClassEntry> all();
};

// The type description of an interface as text lines, one per member:
//   "1 method zucl(Pth: String byref): Boolean"
//   "0 get,put Value(): Variant"
std::vector<std::string> describeType(const TypeInfo& type);

}  // namespace till
