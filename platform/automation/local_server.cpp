// Starting a local server when CreateObject asks for one of its classes.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/automation/internal/remote_internal.h"

namespace till::remote {

namespace {

constexpr const char* kLogName = "/server.log";

[[noreturn]] void cannotStart(const ClassEntry& entry, const std::string& why) {
  throw AutomationError(err::kCannotCreateObject, kSource,
                        standardErrorText(err::kCannotCreateObject) + ": " + entry.progId + " (" + why + ")");
}

// The words of a command line: split at spaces, double quotes group.
std::vector<std::string> splitCommand(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

// Runs in the grandchild: becomes the server process.
[[noreturn]] void becomeServer(const std::vector<std::string>& words, int readyFd, const std::string& log) {
  ::setsid();
  const int null = ::open("/dev/null", O_RDONLY);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (null >= 0) ::dup2(null, STDIN_FILENO);
  if (out >= 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
  }
  ::setenv(kReadyFdVariable, std::to_string(readyFd).c_str(), 1);
  std::vector<char*> argv;
  for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Starts the command detached from this process (it outlives us and is
// never our zombie) and returns the read end of its readiness pipe.
int startDetached(const ClassEntry& entry) {
  const std::vector<std::string> words = splitCommand(entry.server);
  if (words.empty()) cannotStart(entry, "its server has no command line");
  if (::access(words[0].c_str(), X_OK) != 0) cannotStart(entry, "its server " + words[0] + " cannot be run");
  const std::string log = runtimeFolder() + kLogName;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) cannotStart(entry, "no pipe");
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    cannotStart(entry, "cannot fork");
  }
  if (child == 0) {
    ::close(pipeFds[0]);
    // The write end must survive exec in the server.
    ::fcntl(pipeFds[1], F_SETFD, 0);
    if (::fork() == 0) becomeServer(words, pipeFds[1], log);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return pipeFds[0];
}

// Waits for "ready <pid>" on the pipe; 0 when the server ended or stayed silent.
pid_t awaitReady(int fd) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + kStartTimeout;
  std::string text;
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    text.append(buf, std::size_t(n));
  }
  if (!text.starts_with("ready ")) return 0;
  return pid_t(std::atol(text.c_str() + 6));
}

}  // namespace

ObjectRef createOnLocalServer(const ClassEntry& entry) {
  const int fd = startDetached(entry);
  const pid_t pid = awaitReady(fd);
  ::close(fd);
  if (pid <= 0) cannotStart(entry, "its server did not start; see " + runtimeFolder() + kLogName);
  ObjectRef object = bindAt(socketPathOf(pid), BindKind::Create, entry.progId);
  if (!object) cannotStart(entry, "its server made nothing");
  return object;
}

}  // namespace till::remote
