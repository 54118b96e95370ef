/*
 * Maps runtime error numbers to their standard texts, and throws an AutomationError whose
 * description is that text.
 */
#include "platform/automation/automation_error.h"

namespace till {

// This is a plain switch on the err constants. Any number without a case falls to the default
// text: kSpreadsheetOperationFailed (1004) is one, and 1004 gives "Application-defined or
// object-defined error".
std::string standardErrorText(int number) {
  switch (number) {
    case err::kInvalidProcedureCall: return "Invalid procedure call or argument";
    case err::kOverflow: return "Overflow";
    case err::kSubscriptOutOfRange: return "Subscript out of range";
    case err::kDivisionByZero: return "Division by zero";
    case err::kTypeMismatch: return "Type mismatch";
    case err::kObjectNotSet: return "Object variable or With block variable not set";
    case err::kInvalidUseOfNull: return "Invalid use of Null";
    case err::kCannotCreateObject: return "ActiveX component can't create object";
    case err::kFileOrClassNotFound: return "File name or class name not found during Automation operation";
    case err::kObjectDoesNotSupport: return "Object doesn't support this property or method";
    case err::kArgumentNotOptional: return "Argument not optional";
    case err::kWrongArgumentCount: return "Wrong number of arguments or invalid property assignment";
    case err::kNoCurrentRecord:
      return "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
             "current record.";
    case err::kObjectClosed: return "Operation is not allowed when the object is closed.";
    case err::kObjectAlreadyOpen: return "Operation is not allowed when the object is open.";
    case err::kNotImplemented: return "Not implemented";
    default: return "Application-defined or object-defined error";
  }
}

// The description is always the standard text for the number. A caller that needs its own wording,
// such as a file name, constructs AutomationError directly, as the ado and registry code does.
void raiseError(int number, std::string source) {
  throw AutomationError(number, std::move(source), standardErrorText(number));
}

}  // namespace till
