// Translations of Jet statements, cached by their text.
//
// Contract
//   translated(text) returns the Translation of `text` (jet_translate.h),
//   translating it on first use and keeping it for the process (bounded: the
//   cache is emptied when it grows past its limit). A statement the dialect
//   refuses throws AutomationError with the translator's provider number and
//   message. Thread-safe.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/internal/jet_translate.h"

namespace till::ado {

std::shared_ptr<const jet::Translation> translated(const std::string& text);

}  // namespace till::ado
