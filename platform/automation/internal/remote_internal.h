// Pieces shared by the server and client sides of out-of-process calls.
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/automation/class_registry.h"
#include "platform/automation/remote.h"

namespace till::remote {

inline constexpr const char* kSource = "Automation";

// "<runtime folder>/<pid>.sock".
std::string socketPathOf(pid_t pid);
sockaddr_un socketAddress(const std::string& path);
// Whether the process at the other end of `fd` runs as this user; its pid in *pid.
bool peerIsThisUser(int fd, pid_t* pid = nullptr);

struct RunningServer {
  pid_t pid;
  std::string socketPath;
  std::filesystem::file_time_type started;
};
// The servers of this user other than this process, newest first. Sockets
// of processes that have ended are removed on the way.
std::vector<RunningServer> runningServers();

// Binds to an object of the server at `socketPath`; nullptr when it has none.
// Throws AutomationError 462 when the server cannot be reached.
ObjectRef bindAt(const std::string& socketPath, BindKind kind, const std::string& name);

// The first running server's object of that class or file, or nullptr.
ObjectRef findRunningClass(std::string_view className);
ObjectRef findRunningFile(const std::string& normalisedPath);

// Starts the local server of `entry` and binds to a new object of its class.
ObjectRef createOnLocalServer(const ClassEntry& entry);

}  // namespace till::remote
