#include "platform/ado/registration.h"

#include "platform/ado/catalog.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/automation/inproc_server.h"
#include "platform/automation/objects.h"

namespace till::ado {
namespace {

inproc::InprocModule& adoModule() {
  static inproc::InprocModule module{
      kAdoTypeLibrary,
      {{kConnectionProgId, kConnectionClassId, &Connection::dispatchTable().typeInfo(),
        [] { return ObjectRef(Connection::create()); }},
       {kRecordsetProgId, kRecordsetClassId, &Recordset::dispatchTable().typeInfo(),
        [] { return ObjectRef(Recordset::create()); }},
       {kCatalogProgId, kCatalogClassId, &Catalog::dispatchTable().typeInfo(),
        [] { return ObjectRef(Catalog::create()); }}}};
  return module;
}

// The module's own factory for a class: objects it makes keep the library
// loaded (DllCanUnloadNow) while they live.
ObjectRef makeCounted(const char* classId) {
  void* factory = nullptr;
  inproc::getClassObject(adoModule(), classId, nullptr, &factory);
  return static_cast<ClassFactory*>(factory)->createInstance();
}

// Takes the factories out of the process when the library is unloaded, so
// that CreateObject never calls into code that is gone.
struct FactoriesLeaveWithTheLibrary {
  ~FactoriesLeaveWithTheLibrary() {
    for (const auto* progId : {kConnectionProgId, kRecordsetProgId, kCatalogProgId}) unregisterClassFactory(progId);
  }
};

}  // namespace

void registerAdoClasses() {
  registerClassFactory(kConnectionProgId, [] { return makeCounted(kConnectionClassId); });
  registerClassFactory(kRecordsetProgId, [] { return makeCounted(kRecordsetClassId); });
  registerClassFactory(kCatalogProgId, [] { return makeCounted(kCatalogClassId); });
  // Made after the factory table, so that it goes before it at exit.
  static FactoriesLeaveWithTheLibrary leave;
}

int registerAdoServer() { return inproc::registerServer(adoModule(), reinterpret_cast<const void*>(&adoModule)); }

namespace {
// Loading the library makes the classes creatable, as installing the provider did.
const bool kRegistered = (registerAdoClasses(), true);
}  // namespace

}  // namespace till::ado

TILL_INPROC_SERVER(till::ado::adoModule)
