/*
 * Exercises the Lua script engine's bridge to automation objects. Shelf declares its members
 * through a DispatchTable, and PutRecorder answers a hand-built TypeInfo so it can log which kind
 * of property put reaches it. ScriptTest exposes one Shelf as the global `shelf` on a fresh Engine
 * for each test, runs Lua chunks and compares the first result as text. The cases cover member
 * calls, ByRef boxes, named arguments, conversions in both directions between Lua values and
 * Variants, errors, object creation and dates. The message box tests check the default button each
 * style picks and the hook chain that engines install with OnMsgBox and give back when they end.
 */
#include "platform/script/engine.h"

#include <gtest/gtest.h>

#include "platform/automation/dispatch_table.h"
#include "platform/automation/objects.h"
#include "platform/script/message_boxes.h"

namespace till::script {
namespace {

constexpr int kCustomError = 1004;
// Make("Error") returns this code, and the script must read it back both as `.code` and through
// CVErr(2007).
constexpr std::int32_t kCellErrorCode = 2007;

// A test class with each kind of member a script meets.
class Shelf : public DispatchObject<Shelf> {
 public:
  // The table is built once, on first use. Its default member "Item" is what both shelf(7) and
  // shelf[8] reach.
  static const DispatchTable<Shelf>& dispatchTable() {
    static const auto table = DispatchTable<Shelf>("_Shelf")
                                  .property("Total", &Shelf::total, &Shelf::setTotal)
                                  .method("Halve", &Shelf::halve, {"value"})
                                  .method("Greet", &Shelf::greet, {"name", "title"})
                                  .property("Cell", &Shelf::cell, {"row", "col"})
                                  .property("Address", &Shelf::address, {"rowAbsolute", "columnAbsolute"})
                                  .method("Clear", &Shelf::clear)
                                  .property("Item", &Shelf::item, {"index"})
                                  .objectProperty("Peer", &Shelf::peer, &Shelf::setPeer)
                                  .method("TypeOf", &Shelf::typeOf, {"value"})
                                  .method("Echo", &Shelf::echo, {"value"})
                                  .method("Make", &Shelf::make, {"kind"})
                                  .method("Describe", &Shelf::describe, {"value"})
                                  .method("Fail", &Shelf::fail, {"number"})
                                  .method("Ask", &Shelf::ask, {"text", "buttons", "title"})
                                  .defaultMember("Item");
    return table;
  }

  std::int32_t total() const { return total_; }
  void setTotal(std::int32_t v) { total_ = v; }
  // The parameter is a 16-bit reference, so a script value such as 70000 fails with error 6 before
  // the call. The halved value is written back only into a ByRef box or a named-argument table.
  void halve(std::int16_t& value) { value = static_cast<std::int16_t>(value / 2); }
  // An absent title and an explicit Missing both leave just the name: Greet('Li', Missing) gives
  // "Li".
  std::string greet(const std::string& name, std::optional<std::string> title) {
    return (title ? *title + " " : std::string()) + name;
  }
  std::string cell(std::int32_t row, std::int32_t col) const { return std::to_string(row) + "," + std::to_string(col); }
  // Both flags default to true, so Address() gives "$A$1", while Address(false, false) gives "A1".
  std::string address(std::optional<bool> rowAbsolute, std::optional<bool> columnAbsolute) const {
    return std::string(columnAbsolute.value_or(true) ? "$A" : "A") + (rowAbsolute.value_or(true) ? "$1" : "1");
  }
  void clear() { total_ = 0; }
  std::string item(std::int32_t index) const { return "item " + std::to_string(index); }
  ObjectRef peer() const { return peer_; }
  void setPeer(ObjectRef p) { peer_ = std::move(p); }
  std::string typeOf(const Variant& value) const { return std::string(typeName(value.type())); }
  Variant echo(const Variant& value) const { return value; }
  // Any kind not listed, such as "Empty", falls through to a default Variant, which the script
  // receives as nil.
  Variant make(const std::string& kind) const {
    if (kind == "Integer") return Variant(std::int16_t{7});
    if (kind == "Single") return Variant(1.5f);
    if (kind == "Double") return Variant(2.0);
    if (kind == "Null") return Variant::null();
    if (kind == "Error") return Variant::error(kCellErrorCode);
    if (kind == "Missing") return Variant::missing();
    if (kind == "Date") return Variant(makeDate(2026, 12, 13, 8, 5));
    if (kind == "Nothing") return Variant::nothing();
    // The grid's indices start at 1. Lua sees it as rows of tables, so g[1][2] is "b1" and g[2][2]
    // is 22.
    if (kind == "Grid") {
      VariantArray grid = VariantArray::grid(2, 2);
      grid.at(1, 1) = "a1";
      grid.at(1, 2) = "b1";
      grid.at(2, 1) = "a2";
      grid.at(2, 2) = 22;
      return Variant(std::move(grid));
    }
    if (kind == "List") {
      // The list's lower bound is 5, so its two items sit at 5 and 6, yet Lua reads them as l[1]
      // and l[2].
      VariantArray list = VariantArray::list(2, 5);
      list.at(5) = "first";
      list.at(6) = "second";
      return Variant(std::move(list));
    }
    return Variant();
  }
  // "dims:lower..upper[,lower..upper]:first element's type"
  std::string describe(const Variant& value) const {
    // This assumes `value` holds an array; every case passes one.
    const VariantArray& array = value.array();
    std::string text = std::to_string(array.dimensions()) + ":" + std::to_string(array.lowerBound(1)) + ".." +
                       std::to_string(array.upperBound(1));
    if (array.dimensions() == 2)
      text += "," + std::to_string(array.lowerBound(2)) + ".." + std::to_string(array.upperBound(2));
    // An empty array leaves off the type part: {} becomes "1:0..-1", a lower bound of 0 with an
    // upper bound of -1.
    if (array.size() > 0) text += ":" + std::string(typeName(array.cells().front().type()));
    return text;
  }
  // The number, the description "custom text" and the source "Shelf" all reach the script as
  // fields of the Lua error.
  void fail(std::int32_t number) { throw AutomationError(number, "Shelf", "custom text"); }
  // The call goes through showMessageBox, so a hook set with OnMsgBox answers it, or else the
  // default button does.
  std::int32_t ask(const std::string& text, std::int32_t buttons, const std::string& title) {
    return showMessageBox(text, buttons, title);
  }

 private:
  std::int32_t total_ = 0;
  ObjectRef peer_;
};

// Records which kind of put reached each member; "Link" takes only a put by
// reference, "Value" both kinds.
class PutRecorder : public Dispatch {
 public:
  // The type info is written by hand rather than through DispatchTable, so that Link can accept
  // only PropertyPutRef while Value accepts both bits.
  PutRecorder() {
    type_.name = "_PutRecorder";
    MemberInfo link{"Link", 1, static_cast<unsigned>(InvokeKind::PropertyPutRef), {}, ParamType::Void};
    MemberInfo value{"Value", 2,
                     static_cast<unsigned>(InvokeKind::PropertyPut) | static_cast<unsigned>(InvokeKind::PropertyPutRef),
                     {}, ParamType::Void};
    type_.members = {link, value};
  }
  const TypeInfo& typeInfo() const override { return type_; }
  std::string log;

 protected:
  // Each put is appended as "Name:ref " or "Name:put ", so one string shows the order and kind of
  // every put.
  Variant invokeMember(const MemberInfo& member, InvokeKind kind, std::span<Variant* const>) override {
    log += member.name + (kind == InvokeKind::PropertyPutRef ? ":ref " : ":put ");
    return Variant();
  }

 private:
  TypeInfo type_;
};

class ScriptTest : public ::testing::Test {
 protected:
  // Each test builds a new fixture, so `shelf` starts with Total 0 and no Peer.
  void SetUp() override { engine.setGlobal("shelf", Variant(ObjectRef(shelf))); }

  // The chunk's first result as text ("nil" for nothing or Empty).
  std::string runText(const std::string& code) {
    std::vector<Variant> results = engine.run(code);
    // An empty result list and an Empty first value both read as "nil"; Lua booleans come back as
    // "True" or "False".
    if (results.empty() || results.front().isEmpty()) return "nil";
    return results.front().toText();
  }

  // Returns 0 when the chunk runs without error. Any exception other than AutomationError, such as
  // ScriptError, passes on to the caller.
  int uncaughtErrorNumber(const std::string& code) {
    try {
      engine.run(code);
    } catch (const AutomationError& e) {
      return e.number();
    }
    return 0;
  }

  std::shared_ptr<Shelf> shelf = std::make_shared<Shelf>();
  Engine engine;
};

struct Case {
  const char* code;
  const char* expected;
};

// Runs each chunk and compares its first result as text.
#define EXPECT_SCRIPT_CASES(...)                                        \
  for (const Case& c : std::initializer_list<Case>{__VA_ARGS__}) {      \
    SCOPED_TRACE(c.code);                                               \
    EXPECT_EQ(runText(c.code), c.expected);                             \
  }

TEST_F(ScriptTest, PropertiesReadAndWriteMembersWithParametersAreCalled) {
  EXPECT_SCRIPT_CASES(
      {"return shelf.Total", "0"},
      {"shelf.Total = 41.5 return shelf.Total", "42"},  // CLng rounds half to even
      {"shelf.total = 7 return math.type(shelf.TOTAL)", "integer"},
      {"return shelf.Cell(3, 4)", "3,4"},
      {"return shelf:Cell(3, 4)", "3,4"},
      // Only optional parameters: still called.
      {"return shelf.Address()", "$A$1"},
      {"return shelf.Address(false, false)", "A1"},
      {"return type(shelf.Address)", "function"},
      // A method without parameters is called, not run on reading.
      {"shelf.Total = 5 local f = shelf.Clear local before = shelf.Total f() return before .. '/' .. shelf.Total",
       "5/0"},
      {"shelf.Total = 5 shelf:Clear() return shelf.Total", "0"},
      {"return shelf.Greet('Li')", "Li"},
      {"return shelf.Greet('Li', 'Mr')", "Mr Li"},
      {"return shelf.Greet('Li', Missing)", "Li"},
      // The object itself and indexing it call the default member.
      {"return shelf(7)", "item 7"},
      {"return shelf[8]", "item 8"});
}

TEST_F(ScriptTest, CallsReturnTheirResultOnlySoTheyNest) {
  // Each call yields exactly one value, so it can sit as the last argument of another without
  // spreading. A method with no result, like Halve, yields Empty, which the script sees as nil.
  EXPECT_SCRIPT_CASES(
      {"return select('#', shelf.Greet('Li', 'Mr'))", "1"},
      {"return select('#', shelf.Halve(9))", "1"},
      {"return tostring(shelf.Halve(9))", "nil"},
      // A call as the last argument of another passes its one result.
      {"return shelf.Greet(shelf.Cell(3, 4))", "3,4"},
      {"return shelf.Greet('Li', shelf.Greet('Mr'))", "Mr Li"},
      {"return shelf.TypeOf(shelf.Halve(9))", "Empty"},
      {"return shelf.Describe(shelf.Make('Grid'))", "2:1..2,1..2:String"},
      // A plain value passed by position is left as it was.
      {"local n = 9 shelf.Halve(n) return n", "9"});
}

TEST_F(ScriptTest, AByRefBoxReceivesTheFinalValue) {
  // A ByRef box receives the value the member left in its parameter. For example, 9 halved gives
  // 4, and 20 halved gives 10.
  EXPECT_SCRIPT_CASES(
      {"local b = ByRef(9) shelf.Halve(b) return b.value", "4"},
      {"local b = ByRef(9) shelf:Halve(b) return math.type(b.value)", "integer"},
      {"local b = ByRef(9) return tostring(shelf.Halve(b)) .. ',' .. b.value", "nil,4"},
      {"local b = ByRef(9) shelf.Halve(b) shelf.Halve(b) return b.value", "2"},
      // A box as the last argument is an argument, not a table of named ones.
      {"local b = ByRef('Li') return shelf.Greet(b)", "Li"},
      {"local b = ByRef('Li') shelf.Greet('Wang', b) return b.value", "Li"},
      {"return shelf.TypeOf(ByRef(shelf))", "Object"},
      {"return shelf.TypeOf(ByRef())", "Empty"},
      // A box given as a named argument is updated, and stays in its table.
      {"local b = ByRef(9) local t = {value = b} shelf.Halve(t) return b.value .. ',' .. tostring(t.value == b)",
       "4,true"},
      {"local b = ByRef(9) b.value = 20 shelf.Halve(b) return b.value", "10"},
      {"return tostring(ByRef(3))", "ByRef(3)"},
      {"local ok = pcall(function() ByRef(1).other = 2 end) return tostring(ok)", "false"},
      {"return tostring(ByRef(1).other)", "nil"},
      {"local b = ByRef(1) b.value = b local ok, e = pcall(shelf.Echo, b) return e.number", "13"});
}

TEST_F(ScriptTest, NamedArguments) {
  // A table as the last argument supplies named arguments, matched without regard to case. An
  // unknown name fails with 448, and a positional key mixed into the table fails with 13.
  EXPECT_SCRIPT_CASES(
      {"return shelf.Greet{name = 'Li', TITLE = 'Mr'}", "Mr Li"},
      {"return shelf.Greet('Li', {Title = 'Ms'})", "Ms Li"},
      {"return shelf:Greet{Name = 'Wang'}", "Wang"},
      // Final values of named arguments are written back into the table.
      {"local t = {VALUE = 9} shelf.Halve(t) return t.VALUE", "4"},
      {"local ok, e = pcall(shelf.Greet, {colour = 'red'}) return e.number", "448"},
      {"local ok, e = pcall(shelf.Greet, 'Li', {title = 'Mr', [1] = 'x'}) return e.number", "13"});
}

TEST_F(ScriptTest, LuaValuesBecomeVariants) {
  engine.setGlobal("other", Variant(ObjectRef(std::make_shared<Shelf>())));
  // Lua integers that fit in 32 bits become Long, and one step beyond either end (2147483648,
  // -2147483649) becomes Double. Tables become arrays: a flat one has bounds from 0, a nested one
  // is a grid with bounds from 1. A sparse table, a self-referencing table or a function fails
  // with 13.
  EXPECT_SCRIPT_CASES(
      {"return shelf.TypeOf(1)", "Long"},
      {"return shelf.TypeOf(2147483647)", "Long"},
      {"return shelf.TypeOf(2147483648)", "Double"},
      {"return shelf.TypeOf(-2147483649)", "Double"},
      {"return shelf.TypeOf(1.0)", "Double"},
      {"return shelf.TypeOf('1')", "String"},
      {"return shelf.TypeOf(true)", "Boolean"},
      {"return shelf.TypeOf(nil)", "Empty"},
      {"return shelf.TypeOf(Null)", "Null"},
      {"return shelf.TypeOf(CDate('2026-12-13'))", "Date"},
      {"return shelf.TypeOf(CVErr(2042))", "Error"},
      {"return shelf.TypeOf(other)", "Object"},
      {"return shelf.TypeOf(Nothing)", "Object"},
      {"return shelf.TypeOf({1, 2})", "Variant()"},
      {"return shelf.Describe({'a', 'b', 'c'})", "1:0..2:String"},
      {"return shelf.Describe({{1, 2}, {3}})", "2:1..2,1..2:Long"},
      {"return shelf.Describe({})", "1:0..-1"},
      {"local g = shelf.Echo({{1, 2}, {3}}) return tostring(g[2][2])", "nil"},  // the short row is padded with Empty
      {"local ok, e = pcall(shelf.Echo, print) return e.number", "13"},
      {"local ok, e = pcall(shelf.Echo, {1, 2, [10] = 3}) return e.number", "13"},
      {"local t = {} t[1] = t local ok, e = pcall(shelf.Echo, t) return e.number", "13"});
}

TEST_F(ScriptTest, VariantsBecomeLuaValues) {
  // An Integer comes back as a Lua integer but a Double as a float, even when it is whole. Null,
  // Missing and Nothing arrive as the same values as the script's own globals.
  EXPECT_SCRIPT_CASES(
      {"return math.type(shelf.Make('Integer'))", "integer"},
      {"return math.type(shelf.Make('Single'))", "float"},
      {"return math.type(shelf.Make('Double'))", "float"},  // an integral Double stays a float
      {"return shelf.Make('Empty') == nil", "True"},
      {"return rawequal(shelf.Make('Null'), Null)", "True"},
      {"return tostring(Null)", "Null"},
      {"return tostring(getmetatable(Null)) .. tostring(getmetatable(shelf))", "falsefalse"},
      {"return shelf.Make('Error').code", "2007"},
      {"return shelf.Make('Error') == CVErr(2007)", "True"},
      {"return tostring(shelf.Make('Error'))", "Error 2007"},
      {"return shelf.Make('Missing') == Missing", "True"},
      {"return tostring(shelf.Make('Date'))", "2026-12-13 8:05:00"},
      {"return shelf.Make('Nothing') == Nothing", "True"},
      {"return tostring(shelf.Make('Nothing'))", "Nothing"},
      {"local g = shelf.Make('Grid') return #g .. #g[1] .. g[1][2] .. g[2][1] .. g[2][2]", "22b1a222"},
      {"local l = shelf.Make('List') return #l .. l[1] .. l[2]", "2firstsecond"});
}

TEST_F(ScriptTest, ObjectsCompareByIdentityAndNameTheirType) {
  auto other = std::make_shared<Shelf>();
  engine.setGlobal("other", Variant(ObjectRef(other)));
  // Equality compares the underlying objects, not the userdata: Echo(shelf) equals shelf yet is
  // not rawequal to it.
  EXPECT_SCRIPT_CASES(
      {"return shelf.Peer == Nothing", "True"},
      {"shelf.Peer = other return shelf.Peer == other", "True"},
      {"return shelf.Peer == shelf", "False"},
      {"return other.Echo(shelf) == shelf", "True"},
      {"return rawequal(other.Echo(shelf), shelf)", "False"},  // a new userdata for the same object
      // The object itself as first argument is read as the colon form's self.
      {"local ok, e = pcall(shelf.Echo, shelf) return e.number", "449"},
      {"return tostring(shelf)", "Object(Shelf)"});
  // The put from the script reached the C++ object itself.
  EXPECT_EQ(shelf->peer(), other);
  EXPECT_SCRIPT_CASES({"shelf.Peer = Nothing return shelf.Peer == Nothing", "True"});
  EXPECT_EQ(shelf->peer(), nullptr);
}

// Link accepts only a put by reference, so even the number 5 goes by reference there. Value
// receives an ordinary put for 5 and a put by reference for an object.
TEST_F(ScriptTest, PutGoesByReferenceForObjectsAndForMembersThatOnlyTakeOne) {
  auto recorder = std::make_shared<PutRecorder>();
  engine.setGlobal("rec", Variant(ObjectRef(recorder)));
  engine.run("rec.Link = 5 rec.Value = 5 rec.Value = shelf rec.Link = shelf");
  EXPECT_EQ(recorder->log, "Link:ref Value:put Value:ref Link:ref ");
}

TEST_F(ScriptTest, Dates) {
  // Dates convert both ways with numbers. CDate(1.5) is 1899-12-31 at noon, 1900-1-1 counts as 2,
  // adding 1 crosses a year end and subtracting two dates gives days. Text that is not a date, or
  // comparing a date with a string, fails with 13.
  EXPECT_SCRIPT_CASES(
      {"return tostring(CDate('2026-12-13 8:05'))", "2026-12-13 8:05:00"},
      {"return tostring(CDate('2026-12-13'))", "2026-12-13"},
      {"return tostring(CDate(1.5))", "1899-12-31 12:00:00"},
      {"return tonumber(CDate('1900-1-1'))", "2"},
      {"return CDate('1900-1-1').days", "2"},
      {"return tonumber('12') + tonumber('ff', 16)", "267"},  // Lua's own tonumber still works
      {"return CDate('2026-12-13') == CDate('2026-12-13 00:00')", "True"},
      {"return CDate('2026-12-13') < CDate('2026-12-14')", "True"},
      {"return CDate('2026-12-14') <= CDate('2026-12-13')", "False"},
      {"return tostring(CDate('2026-12-31') + 1)", "2027-1-1"},
      {"return tostring(CDate('2026-12-13') - 0.5)", "2026-12-12 12:00:00"},
      {"return CDate('2026-12-14') - CDate('2026-12-13')", "1"},
      {"return tostring(shelf.Echo(CDate('2026-12-13')))", "2026-12-13"},
      {"local ok, e = pcall(CDate, 'not a date') return e.number", "13"},
      {"local ok, e = pcall(function() return CDate(1) < 'x' end) return e.number", "13"});
}

TEST_F(ScriptTest, AutomationErrorsAreLuaErrorsWithNumberAndDescription) {
  // A thrown AutomationError becomes a Lua error table with number, description and source.
  // Engine-raised cases are shown as well: an unknown member or a put to a read-only one gives
  // 438, a missing required argument 449, one argument too many 450, a member of Nothing 91, and
  // an unknown class 429.
  EXPECT_SCRIPT_CASES(
      {"local ok, e = pcall(shelf.Fail, 1004) return tostring(ok) .. e.number .. e.description .. e.source",
       "false1004custom textShelf"},
      {"local ok, e = pcall(shelf.Fail, 1004) return tostring(e)", "error 1004: custom text"},
      {"local ok, e = pcall(function() return shelf.NoSuchMember end) return e.number", "438"},
      {"local ok, e = pcall(function() shelf.Cell = 1 end) return e.number", "438"},
      {"local ok, e = pcall(shelf.Halve, 70000) return e.number", "6"},
      {"local ok, e = pcall(shelf.Greet) return e.number", "449"},
      {"local ok, e = pcall(shelf.Greet, 'a', 'b', 'c') return e.number", "450"},
      {"local ok, e = pcall(function() return Nothing.Total end) return e.number", "91"},
      {"local ok, e = pcall(Error, 9) return e.number .. e.description", "9Subscript out of range"},
      {"local ok, e = pcall(Error, 5000, 'till closed') return tostring(e)", "error 5000: till closed"},
      // Rethrown, it stays an automation error.
      {"local ok, e = pcall(function() local ok, e = pcall(shelf.Fail, 3021) error(e) end) return e.number", "3021"},
      {"local ok, e = pcall(CreateObject, 'No.Such.Class') return e.number", "429"});
}

TEST_F(ScriptTest, UncaughtErrorsReachTheCaller) {
  // An automation error that no pcall catches leaves run() as the same AutomationError.
  EXPECT_EQ(uncaughtErrorNumber("shelf.Fail(3704)"), 3704);
  try {
    // A Lua runtime error becomes a ScriptError whose text names the chunk with its line and
    // carries a traceback; a syntax error below gives one as well.
    engine.run("local x = nil\nreturn x.y", "=snippet");
    FAIL() << "a Lua error must be thrown";
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("snippet:2:"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("stack traceback"), std::string::npos) << e.what();
  }
  EXPECT_THROW(engine.run("return ("), ScriptError);
  // The engine stays usable after errors.
  EXPECT_EQ(runText("return shelf.Cell(1, 2)"), "1,2");
}

TEST_F(ScriptTest, CreateObjectAndGetObject) {
  // A class factory answers CreateObject with a new Shelf each time, while the running object
  // table hands back the existing shelf to GetObject.
  registerClassFactory("ScriptTest.Shelf", [] { return ObjectRef(std::make_shared<Shelf>()); });
  const auto cookie = RunningObjectTable::instance().registerClass("ScriptTest.Running", shelf);
  EXPECT_SCRIPT_CASES(
      {"local s = CreateObject('ScriptTest.Shelf') s.Total = 3 return s.Total + shelf.Total", "3"},
      {"return CreateObject('ScriptTest.Shelf') == CreateObject('ScriptTest.Shelf')", "False"},
      {"return GetObject('', 'ScriptTest.Running') == shelf", "True"},
      {"return GetObject(nil, 'ScriptTest.Running') == shelf", "True"},
      {"local ok, e = pcall(GetObject, '/no/such/file.xls') return e.number", "432"});
  // Both registrations are global, so they are removed here to keep them from leaking into other
  // tests.
  RunningObjectTable::instance().revoke(cookie);
  unregisterClassFactory("ScriptTest.Shelf");
}

// --- Message boxes ------------------------------------------------------------

TEST(MessageBoxes, DefaultButtonIsTheOneTheStyleNames) {
  // The low bits choose the button set and 0x100 or 0x200 chooses its second or third button. For
  // example, 4|0x100 gives No and 3|0x200 gives Cancel, while a third button in a set of two falls
  // back to the first. The icon bits in 48 change nothing.
  const std::pair<int, int> cases[] = {
      {0, vb::kOK},         {1, vb::kOK},       {2, vb::kAbort},  {3, vb::kYes},
      {4, vb::kYes},        {5, vb::kRetry},    {6, vb::kCancel}, {4 | 0x100, vb::kNo},
      {3 | 0x200, vb::kCancel}, {6 | 0x200, vb::kContinue},
      {1 | 0x200, vb::kOK},  // names a third button the set lacks: the first
      {48 | 4, vb::kYes},   // icon bits do not matter
  };
  for (auto [style, expected] : cases) EXPECT_EQ(defaultButton(style), expected) << style;
}

TEST(MessageBoxes, WithoutAHookBoxesGoToStandardErrorAndGetTheDefault) {
  // With no hook set, each box is written to standard error as "[MsgBox] " plus "title: " when a
  // title is given, and is answered with the default button.
  testing::internal::CaptureStderr();
  EXPECT_EQ(showMessageBox("已经打开!", 0), vb::kOK);
  EXPECT_EQ(showMessageBox("Sure?", 4, "Question"), vb::kYes);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[MsgBox] 已经打开!\n[MsgBox] Question: Sure?\n");
}

// A handler that returns nothing leaves the default, so style 3 gives Yes (6) and, after
// OnMsgBox(nil), style 5 gives Retry (4). Errors raised inside the handler travel back through the
// object call to the script.
TEST_F(ScriptTest, OnMsgBoxAnswersTheBoxesOfCalledObjects) {
  EXPECT_SCRIPT_CASES(
      {"OnMsgBox(function(text, buttons, title) seen = text .. '|' .. buttons .. '|' .. title return 7 end)"
       " return shelf.Ask('Sure?', 4, 'Q') .. ' ' .. seen",
       "7 Sure?|4|Q"},
      // A handler that answers nothing gives the default button.
      {"OnMsgBox(function() end) return shelf.Ask('x', 3, '')", "6"},
      // Inside a coroutine the handler runs on that coroutine's thread.
      {"OnMsgBox(function() local _, main = coroutine.running() return main and 1 or 11 end)"
       " return coroutine.wrap(function() return shelf.Ask('x', 6, '') end)()",
       "11"},
      {"OnMsgBox(function() Error(5, 'refused') end)"
       " local ok, e = pcall(shelf.Ask, 'x', 0, '') return e.number .. e.description",
       "5refused"},
      {"OnMsgBox(function() error('plain failure') end)"
       " local ok, e = pcall(shelf.Ask, 'x', 0, '') return tostring(e):find('plain failure') ~= nil",
       "True"});
  // Removed again: the default way.
  testing::internal::CaptureStderr();
  EXPECT_EQ(runText("OnMsgBox(nil) return shelf.Ask('x', 5, 'T')"), "4");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[MsgBox] T: x\n");
}

TEST(MessageBoxes, AnEngineGivesBackTheHookItReplaced) {
  // The engine saves the hook it replaces and puts it back when it is destroyed.
  setMessageBoxHook([](const std::string&, int, const std::string&) { return 42; });
  {
    Engine engine;
    engine.run("OnMsgBox(function() return 3 end)");
    EXPECT_EQ(showMessageBox("x", 0), 3);  // also between object calls
  }
  EXPECT_EQ(showMessageBox("x", 0), 42);
  // The global hook is cleared so later tests get the standard-error default.
  setMessageBoxHook(nullptr);
}

TEST(MessageBoxes, EnginesEndingOutOfOrderKeepTheChainIntact) {
  setMessageBoxHook([](const std::string&, int, const std::string&) { return 42; });
  auto first = std::make_unique<Engine>();
  auto second = std::make_unique<Engine>();
  first->run("OnMsgBox(function() return 1 end)");
  second->run("OnMsgBox(function() return 2 end)");
  // Destroying the first engine, whose hook lies beneath the second one's, must leave the second
  // handler answering. When the second ends, the original hook that returns 42 comes back.
  first.reset();  // its hook lies under the second's
  EXPECT_EQ(showMessageBox("x", 0), 2);
  second.reset();
  EXPECT_EQ(showMessageBox("x", 0), 42);
  setMessageBoxHook(nullptr);
}

}  // namespace
}  // namespace till::script
