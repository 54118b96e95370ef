// dy3: the till's automation class, all of its business logic.
//
// Contract
//   The workbook's macros create one dy3 by its ProgID "tillkit.dy3" and call
//   one member for each watched edit or button, by name, with every argument
//   by reference. The members below are the interface `_dy3` in its fixed
//   order; their identifiers (class, interface, type library) never change
//   between builds, so a workbook bound to them keeps working.
//
//   `Pth` is the folder that holds the workbook and the store, without a
//   trailing separator ("\" or "/" are both accepted inside it). A member
//   reaches the workbook as Pth + "/ZOrevaziz.xls" among the running
//   application's open workbooks, never through a reference handed in.
//
//   Failures are AutomationErrors that end the member at once; cells written
//   before stay written, and a connection opened through A_Open stays open in
//   `cnn` (the next A_Open then fails until A_Close is called). Members whose
//   work lives in modules not yet built raise err::kNotImplemented.
//
//   State: `cnn` and `rs` (created empty on first read), and cached
//   references to the application, the workbook and its nine sheets, which
//   each member fetches afresh at its start and some clear at their end.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/automation/dispatch_table.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit {

// Identity of the class, its interface and its type library.
inline constexpr const char* kProgId = "tillkit.dy3";
inline constexpr const char* kClassId = "{6B1E3A52-7C0D-4F3A-9E21-5D8C4B7A1D03}";
inline constexpr const char* kInterfaceId = "{6B1E3A52-7C0D-4F3A-9E21-5D8C4B7A1D04}";
inline constexpr const char* kTypeLibrary = "{6B1E3A52-7C0D-4F3A-9E21-5D8C4B7A1D01} 1.0 1033";
inline constexpr const char* kInterfaceName = "_dy3";

class Dy3 : public DispatchObject<Dy3> {
 public:
  static const DispatchTable<Dy3>& dispatchTable();

  Dy3();
  ~Dy3() override;

  // Shared connection pair (see A_Open / A_Close).
  ObjectRef cnn();
  void setCnn(ObjectRef connection);
  ObjectRef rs();
  void setRs(ObjectRef recordset);

  // Start-up and protection.
  bool zucl(std::string& Pth);
  void sb2(std::int16_t& b, std::int16_t& S, std::string& Pth);

  // Sales counter.
  void cs(std::string& Pth);
  void qk(std::string& Pth);
  Variant xsbh(std::string& dz, std::string& Pth);

  // Sheets' change handlers.
  void CZsheet_Change(std::string& dz, std::string& Pth);
  void JKWsheet_C(std::string& dz, std::string& Pth);
  void hybh(std::string& dz, std::string& Pth, std::int32_t& Hicount);

  // Queries.
  Variant Qsql(std::string& dz, Variant& arr, Variant& arr2, Variant& arr3, std::string& bm, std::string& fzdz,
               std::string& Pth, std::string& Wbm);

  // Operators and sessions.
  std::int16_t czydl(std::string& va1, std::string& va2, std::string& Pth);

  // Members.
  void hy_ACCESS(std::string& sql, std::string& Pth, std::int32_t& endline);
  Variant HYcckh(std::string& sql, std::string& Pth);
  void HYxgsj(std::string& Pth, std::int32_t& Hicount);

  // Purchases.
  void JKxgsj(std::string& Pth, std::int32_t& Jicount);

  // Operators.
  bool cz_ACCESS(std::string& Pth, std::int32_t& endline);
  void CZxgsj(std::string& Pth, std::int32_t& Cicount);

  // Stock and expiry notes.
  void bzqbj(std::string& Pth);

  // A newly opened connection to the store; the caller owns it.
  ObjectRef AP(std::string& Pth);

  void tcdj(std::string& Pth);
  bool ghczy(std::string& va1, std::string& va2, std::string& Pth);
  bool gmm1(std::string& va1, std::string& va2, std::string& Pth);
  void gmm2(std::string& va1, std::string& va2, std::string& Pth);
  std::int32_t gdm1(std::string& va2, std::string& Pth);
  void gdm2(std::int32_t& vd, std::string& va2, std::string& Pth);
  std::int16_t ckgb(std::string& f, std::string& Pth);
  void qksjk(std::string& kbm, std::string& Pth);
  void qkczy(std::string& Pth);

  // Opens `cnn` and `rs` on one query; A_Close closes and drops them.
  void A_Open(std::string& sql, std::string& Pth);
  void A_Close();
  // A_Open with the store's connection string already built: a member that
  // makes several lookups in one call reads the settings once.
  void openWith(const std::string& connection, const std::string& sql);

  void Qmb(std::string& sql, std::string& Pth);
  bool zl(std::string& Pth, std::int32_t& Jicount);
  void sjyxx(std::int16_t& lls, std::int16_t& rls, std::string& Wbm, std::string& Pth);
  bool cfs(std::int32_t& e, std::int16_t& ls, std::string& Pth);
  std::int32_t JLsql(std::string& Pth, std::string& gzb);

 private:
  [[noreturn]] void notYet(const char* member) const;

  // ---- binding: the opening steps of every member that works on sheets
  // The running application, found by its class name, into xlApp_.
  void bindApplication();
  // The open workbook Pth + "/ZOrevaziz.xls" into wb_ (432 when it is not open).
  void bindWorkbook(const std::string& Pth);
  // A sheet of wb_ by name (9 when there is none).
  std::shared_ptr<sheet::Worksheet> sheetNamed(const char* name) const;
  // The application wb_ belongs to: the global application object.
  sheet::Application& application() const;

  // ---- the shared connection pair, created on first use
  std::shared_ptr<ado::Connection>& sharedConnection();
  std::shared_ptr<ado::Recordset>& sharedRecordset();

  std::shared_ptr<ado::Connection> cnn_;
  std::shared_ptr<ado::Recordset> rs_;
  std::shared_ptr<sheet::Application> xlApp_;
  std::shared_ptr<sheet::Workbook> wb_;
  std::shared_ptr<sheet::Worksheet> wsSales_, wsPurchase_, wsOutgoing_, wsDayEnd_, wsPoints_, wsMembers_,
      wsOperators_, wsQuery_, wsCodes_;
};

}  // namespace till::tillkit
