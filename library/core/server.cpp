// tillkit.so's four exports: registration, its class factory, unloading.
#include "library/core/dy3.h"
#include "platform/ado/registration.h"
#include "platform/automation/inproc_server.h"

namespace {

till::inproc::InprocModule& tillkitModule() {
  static till::inproc::InprocModule module{
      till::tillkit::kTypeLibrary,
      {{till::tillkit::kProgId, till::tillkit::kClassId, &till::tillkit::Dy3::dispatchTable().typeInfo(),
        [] { return std::make_shared<till::tillkit::Dy3>(); }}}};
  // The workbook's macros create the database classes by name as well.
  static const bool withDatabaseClasses = (module.registerAlso.push_back(till::ado::registerAdoServer), true);
  (void)withDatabaseClasses;
  return module;
}

}  // namespace

TILL_INPROC_SERVER(tillkitModule)
