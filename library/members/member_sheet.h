// The member sheet 会员 and the member table 会员资料 as the member
// methods use them: columns, field positions, statements and messages.
#pragma once

namespace till::tillkit::members {

// Columns of 会员, 1-based; A to E stand for fields 0 to 4 of 会员资料.
namespace col {
inline constexpr int kSerial = 1;  // A: row − 7 for a new member, 序号 for a loaded one
inline constexpr int kCard = 2;    // B 卡号
inline constexpr int kDetail = 3;  // C: typing it starts a row
inline constexpr int kDate = 4;    // D
inline constexpr int kNote = 5;    // E
}  // namespace col

namespace field {
inline constexpr int kCard = 1;
inline constexpr int kLastFromSheet = 3;  // fields 1 to 3 come from B to D
inline constexpr int kNote = 4;
}  // namespace field

namespace sql {
inline constexpr const char* kLargestCard = "SELECT  Max([会员资料]![卡号]) AS 卡号 FROM 会员资料";
inline constexpr const char* kCardInStore = "SELECT 卡号 FROM 会员资料 where 卡号 = ";
inline constexpr const char* kBySerial = "SELECT * FROM 会员资料 where 序号 = ";
}  // namespace sql

namespace text {
inline constexpr const char* kCardInUse = "此卡号已存在，请选择另一卡号输入。";
inline constexpr const char* kCardNotANumber = "卡号必须是整数，请重新输入。";
}  // namespace text

}  // namespace till::tillkit::members
