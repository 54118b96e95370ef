// Error numbers of the database layer.
//
// Contract
//   Every failure the database objects report reaches the caller as a
//   till::AutomationError whose number is one of these and whose source is
//   kErrorSource. The object-state numbers (3021, 3704, 3705, ...) are the ones
//   users of ADO-style objects know; the provider numbers are the result codes
//   a Jet-style provider reported, each with a message that names the problem
//   (the statement part, the table, the field).
#pragma once

namespace till::ado {

inline constexpr const char* kErrorSource = "till.ado";

namespace err {
// Object state.
inline constexpr int kNoCurrentRecord = 3021;       // BOF or EOF, or the record was deleted
inline constexpr int kArgumentsWrongType = 3001;    // argument out of range or of the wrong type
inline constexpr int kItemNotFound = 3265;          // no field of that name or position
inline constexpr int kOperationNotAllowed = 3219;   // not allowed in this context
inline constexpr int kNotSupported = 3251;          // the recordset does not support it (read-only)
inline constexpr int kObjectClosed = 3704;
inline constexpr int kObjectAlreadyOpen = 3705;
inline constexpr int kProviderNotFound = 3706;      // the connection string names another provider
inline constexpr int kInvalidConnection = 3709;     // no connection, or a closed one
// Provider result codes (the values of the provider's HRESULTs as signed 32-bit numbers).
inline constexpr int kProviderErrorsInCommand = -2147217900;  // syntax, unknown field, bad literal
inline constexpr int kProviderNoSuchTable = -2147217865;      // input table or query not found
inline constexpr int kProviderIntegrity = -2147217873;        // duplicate key, required field
inline constexpr int kProviderAuthFailed = -2147217843;       // not a valid password
inline constexpr int kProviderFailed = -2147467259;           // file missing, locked, unreadable
inline constexpr int kProviderTypeMismatch = -2147217913;     // value of the wrong kind for a field
inline constexpr int kProviderStoreExists = -2147217897;      // Catalog.Create on an existing file
// Text longer than its field's declared size: Jet's "field is too small"
// (its error 3163), which the provider reports as its generic failure.
inline constexpr int kProviderFieldTooSmall = kProviderFailed;
inline constexpr const char* kFieldTooSmallMessage =
    "The field is too small to accept the amount of data you attempted to add. Try inserting or pasting less data.";
}  // namespace err

}  // namespace till::ado
