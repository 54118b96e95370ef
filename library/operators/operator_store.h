// The operators' records in the store: 操作员 (operators) and 登录记录
// (login periods), as the session, password and operator-sheet members use
// them.
//
// Contract
//   byCode(code): the statement that selects the operators whose 代码 is
//   exactly `code` (case included). The code goes in as a quoted text
//   literal, so a quote in it is part of the code and never of the
//   statement.
//
//   passwordMatches(till, connection, code, password): true when an
//   operator has exactly this code and the password verifies against the
//   Argon2id hash kept in its 密码. 密码 is never compared in clear. It opens
//   the lookup through till.openWith and closes it with A_Close before it
//   returns; when no operator has the code, a stand-in hash is verified all
//   the same, so that an unknown code and a wrong password cost the same time
//   and give the same answer.
//
//   openLatestLogin(till, connection): the latest login record (largest ID)
//   in the shared pair, opened through till.openWith; EOF when 登录记录 is
//   empty. addPeriod(till, latest, code, now) then adds the login record of
//   `code` from `now` (fields 1 and 2) on that recordset, saving a pending
//   change of the latest record with it, both in one transaction of the
//   shared connection. The caller closes with A_Close.
//
//   Field positions below are the store's (library/core/store_schema.cpp).
#pragma once

#include <string>

#include "library/core/dy3.h"

namespace till::tillkit::operators {

namespace field {
// 操作员
inline constexpr int kSerial = 0;    // 序号
inline constexpr int kCode = 1;      // 代码
inline constexpr int kPassword = 2;  // 密码, an Argon2id hash
inline constexpr int kFirstFlag = 3; // 收银 ... 管理: "y" when set
inline constexpr int kLastFlag = 7;
inline constexpr int kLastSheetField = 8;  // 日期: fields 1 to 8 are columns B to I
inline constexpr int kNote = 9;      // 备注
// 登录记录
inline constexpr int kLoginCode = 1;
inline constexpr int kLoginTime = 2;
inline constexpr int kLogoutTime = 3;  // Null while the period runs
}  // namespace field

inline constexpr const char* kFlagSet = "y";

namespace sql {
inline constexpr const char* kOperators = "SELECT * FROM 操作员 where ";
inline constexpr const char* kBySerial = "SELECT * FROM 操作员 where 序号 = ";
// Everyone but the administrator, in one statement.
inline constexpr const char* kDeleteAllButAdministrator = "DELETE FROM 操作员 where 序号 <> 2";
inline constexpr const char* kLatestLogin =
    "SELECT * FROM 登录记录 where 登录记录.ID = (select Max(登录记录.ID) as D from 登录记录)";
}  // namespace sql

namespace text {
inline constexpr const char* kPasswordChanged = "修改密码";
inline constexpr const char* kCodeChanged = "修改代码";
}  // namespace text

std::string byCode(const std::string& code);

bool passwordMatches(Dy3& till, const std::string& connection, const std::string& code, const std::string& password);

ado::Recordset& openLatestLogin(Dy3& till, const std::string& connection);
void addPeriod(Dy3& till, ado::Recordset& latest, const std::string& code, double now);

// The shared recordset after A_Open / openWith.
ado::Recordset& sharedRecords(Dy3& till);

}  // namespace till::tillkit::operators
