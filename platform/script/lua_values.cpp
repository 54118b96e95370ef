// Variants seen from Lua: conversions both ways, and the Date, error-value
// and Null userdata with their globals.
#include <algorithm>
#include <cmath>
#include <new>

#include "platform/script/lua_bridge.h"

namespace till::script::detail {

namespace {

// Names under which luaL_newmetatable registers each kind's metatable; kByRefField is the only key
// a ByRef box answers to.
constexpr const char* kDateMeta = "till.Date";
constexpr const char* kErrorValueMeta = "till.ErrorValue";
constexpr const char* kNullMeta = "till.Null";
constexpr const char* kByRefMeta = "till.ByRef";
constexpr const char* kByRefField = "value";
// Tables nested deeper than this as values are refused (and cycles with them).
constexpr int kMaxNesting = 32;
// A 2-D array built from a table of rows starts at row 1, column 1, as a range's values do.
constexpr std::int32_t kGridLowerBound = 1;

// Throws the type-mismatch AutomationError, with its standard text followed by the detail in what;
// it never returns, so callers use it as a guard.
[[noreturn]] void typeMismatch(const std::string& what) {
  throw AutomationError(err::kTypeMismatch, "tillscript", standardErrorText(err::kTypeMismatch) + ": " + what);
}

// Counts the keys of the table at `index` and tells whether they are exactly 1..rawlen.
bool isSequence(lua_State* L, int index) {
  // index must be absolute, because the key pushed below would shift a negative index. The loop
  // stops at the first non-integer key or key outside 1..length and pops the key that lua_next
  // left, so a table like {1, x = 2} is not a sequence.
  const lua_Unsigned length = lua_rawlen(L, index);
  lua_Unsigned keys = 0;
  reserveStack(L, 2);
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    lua_pop(L, 1);
    if (!lua_isinteger(L, -1)) {
      lua_pop(L, 1);
      return false;
    }
    const lua_Integer key = lua_tointeger(L, -1);
    if (key < 1 || static_cast<lua_Unsigned>(key) > length) {
      lua_pop(L, 1);
      return false;
    }
    ++keys;
  }
  // Keys are distinct and all lie in 1..length, so equal counts mean every index is present.
  return keys == length;
}

bool isRow(lua_State* L, int index) { return lua_type(L, index) == LUA_TTABLE && isSequence(L, index); }

Variant tableToVariant(lua_State* L, int index, int depth);

Variant valueToVariant(lua_State* L, int index, int depth) {
  index = lua_absindex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return Variant();
    case LUA_TBOOLEAN:
      return Variant(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
      // Lua integers stay integers and floats become doubles, so 3 and 3.0 give different variant
      // types.
      if (lua_isinteger(L, index)) return Variant(static_cast<long long>(lua_tointeger(L, index)));
      return Variant(static_cast<double>(lua_tonumber(L, index)));
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* text = lua_tolstring(L, index, &length);  // a string already: no conversion
      return Variant(std::string(text, length));
    }
    case LUA_TUSERDATA: {
      const Context& ctx = context(L);
      // Checked in order: object handles, Dates, error values, the shared Null, then ByRef boxes;
      // any other userdata is refused.
      if (ObjectBox* box = objectAt(L, index)) return Variant(box->ref);
      if (DateBox* date = dateAt(L, index)) return Variant::date(date->days);
      if (ErrorBox* error = errorValueAt(L, index)) return Variant::error(error->code);
      if (isKind(L, index, ctx.nullMeta)) return Variant::null();
      if (isByRefBox(L, index)) {
        // A box passes its value; boxes inside boxes count as nesting.
        if (depth >= kMaxNesting) typeMismatch("ByRef boxes nested too deeply (or a box that holds itself)");
        reserveStack(L, 1);
        lua_getiuservalue(L, index, kByRefSlot);
        Variant boxed = valueToVariant(L, -1, depth + 1);
        lua_pop(L, 1);
        return boxed;
      }
      typeMismatch("this userdata has no variant form");
    }
    case LUA_TTABLE:
      // Each table level adds one. The outermost table from toVariant runs at depth 1, so tables
      // nested 32 deep pass and the 33rd is refused.
      return tableToVariant(L, index, depth + 1);
    default:
      typeMismatch(std::string("a Lua ") + lua_typename(L, lua_type(L, index)) + " has no variant form");
  }
}

// The grid takes the width of the longest row, so ragged rows are accepted: rows {1,2} and {3}
// make a 2 by 2 grid, and cell (2,2) keeps whatever VariantArray::grid put there.
Variant gridFromRows(lua_State* L, int index, lua_Unsigned rows, int depth) {
  lua_Unsigned cols = 0;
  for (lua_Unsigned r = 1; r <= rows; ++r) {
    lua_rawgeti(L, index, static_cast<lua_Integer>(r));
    cols = std::max<lua_Unsigned>(cols, lua_rawlen(L, -1));
    lua_pop(L, 1);
  }
  VariantArray grid = VariantArray::grid(static_cast<std::int32_t>(rows), static_cast<std::int32_t>(cols),
                                         kGridLowerBound);
  for (lua_Unsigned r = 1; r <= rows; ++r) {
    lua_rawgeti(L, index, static_cast<lua_Integer>(r));
    const int row = lua_gettop(L);
    const lua_Unsigned width = lua_rawlen(L, row);
    for (lua_Unsigned c = 1; c <= width; ++c) {
      lua_rawgeti(L, row, static_cast<lua_Integer>(c));
      // Cells stay at the table's depth, because a row belongs to its grid's level; only a table
      // inside a cell goes one deeper.
      Variant cell = valueToVariant(L, -1, depth);
      lua_pop(L, 1);
      grid.at(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c)) = std::move(cell);
    }
    lua_pop(L, 1);
  }
  return Variant(std::move(grid));
}

Variant tableToVariant(lua_State* L, int index, int depth) {
  // A table that contains itself keeps raising depth until this check fires.
  if (depth > kMaxNesting) typeMismatch("tables nested too deeply (or a table that holds itself)");
  reserveStack(L, kStackReserve);
  if (!isSequence(L, index)) typeMismatch("a table passed as a value must be a sequence");
  const lua_Unsigned length = lua_rawlen(L, index);
  // VariantArray sizes are 32-bit, so a longer sequence cannot be represented.
  if (length > static_cast<lua_Unsigned>(INT32_MAX)) typeMismatch("sequence too long");
  // A non-empty sequence whose every element is a sequence table becomes a grid, so {{1,2},{3,4}}
  // is 2 by 2. If any element is not such a table, the whole table becomes a 1-D list. An empty
  // table is an empty list.
  bool allRows = length > 0;
  for (lua_Unsigned i = 1; i <= length && allRows; ++i) {
    lua_rawgeti(L, index, static_cast<lua_Integer>(i));
    allRows = isRow(L, lua_gettop(L));
    lua_pop(L, 1);
  }
  if (allRows) return gridFromRows(L, index, length, depth);
  VariantArray list = VariantArray::list(static_cast<std::int32_t>(length));
  for (lua_Unsigned i = 1; i <= length; ++i) {
    lua_rawgeti(L, index, static_cast<lua_Integer>(i));
    Variant element = valueToVariant(L, -1, depth);
    lua_pop(L, 1);
    list.cells()[i - 1] = std::move(element);
  }
  return Variant(std::move(list));
}

// Pushers of arrays: frames own nothing (they may be unwound by a Lua error).
void pushArray(lua_State* L, const VariantArray& array) {
  // luaL_checkstack raises a Lua error, so this frame holds nothing that needs destruction. Nested
  // arrays recurse through pushVariant, and each level checks the stack again.
  luaL_checkstack(L, kStackReserve, "array too deeply nested");
  // A 2-D array becomes a table of row tables indexed from 1, whatever its lower bounds. Cells are
  // read row-major, so cell (r, c) is at r * cols + c.
  if (array.dimensions() == 2) {
    lua_createtable(L, array.rows(), 0);
    for (std::int32_t r = 0; r < array.rows(); ++r) {
      lua_createtable(L, array.cols(), 0);
      for (std::int32_t c = 0; c < array.cols(); ++c) {
        pushVariant(L, array.cells()[static_cast<std::size_t>(r) * array.cols() + c]);
        lua_rawseti(L, -2, c + 1);
      }
      lua_rawseti(L, -2, r + 1);
    }
    return;
  }
  lua_createtable(L, static_cast<int>(array.size()), 0);
  for (std::size_t i = 0; i < array.size(); ++i) {
    pushVariant(L, array.cells()[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
}

// --- Date -----------------------------------------------------------------

// The day number of a Date or a number operand; false for anything else.
bool daysOf(lua_State* L, int index, double& days) {
  // Numeric strings are refused: lua_tonumberx would convert "5", but the type check keeps only
  // real numbers.
  if (DateBox* date = dateAt(L, index)) {
    days = date->days;
    return true;
  }
  int isNumber = 0;
  days = lua_tonumberx(L, index, &isNumber);
  return isNumber != 0 && lua_type(L, index) == LUA_TNUMBER;
}

int dateToString(lua_State* L) {
  // This frame owns a std::string, so the push, which may allocate, runs inside protect; -1 is
  // returned when protect does not report LUA_OK.
  const std::string text = Variant::date(dateAt(L, 1)->days).toText();
  return protect(L, 0, [&](lua_State* S) { lua_pushlstring(S, text.data(), text.size()); }) == LUA_OK ? 1 : -1;
}

int dateEquals(lua_State* L) {
  double a = 0, b = 0;
  // Lua consults __eq only when both operands are full userdata, so a Date is never compared with
  // a number here; another kind of userdata gives false.
  lua_pushboolean(L, daysOf(L, 1, a) && daysOf(L, 2, b) && a == b);
  return 1;
}

void compareOperands(lua_State* L, double& a, double& b) {
  // Unlike equality, ordering a Date against a string, nil or another userdata raises a type
  // mismatch instead of answering false.
  if (!daysOf(L, 1, a) || !daysOf(L, 2, b)) typeMismatch("a Date compares with a Date or a number");
}

int dateLess(lua_State* L) {
  double a = 0, b = 0;
  compareOperands(L, a, b);
  lua_pushboolean(L, a < b);
  return 1;
}

int dateLessOrEqual(lua_State* L) {
  double a = 0, b = 0;
  compareOperands(L, a, b);
  lua_pushboolean(L, a <= b);
  return 1;
}

// Either operand may supply the Date, so Date plus number and number plus Date both work, but two
// Dates are refused. For example, a Date of day 100 plus 5 gives a new Date of day 105.
int dateAdd(lua_State* L) {
  double a = 0, b = 0;
  if (!daysOf(L, 1, a) || !daysOf(L, 2, b) || (dateAt(L, 1) && dateAt(L, 2)))
    typeMismatch("a Date adds a number of days");
  const double days = a + b;
  return protect(L, 0, [days](lua_State* S) { pushDate(S, days); }) == LUA_OK ? 1 : -1;
}

int dateSubtract(lua_State* L) {
  double a = 0, b = 0;
  // The left operand must be a Date, so number minus Date is refused.
  if (!dateAt(L, 1) || !daysOf(L, 2, b)) typeMismatch("a Date subtracts a Date or a number of days");
  a = dateAt(L, 1)->days;
  // Date minus Date gives a plain number of days (105 minus 100 gives 5); Date minus number gives
  // a new Date.
  if (dateAt(L, 2)) {
    lua_pushnumber(L, a - b);
    return 1;
  }
  const double days = a - b;
  return protect(L, 0, [days](lua_State* S) { pushDate(S, days); }) == LUA_OK ? 1 : -1;
}

int dateIndex(lua_State* L) {
  std::size_t length = 0;
  // Only the string key "days" reads anything. Every other key, non-strings included, answers nil,
  // so Dates have no methods.
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
  if (key && std::string_view(key, length) == "days") {
    lua_pushnumber(L, dateAt(L, 1)->days);
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

int makeDate(lua_State* L) {
  // An explicit nil passes this check and is left to Variant's date conversion.
  if (lua_gettop(L) < 1) raiseError(err::kArgumentNotOptional, "CDate");
  const double days = toVariant(L, 1).toDate().days;
  return protect(L, 0, [days](lua_State* S) { pushDate(S, days); }) == LUA_OK ? 1 : -1;
}

// tonumber(date) gives its day number; anything else goes to Lua's own tonumber.
int tonumberWithDates(lua_State* L) {
  // Dates are handled first, because the standard tonumber answers nil for userdata.
  if (DateBox* date = dateAt(L, 1)) {
    lua_pushnumber(L, date->days);
    return 1;
  }
  const int nargs = lua_gettop(L);
  // Upvalue 1 is the tonumber that openValues captured. It is moved beneath the arguments so that
  // all of them, including a base, reach it unchanged.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, nargs, 1);  // this frame owns nothing: an error may pass through it
  return 1;
}

// --- Error values and Null -------------------------------------------------

int errorValueToString(lua_State* L) {
  // An error value with code 7 prints as "Error 7". It uses the same protect pattern as
  // dateToString, because this frame owns a string.
  const std::string text = "Error " + std::to_string(errorValueAt(L, 1)->code);
  return protect(L, 0, [&](lua_State* S) { lua_pushlstring(S, text.data(), text.size()); }) == LUA_OK ? 1 : -1;
}

int errorValueEquals(lua_State* L) {
  ErrorBox* a = errorValueAt(L, 1);
  ErrorBox* b = errorValueAt(L, 2);
  // Each pushErrorValue makes a distinct userdata, so equality here is by code, and both operands
  // must be error values.
  lua_pushboolean(L, a && b && a->code == b->code);
  return 1;
}

int errorValueIndex(lua_State* L) {
  std::size_t length = 0;
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
  if (key && std::string_view(key, length) == "code")
    lua_pushinteger(L, errorValueAt(L, 1)->code);
  else
    lua_pushnil(L);
  return 1;
}

int makeErrorValue(lua_State* L) {
  // The code comes from Variant's toLong and is stored as 32 bits; a missing argument reaches
  // toLong as an empty variant.
  const std::int32_t code = toVariant(L, 1).toLong();
  return protect(L, 0, [code](lua_State* S) { pushErrorValue(S, code); }) == LUA_OK ? 1 : -1;
}

// --- ByRef boxes ------------------------------------------------------------
// Frames here own nothing: they may be unwound by a Lua error.

bool isValueKey(lua_State* L, int index) {
  std::size_t length = 0;
  const char* key = lua_type(L, index) == LUA_TSTRING ? lua_tolstring(L, index, &length) : nullptr;
  return key && std::string_view(key, length) == kByRefField;
}

int makeByRef(lua_State* L) {
  // Drops extra arguments and pads a missing one with nil, leaving exactly the value to box at
  // index 1.
  lua_settop(L, 1);  // ByRef() boxes nil
  // Creates a zero-byte userdata with one user-value slot. The box is moved below the value so
  // that lua_setiuservalue pops the value into it, leaving only the box.
  lua_newuserdatauv(L, 0, 1);
  lua_insert(L, 1);
  lua_setiuservalue(L, 1, kByRefSlot);
  lua_rawgeti(L, LUA_REGISTRYINDEX, context(L).byRefMeta);
  lua_setmetatable(L, 1);
  return 1;
}

int byRefIndex(lua_State* L) {
  if (isValueKey(L, 2))
    lua_getiuservalue(L, 1, kByRefSlot);
  else
    lua_pushnil(L);
  return 1;
}

int byRefNewIndex(lua_State* L) {
  // A zero-byte box has nowhere to keep other fields, so any key besides value raises a Lua error.
  if (!isValueKey(L, 2)) return luaL_error(L, "a ByRef box has only the field 'value'");
  // Pads a missing third argument with nil, so assigning nil, or nothing, empties the box.
  lua_settop(L, 3);
  lua_setiuservalue(L, 1, kByRefSlot);
  return 0;
}

int byRefToString(lua_State* L) {
  lua_getiuservalue(L, 1, kByRefSlot);
  // luaL_tolstring uses the boxed value's own __tostring, so a boxed Date prints its date text
  // inside ByRef(...).
  luaL_tolstring(L, -1, nullptr);
  lua_pushfstring(L, "ByRef(%s)", lua_tostring(L, -1));
  return 1;
}

int nullToString(lua_State* L) {
  lua_pushliteral(L, "Null");  // a short literal: interned, but may still allocate; this frame owns nothing
  return 1;
}

}  // namespace

int newMetatable(lua_State* L, const char* name, const luaL_Reg* functions) {
  luaL_newmetatable(L, name);
  luaL_setfuncs(L, functions, 0);
  // Hidden from getmetatable and setmetatable: scripts cannot call the
  // metamethods on values of another kind, nor change them.
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  // luaL_ref consumes the copy and the original stays for the caller, which must pop it or use it.
  lua_pushvalue(L, -1);
  return luaL_ref(L, LUA_REGISTRYINDEX);  // leaves the metatable on the stack
}

void reserveStack(lua_State* L, int slots) {
  // Raised as a C++ exception rather than a Lua error, so the callers' destructors still run.
  if (!lua_checkstack(L, slots)) throw LuaFailure("Lua stack overflow");
}

bool isKind(lua_State* L, int index, int metaRef) {
  // LUA_NOREF means that kind's metatable is not registered yet, so nothing can match it.
  if (lua_type(L, index) != LUA_TUSERDATA || metaRef == LUA_NOREF) return false;
  reserveStack(L, 2);
  // With no metatable nothing is pushed, so there is nothing to pop.
  if (!lua_getmetatable(L, index)) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, metaRef);
  // The metatable is compared by identity with the registered one, so userdata of any other kind
  // never matches.
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

ObjectBox* objectAt(lua_State* L, int index) {
  // This accessor, like the two that follow, returns the raw block only when isKind confirms the
  // metatable and nullptr otherwise; valueToVariant uses the null result to try the next kind.
  return isKind(L, index, context(L).objectMeta) ? static_cast<ObjectBox*>(lua_touserdata(L, index)) : nullptr;
}

DateBox* dateAt(lua_State* L, int index) {
  return isKind(L, index, context(L).dateMeta) ? static_cast<DateBox*>(lua_touserdata(L, index)) : nullptr;
}

ErrorBox* errorValueAt(lua_State* L, int index) {
  return isKind(L, index, context(L).errorValueMeta) ? static_cast<ErrorBox*>(lua_touserdata(L, index)) : nullptr;
}

bool isByRefBox(lua_State* L, int index) { return isKind(L, index, context(L).byRefMeta); }

Variant toVariant(lua_State* L, int index) { return valueToVariant(L, index, 0); }

void pushVariant(lua_State* L, const Variant& value) {
  const Context& ctx = context(L);
  switch (value.type()) {
    case VarType::Empty: lua_pushnil(L); return;
    // Every pushed Null is the single userdata stored by openValues, so it equals the Null global
    // under ==.
    case VarType::Null: lua_rawgeti(L, LUA_REGISTRYINDEX, ctx.nullValue); return;
    case VarType::Integer:
    // Integer and Long both become Lua integers; Single and Double both become floats.
    case VarType::Long: lua_pushinteger(L, value.toLong()); return;
    case VarType::Single:
    case VarType::Double: lua_pushnumber(L, value.toDouble()); return;
    case VarType::Boolean: lua_pushboolean(L, value.toBool()); return;
    case VarType::String: lua_pushlstring(L, value.string().data(), value.string().size()); return;
    case VarType::Date: pushDate(L, value.toDate().days); return;
    case VarType::Error:
      // The missing-parameter error is pushed as the shared Missing global, so scripts can test it
      // with ==. Any other code gets a fresh error value.
      if (value.isMissing())
        lua_rawgeti(L, LUA_REGISTRYINDEX, ctx.missingValue);
      else
        pushErrorValue(L, value.errorValue().code);
      return;
    case VarType::Object: pushObject(L, value.object()); return;
    case VarType::Array: pushArray(L, value.array()); return;
  }
  // Reached only for a type the switch does not list; it still pushes one value, so the caller
  // finds exactly one result.
  lua_pushnil(L);
}

void pushDate(lua_State* L, double days) {
  // Each call makes a new userdata, so Dates rely on __eq for equality, not identity.
  auto* box = static_cast<DateBox*>(lua_newuserdatauv(L, sizeof(DateBox), 0));
  box->days = days;
  lua_rawgeti(L, LUA_REGISTRYINDEX, context(L).dateMeta);
  lua_setmetatable(L, -2);
}

void pushErrorValue(lua_State* L, std::int32_t code) {
  auto* box = static_cast<ErrorBox*>(lua_newuserdatauv(L, sizeof(ErrorBox), 0));
  box->code = code;
  lua_rawgeti(L, LUA_REGISTRYINDEX, context(L).errorValueMeta);
  lua_setmetatable(L, -2);
}

void openValues(lua_State* L) {
  // Each registry ref is stored in the context as its metatable is made, because pushDate,
  // pushErrorValue and pushVariant read these refs. The Missing global needs errorValueMeta before
  // it is created.
  Context& ctx = context(L);
  static const luaL_Reg dateFunctions[] = {
      {"__tostring", boundary<dateToString>}, {"__eq", boundary<dateEquals>},
      {"__lt", boundary<dateLess>},           {"__le", boundary<dateLessOrEqual>},
      {"__add", boundary<dateAdd>},           {"__sub", boundary<dateSubtract>},
      {"__index", boundary<dateIndex>},       {nullptr, nullptr}};
  // newMetatable leaves the metatable on the stack, hence the pop after it.
  ctx.dateMeta = newMetatable(L, kDateMeta, dateFunctions);
  lua_pop(L, 1);

  static const luaL_Reg errorValueFunctions[] = {{"__tostring", boundary<errorValueToString>},
                                                 {"__eq", boundary<errorValueEquals>},
                                                 {"__index", boundary<errorValueIndex>},
                                                 {nullptr, nullptr}};
  ctx.errorValueMeta = newMetatable(L, kErrorValueMeta, errorValueFunctions);
  lua_pop(L, 1);

  static const luaL_Reg nullFunctions[] = {{"__tostring", nullToString}, {nullptr, nullptr}};
  ctx.nullMeta = newMetatable(L, kNullMeta, nullFunctions);
  // The insert puts a fresh zero-byte userdata below the metatable, and setmetatable pops the
  // metatable onto it. One copy goes to the registry for pushVariant and the other becomes the
  // global Null.
  lua_newuserdatauv(L, 0, 0);
  lua_insert(L, -2);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  ctx.nullValue = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_setglobal(L, "Null");

  // Missing is the error value for kParamNotFound, kept in the registry for pushVariant and also
  // published as a global.
  pushErrorValue(L, kParamNotFound);
  lua_pushvalue(L, -1);
  ctx.missingValue = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_setglobal(L, "Missing");

  static const luaL_Reg byRefFunctions[] = {{"__index", byRefIndex},
                                            {"__newindex", byRefNewIndex},
                                            {"__tostring", byRefToString},
                                            {nullptr, nullptr}};
  ctx.byRefMeta = newMetatable(L, kByRefMeta, byRefFunctions);
  lua_pop(L, 1);
  lua_pushcfunction(L, makeByRef);
  lua_setglobal(L, "ByRef");

  lua_pushcfunction(L, boundary<makeDate>);
  lua_setglobal(L, "CDate");
  lua_pushcfunction(L, boundary<makeErrorValue>);
  lua_setglobal(L, "CVErr");
  // Whatever tonumber holds now becomes upvalue 1 of the replacement, which passes every non-Date
  // argument on to it.
  lua_getglobal(L, "tonumber");
  lua_pushcclosure(L, tonumberWithDates, 1);
  lua_setglobal(L, "tonumber");
}

}  // namespace till::script::detail
