// Several tills on one shop: the shop, the till processes and what they report.
//
// Contract
//   LoadShop(folder, products, serverUri) makes a demo shop in `folder` with
//   tillshop (administrator "boss"; its store on the PostgreSQL database
//   `serverUri` when one is given, else a file), its own automation registry
//   and settings file
//   (TILL_REGISTRY and TILL_SETTINGS of this process, which the tills it
//   starts inherit), and adds `products` products ("L001"...) with a stock
//   no load runs out of. dava() is its FOLDER/Dava.
//
//   TillProcess runs scripts/till_load.lua in tillscript as one till: `name`
//   its operator, `receipts` sales of 1 to 10 lines of the shop's products,
//   random from `seed`. finish() waits for it and returns its report: the
//   receipts it was told were stored (number, lines), the failed checkouts,
//   the exit status and the whole output. running() says whether it has not
//   ended yet.
//
//   tillshop(arguments) runs tillshop; its exit status, output in `said`.
//
//   SaleTotals: what the store holds per receipt number (lines and the till
//   that stored them) and per product (stock on hand as 数量库存 shows it,
//   and purchases less sales counted from the lines).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace till::tills {

class LoadShop {
 public:
  LoadShop(const std::filesystem::path& folder, int products, const std::string& serverUri = "");
  std::string dava() const;
  std::string shop() const { return shop_.string(); }
  const std::vector<std::string>& codes() const { return codes_; }
  int tillshop(const std::string& arguments, std::string& said) const;

 private:
  std::filesystem::path folder_, shop_;
  std::vector<std::string> codes_;
};

struct StoredReceipt {
  std::int64_t number;
  int lines;
  bool shownNumberTaken;  // the sheet showed another number, taken by another till
};

struct TillReport {
  std::string name;
  std::vector<StoredReceipt> stored;
  int failed = 0;
  int status = -1;
  std::string output;
};

class TillProcess {
 public:
  TillProcess(const LoadShop& shop, std::string name, int receipts, int seed);
  TillProcess(const TillProcess&) = delete;
  TillProcess& operator=(const TillProcess&) = delete;
  ~TillProcess();
  // False once the till has ended.
  bool running();
  TillReport finish();

 private:
  std::string name_;
  std::filesystem::path output_;
  pid_t pid_ = -1;
  int status_ = -1;  // the exit status once it has ended
};

struct ReceiptInStore {
  int lines = 0;
  std::string till;  // the operator on its lines; "*" when they differ
};

struct ProductInStore {
  double stock = 0;           // 数量库存
  double boughtLessSold = 0;  // Sum of 进货 less Sum of 出货
};

struct SaleTotals {
  std::map<std::int64_t, ReceiptInStore> receipts;
  std::map<std::string, ProductInStore> products;
};

// The store of the shop folder `dava`.
SaleTotals readTotals(const std::string& dava);
// The number of receipts stored so far.
std::int64_t receiptCount(const std::string& dava);

}  // namespace till::tills
