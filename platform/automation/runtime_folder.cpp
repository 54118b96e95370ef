/*
 * Finds and checks this user's runtime folder and builds on it: socket paths by pid, socket
 * addresses, the same-user check on a connected socket, and the list of live servers found by
 * scanning its "<pid>.sock" entries, newest first.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/automation/internal/remote_internal.h"
#include "platform/automation/remote.h"

namespace till {

namespace {
constexpr const char* kSource = "Automation";
constexpr mode_t kPrivateFolder = 0700;
}  // namespace

// The mkdir result is ignored because the folder may already exist; lstat, not stat, is used, so a
// symbolic link fails S_ISDIR and is refused.
std::string runtimeFolder() {
  std::string folder;
  if (const char* given = std::getenv("TILL_RUNTIME_DIR"); given && *given) {
    folder = given;
  } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    folder = std::string(xdg) + "/till";
  } else {
    folder = "/tmp/till-" + std::to_string(::geteuid());
  }
  ::mkdir(folder.c_str(), kPrivateFolder);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw AutomationError(err::kPermissionDenied, kSource, "the runtime folder " + folder + " cannot be made");
  // Sockets in a folder someone else controls could be swapped for theirs.
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    throw AutomationError(err::kPermissionDenied, kSource,
                          "the runtime folder " + folder + " belongs to another user or is writable by others");
  return folder;
}

namespace remote {

std::string socketPathOf(pid_t pid) { return runtimeFolder() + "/" + std::to_string(pid) + ".sock"; }

sockaddr_un socketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminating NUL, and the address is zeroed, so the copy leaves it
  // terminated.
  if (path.size() >= sizeof address.sun_path)
    throw AutomationError(err::kPermissionDenied, kSource, "the socket path " + path + " is too long");
  path.copy(address.sun_path, path.size());
  return address;
}

// SO_PEERCRED gives the peer's credentials from when it connected; pid is filled only when a
// pointer is given.
bool peerIsThisUser(int fd, pid_t* pid) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  if (pid) *pid = credentials.pid;
  return credentials.uid == ::geteuid();
}

// The stem must be all digits and positive, since strtol must stop at its end. kill with signal 0
// only probes: ESRCH means no such process, so the socket is deleted, while other errors keep the
// entry. A folder that cannot be opened gives an empty list. Servers are sorted by the socket
// file's last write time, newest first.
std::vector<RunningServer> runningServers() {
  std::vector<RunningServer> servers;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(runtimeFolder(), ec)) {
    const auto& path = entry.path();
    if (path.extension() != ".sock") continue;
    char* end = nullptr;
    const std::string stem = path.stem().string();
    const long pid = std::strtol(stem.c_str(), &end, 10);
    if (!end || *end || pid <= 0) continue;
    if (pid == ::getpid()) continue;  // this process's objects are found in-process
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
      std::filesystem::remove(path, ec);  // left behind by a server that died
      continue;
    }
    servers.push_back({pid_t(pid), path.string(), entry.last_write_time(ec)});
  }
  std::sort(servers.begin(), servers.end(), [](const auto& a, const auto& b) { return a.started > b.started; });
  return servers;
}

}  // namespace remote
}  // namespace till
