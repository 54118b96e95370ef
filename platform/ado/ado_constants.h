// The numbered options of the database objects, by their well-known names.
#pragma once

namespace till::ado {

// Cursor types (Recordset.Open).
inline constexpr int adOpenUnspecified = -1;
inline constexpr int adOpenForwardOnly = 0;
inline constexpr int adOpenKeyset = 1;
inline constexpr int adOpenDynamic = 2;
inline constexpr int adOpenStatic = 3;

// Lock types.
inline constexpr int adLockUnspecified = -1;
inline constexpr int adLockReadOnly = 1;
inline constexpr int adLockPessimistic = 2;
inline constexpr int adLockOptimistic = 3;
inline constexpr int adLockBatchOptimistic = 4;

// Command types (the options of Open and Execute).
inline constexpr int adOptionUnspecified = -1;
inline constexpr int adCmdText = 1;
inline constexpr int adCmdTable = 2;

// What Delete affects.
inline constexpr int adAffectCurrent = 1;

// Object states.
inline constexpr int adStateClosed = 0;
inline constexpr int adStateOpen = 1;

// Edit modes of a recordset.
inline constexpr int adEditNone = 0;
inline constexpr int adEditInProgress = 1;
inline constexpr int adEditAdd = 2;

// Isolation levels of a connection's transactions (IsolationLevel).
inline constexpr int adXactCursorStability = 4096;  // read committed: the default
inline constexpr int adXactSerializable = 1048576;

}  // namespace till::ado
