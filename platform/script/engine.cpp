/*
 * Wraps one Lua state for running scripts against automation objects. Impl builds the state and
 * stores a pointer to its Context in the state's extra space, where the bridge functions find it.
 * Impl also opens the standard, value and object libraries under protect. Each public method
 * snapshots the stack height with StackGuard and reserves slots. It does its raising Lua work
 * under protect or lua_pcall and turns a failed status into a thrown C++ exception through
 * checkStatus. Results are read back with toVariant, which never raises a Lua error.
 */
#include "platform/script/engine.h"

#include "platform/script/lua_bridge.h"

namespace till::script {

using namespace detail;

namespace {

// Restores the Lua stack's height when a C++ frame leaves, however it leaves.
class StackGuard {
 public:
  explicit StackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~StackGuard() { lua_settop(L_, top_); }
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
  int top() const { return top_; }

 private:
  lua_State* L_;
  int top_;
};

// Message handler of script runs: automation errors pass unchanged (the
// caller reads their fields), any other error gets a traceback.
int addTraceback(lua_State* L) {
  // Automation error tables must reach throwLuaError intact so that automationErrorAt can read
  // their number, source and description; a traceback would replace them with a string.
  if (isAutomationErrorTable(L, 1)) return 1;
  const char* message = lua_tostring(L, 1);
  // A non-string error value, such as nil or a plain table, is described by its type so that
  // luaL_traceback still gets text.
  if (!message) message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  luaL_traceback(L, L, message, 1);
  return 1;
}

std::string errorMessage(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
  }
  return "Lua error without a message";
}

// Throws what a failed load or call left on top of the stack.
[[noreturn]] void throwLuaError(lua_State* L) {
  if (isAutomationErrorTable(L, -1)) throw automationErrorAt(L, -1);
  throw ScriptError(errorMessage(L, -1));
}

void checkStatus(lua_State* L, int status) {
  if (status != LUA_OK) throwLuaError(L);
}

}  // namespace

struct Engine::Impl {
  Context context;
  lua_State* L = nullptr;

  Impl() {
    L = luaL_newstate();
    if (!L) throw ScriptError("cannot create a Lua state: out of memory");
    context.main = L;
    *static_cast<Context**>(lua_getextraspace(L)) = &context;
    const int status = protect(L, 0, [](lua_State* S) {
      luaL_openlibs(S);
      openValues(S);
      openObjects(S);
    });
    if (status != LUA_OK) {
      lua_close(L);
      throw ScriptError("cannot set up the Lua state");
    }
  }

  ~Impl() {
    // Clears the hook state's pointer to this Context before the state and Context go away, so a
    // hook left in another hook's chain stops calling into them.
    closeObjects(context);
    lua_close(L);
  }

  // Calls the function below the top `nargs` values and returns its results.
  std::vector<Variant> callChunk(int nargs) {
    reserveStack(L, kStackReserve);
    const int function = lua_gettop(L) - nargs;
    lua_pushcfunction(L, addTraceback);
    lua_insert(L, function);
    // The handler sits below the function, so the results start at function + 1. E.g. with 2 args
    // on [f, a, b], function is 1, the stack becomes [h, f, a, b], and the results start at 2.
    const int status = lua_pcall(L, nargs, LUA_MULTRET, function);
    checkStatus(L, status);
    std::vector<Variant> results;
    for (int i = function + 1; i <= lua_gettop(L); ++i) results.push_back(toVariant(L, i));
    return results;
  }
};

Engine::Engine() : impl_(std::make_unique<Impl>()) {}
Engine::~Engine() = default;

std::vector<Variant> Engine::run(std::string_view code, std::string_view chunkName) {
  lua_State* L = impl_->L;
  // The guard pops whatever the chunk returned, or what a thrown error left behind, on every way
  // out.
  StackGuard guard(L);
  reserveStack(L, kStackReserve);
  const std::string name(chunkName);
  // Mode "t" accepts source text only, never precompiled binary chunks.
  checkStatus(L, luaL_loadbufferx(L, code.data(), code.size(), name.c_str(), "t"));
  return impl_->callChunk(0);
}

std::vector<Variant> Engine::runFile(const std::string& path, const std::vector<std::string>& args) {
  lua_State* L = impl_->L;
  StackGuard guard(L);
  reserveStack(L, kStackReserve);
  checkStatus(L, luaL_loadfilex(L, path.c_str(), "t"));
  // The `arg` table as the standalone interpreter makes it, and the arguments as `...`.
  checkStatus(L, protect(L, 0, [&](lua_State* S) {
                luaL_checkstack(S, static_cast<int>(args.size()) + kStackReserve, "too many arguments");
                lua_createtable(S, static_cast<int>(args.size()), 1);
                lua_pushlstring(S, path.data(), path.size());
                lua_rawseti(S, -2, 0);
                for (std::size_t i = 0; i < args.size(); ++i) {
                  lua_pushlstring(S, args[i].data(), args[i].size());
                  lua_rawseti(S, -2, static_cast<lua_Integer>(i + 1));
                }
                lua_setglobal(S, "arg");
                for (const std::string& a : args) lua_pushlstring(S, a.data(), a.size());
              }));
  // The arguments pushed last by the protected block sit above the loaded chunk and become its
  // varargs.
  return impl_->callChunk(static_cast<int>(args.size()));
}

void Engine::setGlobal(std::string_view name, const Variant& value) {
  lua_State* L = impl_->L;
  StackGuard guard(L);
  const std::string key(name);
  checkStatus(L, protect(L, 0, [&](lua_State* S) {
                pushVariant(S, value);
                lua_setglobal(S, key.c_str());
              }));
}

Variant Engine::global(std::string_view name) {
  lua_State* L = impl_->L;
  StackGuard guard(L);
  const std::string key(name);
  checkStatus(L, protect(L, 0, [&](lua_State* S) { lua_getglobal(S, key.c_str()); }));
  return toVariant(L, -1);
}

}  // namespace till::script
