/*
 * Backs an in-process server's entry points for one InprocModule: registering its classes under
 * the library's own path, removing them, handing out one cached factory per class, and reporting
 * whether the library may unload. Each object a factory makes is wrapped so liveObjects counts its
 * outstanding references, which canUnloadNow reads.
 */
#include "platform/automation/inproc_server.h"

#include <dlfcn.h>

namespace till::inproc {

namespace {

// Counts the module's live objects: each object it makes carries a
// deleter that takes it off the count.
class ModuleFactory : public ClassFactory {
 public:
  ModuleFactory(InprocModule& module, const ClassDescription& description)
      : module_(module), description_(description) {}

  ObjectRef createInstance() override {
    ObjectRef made = description_.make();
    if (!made) return nullptr;
    InprocModule* module = &module_;
    // Counted only once make succeeded; the deleter below undoes exactly this increment, so a null
    // result leaves the count alone.
    module->liveObjects.fetch_add(1);
    // The returned reference shares ownership with `made` and, when the last
    // copy goes, drops the count; the object itself dies with `made`.
    return ObjectRef(made.get(), [made, module](Dispatch*) mutable {
      made.reset();
      module->liveObjects.fetch_sub(1);
    });
  }

 private:
  InprocModule& module_;
  const ClassDescription& description_;
};

}  // namespace

std::string libraryPath(const void* address) {
  Dl_info info{};
  // dladdr names the shared object holding the address; failure gives "", which registerServer
  // reports as kRegistryWriteFailed.
  if (::dladdr(address, &info) == 0 || !info.dli_fname) return {};
  return normalisePath(info.dli_fname);
}

int registerServer(InprocModule& module, const void* addressInLibrary) {
  std::string path = libraryPath(addressInLibrary);
  if (path.empty()) return kRegistryWriteFailed;
  try {
    // Entries are added one at a time, so a throw partway leaves earlier classes registered; a
    // class without a type gets an empty iid.
    for (const auto& c : module.classes) {
      ClassEntry entry;
      entry.progId = c.progId;
      entry.clsid = c.clsid;
      entry.iid = c.type ? c.type->iid : std::string();
      entry.kind = ServerKind::InProcess;
      entry.server = path;
      entry.typeLibrary = module.typeLibrary;
      if (c.type) entry.typeDescription = describeType(*c.type);
      ClassRegistry::add(entry);
    }
  } catch (const std::exception&) {
    return kRegistryWriteFailed;
  }
  // These extra steps run only after every class entry is written; the first non-OK status is
  // returned unchanged.
  for (const auto& also : module.registerAlso)
    if (int status = also(); status != kS_OK) return status;
  return kS_OK;
}

int unregisterServer(InprocModule& module) {
  try {
    for (const auto& c : module.classes) ClassRegistry::remove(c.clsid);
  } catch (const std::exception&) {
    return kRegistryWriteFailed;
  }
  return kS_OK;
}

int getClassObject(InprocModule& module, const char* clsid, const char* iid, void** factory) {
  if (!factory) return kNoInterface;
  *factory = nullptr;
  for (const auto& c : module.classes) {
    // The id may be a class identifier or a ProgID; a null id matches no class.
    if (!clsid || !(namesEqual(c.clsid, clsid) || namesEqual(c.progId, clsid))) continue;
    std::string wanted = iid ? iid : "";
    // A null or empty iid, or a class with no type, accepts any interface.
    if (!wanted.empty() && c.type && !namesEqual(wanted, c.type->iid)) return kNoInterface;
    std::size_t index = static_cast<std::size_t>(&c - module.classes.data());
    std::lock_guard lock(module.factoryMutex);
    // Factories are made lazily under the mutex, once per class, and reused; each keeps a
    // reference into module.classes.
    if (module.factories.size() < module.classes.size()) module.factories.resize(module.classes.size());
    if (!module.factories[index]) module.factories[index] = std::make_unique<ModuleFactory>(module, c);
    *factory = module.factories[index].get();
    return kS_OK;
  }
  return kClassNotAvailable;
}

int canUnloadNow(InprocModule& module) { return module.liveObjects.load() == 0 ? kS_OK : kS_FALSE; }

}  // namespace till::inproc
