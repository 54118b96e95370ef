// A shop whose sales sheet is ready for the sales counter.
//
// SalesFixture gives the shop of ShopFixture the till's real workbook, made
// from the template (controls, the shape "Rectangle 1608", the name ssbm,
// the totals of row 509, the discount limit I10 = 8 and the stock rule
// K10 = "否"), with the operator "ann" at the till (G8). The start-up has
// run, so every sheet is protected by the convention and 操作!as2 holds the
// administrator's code "boss". The notice pause is recorded (with what D
// showed while it lasted) instead of waited, and printed jobs are kept.
#pragma once

#include <string>
#include <vector>

#include "library/sales/pause.h"
#include "platform/spreadsheet/workbook.h"
#include "tests/library/shop_fixture.h"

namespace till::tillkit::testing {

class RecordingPause : public sales::Pause {
 public:
  void wait(double seconds) override {
    waits.push_back(seconds);
    if (onWait) onWait();
  }
  std::vector<double> waits;
  std::function<void()> onWait;
};

class RecordingPrinter : public sheet::PrintService {
 public:
  void print(const sheet::PrintJob& job) override { jobs.push_back(job); }
  std::vector<sheet::PrintJob> jobs;
};

class SalesFixture : public ShopFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  sheet::Worksheet& sales() { return ws("销售"); }
  Variant cell(const std::string& address) { return sales().range(address).value(); }
  void put(const std::string& address, const Variant& value) { sales().range(address).setValue(value); }

  // A product with one purchase line: its last price and a stock of `stock`.
  void addProduct(const std::string& code, const std::string& name, double price, double stock,
                  const std::string& unit = "个");
  // A stored receipt: one 出货 record per line (code, quantity, price), the
  // receipt's figures (paid 20, receipt discount 9.5, card 1001) on the last;
  // an empty code makes a blank line.
  struct Line {
    std::string code;
    double quantity = 0, price = 0;
  };
  void storeReceipt(std::int32_t number, const std::vector<Line>& lines, const std::string& operatorCode = "ann");
  // Writes `value` into `address` and calls xsbh on it as the change event does; returns dz after the call.
  std::string type(const std::string& address, const Variant& value);
  // Calls xsbh on `dz` without writing anything.
  std::string changed(const std::string& dz);
  void checkout();
  void reset();
  bool checkoutEnabled() { return sales().control("CommandButton1").enabled; }
  // The texts of the message boxes shown so far.
  std::vector<std::string> shownTexts() const;
  // Rows of 出货 in 序号 order, as text by field name.
  struct SaleRecord {
    std::vector<Variant> fields;  // the 19 fields
  };
  std::vector<SaleRecord> saleRecords(const std::string& where = "");

  RecordingPause pause;
  RecordingPrinter printer;
};

}  // namespace till::tillkit::testing
