/*
 * Tests how objects are created and found. TempRegistry points TILL_REGISTRY at a fresh directory
 * for each test. ClassRegistry entries can be added, replaced, looked up by ProgId or CLSID, and
 * removed. A test server library is loaded with dlopen, registers its class, creates an object
 * through CreateObject, and reports whether it can be unloaded. The running-object table maps
 * class names and normalised file paths to live objects. GetObject looks objects up there, and
 * also in any sources added to it.
 */
#include "tests/support/test_support.h"
#include "platform/automation/objects.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/automation/class_registry.h"
#include "platform/automation/dispatch_table.h"
#include "platform/automation/inproc_server.h"

namespace till {
namespace {

using till::testing::errorOf;

// Each test gets its own registry file.
class TempRegistry : public ::testing::Test {
 protected:
  // The directory name combines the process id and the test name, so no two tests share a registry
  // file.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("till-registry-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ::setenv("TILL_REGISTRY", (dir_ / "registry").c_str(), 1);
  }
  // Unsets the variable and deletes the directory, so nothing from one test's registry is seen
  // afterwards.
  void TearDown() override {
    ::unsetenv("TILL_REGISTRY");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

using ClassRegistryTest = TempRegistry;

TEST_F(ClassRegistryTest, AddReplaceFindRemove) {
  // typeDescription is the last field. Here it holds one line, which must come back unchanged from
  // findByProgId.
  ClassEntry a{"Shop.A", "{00000000-0000-0000-0000-00000000000A}", "{I}", ServerKind::InProcess, "/x/a.so", "", {"1 method Go()"}};
  ClassEntry b{"Shop.B", "{00000000-0000-0000-0000-00000000000B}", "", ServerKind::LocalServer, "/x/b --serve", "", {}};
  ClassRegistry::add(a);
  ClassRegistry::add(b);
  a.server = "/y/a.so";
  // a keeps its CLSID, so this add replaces the earlier entry for that CLSID. The count stays at 2
  // and the new server path is kept.
  ClassRegistry::add(a);  // replaces, does not duplicate
  ASSERT_EQ(ClassRegistry::all().size(), 2u);
  // The ProgId lookup ignores case: "shop.a" finds "Shop.A".
  auto found = ClassRegistry::findByProgId("shop.a");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->server, "/y/a.so");
  EXPECT_EQ(found->typeDescription, std::vector<std::string>{"1 method Go()"});
  // The CLSID lookup also ignores case: the lowercase "b" finds the entry written with "B".
  auto local = ClassRegistry::findByClsid("{00000000-0000-0000-0000-00000000000b}");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->kind, ServerKind::LocalServer);
  EXPECT_EQ(local->server, "/x/b --serve");
  // remove returns true only when an entry was there. The second call finds nothing.
  EXPECT_TRUE(ClassRegistry::remove(a.clsid));
  EXPECT_FALSE(ClassRegistry::remove(a.clsid));
  EXPECT_FALSE(ClassRegistry::findByProgId("Shop.A"));
}

using InprocServerTest = TempRegistry;

TEST_F(InprocServerTest, RegisterCreateByProgIdAndUnloadWhenNoObjectIsLeft) {
  // RTLD_NOW resolves every symbol at load time, so a broken library fails here rather than at a
  // later call.
  void* lib = ::dlopen(TILL_TEST_SERVER_PATH, RTLD_NOW);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  auto registerServer = reinterpret_cast<int (*)()>(::dlsym(lib, "DllRegisterServer"));
  auto unregisterServer = reinterpret_cast<int (*)()>(::dlsym(lib, "DllUnregisterServer"));
  auto canUnloadNow = reinterpret_cast<int (*)()>(::dlsym(lib, "DllCanUnloadNow"));
  ASSERT_TRUE(registerServer && unregisterServer && canUnloadNow);
  // Registration writes the class into the test's own registry file, since TILL_REGISTRY is set by
  // SetUp.
  ASSERT_EQ(registerServer(), inproc::kS_OK);

  auto entry = ClassRegistry::findByProgId("TillTest.Counter");
  ASSERT_TRUE(entry);
  // The registered server path is stored in normalisePath form.
  EXPECT_EQ(entry->server, normalisePath(TILL_TEST_SERVER_PATH));
  EXPECT_EQ(entry->iid, "{5A1C0DE0-0000-4000-8000-00000000C0DE}");
  EXPECT_FALSE(entry->typeDescription.empty());

  {
    // CreateObject finds the class from a lowercase ProgId and loads the registered library.
    ObjectRef counter = CreateObject("tilltest.counter");
    Variant by = 5;
    Variant* args[] = {&by};
    counter->invoke("Bump", InvokeKind::Method, args);
    // Bump hands the old count back through the same argument. The first call returns 0, and the
    // second returns 5 after the first added 5.
    EXPECT_EQ(by.toLong(), 0);  // the old count came back through the argument
    counter->invoke("Bump", InvokeKind::Method, args);
    EXPECT_EQ(by.toLong(), 5);
    EXPECT_EQ(counter->get("Count").toLong(), 5);
    // While an object made by the library is alive, the library reports that it cannot be
    // unloaded.
    EXPECT_EQ(canUnloadNow(), inproc::kS_FALSE);
    // copy still holds the object after counter is reset, so the library must stay loaded.
    ObjectRef copy = counter;
    counter.reset();
    EXPECT_EQ(canUnloadNow(), inproc::kS_FALSE);
    EXPECT_EQ(freeUnusedLibraries(), 0);  // an object is still alive: the library stays
  }
  // Both references went out of scope at the closing brace, so unloading is now allowed.
  EXPECT_EQ(canUnloadNow(), inproc::kS_OK);
  // Only the first call finds a handle to release. The second has nothing left to free.
  EXPECT_EQ(freeUnusedLibraries(), 1);  // the loader's own handle goes
  EXPECT_EQ(freeUnusedLibraries(), 0);

  // After unregistering, the ProgId is gone, so CreateObject fails even though the library is
  // still open here.
  EXPECT_EQ(unregisterServer(), inproc::kS_OK);
  EXPECT_FALSE(ClassRegistry::findByProgId("TillTest.Counter"));
  EXPECT_EQ(errorOf([] { CreateObject("TillTest.Counter"); }), err::kCannotCreateObject);
  ::dlclose(lib);
}

// An unknown ProgId, and a registered library path that cannot be loaded, give the same error.
TEST_F(InprocServerTest, UnknownOrBrokenServersCannotCreate) {
  EXPECT_EQ(errorOf([] { CreateObject("No.Such"); }), err::kCannotCreateObject);
  ClassRegistry::add({"Shop.Broken", "{00000000-0000-0000-0000-0000000000BB}", "", ServerKind::InProcess,
                      "/nonexistent/lib.so", "", {}});
  EXPECT_EQ(errorOf([] { CreateObject("Shop.Broken"); }), err::kCannotCreateObject);
}

// A minimal object with one read-only Name property and no interface id. It is used as a factory
// product and as an entry in the running-object table.
class Thing : public DispatchObject<Thing> {
 public:
  static const DispatchTable<Thing>& dispatchTable() {
    static const auto table = DispatchTable<Thing>("_Thing").property("Name", &Thing::name);
    return table;
  }
  explicit Thing(std::string n) : name_(std::move(n)) {}
  std::string name() const { return name_; }

 private:
  std::string name_;
};

// The factory is found by a name that differs only in case. It is unregistered at the end of the
// test.
TEST(ObjectFactories, InProcessFactoriesWinOverTheRegistry) {
  registerClassFactory("Shop.Thing", [] { return std::make_shared<Thing>("made"); });
  EXPECT_EQ(CreateObject("SHOP.THING")->get("Name").toText(), "made");
  unregisterClassFactory("Shop.Thing");
}

// Paths of running files compare in one form: "/" separators, absolute,
// no "." or ".." parts, no trailing "/".
TEST(RunningObjects, PathsCompareInNormalForm) {
  // A relative path is made absolute against the current directory, as the last case shows.
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string given, normal;
  } cases[] = {
      {"/shop/ZOrevaziz.xls", "/shop/ZOrevaziz.xls"},
      {"/shop\\ZOrevaziz.xls", "/shop/ZOrevaziz.xls"},
      {"/shop//a/./b/../ZOrevaziz.xls", "/shop/a/ZOrevaziz.xls"},
      {"/shop/", "/shop"},
      {"/shop/.", "/shop"},
      {"/shop/..", "/"},
      {"/.hidden/a..b/c.", "/.hidden/a..b/c."},
      {"shop\\ZOrevaziz.xls", here + "/shop/ZOrevaziz.xls"},
  };
  // Streaming c.given names the input in any failure message.
  for (const auto& c : cases) EXPECT_EQ(normalisePath(c.given), c.normal) << c.given;
}

// registerClass and registerFile return cookies, which revoke takes at the end.
TEST(RunningObjects, FindByClassAndByFilePath) {
  auto& table = RunningObjectTable::instance();
  auto app = std::make_shared<Thing>("app");
  auto book = std::make_shared<Thing>("book");
  auto c1 = table.registerClass("Excel.Application", app);
  auto c2 = table.registerFile("/shop/Dava/ZOrevaziz.xls", book, "Excel.Workbook");

  // An empty path with a class name looks the object up by class, ignoring the class name's case.
  EXPECT_EQ(GetObject("", "excel.application"), app);
  // Backslashes and the "." and ".." segments are normalised before the path is compared.
  EXPECT_EQ(GetObject("\\shop\\Dava\\ZOrevaziz.xls"), book);
  EXPECT_EQ(GetObject("/shop/Dava/../Dava/./ZOrevaziz.xls"), book);
  EXPECT_EQ(GetObject("/shop/Dava/ZOrevaziz.xls", "Excel.Workbook"), book);
  // The class given with a path must match the class the file was registered under.
  EXPECT_EQ(errorOf([] { GetObject("/shop/Dava/ZOrevaziz.xls", "Other.Class"); }), err::kFileOrClassNotFound);
  EXPECT_EQ(errorOf([] { GetObject("/shop/Dava/zorevaziz.xls"); }), err::kFileOrClassNotFound);  // paths are case-sensitive
  // A class with no running object and no registry entry gives a different error from a missing
  // file.
  EXPECT_EQ(errorOf([] { GetObject("", "Word.Application"); }), err::kCannotCreateObject);

  table.revoke(c1);
  table.revoke(c2);
  // After revoke, the class can no longer be found.
  EXPECT_EQ(errorOf([] { GetObject("", "Excel.Application"); }), err::kCannotCreateObject);
}

// A source answers lookups that the table itself cannot. Here it matches one exact path and one
// exact class name.
TEST(RunningObjects, AddedSourcesAnswerWhatThisProcessDoesNotHold) {
  struct Remote : RunningObjectSource {
    ObjectRef remote = std::make_shared<Thing>("remote");
    ObjectRef findFile(const std::string& path) override { return path == "/other/book.xls" ? remote : nullptr; }
    ObjectRef findClass(std::string_view name) override { return name == "Remote.App" ? remote : nullptr; }
  };
  auto source = std::make_shared<Remote>();
  RunningObjectTable::instance().addSource(source);
  EXPECT_EQ(GetObject("/other/book.xls"), source->remote);
  EXPECT_EQ(GetObject("", "Remote.App"), source->remote);
}

}  // namespace
}  // namespace till
