// Dispatch: an object called by member name.
//
// Contract
//   Every automation object (the business class, the spreadsheet objects, the
//   database objects) is a Dispatch. A caller names a member
//   (case-insensitively; "" names the default member) and a kind: a method
//   call, a property get, a property put or a put by reference. Method call
//   and property get are interchangeable, as late-bound callers send both.
//
//   Every argument is passed by reference: `invoke` takes pointers to the
//   caller's variables, and a member may change them. Arguments come by
//   position, then optionally by name (matched case-insensitively against the
//   member's parameter names). An optional parameter left out arrives as
//   Variant::missing(). For a put, the value is the last argument.
//
//   Errors: 438 for an unknown member or a kind the member lacks, 448 for an
//   unknown argument name, 449 for a required argument left out, 450 for too
//   many arguments; anything the member raises passes through unchanged.
//
//   The type description (TypeInfo) lists the members in interface order with
//   their kinds, parameters and result types.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/automation/variant.h"

namespace till {

enum class InvokeKind : unsigned {
  Method = 1,
  PropertyGet = 2,
  PropertyPut = 4,
  PropertyPutRef = 8,
};

// Declared type of a parameter or result; Variant accepts anything.
enum class ParamType { Void, Variant, Integer, Long, Single, Double, Date, String, Boolean, Object };
std::string_view paramTypeName(ParamType type);

struct ParamInfo {
  std::string name;
  ParamType type = ParamType::Variant;
  bool optional = false;
  bool byRef = false;  // the member may change the caller's variable
};

struct MemberInfo {
  std::string name;
  std::int32_t dispid = 0;  // 0 is the default member
  unsigned kinds = 0;       // InvokeKind bits
  std::vector<ParamInfo> params;
  ParamType result = ParamType::Void;
  bool variadic = false;  // accepts more arguments than it lists (worksheet functions)
  int slot = -1;          // the implementation's handle, for DispatchTable
  bool has(InvokeKind kind) const { return (kinds & static_cast<unsigned>(kind)) != 0; }
};

struct TypeInfo {
  std::string name;  // interface name, e.g. "_dy3"
  std::string iid;   // interface identifier, "{xxxxxxxx-...}"
  std::vector<MemberInfo> members;
  // The member of that name (ASCII case-insensitive), or nullptr.
  const MemberInfo* find(std::string_view name) const;
  // The default member (dispid 0), or nullptr.
  const MemberInfo* defaultMember() const;
};

struct NamedArg {
  std::string name;
  Variant* value;
};

class Dispatch : public std::enable_shared_from_this<Dispatch> {
 public:
  virtual ~Dispatch() = default;

  virtual const TypeInfo& typeInfo() const = 0;
  // The member of that name; objects whose members come and go (a sheet's
  // controls) override this. nullptr when there is none.
  virtual const MemberInfo* findMember(std::string_view name) const;

  // Calls a member by name with arguments by reference (see the contract above).
  Variant invoke(std::string_view name, InvokeKind kind, std::span<Variant* const> args,
                 std::span<const NamedArg> named = {});

  // Conveniences for C++ callers; arguments by value.
  Variant call(std::string_view name, std::vector<Variant> args = {});
  Variant get(std::string_view name, std::vector<Variant> args = {});
  void put(std::string_view name, Variant value);

 protected:
  // Runs a member once names are resolved: `args` in parameter order (for a
  // put, the value last), left-out optional ones holding Variant::missing().
  virtual Variant invokeMember(const MemberInfo& member, InvokeKind kind,
                               std::span<Variant* const> args) = 0;
};

// The member name an error message should show: "Range.Value".
std::string memberLabel(const TypeInfo& type, std::string_view member);

// ASCII case-insensitive equality, as member and argument names compare.
// Bytes outside ASCII (the UTF-8 of Chinese names) compare exactly. Inline:
// every field, sheet and column lookup by name goes through it.
inline bool namesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  constexpr auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y && fold(x) != fold(y)) return false;
  }
  return true;
}

}  // namespace till
