/*
 * Sends message boxes to a replaceable process-wide handler, or prints them on standard error and
 * answers with the style's default button when no handler is set. setMessageBoxHook swaps the
 * handler under a mutex and returns the previous one. showMessageBox copies the handler under that
 * mutex and calls the copy unlocked. defaultButton decodes a style: the low four bits pick a
 * button set, and bits 8 to 11 pick which button in that set is the default.
 */
#include "platform/script/message_boxes.h"

#include <array>
#include <iostream>
#include <mutex>

namespace till::script {

namespace {

constexpr int kButtonSetMask = 0xF;
constexpr int kDefaultButtonMask = 0xF00;
constexpr int kDefaultButtonShift = 8;
constexpr std::size_t kMaxButtons = 3;

struct ButtonSet {
  std::array<int, kMaxButtons> buttons;
  std::size_t count;
};

// Indexed by the style's low four bits.
constexpr std::array<ButtonSet, 7> kButtonSets = {{
    {{vb::kOK, 0, 0}, 1},
    {{vb::kOK, vb::kCancel, 0}, 2},
    {{vb::kAbort, vb::kRetry, vb::kIgnore}, 3},
    {{vb::kYes, vb::kNo, vb::kCancel}, 3},
    {{vb::kYes, vb::kNo, 0}, 2},
    {{vb::kRetry, vb::kCancel, 0}, 2},
    {{vb::kCancel, vb::kTryAgain, vb::kContinue}, 3},
}};

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

MessageBoxHandler& hook() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

MessageBoxHandler setMessageBoxHook(MessageBoxHandler handler) {
  std::lock_guard lock(hookMutex());
  // After the swap, handler holds the old hook, which is returned so a caller can put it back.
  std::swap(hook(), handler);
  return handler;
}

int showMessageBox(const std::string& text, int buttons, const std::string& title) {
  MessageBoxHandler handler;
  {
    // Called outside the lock, so that the hook may show boxes or replace itself.
    std::lock_guard lock(hookMutex());
    handler = hook();
  }
  if (!handler) return showMessageBoxOnStandardError(text, buttons, title);
  return handler(text, buttons, title);
}

int showMessageBoxOnStandardError(const std::string& text, int buttons, const std::string& title) {
  std::cerr << "[MsgBox] " << (title.empty() ? "" : title + ": ") << text << std::endl;
  return defaultButton(buttons);
}

int defaultButton(int buttons) {
  const auto setIndex = static_cast<std::size_t>(buttons & kButtonSetMask);
  // A set number with no table entry answers OK.
  if (setIndex >= kButtonSets.size()) return vb::kOK;
  const ButtonSet& set = kButtonSets[setIndex];
  const auto chosen = static_cast<std::size_t>((buttons & kDefaultButtonMask) >> kDefaultButtonShift);
  // For example, style 0x103 picks set 3 and its second button; an index past the set's count
  // falls back to the first button.
  return set.buttons[chosen < set.count ? chosen : 0];
}

}  // namespace till::script
