/*
 * Fills a new shop store with sample purchases and members. Two fixed tables of product figures
 * become purchase lines of batch 1 and batch 2, and a member table becomes member rows. Each row
 * is turned into a Jet INSERT statement, with its dates written as date literals counted back from
 * the given day. addDemoData opens a connection on the shop folder, runs every statement inside
 * one transaction and commits before closing; the helpers only build text.
 */
#include "workbook/demo_data.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "library/core/store_schema.h"
#include "platform/ado/connection.h"

namespace till::workbook {

namespace {

// One purchase line's figures. The stored quantity is perPack times packs. The production and
// expiry dates are written only when both producedDaysAgo and shelfLifeDays are set; otherwise
// they are NULL.
struct Product {
  const char* code;
  const char* name;
  const char* unit;
  double cost;            // 进价 per unit
  double price;           // 出价/元
  const char* packUnit;
  int perPack;            // 零数量/批单位
  int packs;              // 批数量
  const char* supplier;
  std::optional<int> producedDaysAgo;
  std::optional<int> shelfLifeDays;
};

// The first batch. Production dates count back from today: the ones noted
// expire within a month.
const std::vector<Product>& firstBatch() {
  // Function-local static, built on the first call and shared by every later call. Ten lines, all
  // bought twenty days before today.
  static const std::vector<Product> products = {
      {"6901234000011", "农夫山泉550ml", "瓶", 1.2, 2.0, "箱", 24, 2, "城东批发部", 30, 365},
      {"6901234000028", "蒙牛纯牛奶250ml", "盒", 2.1, 3.0, "箱", 24, 1, "城东批发部", 160, 180},  // 20 days left
      {"6901234000042", "康师傅红烧牛肉面", "袋", 2.5, 3.5, "箱", 24, 2, "城东批发部", 20, 180},
      {"6901234000059", "可口可乐330ml", "罐", 1.8, 2.8, "箱", 24, 2, "饮料总汇", 40, 365},
      {"6901234000066", "旺旺雪饼", "包", 4.0, 6.0, "箱", 12, 1, "副食品公司", 60, 270},
      {"6901234000073", "金龙鱼大米5kg", "袋", 32.0, 45.0, "袋", 1, 10, "粮油店", 30, 365},
      {"6901234000080", "海天酱油500ml", "瓶", 6.5, 9.5, "箱", 12, 1, "副食品公司", 90, 540},
      {"6901234000110", "中华铅笔HB", "支", 0.5, 1.0, "盒", 10, 5, "文具批发", std::nullopt, std::nullopt},
      {"6901234000127", "心相印纸巾", "包", 1.0, 2.0, "提", 10, 3, "日杂批发", std::nullopt, std::nullopt},
      {"6901234000134", "双汇火腿肠", "根", 1.2, 2.0, "袋", 10, 3, "副食品公司", 170, 180},      // 10 days left
  };
  return products;
}

// A later batch: fresh goods, and one product again at a new price, so that
// its last price differs from its first.
const std::vector<Product>& secondBatch() {
  // Four lines. One code appears in both batches, so the two batches hold fourteen lines over
  // thirteen distinct product codes.
  static const std::vector<Product> products = {
      {"6901234000059", "可口可乐330ml", "罐", 1.9, 3.0, "箱", 24, 1, "饮料总汇", 10, 365},
      {"6901234000103", "土鸡蛋", "斤", 4.8, 6.5, "筐", 30, 1, "农户直供", 5, 30},
      {"6901234000097", "全麦面包", "个", 3.5, 5.0, "盘", 10, 2, "面包坊", 2, 5},                // 3 days left
      {"6901234000035", "伊利原味酸奶", "杯", 3.0, 4.5, "板", 4, 3, "乳品配送站", 15, 21},         // 6 days left
  };
  return products;
}

// A member row: card number, name and phone. The join date and a fixed remark are added when the
// statement is built.
struct Member {
  std::int32_t card;
  const char* name;
  const char* phone;
};

const std::vector<Member>& members() {
  static const std::vector<Member> all = {
      {1001, "张伟", "13800000001"},
      {1002, "李娜", "13800000002"},
      {1003, "王芳", "13800000003"},
      {1004, "刘洋", "13800000004"},
  };
  return all;
}

// Days back from today's date at which batch 1 and batch 2 were bought, both at nine in the
// morning.
constexpr int kFirstBatchDaysAgo = 20;
constexpr int kSecondBatchDaysAgo = 2;

// A date value (days since 1899-12-30) as a Jet date literal.
std::string jetDate(double days, bool withTime = false) {
  using namespace std::chrono;
  // Splits the value into whole days and the fraction of a day. The whole part counts on from
  // 1899-12-30 through chrono calendar arithmetic, so days = 1.5 gives 1899-12-31 and, with time,
  // "#1899-12-31 12:00#".
  double whole = std::floor(days);
  year_month_day ymd{sys_days{year{1899} / December / 30} + std::chrono::days{long(whole)}};
  char text[40];
  if (withTime) {
    // The fraction becomes minutes, rounded to the nearest. For example, 0.375 of a day is 540
    // minutes, printed as 9:00; the hour is not zero-padded.
    int minutes = int(std::lround((days - whole) * 24 * 60));
    std::snprintf(text, sizeof text, "#%04d-%02u-%02u %d:%02d#", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), minutes / 60, minutes % 60);
  } else {
    std::snprintf(text, sizeof text, "#%04d-%02u-%02u#", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  }
  return text;
}

std::string number(double v) {
  char text[32];
  // Prints up to ten significant digits without trailing zeros: 2.0 prints as 2, 0.67 as 0.67 and
  // the card 1001 as 1001.
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Wraps text in single quotes as a Jet string literal; the text goes in as it stands.
std::string quoted(const char* text) { return std::string("'") + text + "'"; }

std::string purchaseStatement(const Product& p, double today, double boughtAt, int batch) {
  // Example: 24 per pack and 2 packs store 48 units.
  int quantity = p.perPack * p.packs;
  // Markup is a fraction of cost, rounded to two places. Cost 1.2 and price 2.0 give 0.8 / 1.2 =
  // 0.6667, stored as 0.67.
  double markup = std::round((p.price - p.cost) / p.cost * 100) / 100;
  std::string produced = "NULL", shelfLife = "NULL", expires = "NULL";
  // Dates are written only when both figures are known; otherwise the three fields stay NULL.
  if (p.producedDaysAgo && p.shelfLifeDays) {
    // Production counts back from today's date, not from the purchase date. A product made 160
    // days ago with 180 days' shelf life expires 20 days after today.
    double producedOn = std::floor(today) - *p.producedDaysAgo;
    produced = jetDate(producedOn);
    shelfLife = number(*p.shelfLifeDays);
    expires = jetDate(producedOn + *p.shelfLifeDays);
  }
  // The pack price is cost times units per pack, rounded to cents: 1.2 × 24 = 28.8. Values follow
  // the column list in order, with the purchase time including its hour and the batch number last.
  return "INSERT INTO 进货 (编码, 名称, 单位, 进价, 数量, 加价率, [出价/元], 批单位, 批单价, 批数量, "
         "[零数量/批单位], 时间, 供应商, 生产日期, 保质期, 到期日, 批号) VALUES (" +
         quoted(p.code) + ", " + quoted(p.name) + ", " + quoted(p.unit) + ", " + number(p.cost) + ", " +
         number(quantity) + ", " + number(markup) + ", " + number(p.price) + ", " + quoted(p.packUnit) + ", " +
         number(std::round(p.cost * p.perPack * 100) / 100) + ", " + number(p.packs) + ", " + number(p.perPack) +
         ", " + jetDate(boughtAt, true) + ", " + quoted(p.supplier) + ", " + produced + ", " + shelfLife + ", " +
         expires + ", " + number(batch) + ")";
}

// The join day is written as a date only, and every member gets the same fixed remark.
std::string memberStatement(const Member& m, double joined) {
  return "INSERT INTO 会员资料 (卡号, 姓名, 日期, 备注, 电话) VALUES (" + number(m.card) + ", " + quoted(m.name) +
         ", " + jetDate(joined) + ", '示例会员', " + quoted(m.phone) + ")";
}

}  // namespace

void addDemoData(const std::string& Pth, double today) {
  auto connection = ado::Connection::create();
  connection->open(tillkit::connectionString(Pth));
  // A date value counts days, so nine hours is 9/24 of one.
  constexpr double kMorning = 9.0 / 24;  // purchases come in at nine
  // Example: today = 45000.6 gives batch 1 at 44980.375 and batch 2 at 44998.375.
  double first = std::floor(today) - kFirstBatchDaysAgo + kMorning;
  double second = std::floor(today) - kSecondBatchDaysAgo + kMorning;
  // All statements run in one transaction, committed only after the last member insert.
  connection->beginTrans();
  for (const auto& p : firstBatch()) connection->execute(purchaseStatement(p, today, first, 1));
  for (const auto& p : secondBatch()) connection->execute(purchaseStatement(p, today, second, 2));
  // Members join on today's date with no time part.
  for (const auto& m : members()) connection->execute(memberStatement(m, std::floor(today)));
  connection->commitTrans();
  connection->close();
}

}  // namespace till::workbook
