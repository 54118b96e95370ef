// Translations of Jet statements, cached by their text or by their shape.
//
// Contract
//   translated(text) returns the Translation of `text` (jet_translate.h),
//   translating it on first use and keeping it for the process (bounded: the
//   cache is emptied when it grows past its limit). Statements that differ
//   only in their text literals share one translation whenever the literals
//   are plain parameters of it; each gets its own texts as parameters. A
//   statement the dialect refuses throws AutomationError with the
//   translator's provider number and message. Thread-safe.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/internal/jet_translate.h"

namespace till::ado {

// One cache per dialect.
std::shared_ptr<const jet::Translation> translated(const std::string& text, jet::Dialect dialect = jet::Dialect::Sqlite);

}  // namespace till::ado
