// Sample data for a demonstration shop.
//
// Contract
//   addDemoData(Pth, today) adds to the store of shop folder Pth (the Dava
//   folder) a dozen products as purchase lines of two batches, with Chinese
//   names, units, pack figures, cost and selling prices, quantities (so that
//   every product is in stock), production dates and shelf lives, some of
//   them expiring within 30 days of `today` (a date value, days since
//   1899-12-30); and a few members. Everything goes in through Jet INSERT
//   statements on a connection of the database layer. Errors are the
//   layer's AutomationErrors.
#pragma once

#include <string>

namespace till::workbook {

// How many products and members addDemoData adds.
inline constexpr int kDemoProducts = 13;
inline constexpr int kDemoMembers = 4;

void addDemoData(const std::string& Pth, double today);

}  // namespace till::workbook
