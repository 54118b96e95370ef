/*
 * Tests the dispatch layer through a small Till class. Till lists its methods and properties once
 * in a static DispatchTable, giving each its parameter names. The tests then reach those members
 * by name through call, invoke, get and put. They check case-insensitive lookup, argument
 * conversion and rounding, write-back of by-reference arguments, optional and named arguments, and
 * the error number for each kind of bad call. The last test reads the type description that the
 * table builds from the order in which members were registered.
 */
#include "tests/support/test_support.h"
#include "platform/automation/dispatch.h"

#include <gtest/gtest.h>

#include "platform/automation/dispatch_table.h"

namespace till {
namespace {

// A small class with every kind of member the table helper supports.
class Till : public DispatchObject<Till> {
 public:
  // The table is a function-local static, so it is built once. Its registration order fixes the
  // order of typeInfo().members: seven entries, with AddLine first at dispid 1.
  // defaultMember("Total") gives Total dispid 0.
  static const DispatchTable<Till>& dispatchTable() {
    static const auto table = DispatchTable<Till>("_Till", "{00000000-0000-0000-0000-000000000001}")
                                  .method("AddLine", &Till::addLine, {"code", "qty"})
                                  .method("Halve", &Till::halve, {"value"})
                                  .method("Tag", &Till::tag, {"dz"})
                                  .method("Greet", &Till::greet, {"name", "title"})
                                  .property("Total", &Till::total, &Till::setTotal)
                                  .property("Cell", &Till::cell, {"row", "col"})
                                  .objectProperty("Peer", &Till::peer, &Till::setPeer)
                                  .defaultMember("Total");
    return table;
  }

  // qty is std::int16_t, so a Double argument is rounded half to even and range-checked before the
  // call. 2.5 becomes 2 and 3.5 becomes 4. 32767.5 rounds to 32768 and fails.
  std::int32_t addLine(const std::string& code, std::int16_t qty) {
    lastCode = code;
    total_ += qty;
    return total_;
  }
  // Integer division truncates toward zero: 9 / 2 gives 4, and 0 / 2 gives 0. Because value is a
  // reference, the result goes back to the caller's Variant.
  void halve(std::int16_t& value) { value = static_cast<std::int16_t>(value / 2); }
  // Taking a Variant& lets the callee replace the caller's value whatever its type. Here concat
  // appends "!".
  void tag(Variant& dz) { dz = concat(dz, "!"); }
  // When no title argument is passed, title arrives as std::nullopt and only the name is returned.
  std::string greet(const std::string& name, std::optional<std::string> title) {
    return (title ? *title + " " : std::string()) + name;
  }
  std::int32_t total() const { return total_; }
  void setTotal(std::int32_t v) { total_ = v; }
  // This indexed getter takes row and col and is registered without a setter, so put("Cell", ...)
  // fails.
  std::string cell(std::int32_t row, std::int32_t col) const { return std::to_string(row) + "," + std::to_string(col); }
  ObjectRef peer() const { return peer_; }
  // Registered through objectProperty, so the member also accepts PropertyPutRef. Putting
  // Variant::nothing() leaves peer_ empty, and get then reports isNothing.
  void setPeer(ObjectRef p) { peer_ = std::move(p); }

  // Public, so a test can see that the number 12345 reached addLine as the text "12345".
  std::string lastCode;

 private:
  std::int32_t total_ = 0;
  ObjectRef peer_;
};

using till::testing::errorOf;

// The totals accumulate on one object. The first call adds 2, giving 2. The second adds 4, giving
// 6. The failing calls leave the total at 6, which the default-member reads then return.
TEST(Dispatch, CallsByNameCaseInsensitivelyAndConvertsArguments) {
  auto till = std::make_shared<Till>();
  EXPECT_EQ(till->call("addline", {"A1", 2.5}).toLong(), 2);  // 2.5 -> 2
  EXPECT_EQ(till->call("ADDLINE", {12345, 3.5}).toLong(), 6);  // 3.5 -> 4
  EXPECT_EQ(till->lastCode, "12345");
  // 32767.5 rounds to 32768, which does not fit qty's std::int16_t.
  EXPECT_EQ(errorOf([&] { till->call("AddLine", {"x", 32767.5}); }), 6);
  // "many" cannot be read as a number, so the conversion fails before addLine runs.
  EXPECT_EQ(errorOf([&] { till->call("AddLine", {"x", "many"}); }), 13);
  EXPECT_EQ(till->get("").toLong(), 6);  // default member
  // Converting an object Variant to a number reads its default member, Total.
  EXPECT_EQ(Variant(ObjectRef(till)).toLong(), 6);
}

TEST(Dispatch, ByReferenceArgumentsChangeTheCallersVariable) {
  auto till = std::make_shared<Till>();
  // value holds an int and comes back as an Integer. untouched starts as a Double.
  Variant value = 9, untouched = 8.0, dz = "$C$12";
  Variant* args[] = {&value};
  // invoke with an array of Variant pointers passes each argument by reference.
  till->invoke("Halve", InvokeKind::Method, args);
  EXPECT_EQ(value.type(), VarType::Integer);
  EXPECT_EQ(value.toLong(), 4);
  // Changed by the callee: written back in the parameter's type.
  Variant* args2[] = {&untouched};
  till->invoke("Halve", InvokeKind::Method, args2);
  EXPECT_EQ(untouched.type(), VarType::Integer);
  EXPECT_EQ(untouched.toLong(), 4);
  // Not changed by the callee (0 / 2 == 0): the caller's Double stays a Double.
  Variant zero = 0.0;
  Variant* args3[] = {&zero};
  till->invoke("Halve", InvokeKind::Method, args3);
  EXPECT_EQ(zero.type(), VarType::Double);
  Variant* args4[] = {&dz};
  till->invoke("Tag", InvokeKind::Method, args4);
  EXPECT_EQ(dz.toText(), "$C$12!");
}

// Positional arguments fill parameters in order. A named argument fills the parameter whose name
// matches.
TEST(Dispatch, OptionalAndNamedArguments) {
  auto till = std::make_shared<Till>();
  EXPECT_EQ(till->call("Greet", {"Li"}).toText(), "Li");
  EXPECT_EQ(till->call("Greet", {"Li", "Mr"}).toText(), "Mr Li");
  Variant name = "Wang", title = "Ms";
  Variant* positional[] = {&name};
  // "TITLE" matches the parameter "title" regardless of case.
  NamedArg named[] = {{"TITLE", &title}};
  EXPECT_EQ(till->invoke("Greet", InvokeKind::Method, positional, named).toText(), "Ms Wang");
  NamedArg unknown[] = {{"colour", &title}};
  // The named argument "colour" matches no parameter of Greet.
  EXPECT_EQ(errorOf([&] { till->invoke("Greet", InvokeKind::Method, positional, unknown); }), 448);
  // name is required and was not given.
  EXPECT_EQ(errorOf([&] { till->call("Greet"); }), 449);
  // Greet takes at most two arguments.
  EXPECT_EQ(errorOf([&] { till->call("Greet", {"a", "b", "c"}); }), 450);
  // The member name itself is not found.
  EXPECT_EQ(errorOf([&] { till->call("NoSuchMember"); }), 438);
}

TEST(Dispatch, PropertiesIndexedAndByReference) {
  auto till = std::make_shared<Till>();
  // 41.5 rounds half to even, giving 42.
  till->put("Total", 41.5);  // CLng rounds to 42
  EXPECT_EQ(till->get("Total").toLong(), 42);
  EXPECT_EQ(till->get("Cell", {3, 4}).toText(), "3,4");
  // Cell is registered with a getter only, so a put fails.
  EXPECT_EQ(errorOf([&] { till->put("Cell", 1); }), 438);
  auto other = std::make_shared<Till>();
  till->put("Peer", ObjectRef(other));
  EXPECT_EQ(till->get("Peer").object(), other);
  till->put("Peer", Variant::nothing());
  EXPECT_TRUE(till->get("Peer").isNothing());
}

// The type description is read from the static table without creating a Till object.
TEST(Dispatch, TypeDescriptionListsMembersInOrder) {
  const TypeInfo& type = Till::dispatchTable().typeInfo();
  ASSERT_EQ(type.members.size(), 7u);
  EXPECT_EQ(type.members[0].name, "AddLine");
  EXPECT_EQ(type.members[0].dispid, 1);
  // The C++ parameter types map to description types: std::int16_t becomes Integer, and the
  // std::int32_t result becomes Long.
  EXPECT_EQ(type.members[0].params[1].type, ParamType::Integer);
  EXPECT_EQ(type.members[0].result, ParamType::Long);
  // members[3] is Greet. Its std::optional title is marked optional.
  EXPECT_TRUE(type.members[3].params[1].optional);
  const MemberInfo* total = type.find("total");
  ASSERT_NE(total, nullptr);
  // find matches "total" regardless of case. Total has dispid 0 because it is the default member.
  EXPECT_EQ(total->dispid, 0);
  EXPECT_TRUE(total->has(InvokeKind::PropertyPut));
  EXPECT_TRUE(type.find("Peer")->has(InvokeKind::PropertyPutRef));
}

}  // namespace
}  // namespace till
