// A local server for the out-of-process tests: class "TillTest.Remote".
//   remote_test_server              serves (as CreateObject starts it); ends when no client holds anything
//   remote_test_server --hold N     a client: binds to the running server, makes N children,
//                                   says "holding" and waits to be killed
//   remote_test_server --stamp N    a client: calls Stamp(1) N times, prints the last place
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/automation/dispatch_table.h"
#include "platform/automation/objects.h"
#include "platform/automation/remote.h"

namespace {

using namespace till;

// Counts the Child objects alive in this process. Each constructor increments it and each
// destructor decrements it. LiveChildren reads it.
std::atomic<int> liveChildren{0};

class Child : public DispatchObject<Child> {
 public:
  explicit Child(std::string name = "") : name_(std::move(name)) { ++liveChildren; }
  ~Child() override { --liveChildren; }
  static const DispatchTable<Child>& dispatchTable() {
    // Name is the default member, so reading the object itself gives its name.
    static const auto table = DispatchTable<Child>("Child", "").property("Name", &Child::name).defaultMember("Name");
    return table;
  }
  std::string name() const { return name_; }

 private:
  std::string name_;
};

class Remote : public DispatchObject<Remote> {
 public:
  static const DispatchTable<Remote>& dispatchTable() {
    static const auto table =
        DispatchTable<Remote>("_Remote", "{5A1C0DE0-0000-4000-8000-0000000000E1}")
            .method("Echo", &Remote::echo, {"Value"})
            .method("Swap", &Remote::swap, {"Left", "Right"})
            .method("Bump", &Remote::bump, {"Count"})
            .method("Describe", &Remote::describe, {"First", "Second", "Third"})
            .method("Fail", &Remote::fail, {"Number", "Description"})
            .method("MakeChild", &Remote::makeChild, {"Name"})
            .method("NameOf", &Remote::nameOf, {"Child"})
            .method("Stamp", &Remote::stamp, {"Milliseconds"})
            .property("LiveChildren", &Remote::live)
            .property("Overlaps", &Remote::overlaps)
            .property("ProcessId", &Remote::processId);
    return table;
  }
  // The argument is taken by value and returned unchanged. The tests use this to compare what went
  // out with what came back.
  Variant echo(Variant value) { return value; }
  // Both parameters are Variant&, so the swapped values go back to the caller's variables.
  void swap(Variant& left, Variant& right) { std::swap(left, right); }
  void bump(std::int32_t& count) { ++count; }
  std::string describe(std::string first, std::optional<std::string> second, std::optional<std::string> third) {
    return first + "," + second.value_or("-") + "," + third.value_or("-");
  }
  // The number, source and description given here are what the client reads from the error.
  void fail(std::int32_t number, std::string description) { throw AutomationError(number, "TillTest", description); }
  ObjectRef makeChild(std::string name) { return std::make_shared<Child>(name); }
  // A Nothing argument arrives as an empty ObjectRef, so the name lookup is skipped.
  std::string nameOf(ObjectRef child) { return child ? child->get("Name").toText() : "Nothing"; }
  // Sleeps, then gives the call's place in the order of completed calls.
  std::int32_t stamp(std::int32_t milliseconds) {
    // exchange sets busy_ and returns the old value. If another Stamp was already inside the
    // method, the overlap is counted.
    if (busy_.exchange(true)) ++overlaps_;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    busy_ = false;
    // Each completed call takes the next place in the order, starting at 1.
    return ++stamps_;
  }
  std::int32_t live() const { return liveChildren; }
  std::int32_t overlaps() const { return overlaps_; }
  std::int32_t processId() const { return std::int32_t(::getpid()); }

 private:
  std::atomic<bool> busy_{false};
  std::int32_t overlaps_ = 0, stamps_ = 0;
};

// Calls Stamp(1) `count` times and prints the last place it got.
int stampMany(int count) {
  // Binds to the server already running for the class, which the test started through
  // CreateObject.
  ObjectRef remote = GetObject("", "TillTest.Remote");
  Variant last;
  for (int i = 0; i < count; ++i) last = remote->call("Stamp", {1});
  std::cout << last.toLong() << std::endl;
  return 0;
}

int hold(int count) {
  ObjectRef remote = GetObject("", "TillTest.Remote");
  std::vector<Variant> children;
  // The vector keeps every child referenced until the process is killed.
  for (int i = 0; i < count; ++i) children.push_back(remote->call("MakeChild", {"held"}));
  std::cout << "holding" << std::endl;
  // pause() is inside a loop, so a signal that does not end the process just waits again.
  for (;;) ::pause();
}

}  // namespace

// "--hold N" and "--stamp N" run this program as a client. Any other arguments, including
// "-Embedding", make it serve.
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--hold") return hold(std::atoi(argv[2]));
  if (argc == 3 && std::string(argv[1]) == "--stamp") return stampMany(std::atoi(argv[2]));
  WorkQueue queue;
  auto root = std::make_shared<Remote>();
  // A bind by class to "TillTest.Remote", in any case, gets the one root object. A file bind, or
  // any other name, gets nullptr.
  RemoteServer server(queue, [&](BindKind kind, const std::string& name) -> ObjectRef {
    return kind != BindKind::File && namesEqual(name, "TillTest.Remote") ? root : nullptr;
  });
  // When the server becomes idle, stopping the queue lets run() return, and main then ends the
  // process.
  server.setIdleHandler([&] { queue.stop(); });
  announceReady();
  // Runs the queue's work on this thread until the idle handler stops it.
  queue.run();
  return 0;
}
