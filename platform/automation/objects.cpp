/*
 * Creates objects by ProgID and finds running objects by class name or file path. CreateObject
 * checks the process-wide factory map first, keyed by lower-cased ProgID; otherwise it asks the
 * class registry. An in-process class has its library opened once, cached in the library list, and
 * asked through its DllGetClassObject export; a local-server class goes to the installed connector
 * or is started here. GetObject searches the RunningObjectTable: its own entries newest first,
 * then the added sources, then other processes. The factory map, the library list and the table
 * each have their own mutex.
 */
#include "platform/automation/objects.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/automation/class_registry.h"
#include "platform/automation/inproc_server.h"
#include "platform/automation/internal/remote_internal.h"

namespace till {

namespace {

constexpr const char* kSource = "Automation";

// Casting to unsigned char keeps bytes above 127 out of tolower's undefined range; every map key
// and table key goes through here, so lookups ignore case.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Lets registerClassFactory accept a plain callable and still store it in the same map as a
// ClassFactory.
class FunctionFactory : public ClassFactory {
 public:
  explicit FunctionFactory(std::function<ObjectRef()> make) : make_(std::move(make)) {}
  ObjectRef createInstance() override { return make_(); }

 private:
  std::function<ObjectRef()> make_;
};

struct Factories {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<ClassFactory>> byProgId;  // lower-case keys
  std::shared_ptr<LocalServerConnector> localServers;
};

// A function-local static is built on first call, so factories registered from other static
// initialisers always find it constructed.
Factories& factories() {
  static Factories f;
  return f;
}

// An in-process server library loaded into this process.
struct LoadedLibrary {
  std::string path;
  void* handle = nullptr;
  int (*getClassObject)(const char*, const char*, void**) = nullptr;
  int (*canUnloadNow)() = nullptr;
};

struct Libraries {
  std::mutex mutex;
  std::vector<LoadedLibrary> loaded;
};

Libraries& libraries() {
  static Libraries l;
  return l;
}

[[noreturn]] void cannotCreate(std::string_view progId, const std::string& why) {
  throw AutomationError(err::kCannotCreateObject, kSource,
                        standardErrorText(err::kCannotCreateObject) + ": " + std::string(progId) + " (" + why + ")");
}

// Returns a copy of the cached entry when `path` is already loaded, compared as an exact string.
// The lock is held across dlopen so two threads cannot both load and append the same path.
LoadedLibrary loadLibrary(const std::string& path, std::string_view progId) {
  auto& libs = libraries();
  std::lock_guard lock(libs.mutex);
  for (const auto& lib : libs.loaded)
    if (lib.path == path) return lib;
  LoadedLibrary lib;
  lib.path = path;
  // RTLD_NOW makes a library with unresolved symbols fail here rather than at its first call;
  // RTLD_LOCAL keeps its four exports from resolving other libraries' lookups.
  lib.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib.handle) cannotCreate(progId, std::string("cannot load ") + path + ": " + ::dlerror());
  lib.getClassObject = reinterpret_cast<int (*)(const char*, const char*, void**)>(::dlsym(lib.handle, "DllGetClassObject"));
  lib.canUnloadNow = reinterpret_cast<int (*)()>(::dlsym(lib.handle, "DllCanUnloadNow"));
  // Either export missing closes the handle before throwing, so the library is neither kept open
  // nor listed.
  if (!lib.getClassObject || !lib.canUnloadNow) {
    ::dlclose(lib.handle);
    cannotCreate(progId, path + " is not an in-process server");
  }
  libs.loaded.push_back(lib);
  return lib;
}

ObjectRef createInProcess(const ClassEntry& entry) {
  LoadedLibrary lib = loadLibrary(entry.server, entry.progId);
  void* raw = nullptr;
  // The factory pointer belongs to the library, per the export contract, so it is used here and
  // never deleted.
  int status = lib.getClassObject(entry.clsid.c_str(), entry.iid.c_str(), &raw);
  if (status != inproc::kS_OK || !raw) cannotCreate(entry.progId, "the library has no factory for " + entry.clsid);
  ObjectRef object = static_cast<ClassFactory*>(raw)->createInstance();
  if (!object) cannotCreate(entry.progId, "its factory made nothing");
  return object;
}

}  // namespace

ObjectRef CreateObjectFrom(const std::string& libraryPath, std::string_view progId) {
  LoadedLibrary lib = loadLibrary(libraryPath, progId);
  void* raw = nullptr;
  const std::string name(progId);
  // An empty iid is passed, and a refusal yields nullptr instead of error 429, so a caller can try
  // another library.
  if (lib.getClassObject(name.c_str(), "", &raw) != inproc::kS_OK || !raw) return nullptr;
  ObjectRef object = static_cast<ClassFactory*>(raw)->createInstance();
  if (!object) cannotCreate(progId, "its factory made nothing");
  return object;
}

void registerClassFactory(std::string progId, std::shared_ptr<ClassFactory> factory) {
  auto& f = factories();
  std::lock_guard lock(f.mutex);
  f.byProgId[lower(progId)] = std::move(factory);
}

void registerClassFactory(std::string progId, std::function<ObjectRef()> make) {
  registerClassFactory(std::move(progId), std::make_shared<FunctionFactory>(std::move(make)));
}

void unregisterClassFactory(std::string_view progId) {
  auto& f = factories();
  std::lock_guard lock(f.mutex);
  f.byProgId.erase(lower(progId));
}

void setLocalServerConnector(std::shared_ptr<LocalServerConnector> connector) {
  auto& f = factories();
  std::lock_guard lock(f.mutex);
  f.localServers = std::move(connector);
}

ObjectRef CreateObject(std::string_view progId) {
  std::shared_ptr<ClassFactory> factory;
  std::shared_ptr<LocalServerConnector> localServers;
  {
    auto& f = factories();
    std::lock_guard lock(f.mutex);
    // The factory is copied out under the lock and called after it, so createInstance may itself
    // register factories without deadlocking and survives a concurrent unregister.
    if (auto it = f.byProgId.find(lower(progId)); it != f.byProgId.end()) factory = it->second;
    localServers = f.localServers;
  }
  // A registered factory that returns nullptr raises 429; it does not fall through to the
  // registry.
  if (factory) {
    if (ObjectRef object = factory->createInstance()) return object;
    cannotCreate(progId, "its factory made nothing");
  }
  std::optional<ClassEntry> entry = ClassRegistry::findByProgId(progId);
  if (!entry) cannotCreate(progId, "no such class is registered");
  if (entry->kind == ServerKind::InProcess) return createInProcess(*entry);
  if (localServers) return localServers->create(*entry);
  return remote::createOnLocalServer(*entry);
}

// Removed entries are gone from the cache, so a later CreateObject of that class opens the library
// again.
int freeUnusedLibraries() {
  auto& libs = libraries();
  std::lock_guard lock(libs.mutex);
  int closed = 0;
  std::erase_if(libs.loaded, [&](LoadedLibrary& lib) {
    if (lib.canUnloadNow() != inproc::kS_OK) return false;
    ::dlclose(lib.handle);
    ++closed;
    return true;
  });
  return closed;
}

namespace {
// An absolute path with no empty, "." or ".." part and no trailing "/" is
// already in normal form; the running-object lookups of every library call
// meet only such paths.
bool isNormalAbsolute(std::string_view path) {
  // "/a/b" passes; "/", "/a/" and "/a//b" fail here and take the filesystem route in
  // normalisePath.
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
  if (path.find("//") != std::string_view::npos) return false;
  std::size_t start = 1;
  // For "/a/b" the parts are "a" (start 1, end 2) and "b" (start 3, end 4); start then becomes 5
  // and the loop stops.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}
}  // namespace

std::string normalisePath(std::string_view path) {
  std::string text(path);
  for (auto& c : text)
    if (c == '\\') c = '/';
  // The fast path avoids current_path and lexically_normal for paths that cannot change.
  if (isNormalAbsolute(text)) return text;
  std::filesystem::path p(text);
  if (p.is_relative()) p = std::filesystem::current_path() / p;
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// ------------------------------------------------------ running objects

struct RunningObjectTable::Impl {
  // Entries stay in registration order, so scanning backwards finds the newest match.
  struct Entry {
    Cookie cookie;
    bool isFile;
    std::string key;        // lower-case class name, or normalised path
    std::string className;  // lower-case, for files registered with their class
    ObjectRef object;
  };
  std::mutex mutex;
  // Cookies start at 1 and only increase, so each registration gets a distinct one and 0 is never
  // handed out.
  Cookie next = 1;
  std::vector<Entry> entries;
  // Replaced, never changed in place: a lookup takes the list with one
  // reference and asks the sources outside the lock.
  using Sources = std::vector<std::shared_ptr<RunningObjectSource>>;
  // A list swapped whole on each addSource; lookups copy the pointer under the lock and iterate
  // after releasing it.
  std::shared_ptr<const Sources> sources = std::make_shared<const Sources>();
};

RunningObjectTable& RunningObjectTable::instance() {
  static RunningObjectTable table;
  return table;
}

RunningObjectTable::Impl& RunningObjectTable::impl() {
  static Impl impl;
  return impl;
}

// The same class may be registered several times; findClass returns the most recent, and revoking
// it exposes the earlier one.
RunningObjectTable::Cookie RunningObjectTable::registerClass(std::string className, ObjectRef object) {
  Impl& d = impl();
  std::lock_guard lock(d.mutex);
  Cookie cookie = d.next++;
  d.entries.push_back({cookie, false, lower(className), {}, std::move(object)});
  return cookie;
}

RunningObjectTable::Cookie RunningObjectTable::registerFile(std::string_view path, ObjectRef object,
                                                            std::string className) {
  Impl& d = impl();
  std::string key = normalisePath(path);
  std::lock_guard lock(d.mutex);
  Cookie cookie = d.next++;
  d.entries.push_back({cookie, true, std::move(key), lower(className), std::move(object)});
  return cookie;
}

void RunningObjectTable::revoke(Cookie cookie) {
  Impl& d = impl();
  ObjectRef released;  // released after the lock, in case its destructor revokes more
  {
    std::lock_guard lock(d.mutex);
    // An unknown or already revoked cookie changes nothing.
    for (auto it = d.entries.begin(); it != d.entries.end(); ++it) {
      if (it->cookie == cookie) {
        released = std::move(it->object);
        d.entries.erase(it);
        break;
      }
    }
  }
}

ObjectRef RunningObjectTable::findClass(std::string_view className) {
  Impl& d = impl();
  std::shared_ptr<const Impl::Sources> sources;
  {
    std::lock_guard lock(d.mutex);
    // The most recently registered object of a class is the one callers mean.
    for (auto it = d.entries.rbegin(); it != d.entries.rend(); ++it)
      if (!it->isFile && namesEqual(it->key, className)) return it->object;
    sources = d.sources;
  }
  for (auto& source : *sources)
    if (ObjectRef object = source->findClass(className)) return object;
  // Reached only when neither this process nor any source has the class, so local objects shadow
  // other processes' ones.
  return remote::findRunningClass(className);
}

ObjectRef RunningObjectTable::findFile(std::string_view path, std::string_view className) {
  Impl& d = impl();
  std::string key = normalisePath(path);
  std::shared_ptr<const Impl::Sources> sources;
  {
    std::lock_guard lock(d.mutex);
    for (auto it = d.entries.rbegin(); it != d.entries.rend(); ++it) {
      // An empty className matches any file entry; otherwise the entry's recorded class must match
      // too.
      if (it->isFile && it->key == key && (className.empty() || namesEqual(it->className, className)))
        return it->object;
    }
    sources = d.sources;
  }
  for (auto& source : *sources)
    if (ObjectRef object = source->findFile(key)) return object;
  return remote::findRunningFile(key);
}

void RunningObjectTable::addSource(std::shared_ptr<RunningObjectSource> source) {
  Impl& d = impl();
  std::lock_guard lock(d.mutex);
  // Copies the current list and appends; a lookup already iterating the old list keeps it alive
  // through its own reference.
  auto more = std::make_shared<Impl::Sources>(*d.sources);
  more->push_back(std::move(source));
  d.sources = std::move(more);
}

ObjectRef GetObject(std::string_view path, std::string_view className) {
  auto& table = RunningObjectTable::instance();
  // An empty path selects the class lookup, and then a class name is required; both empty raise
  // invalid procedure call.
  if (path.empty()) {
    if (className.empty()) raiseError(err::kInvalidProcedureCall, kSource);
    if (ObjectRef object = table.findClass(className)) return object;
    throw AutomationError(err::kCannotCreateObject, kSource,
                          standardErrorText(err::kCannotCreateObject) + ": no running " + std::string(className));
  }
  // With a path, any className only narrows the file match; a miss raises 432 rather than the
  // class lookup's 429.
  if (ObjectRef object = table.findFile(path, className)) return object;
  throw AutomationError(err::kFileOrClassNotFound, kSource,
                        standardErrorText(err::kFileOrClassNotFound) + ": " + std::string(path));
}

}  // namespace till
