// The branches of the sales sheet's change handler xsbh, one per row of its
// decision table, and the checkout-button rule they share.
//
// Contract
//   Each branch works on the sheets of `call` and returns when its work is
//   done (or ended early, as code entry does at an empty code cell); errors
//   are AutomationErrors that end xsbh. The recalls call qk first.
#pragma once

#include "library/sales/sales_call.h"

namespace till::tillkit::sales {

// Code entry for rows first .. first + rows - 1 (column C).
void enterCodes(const SalesCall& call, int first, int rows);
// Quantity (G), amount (H) or discount (I) edits of those rows.
void editLines(const SalesCall& call, int column, int first, int rows);
// Enables the checkout button when F9 is filled and the sale may be checked out.
void applyCheckoutButtonRule(const SalesCall& call);
// Holds I9 against I10.
void checkReceiptDiscount(const SalesCall& call);

// J9: a saved receipt back onto the sheet.
void recallReceipt(const SalesCall& call);
// K9: a parked block of AB11:IV11 back onto the sheet.
void recallParkedSale(const SalesCall& call);
// P11 (containing) or Q11 (pattern): matching products into P13:R508.
enum class SearchKind { Containing, Pattern };
void searchProducts(const SalesCall& call, SearchKind kind);

}  // namespace till::tillkit::sales
