#include "platform/ado/registration.h"

#include "platform/ado/catalog.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/automation/objects.h"

namespace till::ado {

void registerAdoClasses() {
  registerClassFactory(kConnectionProgId, [] { return ObjectRef(Connection::create()); });
  registerClassFactory(kRecordsetProgId, [] { return ObjectRef(Recordset::create()); });
  registerClassFactory(kCatalogProgId, [] { return ObjectRef(Catalog::create()); });
}

namespace {
// Loading the library makes the classes creatable, as installing the provider did.
const bool kRegistered = (registerAdoClasses(), true);
}  // namespace

}  // namespace till::ado
