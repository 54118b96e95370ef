// In-process servers: libraries that make automation objects.
//
// Contract
//   An in-process server is a shared library exporting four C functions:
//     int DllRegisterServer(void);    // writes its classes into the registry
//     int DllUnregisterServer(void);  // removes them
//     int DllGetClassObject(const char* clsid, const char* iid, void** factory);
//         // *factory = a till::ClassFactory* owned by the library; `clsid`
//         // may also be the class's ProgID
//     int DllCanUnloadNow(void);      // kS_OK once no object of it is alive
//   Results are status codes (kS_OK, kS_FALSE, kClassNotAvailable, ...).
//
//   A library builds them from an InprocModule that lists its classes, with
//   TILL_INPROC_SERVER(moduleFunction) in one of its .cpp files, where
//   moduleFunction has internal linkage (a static function or one in an
//   unnamed namespace): its address tells registration which library file
//   to write into the registry, even when another loaded library exports
//   the same four names. Objects made
//   through the module's factories are counted while alive, so
//   DllCanUnloadNow answers true exactly when none is left.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/automation/class_registry.h"
#include "platform/automation/objects.h"

namespace till::inproc {

inline constexpr int kS_OK = 0;
inline constexpr int kS_FALSE = 1;
inline constexpr int kClassNotAvailable = static_cast<int>(0x80040111u);
inline constexpr int kNoInterface = static_cast<int>(0x80004002u);
inline constexpr int kRegistryWriteFailed = static_cast<int>(0x80040154u);

struct ClassDescription {
  std::string progId;
  std::string clsid;
  const TypeInfo* type;  // its iid is the default interface's identifier
  std::function<ObjectRef()> make;
};

struct InprocModule {
  InprocModule(std::string library, std::vector<ClassDescription> made)
      : typeLibrary(std::move(library)), classes(std::move(made)) {}

  std::string typeLibrary;  // "{libid} 1.0 1033"
  std::vector<ClassDescription> classes;
  // Servers this library loads whose classes its callers create by name
  // too: registering the library registers them as well (each returns a
  // status, kS_OK on success). Unregistering leaves them: others use them.
  std::vector<std::function<int()>> registerAlso;
  std::atomic<long> liveObjects{0};
  // Factories handed out by DllGetClassObject, one per class, owned here so
  // that they go when the library is unloaded.
  std::mutex factoryMutex;
  std::vector<std::unique_ptr<ClassFactory>> factories;
};

// Implementations behind the four exports; `addressInLibrary` is any address
// inside the library, used to find its own file path for the registry.
int registerServer(InprocModule& module, const void* addressInLibrary);
int unregisterServer(InprocModule& module);
int getClassObject(InprocModule& module, const char* clsid, const char* iid, void** factory);
int canUnloadNow(InprocModule& module);

// The file path of the shared library holding `address`.
std::string libraryPath(const void* address);

}  // namespace till::inproc

// Defines the four exports for the module returned by `moduleFunction()`
// (a function returning InprocModule&).
#define TILL_INPROC_SERVER(moduleFunction)                                                        \
  extern "C" __attribute__((visibility("default"))) int DllRegisterServer() {                      \
    return ::till::inproc::registerServer(moduleFunction(), reinterpret_cast<const void*>(&moduleFunction)); \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) int DllUnregisterServer() {                    \
    return ::till::inproc::unregisterServer(moduleFunction());                                    \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) int DllGetClassObject(const char* clsid, const char* iid, \
                                                                          void** factory) {       \
    return ::till::inproc::getClassObject(moduleFunction(), clsid, iid, factory);                 \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) int DllCanUnloadNow() {                        \
    return ::till::inproc::canUnloadNow(moduleFunction());                                        \
  }
