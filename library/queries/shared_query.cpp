#include "library/queries/shared_query.h"

#include "library/core/store_schema.h"
#include "platform/automation/message_box_values.h"
#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/worksheet.h"
#include "platform/spreadsheet/workbook.h"

namespace till::tillkit::queries {

namespace {
constexpr int kUnspecified = -1;
// A condition no record meets: the source's fields without its records.
constexpr const char* kNoRecords = " where false";
}  // namespace

SharedQuery::SharedQuery(Dy3& till, const std::string& Pth) : till_(till) {
  connection_ = std::dynamic_pointer_cast<ado::Connection>(till_.cnn());
  connection_->open(connectionString(Pth), "", "", kUnspecified);
}

SharedQuery::~SharedQuery() {
  if (closed_) return;
  try {
    if (connection_->isOpen()) till_.A_Close();
  } catch (...) {  // the failure that brought us here is the one to report
  }
}

std::vector<std::string> SharedQuery::columnsOf(const std::string& source) {
  auto probe = connection_->execute("select * from " + source + kNoRecords);
  std::vector<std::string> names;
  for (int i = 0; i < probe->fieldCount(); ++i) names.push_back(probe->fieldName(i));
  probe->close();
  return names;
}

void SharedQuery::run(const std::string& statement) {
  records_ = connection_->execute(statement);
  till_.setRs(records_);
}

std::int32_t SharedQuery::copyAtMost(sheet::Range target, long limit, const char* refusal) {
  ado::Recordset& rs = *records_;
  // Reading up to one record past the limit tells whether the result fits;
  // the records read are kept for the copy.
  for (long read = 0; read <= limit && !rs.eof(); ++read) rs.moveNext();
  const std::int32_t count = rs.recordCount();
  if (count > limit) {
    target.worksheet().workbook()->application()->msgBox(refusal, vb::kOKOnly);
    return count;
  }
  rs.moveFirst();
  target.copyFromRecordset(rs);
  return count;
}

void SharedQuery::close() {
  closed_ = true;
  records_.reset();
  till_.A_Close();
}

}  // namespace till::tillkit::queries
