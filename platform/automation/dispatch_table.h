// DispatchTable: declares a C++ class's by-name table from its typed members.
//
// Contract
//   A class C that wants to be called by name derives from DispatchObject<C>
//   and provides `static const DispatchTable<C>& dispatchTable()`, built once:
//
//     static const DispatchTable<Counter>& dispatchTable() {
//       static const auto table = DispatchTable<Counter>("_Counter", "{...}")
//           .method("Add", &Counter::add, {"amount"})
//           .property("Total", &Counter::total, &Counter::setTotal)
//           .defaultMember("Total");
//       return table;
//     }
//
//   Members are listed in interface order and get dispatch ids 1, 2, ... in
//   that order (the default member gets 0). Arguments are converted the way
//   the original platform converted them: an `std::int16_t` parameter takes
//   CInt of the argument (banker's rounding, overflow 6), `std::int32_t` CLng,
//   `std::string` CStr, `bool` CBool, `DateValue` CDate, `ObjectRef` or
//   `std::shared_ptr<T>` an object (13 when it is another kind), `Variant`
//   anything. `std::optional<T>` marks an optional parameter. A parameter
//   taken by non-const reference is by reference: `Variant&` works on the
//   caller's variable itself, any other `T&` is converted in and, when the
//   member changed it, written back to the caller's variable.
#pragma once

#include <functional>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <type_traits>

#include "platform/automation/dispatch.h"

namespace till {

namespace dispatch_detail {

template <typename T>
struct Conv;

template <>
struct Conv<Variant> {
  static constexpr ParamType type = ParamType::Variant;
  static Variant from(const Variant& v) { return v; }
};
template <>
struct Conv<std::int16_t> {
  static constexpr ParamType type = ParamType::Integer;
  static std::int16_t from(const Variant& v) { return v.toInteger(); }
};
template <>
struct Conv<std::int32_t> {
  static constexpr ParamType type = ParamType::Long;
  static std::int32_t from(const Variant& v) { return v.toLong(); }
};
template <>
struct Conv<float> {
  static constexpr ParamType type = ParamType::Single;
  static float from(const Variant& v) { return v.toSingle(); }
};
template <>
struct Conv<double> {
  static constexpr ParamType type = ParamType::Double;
  static double from(const Variant& v) { return v.toDouble(); }
};
template <>
struct Conv<bool> {
  static constexpr ParamType type = ParamType::Boolean;
  static bool from(const Variant& v) { return v.toBool(); }
};
template <>
struct Conv<std::string> {
  static constexpr ParamType type = ParamType::String;
  static std::string from(const Variant& v) { return v.toText(); }
};
template <>
struct Conv<DateValue> {
  static constexpr ParamType type = ParamType::Date;
  static DateValue from(const Variant& v) { return v.toDate(); }
};

ObjectRef objectFrom(const Variant& v);  // Object or Nothing; Empty is Nothing; else 13

template <typename T>
struct Conv<std::shared_ptr<T>> {
  static constexpr ParamType type = ParamType::Object;
  static std::shared_ptr<T> from(const Variant& v) {
    ObjectRef obj = objectFrom(v);
    if constexpr (std::is_same_v<T, Dispatch>) {
      return obj;
    } else {
      if (!obj) return nullptr;
      auto typed = std::dynamic_pointer_cast<T>(obj);
      if (!typed) raiseError(err::kTypeMismatch);
      return typed;
    }
  }
};
template <typename T>
struct Conv<std::optional<T>> {
  static constexpr ParamType type = Conv<T>::type;
  static std::optional<T> from(const Variant& v) {
    if (v.isMissing()) return std::nullopt;
    return Conv<T>::from(v);
  }
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
Variant toVariant(T&& value) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, Variant>) {
    return std::forward<T>(value);
  } else if constexpr (IsOptional<D>::value) {
    return value ? toVariant(*value) : Variant();
  } else if constexpr (std::is_convertible_v<D, ObjectRef> && !std::is_same_v<D, ObjectRef>) {
    return Variant(ObjectRef(std::forward<T>(value)));
  } else {
    return Variant(std::forward<T>(value));
  }
}

// Holds one converted argument for the duration of a call.
template <typename A>
struct Holder {
  using D = std::remove_cvref_t<A>;
  static constexpr bool byRef = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;
  static constexpr bool direct = byRef && std::is_same_v<D, Variant>;

  explicit Holder(Variant* arg) : arg_(arg) {
    if constexpr (!direct) value_.emplace(Conv<D>::from(*arg));
    if constexpr (byRef && !direct) original_ = *value_;
  }
  decltype(auto) get() {
    if constexpr (direct) {
      return static_cast<Variant&>(*arg_);
    } else {
      return static_cast<D&>(*value_);
    }
  }
  void writeBack() {
    if constexpr (byRef && !direct) {
      if (!(*value_ == *original_)) *arg_ = toVariant(*value_);
    }
  }

 private:
  Variant* arg_;
  std::optional<D> value_;
  std::optional<D> original_;
};

template <typename A>
ParamInfo paramInfo(std::string name) {
  using D = std::remove_cvref_t<A>;
  return ParamInfo{std::move(name), Conv<D>::type, IsOptional<D>::value, Holder<A>::byRef};
}

template <typename R>
constexpr ParamType resultType() {
  using D = std::decay_t<R>;
  if constexpr (std::is_void_v<R>) {
    return ParamType::Void;
  } else if constexpr (IsOptional<D>::value) {
    return Conv<D>::type;
  } else if constexpr (std::is_convertible_v<D, ObjectRef>) {
    return ParamType::Object;
  } else {
    return Conv<D>::type;
  }
}

template <typename R, typename Fn, typename... Holders, std::size_t... I>
Variant callHeld(Fn&& fn, std::tuple<Holders...>& held, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    fn(std::get<I>(held).get()...);
    (std::get<I>(held).writeBack(), ...);
    return Variant();
  } else {
    Variant result = toVariant(fn(std::get<I>(held).get()...));
    (std::get<I>(held).writeBack(), ...);
    return result;
  }
}

// Converts args[offset..] into the parameter types A..., calls fn, writes back.
template <typename R, typename... A, typename Fn>
Variant callConverted(Fn&& fn, std::span<Variant* const> args, std::size_t offset = 0) {
  return [&]<std::size_t... I>(std::index_sequence<I...> seq) {
    std::tuple<Holder<A>...> held{Holder<A>(args[offset + I])...};
    return callHeld<R>(fn, held, seq);
  }(std::index_sequence_for<A...>{});
}

}  // namespace dispatch_detail

template <typename C>
class DispatchTable {
 public:
  // A member implementation: the object, the arguments in parameter order.
  using Invoker = std::function<Variant(C&, std::span<Variant* const>)>;

  DispatchTable(std::string interfaceName, std::string iid = {}) {
    type_.name = std::move(interfaceName);
    type_.iid = std::move(iid);
  }

  // A method: `names` names its parameters in order.
  template <typename R, typename... A>
  DispatchTable&& method(std::string name, R (C::*fn)(A...), std::vector<std::string> names = {}) && {
    addMethod<R, A...>(std::move(name), std::move(names), [fn](C& self, auto&&... a) -> decltype(auto) {
      return (self.*fn)(std::forward<decltype(a)>(a)...);
    });
    return std::move(*this);
  }
  template <typename R, typename... A>
  DispatchTable&& method(std::string name, R (C::*fn)(A...) const, std::vector<std::string> names = {}) && {
    addMethod<R, A...>(std::move(name), std::move(names), [fn](C& self, auto&&... a) -> decltype(auto) {
      return (self.*fn)(std::forward<decltype(a)>(a)...);
    });
    return std::move(*this);
  }

  // A read-only property; a getter with parameters makes an indexed property.
  template <typename R, typename... A>
  DispatchTable&& property(std::string name, R (C::*get)(A...) const, std::vector<std::string> names = {}) && {
    addGetter<R, A...>(name, names, [get](C& self, auto&&... a) -> decltype(auto) {
      return (self.*get)(std::forward<decltype(a)>(a)...);
    });
    return std::move(*this);
  }
  template <typename R, typename... A>
  DispatchTable&& property(std::string name, R (C::*get)(A...), std::vector<std::string> names = {}) && {
    addGetter<R, A...>(name, names, [get](C& self, auto&&... a) -> decltype(auto) {
      return (self.*get)(std::forward<decltype(a)>(a)...);
    });
    return std::move(*this);
  }
  // A read-write property: the setter takes the getter's parameters, then the value.
  template <typename G, typename S>
  DispatchTable&& property(std::string name, G get, S set, std::vector<std::string> names = {}) && {
    std::move(*this).property(name, get, names);
    addSetter(name, set, InvokeKind::PropertyPut);
    return std::move(*this);
  }
  // A property whose value is an object, set by reference (Set obj.cnn = x).
  template <typename G, typename S>
  DispatchTable&& objectProperty(std::string name, G get, S setRef) && {
    std::move(*this).property(name, get);
    addSetter(name, setRef, InvokeKind::PropertyPutRef);
    return std::move(*this);
  }

  // A member written by hand (variadic functions, members with unusual conversions).
  DispatchTable&& custom(MemberInfo info, Invoker invoker) && {
    info.slot = static_cast<int>(invokers_.size());
    invokers_.push_back(std::move(invoker));
    info.dispid = nextDispid();
    type_.members.push_back(std::move(info));
    return std::move(*this);
  }

  // Makes an existing member the default one (dispid 0).
  DispatchTable&& defaultMember(std::string_view name) && {
    for (auto& m : type_.members)
      if (namesEqual(m.name, name)) m.dispid = 0;
    return std::move(*this);
  }

  const TypeInfo& typeInfo() const { return type_; }

  Variant invoke(C& self, const MemberInfo& member, InvokeKind kind, std::span<Variant* const> args) const {
    int slot = member.slot;
    if (kind == InvokeKind::PropertyPut || kind == InvokeKind::PropertyPutRef) {
      auto it = setters_.find(key(member.name, kind));
      if (it == setters_.end()) {
        // A put of an object property may come as either kind.
        it = setters_.find(key(member.name, kind == InvokeKind::PropertyPut ? InvokeKind::PropertyPutRef
                                                                            : InvokeKind::PropertyPut));
        if (it == setters_.end())
          throw AutomationError(err::kObjectDoesNotSupport, type_.name,
                                "Can't assign to read-only property " + member.name);
      }
      slot = it->second;
    }
    return invokers_.at(static_cast<std::size_t>(slot))(self, args);
  }

 private:
  static std::string key(std::string_view name, InvokeKind kind) {
    std::string k(name);
    for (auto& ch : k) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return k + (kind == InvokeKind::PropertyPutRef ? "#ref" : "#put");
  }
  std::int32_t nextDispid() const { return static_cast<std::int32_t>(type_.members.size()) + 1; }

  template <typename... A>
  static std::vector<ParamInfo> params(std::vector<std::string> names) {
    std::vector<ParamInfo> out;
    std::size_t i = 0;
    ((out.push_back(dispatch_detail::paramInfo<A>(i < names.size() ? names[i] : "arg" + std::to_string(i + 1))),
      ++i),
     ...);
    return out;
  }

  template <typename R, typename... A, typename Fn>
  void addMember(std::string name, std::vector<std::string> names, unsigned kinds, Fn fn) {
    MemberInfo info;
    info.name = std::move(name);
    info.kinds = kinds;
    info.params = params<A...>(std::move(names));
    info.result = dispatch_detail::resultType<R>();
    std::move(*this).custom(std::move(info), [fn](C& self, std::span<Variant* const> args) {
      return dispatch_detail::callConverted<R, A...>(
          [&](auto&&... a) -> decltype(auto) { return fn(self, std::forward<decltype(a)>(a)...); }, args);
    });
  }
  template <typename R, typename... A, typename Fn>
  void addMethod(std::string name, std::vector<std::string> names, Fn fn) {
    addMember<R, A...>(std::move(name), std::move(names), static_cast<unsigned>(InvokeKind::Method), fn);
  }
  template <typename R, typename... A, typename Fn>
  void addGetter(std::string name, std::vector<std::string> names, Fn fn) {
    addMember<R, A...>(std::move(name), std::move(names), static_cast<unsigned>(InvokeKind::PropertyGet), fn);
  }

  template <typename... A>
  void addSetterFn(const std::string& name, InvokeKind kind, std::function<void(C&, A...)> fn) {
    setters_[key(name, kind)] = static_cast<int>(invokers_.size());
    invokers_.push_back([fn](C& self, std::span<Variant* const> args) {
      return dispatch_detail::callConverted<void, A...>(
          [&](auto&&... a) { fn(self, std::forward<decltype(a)>(a)...); }, args);
    });
    for (auto& m : type_.members)
      if (namesEqual(m.name, name)) m.kinds |= static_cast<unsigned>(kind);
  }
  template <typename... A>
  void addSetter(const std::string& name, void (C::*set)(A...), InvokeKind kind) {
    addSetterFn<A...>(name, kind, std::function<void(C&, A...)>([set](C& self, A... a) {
                        (self.*set)(std::forward<A>(a)...);
                      }));
  }

  TypeInfo type_;
  std::vector<Invoker> invokers_;
  std::unordered_map<std::string, int> setters_;
};

// Base for a class whose by-name face is a DispatchTable: C provides
// `static const DispatchTable<C>& dispatchTable()`.
template <typename C>
class DispatchObject : public Dispatch {
 public:
  const TypeInfo& typeInfo() const override { return C::dispatchTable().typeInfo(); }

 protected:
  Variant invokeMember(const MemberInfo& member, InvokeKind kind, std::span<Variant* const> args) override {
    return C::dispatchTable().invoke(static_cast<C&>(*this), member, kind, args);
  }
};

}  // namespace till
