#include "library/queries/shared_query.h"

#include "library/core/store_schema.h"

namespace till::tillkit::queries {

namespace {
constexpr int kUnspecified = -1;
// A condition no record meets: the source's fields without its records.
constexpr const char* kNoRecords = " where false";
// How many records a composed select may give, at most.
constexpr const char* kAtMost = " limit ";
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

std::int32_t SharedQuery::run(const std::string& statement, long limit, Bound bound) {
  const std::string past = std::to_string(limit + 1);
  if (bound == Bound::InStatement) {
    // Inside a transaction the store reads every record at once: with the
    // bound in the statement that is at most one past the limit.
    connection_->beginTrans();
    records_ = connection_->execute(statement + kAtMost + past);
    connection_->commitTrans();
  } else {
    records_ = connection_->execute(statement);
    for (long read = 0; read <= limit && !records_->eof(); ++read) records_->moveNext();
  }
  till_.setRs(records_);
  std::int32_t count = records_->recordCount();
  if (count > limit && bound == Bound::InStatement) count = connection_->execute(statement)->recordCount();
  return count;
}

void SharedQuery::copyTo(sheet::Range target) {
  records_->moveFirst();
  target.copyFromRecordset(*records_);
}

void SharedQuery::close() {
  closed_ = true;
  records_.reset();
  till_.A_Close();
}

}  // namespace till::tillkit::queries
