// The texts the query members show and the statements they compose.
#pragma once

#include <string>

namespace till::tillkit::queries::text {

inline constexpr const char* kTooManyRows = "要查询的数据多于65516行，请减少查询参数的范围再查。";
inline constexpr const char* kCodeListTooLong = "要查询的数据多 65490行。";

// Each builder splices a cell address such as E3 into a fixed message, which CriteriaRefused
// carries to Qsql's message box.
inline std::string notANumber(const std::string& cell) {
  return "查询条件" + cell + "必须是数值，请检查重新输入。";
}
inline std::string notADate(const std::string& cell) {
  return "查询条件" + cell + "必须是日期（例如2026-12-13），请检查重新输入。";
}
// Names the row-7 title cell, the field name as written there and the source bm.
inline std::string unknownField(const std::string& cell, const std::string& name, const std::string& source) {
  return "标题" + cell + "的“" + name + "”不是" + source + "的字段，请检查第7行的标题。";
}
inline std::string cellsCleared(long count) {
  return "数值型的单元格数据必须是数值型。你填充的数据有" + std::to_string(count) +
         "个不是数值型，已经被清除，请检查重新输入数值型数据。";
}

}  // namespace till::tillkit::queries::text
