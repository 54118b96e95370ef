// Creation of the database objects by ProgID.
//
// Contract
//   registerAdoClasses() registers, in this process, class factories for
//   "ADODB.Connection", "ADODB.Recordset" and "ADOX.Catalog", so that
//   CreateObject(progId) makes a new Connection, Recordset or Catalog. It runs
//   by itself when the library is loaded; calling it again is harmless.
#pragma once

namespace till::ado {

inline constexpr const char* kConnectionProgId = "ADODB.Connection";
inline constexpr const char* kRecordsetProgId = "ADODB.Recordset";
inline constexpr const char* kCatalogProgId = "ADOX.Catalog";

void registerAdoClasses();

}  // namespace till::ado
