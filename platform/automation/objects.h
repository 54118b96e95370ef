// Creating objects by ProgID and finding running objects.
//
// Contract
//   CreateObject(progId) makes a new object of a class:
//     1. a class factory registered in this process (registerClassFactory)
//        wins: built-in classes of the platform register themselves this way;
//     2. otherwise the class registry names the server: an in-process library
//        is loaded once (dlopen) and asked for its class factory through its
//        DllGetClassObject export; a local server is asked through the
//        LocalServerConnector when one is installed, else by starting it.
//     Unknown ProgID or a server that cannot make it: error 429.
//
//   GetObject(path) returns the object registered as running under that file
//   path ("\" is accepted as a separator, "." and ".." are resolved);
//   GetObject("", className) the running object registered under that class
//   name; GetObject(path, className) the file's object, checked to be
//   registered by that class. Nothing registered: error 429 for a class,
//   432 for a path.
//
//   The running-object table is in-process; sources added to it
//   (RunningObjectSource) are asked next, and the servers of other
//   processes last (remote.h), so callers always use this one lookup and a
//   process finds its own objects before anyone else's. A local-server
//   class is started by the installed LocalServerConnector, else as
//   remote.h describes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace till {

// Makes new instances of one class.
class ClassFactory {
 public:
  virtual ~ClassFactory() = default;
  virtual ObjectRef createInstance() = 0;
};

// Registers a factory for `progId` in this process (replacing any earlier one).
void registerClassFactory(std::string progId, std::shared_ptr<ClassFactory> factory);
void registerClassFactory(std::string progId, std::function<ObjectRef()> make);
void unregisterClassFactory(std::string_view progId);

ObjectRef CreateObject(std::string_view progId);
// A new object of `progId` made by the in-process server library at
// `libraryPath`, whatever the registry says (a shop folder uses its own copy
// of a library). nullptr when that library has no such class; 429 when it
// cannot be loaded or is no in-process server.
ObjectRef CreateObjectFrom(const std::string& libraryPath, std::string_view progId);
ObjectRef GetObject(std::string_view path, std::string_view className = {});

// Normalises a file path for the running-object table: "\" becomes "/",
// "." and ".." are resolved, a relative path is made absolute.
std::string normalisePath(std::string_view path);

// Another place where running objects can be found (another process).
class RunningObjectSource {
 public:
  virtual ~RunningObjectSource() = default;
  virtual ObjectRef findFile(const std::string& normalisedPath) = 0;
  virtual ObjectRef findClass(std::string_view className) = 0;
};

// Starts or reaches a local-server class (installed by the host).
class LocalServerConnector {
 public:
  virtual ~LocalServerConnector() = default;
  virtual ObjectRef create(const struct ClassEntry& entry) = 0;
};
void setLocalServerConnector(std::shared_ptr<LocalServerConnector> connector);

class RunningObjectTable {
 public:
  using Cookie = std::uint64_t;
  static RunningObjectTable& instance();

  // Announces `object` as the running object of a class or of a file.
  // The table holds a strong reference until revoke().
  Cookie registerClass(std::string className, ObjectRef object);
  Cookie registerFile(std::string_view path, ObjectRef object, std::string className = {});
  void revoke(Cookie cookie);

  // nullptr when nothing is registered (here or in an added source).
  ObjectRef findClass(std::string_view className);
  ObjectRef findFile(std::string_view path, std::string_view className = {});

  void addSource(std::shared_ptr<RunningObjectSource> source);

 private:
  RunningObjectTable() = default;
  struct Impl;
  Impl& impl();
};

// Loaded in-process server libraries that report they can be unloaded are
// closed (as a periodic clean-up would). Returns how many were closed.
int freeUnusedLibraries();

}  // namespace till
