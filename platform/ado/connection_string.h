// Connection strings of the Jet provider.
//
// Contract
//   parseConnectionString reads "key=value;key=value" as the Jet provider
//   did: keys case-insensitive and trimmed, values trimmed, a value may be
//   quoted with " or ' (to hold a ";"), empty entries skipped, a later key
//   wins. It knows Provider, Data Source, Jet OLEDB:Database Password,
//   User ID and Password (kept, unused: the store has one database password)
//   and Persist Security Info; other keys are ignored, as the provider
//   ignored the properties it did not need.
//
//   Errors (AutomationError): a provider other than the Jet provider
//   (err::kProviderNotFound, "Provider cannot be found..."); an entry without
//   "=" (err::kArgumentsWrongType). A missing Data Source is reported by
//   Open, not here.
//
//   parsedConnectionString(text) is parseConnectionString(text), kept for
//   the last string parsed on the calling thread; the reference is valid
//   until the thread's next call.
//
//   storePassword() is the database password the library puts into its
//   connection strings: the setting "database_password", whose default is
//   the store's documented password.
#pragma once

#include <string>
#include <string_view>

namespace till::ado {

inline constexpr const char* kJetProvider = "Microsoft.Jet.OLEDB.4.0";
inline constexpr const char* kDatabasePasswordSetting = "database_password";

struct ConnectionSettings {
  std::string provider;    // as written; empty when the string names none
  std::string dataSource;  // the store's path, "\" turned into "/"
  std::string password;    // Jet OLEDB:Database Password
  std::string userId;
  bool persistSecurityInfo = false;
};

ConnectionSettings parseConnectionString(std::string_view text);
const ConnectionSettings& parsedConnectionString(const std::string& text);

std::string storePassword();

}  // namespace till::ado
