// AutomationError: a failure reported to whoever called an automation object.
//
// Contract
//   A layer throws AutomationError inside itself; the by-name boundary
//   (Dispatch::invoke, the Lua binding, tillscript) hands it to the caller
//   unchanged, as the original platform handed back an exception record.
//   `number` is the error number users of this kind of system know (the
//   constants below); `source` names the object or provider that raised it;
//   `description` is the human text. Expected outcomes (a row not found, a
//   search that matches nothing) are values, never AutomationErrors.
#pragma once

#include <stdexcept>
#include <string>

namespace till {

// Error numbers shared by every layer.
namespace err {
inline constexpr int kOverflow = 6;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kInvalidUseOfNull = 94;
inline constexpr int kObjectNotSet = 91;
inline constexpr int kInvalidProcedureCall = 5;
inline constexpr int kCannotCreateObject = 429;
inline constexpr int kObjectDoesNotSupport = 438;   // property or method not supported
inline constexpr int kWrongArgumentCount = 450;
inline constexpr int kArgumentNotOptional = 449;
inline constexpr int kFileOrClassNotFound = 432;
inline constexpr int kSpreadsheetOperationFailed = 1004;
inline constexpr int kNoCurrentRecord = 3021;
inline constexpr int kObjectClosed = 3704;
inline constexpr int kObjectAlreadyOpen = 3705;
inline constexpr int kNotImplemented = 32765;  // member declared, its work comes later
}  // namespace err

class AutomationError : public std::runtime_error {
 public:
  AutomationError(int number, std::string source, std::string description)
      : std::runtime_error(description),
        number_(number),
        source_(std::move(source)),
        description_(std::move(description)) {}

  int number() const noexcept { return number_; }
  const std::string& source() const noexcept { return source_; }
  const std::string& description() const noexcept { return description_; }

 private:
  int number_;
  std::string source_;
  std::string description_;
};

// The standard text of a runtime error number ("Overflow", "Type mismatch", ...),
// or "Application-defined or object-defined error" for numbers without one.
std::string standardErrorText(int number);

// Throws AutomationError(number, source, standardErrorText(number)).
[[noreturn]] void raiseError(int number, std::string source = "tillkit");

}  // namespace till
