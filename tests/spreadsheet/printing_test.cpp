// Printing: the pages a job carries, and the PDF the real service writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/automation/automation_error.h"
#include "sheet_fixture.h"

namespace till::sheet::testing {
namespace {

using PrintingTest = SheetTest;

// Hidden row 10 and hidden column C drop out of the page. D9's -3.5 goes through the format's
// second section and shows as "3.50"; the page text joins cells with tabs and rows with newlines.
TEST_F(PrintingTest, PagesShowVisibleCellsAsDisplayed) {
  sheet->setName("销售");
  put("B9:D9", rows({{"单号", 12, -3.5}}));
  at("D9").setNumberFormatLocal("0.00;[红色]0.00");
  put("B10", "hidden row");
  put("C11", "hidden column");
  put("B12", "last");
  at("B10").entireRow().setHidden(true);
  at("C1").entireColumn().setHidden(true);
  sheet->pageSetup().blackAndWhite = true;
  // The job checks below read this options list back as two copies, not collated.
  sheet->printOut({std::nullopt, std::nullopt, 2, false, "", "", false});
  ASSERT_EQ(printer.jobs.size(), 1u);
  const PrintJob& job = printer.jobs[0];
  EXPECT_EQ(job.sheetName, "销售");
  EXPECT_EQ(job.copies, 2);
  EXPECT_FALSE(job.collate);
  EXPECT_TRUE(job.blackAndWhite);
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_EQ(job.pages[0].text(), "单号\t3.50\nlast");
  // cells[1] is D9's cell, the second visible cell on the page; its colour comes from the colour
  // tag in the format's negative section.
  EXPECT_EQ(job.pages[0].cells[1].colour, "Red");
}

TEST_F(PrintingTest, LongSheetsSplitIntoPagesAndFromToChoosesThem) {
  // 120 filled rows; per the expectations page 2 starts at 51 and page 3 ends at 120, so from 2 to
  // 3 yields two pages.
  for (int r = 1; r <= 120; ++r) sheet->cells(r, 1).setValue(r);
  PrintOptions options;
  options.from = 2;
  options.to = 3;
  sheet->printOut(options);
  ASSERT_EQ(printer.jobs.back().pages.size(), 2u);
  EXPECT_EQ(printer.jobs.back().pages[0].cells.front().text, "51");
  EXPECT_EQ(printer.jobs.back().pages[1].cells.back().text, "120");
  // With no print service set, printOut throws an AutomationError.
  app->setPrintService(nullptr);
  EXPECT_THROW(sheet->printOut({}), AutomationError);
}

TEST_F(PrintingTest, PdfServiceWritesOnePdfPerJob) {
  // The process id in the directory name keeps concurrent test runs from writing into the same
  // folder.
  auto dir = std::filesystem::temp_directory_path() / ("till-print-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  PdfPrintService pdf(dir.string());
  app->setPrintService(&pdf);
  put("B2:C2", rows({{"商品", 9.5}}));
  sheet->printOut({});
  ASSERT_EQ(pdf.written().size(), 1u);
  std::ifstream in(pdf.written()[0], std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  // Every PDF file starts with the bytes "%PDF-".
  EXPECT_EQ(head, "%PDF-");
  // The size check requires more than a bare header, meaning the page content was written.
  EXPECT_GT(std::filesystem::file_size(pdf.written()[0]), 500u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace till::sheet::testing

// Fontconfig and pango keep process-wide caches that live until exit; the
// leak checker is told so rather than made to fail on them.
extern "C" const char* __lsan_default_suppressions() {
  // Each line is one "leak:" pattern naming a library; LeakSanitizer ignores leaks whose stacks
  // match any of them.
  return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libcairo.so\nleak:libglib-2.0.so\n";
}
