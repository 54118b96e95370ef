// A small application with one workbook and one sheet, a fake clock, a
// message service that records boxes and a print service that keeps jobs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spreadsheet/application.h"

namespace till::sheet::testing {

class FakeClock : public Clock {
 public:
  double days = 46000.5;  // 2025-12-09 12:00
  double now() const override { return days; }
};

class RecordedMessages : public MessageService {
 public:
  struct Box {
    std::string text;
    int buttons;
    std::string title;
  };
  std::vector<Box> boxes;
  // Every call to show returns this value. A test sets it before the code under test raises a box,
  // to choose which button that code sees.
  int answer = 1;
  // Records each box in the order it is shown and ignores `buttons` when picking the reply.
  int show(const std::string& text, int buttons, const std::string& title) override {
    boxes.push_back({text, buttons, title});
    return answer;
  }
};

class KeptJobs : public PrintService {
 public:
  std::vector<PrintJob> jobs;
  void print(const PrintJob& job) override { jobs.push_back(job); }
};

class SheetTest : public ::testing::Test {
 protected:
  // The services are passed by address and must be set before the workbook is added. Then the
  // sheet comes from worksheet(1), the new book's first sheet.
  SheetTest() {
    app->setClock(&clock);
    app->setMessageService(&messages);
    app->setPrintService(&printer);
    book = app->addWorkbook();
    sheet = book->worksheet(1);
  }
  Range at(const char* a1) { return sheet->range(a1); }
  Variant value(const char* a1) { return sheet->range(a1).value(); }
  void put(const char* a1, Variant v) { sheet->range(a1).setValue(v); }

  // Declared before `app`, so they are destroyed after it and outlive the pointers the application
  // holds to them.
  FakeClock clock;
  RecordedMessages messages;
  KeptJobs printer;
  std::shared_ptr<Application> app = Application::create();
  std::shared_ptr<Workbook> book;
  std::shared_ptr<Worksheet> sheet;
};

// A column of values for filling a block: rows of one column.
inline Variant column(std::vector<Variant> values) {
  // The grid is values.size() rows by one column and indexed from 1. For example, column({7, 8})
  // stores 7 at (1,1) and 8 at (2,1).
  VariantArray array = VariantArray::grid(int(values.size()), 1);
  for (size_t i = 0; i < values.size(); ++i) array.at(int(i) + 1, 1) = values[i];
  return Variant(std::move(array));
}

// The grid's width comes from the first row. For example, rows({{1, 2}, {3, 4}}) fills a 2×2 grid
// from (1,1) to (2,2).
inline Variant rows(std::vector<std::vector<Variant>> values) {
  VariantArray array = VariantArray::grid(int(values.size()), int(values.front().size()));
  for (size_t r = 0; r < values.size(); ++r)
    for (size_t c = 0; c < values[r].size(); ++c) array.at(int(r) + 1, int(c) + 1) = values[r][c];
  return Variant(std::move(array));
}

}  // namespace till::sheet::testing
