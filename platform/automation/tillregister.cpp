// tillregister: registers (or, with -u, unregisters) an in-process server
// library by calling its DllRegisterServer / DllUnregisterServer export.
//   tillregister [-u] LIBRARY.so
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/automation/class_registry.h"

int main(int argc, char** argv) {
  // -u counts only as the first of exactly two arguments; any other shape prints the usage and
  // exits with 2.
  bool unregister = argc == 3 && std::strcmp(argv[1], "-u") == 0;
  if (argc != 2 && !unregister) {
    std::fprintf(stderr, "usage: tillregister [-u] LIBRARY.so\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  // A name with no slash would make dlopen search the library paths; the "./" prefix makes it load
  // from the current folder.
  std::string absolute = path[0] == '/' ? std::string(path) : std::string("./") + path;
  // RTLD_NOW resolves every symbol at load, so a library with missing dependencies fails here
  // rather than inside the entry point.
  void* lib = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "tillregister: cannot load %s: %s\n", path, ::dlerror());
    return 1;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  // The entry takes no arguments and returns 0 on success.
  auto fn = reinterpret_cast<int (*)()>(::dlsym(lib, entry));
  if (!fn) {
    std::fprintf(stderr, "tillregister: %s has no %s: it is not an in-process server\n", path, entry);
    return 1;
  }
  if (fn() != 0) {
    // The one way registration fails: the registry cannot be written.
    const std::string reason = till::ClassRegistry::writeProblem();
    // The reason appears in parentheses only when writeProblem gave one.
    std::fprintf(stderr,
                 "tillregister: cannot %s %s: the class registry %s cannot be written%s%s%s; set TILL_REGISTRY to a "
                 "file in a folder you may write\n",
                 unregister ? "unregister" : "register", path, till::ClassRegistry::path().c_str(),
                 reason.empty() ? "" : " (", reason.c_str(), reason.empty() ? "" : ")");
    return 1;
  }
  std::printf("%s %s in %s\n", unregister ? "unregistered" : "registered", path, till::ClassRegistry::path().c_str());
  return 0;
}
