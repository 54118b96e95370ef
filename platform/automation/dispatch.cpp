/*
 * Resolves a by-name call into one member and an argument list in parameter order, then hands both
 * to invokeMember. invoke finds the member, checks the kind, splits off a put's value, places
 * positional then named arguments, fills left-out optional ones with Variant::missing() and
 * appends the put value last. call, get and put wrap it for callers holding values.
 */
#include "platform/automation/dispatch.h"


#include "platform/automation/dispatch_table.h"

namespace till {

namespace err {
inline constexpr int kNamedArgumentNotFound = 448;
}

std::string_view paramTypeName(ParamType type) {
  switch (type) {
    case ParamType::Void: return "void";
    case ParamType::Variant: return "Variant";
    case ParamType::Integer: return "Integer";
    case ParamType::Long: return "Long";
    case ParamType::Single: return "Single";
    case ParamType::Double: return "Double";
    case ParamType::Date: return "Date";
    case ParamType::String: return "String";
    case ParamType::Boolean: return "Boolean";
    case ParamType::Object: return "Object";
  }
  return "Variant";
}

const MemberInfo* TypeInfo::find(std::string_view name) const {
  // An empty name selects the default member; otherwise the first member whose name matches,
  // case-insensitively, wins.
  if (name.empty()) return defaultMember();
  for (const auto& m : members)
    if (namesEqual(m.name, name)) return &m;
  return nullptr;
}

const MemberInfo* TypeInfo::defaultMember() const {
  for (const auto& m : members)
    if (m.dispid == 0) return &m;
  return nullptr;
}

std::string memberLabel(const TypeInfo& type, std::string_view member) {
  std::string owner = type.name;
  // Only one leading underscore is dropped: type "_dy3" and member "Zucl" give "dy3.Zucl".
  if (!owner.empty() && owner.front() == '_') owner.erase(0, 1);
  return owner + "." + std::string(member);
}

const MemberInfo* Dispatch::findMember(std::string_view name) const { return typeInfo().find(name); }

namespace {

bool kindAllowed(const MemberInfo& m, InvokeKind kind) {
  constexpr unsigned kCallable = static_cast<unsigned>(InvokeKind::Method) | static_cast<unsigned>(InvokeKind::PropertyGet);
  constexpr unsigned kPuttable =
      static_cast<unsigned>(InvokeKind::PropertyPut) | static_cast<unsigned>(InvokeKind::PropertyPutRef);
  // Late-bound callers send a call and a get alike, and a put and a put by reference alike.
  unsigned k = static_cast<unsigned>(kind);
  // A Method or PropertyGet request passes when the member has either bit; any other kind passes
  // when it has either put bit, so a PutRef reaches a member declared only with PropertyPut.
  if (k & kCallable) return (m.kinds & kCallable) != 0;
  return (m.kinds & kPuttable) != 0;
}

}  // namespace

Variant Dispatch::invoke(std::string_view name, InvokeKind kind, std::span<Variant* const> args,
                         std::span<const NamedArg> named) {
  const MemberInfo* member = findMember(name);
  const std::string& typeName = typeInfo().name;
  if (!member || !kindAllowed(*member, kind)) {
    throw AutomationError(err::kObjectDoesNotSupport, typeName,
                          "Object doesn't support this property or method: " +
                              memberLabel(typeInfo(), name.empty() ? "(default)" : name));
  }
  const bool put = kind == InvokeKind::PropertyPut || kind == InvokeKind::PropertyPutRef;
  std::span<Variant* const> positional = args;
  Variant* putValue = nullptr;
  if (put) {
    if (args.empty()) raiseError(err::kArgumentNotOptional, typeName);
    // For a put the value travels last: args [x, v] give putValue v and positional [x], the index
    // x.
    putValue = args.back();
    positional = args.first(args.size() - 1);
  }
  const std::size_t declared = member->params.size();
  if (positional.size() > declared && !member->variadic) {
    throw AutomationError(err::kWrongArgumentCount, typeName,
                          "Wrong number of arguments or invalid property assignment: " +
                              memberLabel(typeInfo(), member->name));
  }
  // Sized to the larger of declared and passed counts so a variadic member's extra arguments keep
  // their slots; a null entry marks an argument not given.
  std::vector<Variant*> ordered(std::max(declared, positional.size()), nullptr);
  for (std::size_t i = 0; i < positional.size(); ++i) ordered[i] = positional[i];
  // Named arguments overwrite any positional one at the same index; with params (a, b), one
  // positional and named "B", the named value fills slot 1.
  for (const NamedArg& arg : named) {
    std::size_t index = declared;
    for (std::size_t i = 0; i < declared; ++i)
      if (namesEqual(member->params[i].name, arg.name)) index = i;
    if (index == declared) {
      throw AutomationError(err::kNamedArgumentNotFound, typeName,
                            "Named argument not found: " + arg.name + " of " + memberLabel(typeInfo(), member->name));
    }
    ordered[index] = arg.value;
  }
  // Left-out arguments: missing for optional parameters, an error for required ones.
  std::vector<Variant> filler(ordered.size());
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    // A slot is kept when it holds a value, except that an explicit Missing for a required
    // parameter counts as left out and raises 449.
    if (ordered[i] && !(ordered[i]->isMissing() && i < declared && !member->params[i].optional)) continue;
    if (i < declared && !member->params[i].optional) {
      throw AutomationError(err::kArgumentNotOptional, typeName,
                            "Argument not optional: " + member->params[i].name + " of " +
                                memberLabel(typeInfo(), member->name));
    }
    // filler is never resized after its construction, so pointers into it stay valid until
    // invokeMember returns.
    filler[i] = Variant::missing();
    ordered[i] = &filler[i];
  }
  // Optional parameters at the end that nobody passed are not sent, so that a
  // variadic member sees how many it got; fixed members still see them all.
  if (putValue) ordered.push_back(putValue);
  return invokeMember(*member, kind, ordered);
}

Variant Dispatch::call(std::string_view name, std::vector<Variant> args) {
  std::vector<Variant*> refs;
  refs.reserve(args.size());
  // args is this function's own copy, so changes a member makes through these pointers never reach
  // the caller.
  for (auto& a : args) refs.push_back(&a);
  return invoke(name, InvokeKind::Method, refs);
}

Variant Dispatch::get(std::string_view name, std::vector<Variant> args) {
  std::vector<Variant*> refs;
  refs.reserve(args.size());
  for (auto& a : args) refs.push_back(&a);
  return invoke(name, InvokeKind::PropertyGet, refs);
}

void Dispatch::put(std::string_view name, Variant value) {
  Variant* ref = &value;
  // An object value goes as PropertyPutRef, anything else as PropertyPut.
  invoke(name, value.isObject() ? InvokeKind::PropertyPutRef : InvokeKind::PropertyPut, std::span<Variant* const>(&ref, 1));
}

namespace dispatch_detail {

ObjectRef objectFrom(const Variant& v) {
  // Empty and Missing both count as Nothing and yield a null reference; any other non-object value
  // raises a type mismatch.
  if (v.isEmpty() || v.isMissing()) return nullptr;
  if (!v.isObject()) raiseError(err::kTypeMismatch);
  return v.object();
}

}  // namespace dispatch_detail

}  // namespace till
