// A shop folder in a temporary directory, for tests of the business class.
//
// ShopFixture makes Pth = a fresh temporary folder with a store (the
// administrator "boss" / "s3cret", 序号 2) and the workbook ZOrevaziz.xls
// with the till's nine sheets, open in an in-process application that is
// registered as the running one. Message boxes are answered by `answer`
// (vbOK unless a test sets it) and recorded; the clock is a fake that tests
// set. A Dy3 object is at hand, called by name as the workbook's macros do.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/core/dy3.h"
#include "platform/ado/connection.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit::testing {

struct ShownBox {
  std::string text;
  int buttons;
  std::string title;
};

class RecordingMessages : public sheet::MessageService {
 public:
  int show(const std::string& text, int buttons, const std::string& title) override {
    shown.push_back({text, buttons, title});
    return answer;
  }
  std::vector<ShownBox> shown;
  int answer = 1;  // vbOK
};

class FakeClock : public sheet::Clock {
 public:
  double now() const override { return days; }
  double days = 46369.5;  // 2026-12-13 12:00
};

class ShopFixture : public ::testing::Test {
 protected:
  // The shop's store is on the engine the tests run on (tests/support/store_engine.h).
  void SetUp() override;
  void TearDown() override;
  void copyPristineStore();
  void openWorkbook();

  // Calls a member of dy3 by name with the given arguments by reference.
  Variant call(const std::string& member, std::vector<Variant*> args);
  // A new open connection on the shop's store.
  std::shared_ptr<ado::Connection> store();
  sheet::Worksheet& ws(const char* name) { return *book->worksheet(name); }

  std::filesystem::path folder;
  std::string Pth;
  std::shared_ptr<sheet::Application> app;
  std::shared_ptr<sheet::Workbook> book;
  std::shared_ptr<Dy3> dy3;
  RecordingMessages messages;
  FakeClock clock;
};

}  // namespace till::tillkit::testing
