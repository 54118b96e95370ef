// Creation of the database objects by ProgID.
//
// Contract
//   registerAdoClasses() registers, in this process, class factories for
//   "ADODB.Connection", "ADODB.Recordset" and "ADOX.Catalog", so that
//   CreateObject(progId) makes a new Connection, Recordset or Catalog. It runs
//   by itself when the library is loaded; calling it again is harmless.
//
//   The library is also the in-process server of the three classes
//   (inproc_server.h): its DllRegisterServer, or registerAdoServer() from a
//   library that links it, writes them into the class registry with this
//   library's path, so that CreateObject finds them in any process, one
//   that never loaded this library included. Every object made by name
//   counts for DllCanUnloadNow; when the library is unloaded its factories
//   leave the process, and the registry's entries serve the next request.
#pragma once

namespace till::ado {

inline constexpr const char* kConnectionProgId = "ADODB.Connection";
inline constexpr const char* kRecordsetProgId = "ADODB.Recordset";
inline constexpr const char* kCatalogProgId = "ADOX.Catalog";

inline constexpr const char* kConnectionClassId = "{5D1B7A20-3C4E-4F0A-9B61-7A11C0DE1001}";
inline constexpr const char* kRecordsetClassId = "{5D1B7A20-3C4E-4F0A-9B61-7A11C0DE1002}";
inline constexpr const char* kCatalogClassId = "{5D1B7A20-3C4E-4F0A-9B61-7A11C0DE1003}";
inline constexpr const char* kAdoTypeLibrary = "{5D1B7A20-3C4E-4F0A-9B61-7A11C0DE1000} 2.5 0";

void registerAdoClasses();
// Writes the three classes into the class registry; a status (0 on success).
int registerAdoServer();

}  // namespace till::ado
