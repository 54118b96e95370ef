// The by-name table of dy3: the interface `_dy3`, members in their fixed order.
#include "library/core/dy3.h"

namespace till::tillkit {

// The table is built on the first call as a function-local static and shared by every later call;
// C++ guarantees that the initialization runs once, even when calls race.
const DispatchTable<Dy3>& Dy3::dispatchTable() {
  // The entries give the interface's fixed member order, which is not the header's declaration
  // order (sb2 comes after xsbh here). Each name list gives the argument names the macros use,
  // position by position, matching the method's parameters. cnn and rs are object properties with
  // a getter and a setter. A_Close takes no arguments, so it has no list.
  static const auto table =
      DispatchTable<Dy3>(kInterfaceName, kInterfaceId)
          .objectProperty("cnn", &Dy3::cnn, &Dy3::setCnn)
          .objectProperty("rs", &Dy3::rs, &Dy3::setRs)
          .method("zucl", &Dy3::zucl, {"Pth"})
          .method("cs", &Dy3::cs, {"Pth"})
          .method("qk", &Dy3::qk, {"Pth"})
          .method("xsbh", &Dy3::xsbh, {"dz", "Pth"})
          .method("sb2", &Dy3::sb2, {"b", "S", "Pth"})
          .method("CZsheet_Change", &Dy3::CZsheet_Change, {"dz", "Pth"})
          .method("JKWsheet_C", &Dy3::JKWsheet_C, {"dz", "Pth"})
          .method("hybh", &Dy3::hybh, {"dz", "Pth", "Hicount"})
          .method("Qsql", &Dy3::Qsql, {"dz", "arr", "arr2", "arr3", "bm", "fzdz", "Pth", "Wbm"})
          .method("czydl", &Dy3::czydl, {"va1", "va2", "Pth"})
          .method("hy_ACCESS", &Dy3::hy_ACCESS, {"sql", "Pth", "endline"})
          .method("HYcckh", &Dy3::HYcckh, {"sql", "Pth"})
          .method("HYxgsj", &Dy3::HYxgsj, {"Pth", "Hicount"})
          .method("JKxgsj", &Dy3::JKxgsj, {"Pth", "Jicount"})
          .method("cz_ACCESS", &Dy3::cz_ACCESS, {"Pth", "endline"})
          .method("CZxgsj", &Dy3::CZxgsj, {"Pth", "Cicount"})
          .method("bzqbj", &Dy3::bzqbj, {"Pth"})
          .method("AP", &Dy3::AP, {"Pth"})
          .method("tcdj", &Dy3::tcdj, {"Pth"})
          .method("ghczy", &Dy3::ghczy, {"va1", "va2", "Pth"})
          .method("gmm1", &Dy3::gmm1, {"va1", "va2", "Pth"})
          .method("gmm2", &Dy3::gmm2, {"va1", "va2", "Pth"})
          .method("gdm1", &Dy3::gdm1, {"va2", "Pth"})
          .method("gdm2", &Dy3::gdm2, {"vd", "va2", "Pth"})
          .method("ckgb", &Dy3::ckgb, {"f", "Pth"})
          .method("qksjk", &Dy3::qksjk, {"kbm", "Pth"})
          .method("qkczy", &Dy3::qkczy, {"Pth"})
          .method("A_Open", &Dy3::A_Open, {"sql", "Pth"})
          .method("A_Close", &Dy3::A_Close)
          .method("Qmb", &Dy3::Qmb, {"sql", "Pth"})
          .method("zl", &Dy3::zl, {"Pth", "Jicount"})
          .method("sjyxx", &Dy3::sjyxx, {"lls", "rls", "Wbm", "Pth"})
          .method("cfs", &Dy3::cfs, {"e", "ls", "Pth"})
          .method("JLsql", &Dy3::JLsql, {"Pth", "gzb"});
  // Returns a reference to the static, so it stays valid for the whole run of the program.
  return table;
}

}  // namespace till::tillkit
