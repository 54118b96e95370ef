// The values a message box speaks, as the original platform's MsgBox named
// them (vbOKOnly ... vbContinue).
//
// Contract
//   A caller passes a style value whose low four bits choose the button set
//   (kOKOnly ... kCancelTryAgainContinue); the box answers with the value of
//   the button pressed (kOK ... kContinue). The object model's MsgBox and the
//   script layer's boxes both use these, so one name means one value.
#pragma once

namespace till::vb {

// Button sets.
inline constexpr int kOKOnly = 0;
inline constexpr int kOKCancel = 1;
inline constexpr int kAbortRetryIgnore = 2;
inline constexpr int kYesNoCancel = 3;
inline constexpr int kYesNo = 4;
inline constexpr int kRetryCancel = 5;
inline constexpr int kCancelTryAgainContinue = 6;

// Answers: the button pressed.
inline constexpr int kOK = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAbort = 3;
inline constexpr int kRetry = 4;
inline constexpr int kIgnore = 5;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
inline constexpr int kTryAgain = 10;
inline constexpr int kContinue = 11;

}  // namespace till::vb
