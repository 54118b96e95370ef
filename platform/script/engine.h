// Engine: a Lua 5.4 interpreter whose scripts drive automation objects.
//
// Contract
//   An Engine owns one Lua state with the standard libraries and these globals:
//
//   CreateObject(progid), GetObject(path [, class])
//     as till::CreateObject / till::GetObject; they return objects.
//
//   Objects (a Dispatch seen from Lua)
//     obj.Prop          reads a property that takes no parameters;
//     obj.Prop = v      writes it (a put by reference when v is an object and
//                       the member takes one, or when the member has no other put);
//     obj.Member(...)   any other member (a method, or a property with
//     obj:Member(...)   parameters, even only optional ones) is called and
//                       returns its result, one value (nil for a member that
//                       gives none), so calls nest as they read:
//                       ws.Range(ws.Cells(7, 2), ws.Cells(12, 10)).
//                       A first argument that is the object itself is taken
//                       as the colon form's self.
//     obj(...)          calls the object's default member;
//     obj[k]            reads the default member with the one argument k.
//     By-reference arguments: every parameter is by reference, but a caller
//     sees an argument's final value only where it asks for it:
//       - ByRef(v) makes a box whose field `value` holds v; passed as an
//         argument it passes its value, and the call stores the argument's
//         final value back into box.value:
//           local where = ByRef("$C$12:$C$14")
//           dy3.xsbh(where, Pth)      -- where.value is now "$C$12"
//       - named arguments: a call whose last argument is a table with string
//         keys passes them by name (matched case-insensitively by the
//         member); their final values are written back into that table (into
//         the box, for a value given as a ByRef box).
//     A box passed anywhere else (a property put, a value inside a table)
//     passes its value and is not updated.
//     Two objects are == when they are the same Dispatch; tostring(obj) gives
//     "Object(Type)" ("Nothing" for the empty object). Any use of Nothing's
//     members raises error 91.
//
//   Values between Lua and variants
//     nil <-> Empty; boolean <-> Boolean; string <-> String;
//     a Lua integer -> Long when it fits 32 bits, else Double; a float -> Double;
//     Integer and Long -> Lua integer; Single and Double -> Lua float (an
//       integral Double stays a float: math.type tells the variant's kind);
//     Null <-> the global `Null`; Nothing <-> the global `Nothing`;
//     a ByRef box -> its value;
//     Missing (an optional argument left out) <-> the global `Missing`;
//       nil passed at a position is Empty, not left out;
//     Error <-> an error value with field `code` (CVErr(code) makes one);
//     Date <-> a Date value: CDate(text, days or Date) makes one,
//       tostring gives the variant text form ("2026-12-13 8:05:00"),
//       ==, <, <= compare, date + days and date - days give dates,
//       date - date gives days, d.days and tonumber(d) give the day number;
//     a 1-D array -> a Lua sequence (element at the lower bound first);
//     a 2-D array -> a table of rows, each a sequence of its columns;
//     a Lua sequence -> a 0-based 1-D array, except that a non-empty sequence
//       of sequences -> a 1-based 2-D array (rows x widest row), as a range
//       takes values; any other Lua value (function, table with other keys
//       in a value position) raises error 13.
//
//   Errors
//     An AutomationError raised by an object becomes a Lua error whose value
//     is a table with `number`, `description` and `source`; tostring gives
//     "error <number>: <description>". pcall catches it. Error(number
//     [, description]) raises one from a script.
//
//   OnMsgBox(fn)
//     fn(text, buttons, title) receives every message box a called object
//     shows (see message_boxes.h) and returns the button value; a non-number
//     answer means the default button. OnMsgBox(nil) removes it. While the
//     engine lives with a handler installed it holds the process-wide hook;
//     destroying the engine restores the hook it replaced. An error raised by
//     fn reaches the object that showed the box as that error.
//
//   run / runFile
//     An uncaught automation error is thrown as till::AutomationError; any
//     other uncaught Lua error as ScriptError with the message and traceback.
//     A Lua error never unwinds C++ frames, and C++ exceptions never cross
//     the Lua library.
//
//   An Engine is used from one thread at a time.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/variant.h"

namespace till::script {

// A script failed with a Lua error that is not an automation error.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Runs a chunk of Lua text and returns its results as variants.
  std::vector<Variant> run(std::string_view code, std::string_view chunkName = "=script");

  // Runs a file with the global `arg` set as the standalone interpreter sets
  // it: arg[0] the script path, arg[1..n] the arguments.
  std::vector<Variant> runFile(const std::string& path, const std::vector<std::string>& args = {});

  void setGlobal(std::string_view name, const Variant& value);
  Variant global(std::string_view name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace till::script
