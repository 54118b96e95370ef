// Message boxes shown by automation objects while a script drives them.
//
// Contract
//   An object that shows a modal message box (the spreadsheet application's
//   message service, the business library through it) calls
//   showMessageBox(text, buttons, title) and gets back the value of the
//   button that was pressed.
//
//   `buttons` is the style value the original platform's message box took:
//   the low four bits choose the button set (0 OK, 1 OK/Cancel,
//   2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel,
//   6 Cancel/Try Again/Continue), bits 8-11 which of them is the default
//   (0 the first, 1 the second, 2 the third); icon and modality bits are
//   ignored here.
//
//   One process-wide hook receives every box. A running script installs one
//   with OnMsgBox(fn) (the Lua binding calls setMessageBoxHook); tests and
//   the host may install their own. Without a hook, the box is written to
//   standard error as "[MsgBox] title: text" ("[MsgBox] text" when the title
//   is empty) and answered with the set's default button.
//
//   The spreadsheet application reaches this through its message service: a
//   till::sheet::MessageService whose show() returns showMessageBox(text,
//   buttons, title), installed on the Application of a process that runs
//   scripts (tillscript, the host's macro runner).
//
//   The hook is called on the thread that shows the box; installing and
//   replacing it is thread-safe, and a hook may itself install another.
#pragma once

#include <functional>
#include <string>

#include "platform/automation/message_box_values.h"

namespace till::script {

// Receives a box (text, style value, title) and returns the pressed button.
using MessageBoxHandler = std::function<int(const std::string& text, int buttons, const std::string& title)>;

// Installs the process-wide hook and returns the one it replaces; an empty
// handler brings back the default (standard error, default button).
MessageBoxHandler setMessageBoxHook(MessageBoxHandler handler);

// Shows a box through the hook, or the default way when none is installed.
int showMessageBox(const std::string& text, int buttons, const std::string& title = {});

// The default way, whatever hook is installed: standard error, default button.
int showMessageBoxOnStandardError(const std::string& text, int buttons, const std::string& title = {});

// The default button of a style value: the button its default-button bits
// name within its button set (the first one when they name none).
int defaultButton(int buttons);

}  // namespace till::script
