// JKxgsj: loaded purchase lines written back, all or none.
#include "tests/purchasing/purchase_fixture.h"
#include "tests/support/test_support.h"

namespace till::tillkit::testing {
namespace {

using till::testing::errorOf;

constexpr int kQuantityField = 5, kPriceField = 7, kBatchField = 19, kRemarksField = 20;

class Amendment : public PurchaseFixture {
 protected:
  void SetUp() override {
    PurchaseFixture::SetUp();
    for (const char* code : {"A", "B", "C"}) {
      Purchase p;
      p.code = code;
      p.remarks = std::string("note ") + code;
      serials.push_back(addPurchase(p));
    }
    setAmending(true);
  }

  // The saved lines onto the sheet from row 8, as the query loads them: B to
  // G and I to W are the fields of 进货 in order.
  void load(const std::vector<std::int32_t>& lines) {
    int row = 8;
    for (std::int32_t serial : lines) {
      auto fields = *savedLine(serial);
      for (int field = 0; field < int(fields.size()); ++field)
        purchases().cells(row, field <= kQuantityField ? 2 + field : 3 + field).setValue(fields[field]);
      ++row;
    }
  }

  std::string stamp() const { return Variant::date(clock.days).toText() + "修改."; }

  std::vector<std::int32_t> serials;
};

TEST_F(Amendment, CorrectedLinesAreWrittenBackWithTheStamp) {
  load(serials);
  put("J8", 3.8);
  put("G9", 12.0);
  put("W8", "typed remark");
  JKxgsj(3);
  EXPECT_TRUE(app->enableEvents());
  auto a = *savedLine(serials[0]);
  EXPECT_EQ(a[kPriceField].toDouble(), 3.8);
  EXPECT_EQ(a[kRemarksField].toText(), "note A" + stamp());  // the typed remark is not taken
  EXPECT_EQ((*savedLine(serials[1]))[kQuantityField].toDouble(), 12);
  EXPECT_EQ((*savedLine(serials[2]))[kRemarksField].toText(), "note C" + stamp());
  // The working block keeps the copy: AE holds the record numbers, AY the remarks.
  EXPECT_EQ(cell("AE9").toLong(), serials[1]);
  EXPECT_EQ(cell("AL8").toDouble(), 3.8);

  clock.days += 1;
  JKxgsj(3);
  const std::string first = Variant::date(clock.days - 1).toText() + "修改.";
  EXPECT_EQ((*savedLine(serials[0]))[kRemarksField].toText(), "note A" + first + stamp());
}

// A line whose code was erased (its record number kept) deletes the saved line.
TEST_F(Amendment, AnErasedCodeDeletesTheSavedLine) {
  load(serials);
  type("C9", Variant());
  EXPECT_EQ(cell("B9").toLong(), serials[1]);
  JKxgsj(3);
  EXPECT_FALSE(savedLine(serials[1]));
  EXPECT_TRUE(savedLine(serials[0]));
  EXPECT_EQ(savedLineCount(), 2);
}

// Only the loaded lines are written; a line whose record is gone is skipped.
TEST_F(Amendment, OnlyLoadedLinesWithASavedRecordAreWritten) {
  load(serials);
  put("B9", 9999.0);
  put("V8:V10", 77.0);
  JKxgsj(2);
  EXPECT_EQ((*savedLine(serials[0]))[kBatchField].toLong(), 77);
  EXPECT_EQ((*savedLine(serials[2]))[kBatchField].toLong(), 1);
  EXPECT_EQ(savedLineCount(), 3);
}

// A bad record number or a failing write leaves the store as it was and
// says which row; nothing loaded is lost from the sheet.
TEST_F(Amendment, AFailingAmendmentLeavesTheStoreUnchanged) {
  struct Case {
    const char* name;
    const char* cell;
    Variant value;
    int error;
    const char* names;
  } cases[] = {
      {"text", "B10", "x1", err::kTypeMismatch, "row 10"},
      {"fraction", "B9", 2.5, err::kTypeMismatch, "row 9"},
      {"empty", "B10", Variant(), err::kTypeMismatch, "row 10"},
      {"a write the store refuses", "G10", "many", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(serials);
    put("J8", 9.9);
    put(c.cell, c.value);
    try {
      JKxgsj(3);
      ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
      if (c.error) EXPECT_EQ(e.number(), c.error);
      if (c.names) EXPECT_NE(e.description().find(c.names), std::string::npos) << e.description();
    }
    for (std::int32_t serial : serials) {
      auto line = *savedLine(serial);
      EXPECT_EQ(line[kPriceField].toDouble(), 3);
      EXPECT_EQ(line[kRemarksField].toText().find("修改"), std::string::npos);
    }
    EXPECT_EQ(cell("J8").toDouble(), 9.9);
  }
}

TEST_F(Amendment, NothingLoadedNothingDone) {
  load(serials);
  put("J8", 9.9);
  for (std::int32_t count : {0, -1}) JKxgsj(count);
  EXPECT_EQ((*savedLine(serials[0]))[kPriceField].toDouble(), 3);
  EXPECT_TRUE(cell("AE8").isEmpty());
}

}  // namespace
}  // namespace till::tillkit::testing
