// Internal to platform/script: what the Lua binding's source files share.
//
// The one rule of this binding: a Lua error is a longjmp, so it must never
// cross a C++ frame that owns an object with a destructor, and a C++
// exception must never cross a frame of the Lua library. Hence:
//   - every lua_CFunction is `boundary<Body>`: Body does the C++ work and
//     throws C++ exceptions; boundary catches them, turns them into a Lua
//     error value and raises it from a frame that owns nothing;
//   - code in C++ frames only reads Lua values with functions that cannot
//     raise (lua_type, lua_to*, raw access), after lua_checkstack;
//   - anything that can raise (pushing strings, tables, userdata; calling
//     Lua) runs through protect(), under lua_pcall, in functions whose own
//     frames own nothing.
#pragma once

#include <lua.hpp>

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "platform/automation/dispatch.h"
#include "platform/script/message_boxes.h"

namespace till::script::detail {

struct Context;

// What an engine's message box hook shares with the hook it installed: the
// hook may outlive the engine (when another hook was installed over it), and
// then passes boxes on to the hook it replaced.
struct MessageBoxHookState {
  Context* context = nullptr;  // null once the engine is gone or the handler removed
  MessageBoxHandler replaced;
};

// Registry references to the binding's metatables and singleton values.
struct Context {
  lua_State* main = nullptr;
  // The thread running the innermost object call in progress: a message box
  // shown during that call runs the script's handler on it.
  lua_State* current = nullptr;
  int objectMeta = LUA_NOREF;
  int dateMeta = LUA_NOREF;
  int errorValueMeta = LUA_NOREF;
  int nullMeta = LUA_NOREF;
  int byRefMeta = LUA_NOREF;
  int automationErrorMeta = LUA_NOREF;
  int nullValue = LUA_NOREF;
  int missingValue = LUA_NOREF;
  int msgBoxHandler = LUA_NOREF;
  std::shared_ptr<MessageBoxHookState> hook;  // set while this engine's hook is installed
};

inline Context& context(lua_State* L) { return **static_cast<Context**>(lua_getextraspace(L)); }

// Userdata payloads.
struct ObjectBox {
  ObjectRef ref;
};
struct DateBox {
  double days;
};
struct ErrorBox {
  std::int32_t code;
};

// Thrown in C++ frames to carry a non-automation Lua error's message.
class LuaFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Extra stack slots a C++ frame may use without asking again.
inline constexpr int kStackReserve = 8;

// Ensures `slots` free stack slots without raising (LuaFailure instead).
void reserveStack(lua_State* L, int slots);

// Runs fn(L) under lua_pcall with the top `nargs` values as its arguments
// (at 1..nargs inside fn). fn pushes its results above them; they are left
// on the caller's stack in place of the arguments. Returns the lua_pcall
// status; on failure the error value is on top. A C++ exception thrown by fn
// is rethrown here, after the Lua call has returned.
template <typename Fn>
int protect(lua_State* L, int nargs, Fn&& fn);

// Which userdata kind is at `index` (compared by metatable; no raising).
bool isKind(lua_State* L, int index, int metaRef);
ObjectBox* objectAt(lua_State* L, int index);  // nullptr when not an object
DateBox* dateAt(lua_State* L, int index);
ErrorBox* errorValueAt(lua_State* L, int index);
// A ByRef box: a full userdata whose user value kByRefSlot is the boxed Lua value.
inline constexpr int kByRefSlot = 1;
bool isByRefBox(lua_State* L, int index);
bool isAutomationErrorTable(lua_State* L, int index);

// Reads a Lua value as a variant; never raises a Lua error; throws
// AutomationError 13 for a value that has no variant form.
Variant toVariant(lua_State* L, int index);

// Pushers: they may raise Lua errors, so call them only inside protect().
void pushVariant(lua_State* L, const Variant& value);
void pushObject(lua_State* L, const ObjectRef& object);
void pushDate(lua_State* L, double days);
void pushErrorValue(lua_State* L, std::int32_t code);
void pushAutomationError(lua_State* L, int number, const std::string& source, const std::string& description);

// The automation error held by the error table at `index` (which must be one).
AutomationError automationErrorAt(lua_State* L, int index);

// Pushes an error value describing the exception being handled; returns -1.
int pushCurrentException(lua_State* L) noexcept;

template <int (*Body)(lua_State*)>
int runCatching(lua_State* L) noexcept {
  try {
    return Body(L);
  } catch (...) {
    return pushCurrentException(L);
  }
}

// The lua_CFunction around Body: no C++ object lives in this frame when
// lua_error raises.
template <int (*Body)(lua_State*)>
int boundary(lua_State* L) {
  const int results = runCatching<Body>(L);
  if (results < 0) return lua_error(L);
  return results;
}

// Creates a hidden metatable with these functions, leaves it on the stack
// and returns a registry reference to it.
int newMetatable(lua_State* L, const char* name, const luaL_Reg* functions);

// Installs the value globals (Null, Missing, Nothing, CDate, CVErr, ByRef,
// tonumber) and the metatables of dates, error values, Null and ByRef boxes.
void openValues(lua_State* L);
// Installs objects' metatable and CreateObject, GetObject, OnMsgBox, Error.
void openObjects(lua_State* L);
// Releases what openObjects took from the process (the message box hook).
void closeObjects(Context& context);

// ---------------------------------------------------------------------------

namespace protect_detail {

template <typename Fn>
struct Call {
  Fn* fn;
  int nargs;
  std::exception_ptr failure;
};

template <typename Fn>
int trampoline(lua_State* L) {
  auto* call = static_cast<Call<Fn>*>(lua_touserdata(L, 1));
  lua_remove(L, 1);
  const int base = call->nargs;
  try {
    (*call->fn)(L);
  } catch (...) {
    call->failure = std::current_exception();
    return 0;
  }
  return lua_gettop(L) - base;
}

}  // namespace protect_detail

template <typename Fn>
int protect(lua_State* L, int nargs, Fn&& fn) {
  using F = std::remove_reference_t<Fn>;
  protect_detail::Call<F> call{&fn, nargs, nullptr};
  reserveStack(L, 2);
  // A light C function and a light userdata: pushing them allocates nothing.
  lua_pushcfunction(L, &protect_detail::trampoline<F>);
  lua_pushlightuserdata(L, &call);
  lua_rotate(L, -(nargs + 2), 2);
  const int status = lua_pcall(L, nargs + 1, LUA_MULTRET, 0);
  if (call.failure) {
    if (status != LUA_OK) lua_pop(L, 1);
    std::rethrow_exception(call.failure);
  }
  return status;
}

}  // namespace till::script::detail
