// Objects of other processes: serving them, finding them, calling them.
//
// Contract
//   The runtime folder of this user (runtimeFolder()) holds one Unix socket
//   per process that serves objects, named "<pid>.sock". It is
//   TILL_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/till, else
//   /tmp/till-<uid>; it is made with mode 0700 and refused (error 70,
//   permission denied) when another user owns it or others may write in it.
//   Servers accept only connections from processes of their own user.
//
//   RemoteServer serves objects to other processes. A client first binds:
//   to the running object of a class, to the object of an open file, or to
//   a new object of a class it asked this server to make (the server's
//   Binder answers each, or leaves it unanswered with nullptr). Every call
//   then names an object the client holds by its handle. The server's
//   sockets are read on its WorkQueue's thread, so every piece of work
//   (binds, calls, releases, the end of a client) happens on that one
//   thread, in arrival order, between the queue's other items. The server
//   is made and destroyed on that thread, or before run().
//   The server keeps each object it handed out alive while the client holds
//   a reference to it; the client's last release, or its end (a closed or
//   broken connection), lets it go. onIdle runs (on the queue) whenever the
//   last object held by any client is let go. afterCall (when set) runs
//   after each call and before its answer is sent, so a client that has its
//   answer knows that work is done (a host saves its documents there).
//
//   In any process, the automation layer reaches these servers on its own:
//   GetObject by class name or path asks the running servers (the newest
//   first) after this process's own running objects, and CreateObject of a
//   class registered as a local server starts its command line (split at
//   spaces, double quotes group) with TILL_READY_FD naming a pipe. The
//   server signals readiness with announceReady(); a server that ends or
//   stays silent for kStartTimeout makes CreateObject fail with 429.
//   A started server runs in a session of its own, its input from
//   /dev/null, its output appended to "server.log" in the runtime folder.
//
//   A reference to another process's object is a Dispatch: its members,
//   parameters and named arguments are the remote object's own; arguments
//   passed by reference come back changed; an AutomationError raised there
//   arrives with its number, source and description; a call to a process
//   that has gone raises 462. Objects of this process cannot be passed as
//   arguments to another (13); the other process's own objects can.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/automation/work_queue.h"

namespace till {

namespace err {
inline constexpr int kPermissionDenied = 70;
inline constexpr int kServerUnavailable = 462;  // the remote server machine does not exist or is unavailable
}  // namespace err

inline constexpr std::chrono::seconds kStartTimeout{15};
inline constexpr const char* kReadyFdVariable = "TILL_READY_FD";

std::string runtimeFolder();

enum class BindKind { Class, File, Create };

class RemoteServer {
 public:
  // Answers a bind on the queue's thread: the object, or nullptr for none.
  using Binder = std::function<ObjectRef(BindKind kind, const std::string& name)>;

  // Listens on "<runtime folder>/<pid>.sock". Throws AutomationError when
  // the socket cannot be made.
  RemoteServer(WorkQueue& queue, Binder binder);
  // Stops listening, removes the socket and drops every client.
  ~RemoteServer();
  RemoteServer(const RemoteServer&) = delete;
  RemoteServer& operator=(const RemoteServer&) = delete;

  const std::string& socketPath() const;
  // Objects handed out and not yet let go, over all clients (queue thread only).
  std::size_t heldObjects() const;
  void setIdleHandler(std::function<void()> onIdle);
  void setAfterCall(std::function<void()> afterCall);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Tells the process that started this one (through CreateObject) that its
// server is listening. Does nothing when no one waits.
void announceReady();

// The process that serves `object`, or 0 when it is an object of this process.
pid_t serverProcessOf(const ObjectRef& object);

// Binds to the object of class `className` in every running server that has
// one, newest first (GetObject gives only the first).
std::vector<ObjectRef> runningObjectsOfClass(const std::string& className);

}  // namespace till
