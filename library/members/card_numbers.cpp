// Member card numbers: hybh, the member sheet's change handler.
#include <cstdint>
#include <limits>

#include "library/core/dy3.h"
#include "library/core/layout.h"
#include "library/core/sheets.h"
#include "library/members/entry_sheet.h"
#include "library/members/member_sheet.h"
#include "library/sales/sales_numbers.h"
#include "platform/ado/recordset.h"

namespace till::tillkit {

namespace {

namespace sheetLayout = ::till::layout::members;
using namespace members;

// New rows are numbered row minus the title row, so the first data row gets serial 1.
constexpr int kLastHeaderRow = layout::kTitleRow;
// Columns beyond the note column (E) are ignored by the handler.
constexpr int kLastHandledColumn = col::kNote;

void startRow(sheet::Worksheet& ws, const sheet::Application& app, int row) {
  ws.cells(row, col::kSerial).setValue(std::int32_t(row - kLastHeaderRow));
  ws.cells(row, col::kDate).setValue(entry::today(app));
}

// The largest card number on the sheet plus one; 0 when the sheet holds
// none. A card number beyond a 32-bit integer is an overflow.
std::int32_t nextCardOnSheet(sheet::Worksheet& ws, sheet::Application& app) {
  // Max over an empty card range gives 0, and anything below 1 counts as no card on the sheet.
  const std::int32_t largest = Variant(app.max({ws.range(sheetLayout::kCardNumbers)})).toLong();
  if (largest < 1) return 0;
  // Raised before adding 1, because the increment would overflow a 32-bit integer.
  if (largest == std::numeric_limits<std::int32_t>::max()) raiseError(err::kOverflow, kProgId);
  return largest + 1;
}

}  // namespace

void Dy3::hybh(std::string& dz, std::string& Pth, std::int32_t& Hicount) {
  bindWorkbook(Pth);
  wsMembers_ = sheetNamed(sheetname::kMembers);
  sheet::Worksheet& ws = *wsMembers_;
  const sheet::Range edited = ws.range(dz);
  const int r = edited.row();
  const int c = edited.column();
  // Returns before events are switched off, so there is nothing to restore.
  if (r < layout::kFirstDataRow || c == col::kSerial || c > kLastHandledColumn) return;

  sheet::Application& app = application();
  // Change events are off so that this handler's own writes do not fire it again; they are
  // switched back on at the end.
  app.setEnableEvents(false);
  // Hicount 0 means rows are being entered, not loaded for amendment.
  const bool entering = Hicount == 0;
  sheet::Range card = ws.cells(r, col::kCard);

  if (c == col::kDetail) {
    if (entering && !sales::isBlank(ws.cells(r, col::kDetail).value())) {
      startRow(ws, app, r);
      const std::int32_t next = nextCardOnSheet(ws, app);
      if (next == 0) {
        // With no card on the sheet the store proposes; a failing lookup
        // leaves the card empty, and its connection is closed again.
        try {
          if (sales::isBlank(card.value())) {
            std::string largest = sql::kLargestCard;
            // HYcckh gives the store's largest card plus one; a Null proposal leaves the card
            // empty.
            const Variant proposed = HYcckh(largest, Pth);
            if (!proposed.isNull()) card.setValue(proposed);
          }
        } catch (...) {
          if (cnn_ && cnn_->isOpen()) A_Close();
        }
      } else if (sales::isBlank(card.value())) {
        card.setValue(next);
      }
    }
  } else if (c == col::kCard && !sales::isBlank(card.value())) {
    if (!entry::isWholeNumber(card.value())) {
      entry::refuse(app, card, text::kCardNotANumber);
    } else {
      // The card goes through toLong, so the statement only ever holds an integer already checked
      // by isWholeNumber.
      std::string lookup = sql::kCardInStore + Variant(card.value().toLong()).toText();
      A_Open(lookup, Pth);
      const bool inStore = !static_cast<ado::Recordset&>(*rs()).eof();
      if (inStore || entry::heldByAnotherCell(ws, sheetLayout::kCardSearchArea, card)) {
        entry::refuse(app, card, text::kCardInUse);
      } else if (entering) {
        startRow(ws, app, r);
      }
      A_Close();
    }
  } else if (c == col::kCard) {
    // An emptied card clears the row. When entering, that is A to E. When amending, it is B to E,
    // so A keeps the 序号, and HYxgsj deletes the record of a row whose card is blank.
    entry::rowPart(ws, r, entering ? col::kSerial : col::kCard, col::kNote).setValue(Variant(""));
  }

  wsMembers_ = nullptr;
  app.setEnableEvents(true);
}

}  // namespace till::tillkit
