/*
 * Writes or removes the class registry entry that starts this program, by absolute quoted path
 * with the embedding flag, as a local server.
 */
#include "host/registration.h"

#include <filesystem>

#include "host/host.h"
#include "platform/automation/class_registry.h"
#include "platform/spreadsheet/by_name.h"

namespace till::host {

void registerHost(const std::string& program) {
  ClassEntry entry;
  entry.progId = kApplicationClass;
  entry.clsid = kApplicationClsid;
  entry.kind = ServerKind::LocalServer;
  entry.server = "\"" + std::filesystem::absolute(program).lexically_normal().string() + "\" " + kEmbeddingFlag;
  // A spreadsheet application is created only to read its interface id and type description.
  auto application = sheet::Application::create();
  const TypeInfo& type = sheet::applicationObject(application)->typeInfo();
  entry.iid = type.iid;
  entry.typeDescription = describeType(type);
  ClassRegistry::add(entry);
}

void unregisterHost() { ClassRegistry::remove(kApplicationClsid); }

}  // namespace till::host
