// The host's entry in the class registry: "Excel.Application" as a local server.
//
// Contract
//   registerHost(program) writes (or replaces) the entry whose server is
//   `program` started with "-Embedding" (an absolute path, quoted), with the
//   application's type description; unregisterHost() removes it. Both
//   throw AutomationError when the registry cannot be written.
#pragma once

#include <string>

namespace till::host {

inline constexpr const char* kApplicationClsid = "{7E11A0B5-3C2D-4E8F-9A61-5D0C2B7F4A10}";
inline constexpr const char* kEmbeddingFlag = "-Embedding";

void registerHost(const std::string& program);
void unregisterHost();

}  // namespace till::host
