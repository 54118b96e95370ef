// Automation objects seen from Lua: member access and calls, automation
// errors as Lua errors, CreateObject / GetObject, and OnMsgBox.
#include <cmath>
#include <new>
#include <vector>

#include "platform/automation/objects.h"
#include "platform/script/lua_bridge.h"

namespace till::script::detail {

namespace {

constexpr const char* kObjectMeta = "till.Object";
constexpr const char* kAutomationErrorMeta = "till.AutomationError";
constexpr const char* kScriptSource = "tillscript";
// Arguments of a message box handler: text, buttons, title.
constexpr int kMessageBoxArgs = 3;

// Marks the thread running an object call for the duration of that call.
class CurrentThread {
 public:
  // Saves the previous current thread, so that nested calls restore the outer call's thread on
  // exit. A nested call happens, for example, when a message box handler itself calls an object.
  CurrentThread(lua_State* L) : ctx_(context(L)), previous_(ctx_.current) { ctx_.current = L; }
  ~CurrentThread() { ctx_.current = previous_; }
  CurrentThread(const CurrentThread&) = delete;
  CurrentThread& operator=(const CurrentThread&) = delete;

 private:
  Context& ctx_;
  lua_State* previous_;
};

const ObjectRef& liveObject(const ObjectBox* box) {
  // A value that is not an object userdata is a type mismatch; the Nothing object, whose ref is
  // empty, gives the object-not-set error.
  if (!box) raiseError(err::kTypeMismatch, kScriptSource);
  if (!box->ref) raiseError(err::kObjectNotSet, kScriptSource);
  return box->ref;
}

std::string stringAt(lua_State* L, int index) {
  std::size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  return std::string(text, length);
}

// A trailing table with at least one string key holds named arguments.
bool holdsNamedArguments(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) return false;
  reserveStack(L, 2);
  lua_pushnil(L);
  // Stops at the first string key after popping both value and key. So {1, 2, n = 3} counts as
  // named arguments, and readNamedArguments then rejects its integer keys.
  while (lua_next(L, index) != 0) {
    const bool named = lua_type(L, -2) == LUA_TSTRING;
    lua_pop(L, 1);
    if (named) {
      lua_pop(L, 1);
      return true;
    }
  }
  return false;
}

struct NamedValues {
  std::vector<std::string> names;
  std::vector<Variant> values;
};

NamedValues readNamedArguments(lua_State* L, int index) {
  NamedValues named;
  reserveStack(L, 2);
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // Both key and value are popped before throwing, so the stack stays balanced. E.g. {1, n = 3}
    // raises a type mismatch here instead of passing 1 positionally.
    if (lua_type(L, -2) != LUA_TSTRING) {
      lua_pop(L, 2);
      throw AutomationError(err::kTypeMismatch, kScriptSource,
                            "A table of named arguments may hold only names as keys");
    }
    named.names.push_back(stringAt(L, -2));
    named.values.push_back(toVariant(L, -1));
    lua_pop(L, 1);
  }
  return named;
}

InvokeKind callKind(const MemberInfo* member) {
  // A member missing from the type description is called as a method; a known member with no
  // method form is called as a property get.
  return member && !member->has(InvokeKind::Method) ? InvokeKind::PropertyGet : InvokeKind::Method;
}

InvokeKind putKind(const MemberInfo* member, const Variant& value) {
  if (!member) return InvokeKind::PropertyPut;
  const bool byValue = member->has(InvokeKind::PropertyPut);
  const bool byReference = member->has(InvokeKind::PropertyPutRef);
  // By reference only when the member offers it and the value is an object or there is no by-value
  // put. E.g. a member with both kinds gets PropertyPut for 5 and PropertyPutRef for an object.
  return byReference && (value.isObject() || !byValue) ? InvokeKind::PropertyPutRef : InvokeKind::PropertyPut;
}

// A positional argument passed in a ByRef box: where the box stands on the
// stack and which argument it is.
struct BoxedArgument {
  int stackIndex;
  std::size_t position;
};

// Stores `value` as the final value of the named argument on top of the stack
// (popped): into its box when it came in one, else into the table at `table`.
void writeBackNamed(lua_State* S, int table, const std::string& name, const Variant& value) {
  // A box keeps its value in a user value slot, so it is updated in place and the named table
  // still holds the same box.
  if (isByRefBox(S, -1)) {
    pushVariant(S, value);
    lua_setiuservalue(S, -2, kByRefSlot);
    lua_pop(S, 1);
    return;
  }
  lua_pop(S, 1);
  pushVariant(S, value);
  lua_setfield(S, table, name.c_str());
}

// Pushes `result`, the call's one result. The final values of by-reference
// arguments go back only where the caller asked for them: into the ByRef
// boxes passed by position and into the table of named arguments at
// `namedTable` (0: none). Returns the number of results.
int pushCallResults(lua_State* L, const Variant& result, const std::vector<Variant>& positional,
                    const std::vector<BoxedArgument>& boxed, int namedTable, const NamedValues& named) {
  reserveStack(L, static_cast<int>(boxed.size()) + 1);
  int nargs = 0;
  if (namedTable) {
    lua_pushvalue(L, namedTable);
    ++nargs;
  }
  // Inside protect the arguments sit at 1..nargs: the named table at 1 when present, then the
  // boxes from firstBox on, in the order they were collected.
  const int firstBox = nargs + 1;
  for (const BoxedArgument& box : boxed) lua_pushvalue(L, box.stackIndex);
  nargs += static_cast<int>(boxed.size());
  const int status = protect(L, nargs, [&](lua_State* S) {
    luaL_checkstack(S, kStackReserve, "too many arguments");
    for (std::size_t i = 0; i < named.names.size(); ++i) {
      lua_getfield(S, 1, named.names[i].c_str());
      writeBackNamed(S, 1, named.names[i], named.values[i]);
    }
    for (std::size_t k = 0; k < boxed.size(); ++k) {
      // positional holds the values after the call, which the member may have changed through the
      // pointers in args.
      pushVariant(S, positional[boxed[k].position]);
      lua_setiuservalue(S, firstBox + static_cast<int>(k), kByRefSlot);
    }
    pushVariant(S, result);
  });
  // On failure the error value is on top, and -1 makes boundary raise it.
  return status == LUA_OK ? 1 : -1;
}

// Calls `name` on `object` with the Lua values at first..last as arguments.
int invokeWithLuaArguments(lua_State* L, const ObjectRef& object, const std::string& name, int first, int last) {
  // A trailing table is taken as named arguments only when it has a string key; a plain sequence
  // in that place stays a positional array argument.
  const int namedTable = last >= first && holdsNamedArguments(L, last) ? last : 0;
  const int lastPositional = namedTable ? last - 1 : last;
  std::vector<Variant> positional;
  std::vector<BoxedArgument> boxed;
  for (int i = first; i <= lastPositional; ++i) {
    // Recorded before the push, so position is the argument's 0-based place in positional.
    if (isByRefBox(L, i)) boxed.push_back({i, positional.size()});
    positional.push_back(toVariant(L, i));
  }
  NamedValues named = namedTable ? readNamedArguments(L, namedTable) : NamedValues{};

  std::vector<Variant*> args;
  for (Variant& value : positional) args.push_back(&value);
  std::vector<NamedArg> namedArgs;
  for (std::size_t i = 0; i < named.names.size(); ++i) namedArgs.push_back({named.names[i], &named.values[i]});

  Variant result;
  {
    // Scoped to the invoke alone: a message box shown during the call runs the script's handler on
    // this thread, and the outer thread is restored before the results are pushed.
    CurrentThread running(L);
    result = object->invoke(name, callKind(object->findMember(name)), args, namedArgs);
  }
  return pushCallResults(L, result, positional, boxed, namedTable, named);
}

int pushSingle(lua_State* L, const Variant& value) {
  // Pushing may raise on allocation, so it runs under protect; -1 makes boundary raise the error
  // value left on top.
  return protect(L, 0, [&](lua_State* S) { pushVariant(S, value); }) == LUA_OK ? 1 : -1;
}

// A bound member: upvalue 1 the object, upvalue 2 the member name.
int callMember(lua_State* L) {
  const ObjectRef object = liveObject(objectAt(L, lua_upvalueindex(1)));
  const std::string name = stringAt(L, lua_upvalueindex(2));
  const int top = lua_gettop(L);
  // Skips a leading self. obj:Member(x) and obj.Member(obj, x) both pass the same userdata first,
  // raw-equal to upvalue 1, so the arguments start at 2; obj.Member(x) starts at 1.
  const int first = top >= 1 && lua_rawequal(L, 1, lua_upvalueindex(1)) ? 2 : 1;
  return invokeWithLuaArguments(L, object, name, first, top);
}

bool readsWithoutCall(const MemberInfo& member) {
  // Only a parameterless, non-variadic property get is read on indexing; a property with only
  // optional parameters becomes a callable closure.
  return member.has(InvokeKind::PropertyGet) && member.params.empty() && !member.variadic;
}

int objectIndex(lua_State* L) {
  const ObjectRef object = liveObject(objectAt(L, 1));
  CurrentThread running(L);
  // A non-string key reads the default member (name "") with that key as its one argument, e.g.
  // rows[3].
  if (lua_type(L, 2) != LUA_TSTRING) {
    Variant key = toVariant(L, 2);
    Variant* args[] = {&key};
    return pushSingle(L, object->invoke("", InvokeKind::PropertyGet, args));
  }
  const std::string name = stringAt(L, 2);
  const MemberInfo* member = object->findMember(name);
  if (!member || readsWithoutCall(*member))
    return pushSingle(L, object->invoke(name, InvokeKind::PropertyGet, {}));  // 438 when there is no such member
  reserveStack(L, 2);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  // The object and name are passed to protect as arguments 1 and 2 and become the closure's two
  // upvalues. The closure is the one result left on the caller's stack.
  const int status = protect(L, 2, [](lua_State* S) {
    lua_pushvalue(S, 1);
    lua_pushvalue(S, 2);
    lua_pushcclosure(S, boundary<callMember>, 2);
  });
  return status == LUA_OK ? 1 : -1;
}

int objectNewIndex(lua_State* L) {
  const ObjectRef object = liveObject(objectAt(L, 1));
  Variant value = toVariant(L, 3);
  CurrentThread running(L);
  if (lua_type(L, 2) != LUA_TSTRING) {
    Variant key = toVariant(L, 2);
    Variant* args[] = {&key, &value};
    // The put kind comes from the default member's info, with key and value as the arguments.
    object->invoke("", putKind(object->findMember(""), value), args);
    return 0;
  }
  const std::string name = stringAt(L, 2);
  Variant* args[] = {&value};
  object->invoke(name, putKind(object->findMember(name), value), args);
  return 0;
}

int objectCall(lua_State* L) {
  const ObjectRef object = liveObject(objectAt(L, 1));
  return invokeWithLuaArguments(L, object, "", 2, lua_gettop(L));
}

int objectEquals(lua_State* L) {
  ObjectBox* a = objectAt(L, 1);
  ObjectBox* b = objectAt(L, 2);
  // Both operands must be object userdata, otherwise the result is false.
  lua_pushboolean(L, a && b && a->ref == b->ref);
  return 1;
}

int objectToString(lua_State* L) {
  const ObjectBox* box = objectAt(L, 1);
  std::string text = "Nothing";
  if (box && box->ref) {
    std::string type = box->ref->typeInfo().name;
    // A leading underscore is dropped, so a type named _Range prints as Object(Range).
    if (!type.empty() && type.front() == '_') type.erase(0, 1);
    text = "Object(" + type + ")";
  }
  return protect(L, 0, [&](lua_State* S) { lua_pushlstring(S, text.data(), text.size()); }) == LUA_OK ? 1 : -1;
}

// Only ever called on an object: the metatables are hidden from scripts.
int objectCollect(lua_State* L) {
  // Lua frees userdata memory without running C++ destructors, so the ref is destroyed here by
  // hand.
  if (auto* box = static_cast<ObjectBox*>(lua_touserdata(L, 1))) box->~ObjectBox();
  return 0;
}

int automationErrorToString(lua_State* L) {
  lua_getfield(L, 1, "number");
  lua_getfield(L, 1, "description");
  // Registered bare rather than through boundary; lua_getfield and lua_pushfstring may raise, and
  // this frame owns no C++ object.
  lua_pushfstring(L, "error %d: %s", static_cast<int>(lua_tointeger(L, -2)), lua_tostring(L, -1));
  return 1;
}

// --- Globals ----------------------------------------------------------------

std::string stringArgument(lua_State* L, int index) {
  // An absent argument is an argument-not-optional error; any present value, nil included, is
  // converted to its text form.
  if (lua_type(L, index) == LUA_TNONE) raiseError(err::kArgumentNotOptional, kScriptSource);
  return toVariant(L, index).toText();
}

int createObject(lua_State* L) {
  const std::string progId = stringArgument(L, 1);
  ObjectRef object = till::CreateObject(progId);
  return pushSingle(L, Variant(std::move(object)));
}

int getObject(lua_State* L) {
  // nil or an absent argument gives an empty string, so GetObject(nil, "Excel.Application") asks
  // by class alone.
  const std::string path = lua_isnoneornil(L, 1) ? std::string() : stringArgument(L, 1);
  const std::string className = lua_isnoneornil(L, 2) ? std::string() : stringArgument(L, 2);
  ObjectRef object = till::GetObject(path, className);
  return pushSingle(L, Variant(std::move(object)));
}

int raiseAutomationError(lua_State* L) {
  const std::int32_t number = toVariant(L, 1).toLong();
  // Without a description argument, the standard text for the number is used.
  const std::string description =
      lua_isnoneornil(L, 2) ? standardErrorText(number) : toVariant(L, 2).toText();
  throw AutomationError(number, kScriptSource, description);
}

// Runs the script's handler for one box on the thread of the call in progress.
int answerWithLuaHandler(Context& ctx, const std::string& text, int buttons, const std::string& title) {
  // Outside any object call the handler runs on the main thread.
  lua_State* L = ctx.current ? ctx.current : ctx.main;
  reserveStack(L, kStackReserve);
  const int top = lua_gettop(L);
  const int status = protect(L, 0, [&](lua_State* S) {
    lua_rawgeti(S, LUA_REGISTRYINDEX, ctx.msgBoxHandler);
    lua_pushlstring(S, text.data(), text.size());
    lua_pushinteger(S, buttons);
    lua_pushlstring(S, title.data(), title.size());
    // lua_call may raise here because the block runs under protect's lua_pcall, which catches the
    // handler's error.
    lua_call(S, kMessageBoxArgs, 1);
  });
  if (status != LUA_OK) {
    // An automation error raised by the handler is rethrown as itself, so the object that showed
    // the box sees that error number.
    if (isAutomationErrorTable(L, -1)) {
      AutomationError error = automationErrorAt(L, -1);
      lua_settop(L, top);
      throw error;
    }
    std::string message = lua_type(L, -1) == LUA_TSTRING ? stringAt(L, -1) : "error in the message box handler";
    lua_settop(L, top);
    throw LuaFailure(message);
  }
  int isNumber = 0;
  const lua_Number answer = lua_tonumberx(L, -1, &isNumber);
  lua_settop(L, top);
  // A value Lua reads as a number, a numeric string included, is rounded with lround (6.5 gives
  // 7); any other answer gives the default button for `buttons`.
  return isNumber ? static_cast<int>(std::lround(answer)) : defaultButton(buttons);
}

// The hook an engine installs; a named type so that the engine can recognise it.
struct EngineMessageBoxHook {
  std::shared_ptr<MessageBoxHookState> state;
  int operator()(const std::string& text, int buttons, const std::string& title) const {
    // The shared state records whether the engine's handler is live. After removal, context is
    // null, so boxes go to the replaced hook, or to standard error when there was none.
    if (state->context) return answerWithLuaHandler(*state->context, text, buttons, title);
    if (state->replaced) return state->replaced(text, buttons, title);
    return showMessageBoxOnStandardError(text, buttons, title);
  }
};

void installMessageBoxHook(Context& ctx) {
  // Installing twice does nothing, so replacing one handler function with another keeps the single
  // hook.
  if (ctx.hook) return;
  auto state = std::make_shared<MessageBoxHookState>();
  state->context = &ctx;
  ctx.hook = state;
  state->replaced = setMessageBoxHook(EngineMessageBoxHook{state});
}

void removeMessageBoxHook(Context& ctx) {
  if (!ctx.hook) return;
  std::shared_ptr<MessageBoxHookState> state = std::move(ctx.hook);
  state->context = nullptr;
  // Back to the replaced hook when ours is on top; when another was installed
  // over ours, ours stays in its chain and passes boxes on.
  MessageBoxHandler current = setMessageBoxHook(nullptr);
  // target<EngineMessageBoxHook> picks an engine hook out of any std::function handler, and
  // comparing state tells this engine's hook from another engine's.
  const auto* top = current.target<EngineMessageBoxHook>();
  setMessageBoxHook(top && top->state == state ? state->replaced : std::move(current));
}

// Lua work of OnMsgBox; this frame owns nothing.
int setMessageBoxHandler(lua_State* L) {
  Context& ctx = context(L);
  // A non-function, non-nil argument raises a Lua type error before the old handler is released.
  if (!lua_isnoneornil(L, 1)) luaL_checktype(L, 1, LUA_TFUNCTION);
  // luaL_unref ignores LUA_NOREF, so the first call has nothing to release.
  luaL_unref(L, LUA_REGISTRYINDEX, ctx.msgBoxHandler);
  ctx.msgBoxHandler = LUA_NOREF;
  if (!lua_isnoneornil(L, 1)) {
    lua_pushvalue(L, 1);
    ctx.msgBoxHandler = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  return 0;
}

int updateMessageBoxHook(lua_State* L) {
  Context& ctx = context(L);
  if (ctx.msgBoxHandler == LUA_NOREF)
    removeMessageBoxHook(ctx);
  else
    installMessageBoxHook(ctx);
  return 0;
}

int onMessageBox(lua_State* L) {
  // The handler reference changes first, using Lua's own raising functions. The hook change, which
  // may throw C++ exceptions, then runs under boundary.
  setMessageBoxHandler(L);
  return boundary<updateMessageBoxHook>(L);
}

}  // namespace

bool isAutomationErrorTable(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) return false;
  reserveStack(L, 2);
  // lua_getmetatable pushes nothing when there is no metatable, so only that metatable and the
  // registry value are popped.
  if (!lua_getmetatable(L, index)) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, context(L).automationErrorMeta);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

AutomationError automationErrorAt(lua_State* L, int index) {
  lua_Integer number = 0;
  std::string source, description;
  reserveStack(L, 1);
  lua_pushvalue(L, index);
  // Reading the fields runs under protect because it can raise; on failure the fields read so far
  // are kept, and the rest stay 0 or empty.
  const int status = protect(L, 1, [&](lua_State* S) {
    lua_getfield(S, 1, "number");
    number = lua_tointeger(S, -1);
    lua_getfield(S, 1, "source");
    if (lua_type(S, -1) == LUA_TSTRING) source = lua_tostring(S, -1);
    lua_getfield(S, 1, "description");
    if (lua_type(S, -1) == LUA_TSTRING) description = lua_tostring(S, -1);
    // With only the argument left, trampoline returns zero results, so nothing replaces the copied
    // table on the caller's stack.
    lua_settop(S, 1);  // no results
  });
  if (status != LUA_OK) lua_pop(L, 1);
  return AutomationError(static_cast<int>(number), source, description);
}

void pushObject(lua_State* L, const ObjectRef& object) {
  void* memory = lua_newuserdatauv(L, sizeof(ObjectBox), 0);
  // Placement new, because the memory belongs to Lua; objectCollect runs the matching destructor.
  new (memory) ObjectBox{object};
  lua_rawgeti(L, LUA_REGISTRYINDEX, context(L).objectMeta);
  lua_setmetatable(L, -2);
}

void pushAutomationError(lua_State* L, int number, const std::string& source, const std::string& description) {
  lua_createtable(L, 0, 3);
  lua_pushinteger(L, number);
  lua_setfield(L, -2, "number");
  lua_pushlstring(L, description.data(), description.size());
  lua_setfield(L, -2, "description");
  lua_pushlstring(L, source.data(), source.size());
  lua_setfield(L, -2, "source");
  lua_rawgeti(L, LUA_REGISTRYINDEX, context(L).automationErrorMeta);
  lua_setmetatable(L, -2);
}

int pushCurrentException(lua_State* L) noexcept {
  // Leaves one error value on top whatever happens: a failure to build it
  // (out of memory) leaves Lua's own error value instead.
  try {
    // Rethrows the exception in flight so that each kind is matched by type; it works only when
    // called from inside a catch block, as runCatching does.
    throw;
  } catch (const AutomationError& e) {
    protect(L, 0, [&](lua_State* S) { pushAutomationError(S, e.number(), e.source(), e.description()); });
  } catch (const std::exception& e) {
    const char* what = e.what();
    protect(L, 0, [what](lua_State* S) { lua_pushstring(S, what); });
  } catch (...) {
    protect(L, 0, [](lua_State* S) { lua_pushliteral(S, "unknown C++ exception"); });
  }
  return -1;
}

void openObjects(lua_State* L) {
  Context& ctx = context(L);
  static const luaL_Reg objectFunctions[] = {
      {"__index", boundary<objectIndex>},   {"__newindex", boundary<objectNewIndex>},
      {"__call", boundary<objectCall>},     {"__eq", boundary<objectEquals>},
      {"__tostring", boundary<objectToString>}, {"__gc", objectCollect},
      {nullptr, nullptr}};
  ctx.objectMeta = newMetatable(L, kObjectMeta, objectFunctions);
  lua_pop(L, 1);

  static const luaL_Reg errorFunctions[] = {{"__tostring", automationErrorToString}, {nullptr, nullptr}};
  ctx.automationErrorMeta = newMetatable(L, kAutomationErrorMeta, errorFunctions);
  lua_pop(L, 1);

  // A null ref makes the shared Nothing value; any member use on it fails in liveObject.
  pushObject(L, nullptr);
  lua_setglobal(L, "Nothing");

  static const luaL_Reg globals[] = {{"CreateObject", boundary<createObject>},
                                     {"GetObject", boundary<getObject>},
                                     {"Error", boundary<raiseAutomationError>},
                                     {"OnMsgBox", onMessageBox},
                                     {nullptr, nullptr}};
  lua_pushglobaltable(L);
  luaL_setfuncs(L, globals, 0);
  lua_pop(L, 1);
}

void closeObjects(Context& ctx) { removeMessageBoxHook(ctx); }

}  // namespace till::script::detail
