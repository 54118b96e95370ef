/*
 * Loads the library at TILLKIT_PATH and runs its DllRegisterServer export into a registry kept in
 * a per-process temporary directory named by TILL_REGISTRY. It then checks the entry registered
 * for "tillkit.dy3" and the type info of an object made from it. kMembers lists each member with
 * its parameter names in dispatch order: member i must print as kMembers[i] and carry dispid i +
 * 1. TILL_REGISTRY has to be set before registration so that the entry lands in the test's own
 * directory.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/automation/class_registry.h"
#include "platform/automation/objects.h"

namespace till {
namespace {

// The interface's members in their fixed order, with their parameters.
const char* const kMembers[] = {
    "cnn()", "rs()", "zucl(Pth)", "cs(Pth)", "qk(Pth)", "xsbh(dz,Pth)", "sb2(b,S,Pth)", "CZsheet_Change(dz,Pth)",
    "JKWsheet_C(dz,Pth)", "hybh(dz,Pth,Hicount)", "Qsql(dz,arr,arr2,arr3,bm,fzdz,Pth,Wbm)", "czydl(va1,va2,Pth)",
    "hy_ACCESS(sql,Pth,endline)", "HYcckh(sql,Pth)", "HYxgsj(Pth,Hicount)", "JKxgsj(Pth,Jicount)",
    "cz_ACCESS(Pth,endline)", "CZxgsj(Pth,Cicount)", "bzqbj(Pth)", "AP(Pth)", "tcdj(Pth)", "ghczy(va1,va2,Pth)",
    "gmm1(va1,va2,Pth)", "gmm2(va1,va2,Pth)", "gdm1(va2,Pth)", "gdm2(vd,va2,Pth)", "ckgb(f,Pth)", "qksjk(kbm,Pth)",
    "qkczy(Pth)", "A_Open(sql,Pth)", "A_Close()", "Qmb(sql,Pth)", "zl(Pth,Jicount)", "sjyxx(lls,rls,Wbm,Pth)",
    "cfs(e,ls,Pth)", "JLsql(Pth,gzb)",
};

class TillkitRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run side by side from sharing one
    // registry.
    dir_ = std::filesystem::temp_directory_path() / ("tillkit-reg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    ::setenv("TILL_REGISTRY", (dir_ / "registry").c_str(), 1);
    lib_ = ::dlopen(TILLKIT_PATH, RTLD_NOW);
    ASSERT_NE(lib_, nullptr) << ::dlerror();
    auto registerServer = reinterpret_cast<int (*)()>(::dlsym(lib_, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    // The test takes 0 from the export as success.
    ASSERT_EQ(registerServer(), 0);
  }
  void TearDown() override {
    ::unsetenv("TILL_REGISTRY");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  void* lib_ = nullptr;
};

TEST_F(TillkitRegistration, RegistersItsFixedIdentityAndMemberTable) {
  auto entry = ClassRegistry::findByProgId("tillkit.dy3");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->clsid, "{6B1E3A52-7C0D-4F3A-9E21-5D8C4B7A1D03}");
  EXPECT_EQ(entry->iid, "{6B1E3A52-7C0D-4F3A-9E21-5D8C4B7A1D04}");
  EXPECT_EQ(entry->typeLibrary, "{6B1E3A52-7C0D-4F3A-9E21-5D8C4B7A1D01} 1.0 1033");
  // Compared after normalisePath, so the same file written another way still matches.
  EXPECT_EQ(entry->server, normalisePath(TILLKIT_PATH));
  ASSERT_EQ(entry->typeDescription.size(), std::size(kMembers));

  ObjectRef dy3 = CreateObject("tillkit.dy3");
  const TypeInfo& type = dy3->typeInfo();
  EXPECT_EQ(type.name, "_dy3");
  ASSERT_EQ(type.members.size(), std::size(kMembers));
  for (std::size_t i = 0; i < type.members.size(); ++i) {
    // Builds the member's shape from its names: xsbh with dz and Pth gives "xsbh(dz,Pth)", and cnn
    // with no parameters gives "cnn()".
    std::string shape = type.members[i].name + "(";
    for (std::size_t p = 0; p < type.members[i].params.size(); ++p)
      shape += (p ? "," : "") + type.members[i].params[p].name;
    EXPECT_EQ(shape + ")", kMembers[i]);
    EXPECT_EQ(type.members[i].dispid, static_cast<int>(i) + 1);
  }
  // Parameter kinds that carry the original conversions.
  EXPECT_EQ(type.find("sb2")->params[0].type, ParamType::Integer);
  EXPECT_EQ(type.find("hybh")->params[2].type, ParamType::Long);
  EXPECT_EQ(type.find("czydl")->result, ParamType::Integer);
  EXPECT_EQ(type.find("zucl")->result, ParamType::Boolean);
  // cnn must also accept assignment of an object reference.
  EXPECT_TRUE(type.find("cnn")->has(InvokeKind::PropertyPutRef));
  // Every parameter of every member must be passed by reference; a failure names the member and
  // the parameter.
  for (const auto& member : type.members)
    for (const auto& param : member.params) EXPECT_TRUE(param.byRef) << member.name << "." << param.name;
}

}  // namespace
}  // namespace till
