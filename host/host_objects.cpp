/*
 * Wraps the spreadsheet's by-name Application, Workbooks and Workbook objects so that some of
 * their members run host code instead. Each wrapper is an Extended built from the inner object and
 * a list of Extra members. Its constructor merges those members into a copy of the inner type
 * info, either replacing a member of the same name or appending a new one. A call to a member
 * carrying the extra slot runs that Extra's function, and any other call goes on to the inner
 * object by name. Every result then passes through hostObjects, so a workbook or the application
 * returned by either path comes back as the host's object.
 */
#include "host/host_objects.h"

#include <algorithm>
#include <functional>
#include <map>

#include "host/host.h"
#include "platform/spreadsheet/by_name.h"

namespace till::host {

namespace {

using Args = std::span<Variant* const>;
// Slot value that marks a member whose call runs an Extra's function instead of the inner object's
// member.
constexpr int kExtraSlot = -3;
// Number of ArgN parameters Run declares after Macro.
constexpr int kMacroArguments = 30;
constexpr unsigned kCall = static_cast<unsigned>(InvokeKind::Method);
// A kRead member can be both called as a method and read as a property.
constexpr unsigned kRead = static_cast<unsigned>(InvokeKind::Method) | static_cast<unsigned>(InvokeKind::PropertyGet);

// One member the host adds to (or replaces in) a spreadsheet object.
struct Extra {
  MemberInfo info;
  std::function<Variant(Args)> run;
};

// A member whose parameters are all optional.
Extra extra(std::string name, unsigned kinds, std::vector<std::string> params, std::function<Variant(Args)> run,
            ParamType result = ParamType::Variant, bool variadic = false) {
  Extra e;
  e.info.name = std::move(name);
  e.info.kinds = kinds;
  for (auto& p : params) e.info.params.push_back({std::move(p), ParamType::Variant, true});
  e.info.result = result;
  e.info.variadic = variadic;
  e.info.slot = kExtraSlot;
  e.run = std::move(run);
  return e;
}

// The same with its first parameter required.
Extra extraWithRequiredFirst(std::string name, unsigned kinds, std::vector<std::string> params,
                             std::function<Variant(Args)> run, ParamType result, bool variadic = false) {
  Extra e = extra(std::move(name), kinds, std::move(params), std::move(run), result, variadic);
  // Needs at least one parameter name, because front() is taken unchecked; the Run and Open
  // callers both pass non-empty lists.
  e.info.params.front().optional = false;
  return e;
}

// A position past the end or holding null reads as one shared missing value, so callers may index
// any declared parameter. For example, Open given only Filename reads ReadOnly (index 2) as
// missing.
const Variant& arg(Args a, std::size_t i) {
  static const Variant missing = Variant::missing();
  return i < a.size() && a[i] ? *a[i] : missing;
}

// A spreadsheet object with the host's members in front of its own.
class Extended : public Dispatch {
 public:
  Extended(Host& host, ObjectRef inner, std::vector<Extra> extras)
      : host_(host), inner_(std::move(inner)), extras_(std::move(extras)) {
    type_ = inner_->typeInfo();
    for (Extra& e : extras_) {
      auto same = std::find_if(type_.members.begin(), type_.members.end(),
                               [&](const MemberInfo& m) { return namesEqual(m.name, e.info.name); });
      // A replaced member keeps the inner dispid, so callers bound by id still reach it. A new
      // member gets the current member count plus one, so with 40 members the first new one gets
      // 41 and the next gets 42.
      e.info.dispid = same != type_.members.end() ? same->dispid : std::int32_t(type_.members.size() + 1);
      if (same != type_.members.end()) *same = e.info;
      else type_.members.push_back(e.info);
    }
  }

  const TypeInfo& typeInfo() const override { return type_; }
  // Extras are searched first, so for a replaced name the host's info is found rather than the
  // inner object's.
  const MemberInfo* findMember(std::string_view name) const override {
    for (const Extra& e : extras_)
      if (namesEqual(e.info.name, name)) return &e.info;
    return inner_->findMember(name);
  }

 protected:
  Variant invokeMember(const MemberInfo& member, InvokeKind kind, Args args) override {
    // Only members copied from extras carry kExtraSlot, and the inner object's members keep their
    // own slots.
    if (member.slot == kExtraSlot) {
      for (const Extra& e : extras_)
        if (e.info.name == member.name) return hostObjects(e.run(args));
    }
    // Inner members are invoked by name with the caller's kind and arguments unchanged.
    return hostObjects(inner_->invoke(member.name, kind, args));
  }

 private:
  // Workbooks and the application handed out are the host's.
  Variant hostObjects(Variant value) {
    if (!value.isObject() || !value.object()) return value;
    // The workbook test comes first, so a value that is a workbook is never taken for the
    // application.
    if (auto book = sheet::workbookOf(value.object())) return Variant(host_.workbookObject(book));
    if (sheet::applicationOf(value.object())) return Variant(host_.application());
    return value;
  }

  Host& host_;
  ObjectRef inner_;
  std::vector<Extra> extras_;
  TypeInfo type_;
};

// Produces 31 names: Macro, then Arg1 to Arg30.
std::vector<std::string> macroParams() {
  std::vector<std::string> p{"Macro"};
  for (int i = 1; i <= kMacroArguments; ++i) p.push_back("Arg" + std::to_string(i));
  return p;
}

}  // namespace

ObjectRef hostApplicationObject(Host& host, ObjectRef spreadsheetApplication) {
  std::vector<Extra> extras;
  extras.push_back(extraWithRequiredFirst("Run", kCall, macroParams(), [&host](Args a) {
    std::vector<Variant> values;
    // Missing arguments are dropped rather than kept as placeholders, so Run("M", <missing>, 5)
    // passes the single value 5.
    for (std::size_t i = 1; i < a.size(); ++i)
      if (!arg(a, i).isMissing()) values.push_back(arg(a, i));
    return host.runMacro(arg(a, 0).toText(), values);
  }, ParamType::Variant, true));
  extras.push_back(extra("Quit", kCall, {}, [&host](Args) {
    host.quit();
    return Variant();
  }, ParamType::Void));
  extras.push_back(extra("Workbooks", kRead, {}, [&host](Args) { return Variant(hostWorkbooksObject(host)); },
                         ParamType::Object));
  return std::make_shared<Extended>(host, std::move(spreadsheetApplication), std::move(extras));
}

ObjectRef hostWorkbooksObject(Host& host) {
  // Workbooks is read from the spreadsheet's own application object, not from the host wrapper, so
  // the wrapper below wraps the plain collection.
  ObjectRef workbooks = sheet::applicationObject(host.spreadsheet().shared_from_this())->get("Workbooks").object();
  std::vector<Extra> extras;
  extras.push_back(extraWithRequiredFirst("Open",
                         kCall,
                         {"Filename", "UpdateLinks", "ReadOnly", "Format", "Password", "WriteResPassword",
                          "IgnoreReadOnlyRecommended", "Origin", "Delimiter", "Editable", "Notify", "Converter",
                          "AddToMru", "Local", "CorruptLoad"},
                         [&host](Args a) {
                           // ReadOnly is the third parameter (index 2) and Password the fifth
                           // (index 4); a missing password is passed as an empty string and a
                           // missing ReadOnly as false.
                           const bool readOnly = !arg(a, 2).isMissing() && arg(a, 2).toBool();
                           const std::string password = arg(a, 4).isMissing() ? "" : arg(a, 4).toText();
                           return Variant(host.workbookObject(host.open(arg(a, 0).toText(), password, readOnly)));
                         },
                         ParamType::Object));
  return std::make_shared<Extended>(host, std::move(workbooks), std::move(extras));
}

ObjectRef hostWorkbookObject(Host& host, const std::shared_ptr<sheet::Workbook>& book) {
  // The closure keeps only a weak reference, so it does not keep the workbook alive; once the
  // workbook is gone, Close returns Empty and does nothing.
  std::weak_ptr<sheet::Workbook> weak = book;
  std::vector<Extra> extras;
  extras.push_back(extra("Close", kCall, {"SaveChanges", "Filename", "RouteWorkbook"}, [&host, weak](Args a) {
    auto open = weak.lock();
    if (!open) return Variant();
    // When a Filename is given, the workbook is saved under that name before it is closed.
    if (!arg(a, 1).isMissing()) open->saveAs(arg(a, 1).toText());
    // SaveChanges counts as false when it is omitted.
    host.close(open, !arg(a, 0).isMissing() && arg(a, 0).toBool());
    return Variant();
  }, ParamType::Void));
  extras.push_back(extra("Application", kRead, {}, [&host](Args) { return Variant(host.application()); },
                         ParamType::Object));
  return std::make_shared<Extended>(host, sheet::workbookObject(book), std::move(extras));
}

}  // namespace till::host
