// Calls between processes: a test server started through CreateObject.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/automation/class_registry.h"
#include "platform/automation/objects.h"
#include "platform/automation/remote.h"
#include "tests/support/processes.h"
#include "tests/support/test_support.h"

// The environment is passed to posix_spawn, so helper processes inherit TILL_REGISTRY and
// TILL_RUNTIME_DIR from SetUp and find the same server.
extern char** environ;

namespace till {
namespace {

using testing::errorOf;
using testing::eventually;
// This alias takes a pid and reports whether that process still runs. The tests poll it with
// eventually.
constexpr auto alive = testing::processAlive;

constexpr const char* kClass = "TillTest.Remote";

// An object of this process.
class Local : public Dispatch {
 public:
  const TypeInfo& typeInfo() const override {
    static const TypeInfo type{"Local", "", {}};
    return type;
  }

 protected:
  Variant invokeMember(const MemberInfo&, InvokeKind, std::span<Variant* const>) override { return Variant(); }
};

// A helper process with its standard output on a pipe.
struct Helper {
  pid_t pid = -1;
  FILE* out = nullptr;
  // The child's standard output is redirected to the pipe's write end, and the child's copy of the
  // read end is closed. The parent then closes its write end, so reading sees end of file once the
  // child exits. argv[0] must be a full path, because posix_spawn does not search PATH.
  Helper(const std::vector<std::string>& args) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out = ::fdopen(fds[0], "r");
  }
  // Reads one line, including its newline and at most 255 characters. It returns an empty string
  // at end of file or on error.
  std::string line() {
    char buf[256] = {};
    return std::fgets(buf, sizeof buf, out) ? std::string(buf) : std::string();
  }
  // Blocks until the child exits, then clears pid so the destructor does not kill it again.
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
  // A helper still running when the test ends is killed and reaped, so it cannot outlive the test.
  ~Helper() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      wait();
    }
    std::fclose(out);
  }
};

class RemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX with a unique name and creates the folder. The registry and the
    // runtime folder both live under it.
    char pattern[] = "/tmp/remote_test_XXXXXX";
    folder_ = ::mkdtemp(pattern);
    ::setenv("TILL_REGISTRY", (folder_ + "/registry").c_str(), 1);
    ::setenv("TILL_RUNTIME_DIR", (folder_ + "/run").c_str(), 1);
    ClassEntry entry;
    entry.progId = kClass;
    entry.clsid = "{5A1C0DE0-0000-4000-8000-0000000000E0}";
    entry.kind = ServerKind::LocalServer;
    // The server path is quoted because it may contain spaces. -Embedding follows it as an
    // argument.
    entry.server = std::string("\"") + TILL_REMOTE_SERVER_PATH + "\" -Embedding";
    ClassRegistry::add(entry);
    // CreateObject starts the server process for the class. serverProcessOf then reports that
    // process's pid.
    remote_ = CreateObject(kClass);
    pid_ = serverProcessOf(remote_);
  }
  void TearDown() override {
    // The reference is released first. The server is then killed if it is still alive, and the
    // test waits until it is gone, so the next test starts a new server.
    remote_.reset();
    if (alive(pid_)) ::kill(pid_, SIGKILL);
    eventually([&] { return !alive(pid_); });
    ::unsetenv("TILL_REGISTRY");
    ::unsetenv("TILL_RUNTIME_DIR");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during TearDown.
    std::filesystem::remove_all(folder_, ec);
  }

  std::string folder_;
  ObjectRef remote_;
  pid_t pid_ = 0;
};

TEST_F(RemoteTest, TheServerIsAnotherProcessStartedForTheClass) {
  ASSERT_GT(pid_, 0);
  EXPECT_NE(pid_, ::getpid());
  // ProcessId is the server's own getpid(), so it matches the pid reported for the remote object.
  EXPECT_EQ(remote_->get("ProcessId").toLong(), pid_);
  EXPECT_EQ(remote_->typeInfo().name, "_Remote");
  // A running server is found by its class, as the same object.
  EXPECT_EQ(GetObject("", kClass), remote_);
  EXPECT_EQ(errorOf([] { GetObject("", "TillTest.Nobody"); }), err::kCannotCreateObject);
}

TEST_F(RemoteTest, EveryKindOfValueRoundTrips) {
  // list arrays index from 0. grid arrays index from 1 in each dimension. grid.at(2, 2) is left at
  // its default value.
  VariantArray list = VariantArray::list(3);
  list.at(0) = Variant(std::int16_t(7));
  list.at(1) = Variant("七");
  list.at(2) = Variant::null();
  VariantArray grid = VariantArray::grid(2, 2);
  grid.at(1, 1) = Variant(1.5);
  grid.at(1, 2) = Variant(true);
  grid.at(2, 1) = Variant(Variant(list));  // an array inside an array
  // The cases cover the range ends of Integer and Long, a Single, a Date, text with an embedded
  // NUL byte, error and Nothing values, and nested arrays.
  const Variant cases[] = {
      Variant(),
      Variant::null(),
      Variant(std::int16_t(-32768)),
      Variant(std::int32_t(2147483647)),
      Variant(1.25f),
      Variant(-0.1),
      Variant::date(46000.75),
      Variant("销售 C12"),
      Variant(std::string("a\0b", 3)),
      Variant(true),
      Variant(false),
      Variant::error(2007),
      Variant::nothing(),
      Variant(list),
      Variant(grid),
  };
  for (const Variant& value : cases) {
    Variant back = remote_->call("Echo", {value});
    // The type must survive the round trip as well as the value. Streaming the value or its type
    // name identifies a failing case.
    EXPECT_EQ(back.type(), value.type()) << value.toText();
    EXPECT_TRUE(back.sameAs(value)) << typeName(value.type());
  }
}

TEST_F(RemoteTest, ArgumentsByReferenceComeBack) {
  Variant left("L"), right(std::int32_t(2));
  Variant* both[] = {&left, &right};
  // Both arguments are by reference, and the server swaps them, so each caller variable ends up
  // holding the other's value and type.
  remote_->invoke("Swap", InvokeKind::Method, both);
  EXPECT_TRUE(left.sameAs(Variant(std::int32_t(2))));
  EXPECT_TRUE(right.sameAs(Variant("L")));

  Variant count(std::int32_t(41));
  NamedArg named[] = {{"Count", &count}};
  // No positional arguments are passed. Count is given by name and still comes back changed: 41
  // becomes 42.
  remote_->invoke("Bump", InvokeKind::Method, {}, named);
  EXPECT_EQ(count.toLong(), 42);
}

TEST_F(RemoteTest, NamedAndOptionalArguments) {
  Variant first("a"), third("c"), nobody("x");
  Variant* positional[] = {&first};
  // Second and Third are optional. The server returns "-" for each one that was not passed.
  EXPECT_EQ(remote_->invoke("Describe", InvokeKind::Method, positional).toText(), "a,-,-");
  NamedArg named[] = {{"third", &third}};
  // "third" matches the parameter "Third" regardless of case.
  EXPECT_EQ(remote_->invoke("Describe", InvokeKind::Method, positional, named).toText(), "a,-,c");
  NamedArg unknown[] = {{"Fourth", &nobody}};
  EXPECT_EQ(errorOf([&] { remote_->invoke("Describe", InvokeKind::Method, positional, unknown); }), 448);
  EXPECT_EQ(errorOf([&] { remote_->call("Describe"); }), err::kArgumentNotOptional);
}

TEST_F(RemoteTest, ErrorsKeepNumberSourceAndDescription) {
  try {
    // Fail throws an AutomationError inside the server. The number, source and description all
    // reach this catch.
    remote_->call("Fail", {1004, "单元格被保护"});
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 1004);
    EXPECT_EQ(e.source(), "TillTest");
    EXPECT_EQ(e.description(), "单元格被保护");
  }
  EXPECT_EQ(errorOf([&] { remote_->call("NoSuchMember"); }), err::kObjectDoesNotSupport);
}

TEST_F(RemoteTest, ObjectsLiveWhileReferencedAndGoWhenReleased) {
  Variant child = remote_->call("MakeChild", {"小"});
  ASSERT_TRUE(child.isObject());
  // The child object is made in the server and belongs to the server's process.
  EXPECT_EQ(serverProcessOf(child.object()), pid_);
  EXPECT_EQ(remote_->get("LiveChildren").toLong(), 1);
  EXPECT_EQ(child.object()->get("Name").toText(), "小");
  // Handed back to its server, the reference is the server's own object again.
  EXPECT_EQ(remote_->call("NameOf", {child}).toText(), "小");
  // Nothing arrives at the server as a null ObjectRef, so NameOf answers "Nothing".
  EXPECT_EQ(remote_->call("NameOf", {Variant::nothing()}).toText(), "Nothing");
  // Dropping the only reference destroys the child in the server. The count is checked at once,
  // without polling.
  child = Variant();
  EXPECT_EQ(remote_->get("LiveChildren").toLong(), 0);
  // An object of this process cannot travel; the server's own can.
  EXPECT_EQ(errorOf([&] { remote_->call("NameOf", {Variant(std::make_shared<Local>())}); }), err::kTypeMismatch);
  // remote_ itself can be passed, but it has no Name member, so the get inside NameOf fails.
  EXPECT_EQ(errorOf([&] { remote_->call("NameOf", {Variant(remote_)}); }), err::kObjectDoesNotSupport);
}

TEST_F(RemoteTest, AClientKilledWhileHoldingReferencesFreesThem) {
  // The helper binds to this test's server, makes three children, and prints "holding".
  Helper holder({TILL_REMOTE_SERVER_PATH, "--hold", "3"});
  ASSERT_EQ(holder.line(), "holding\n");
  EXPECT_EQ(remote_->get("LiveChildren").toLong(), 3);
  ::kill(holder.pid, SIGKILL);
  holder.wait();
  // The server frees a dead client's references on its own, so the test polls until the count
  // reaches 0.
  EXPECT_TRUE(eventually([&] { return remote_->get("LiveChildren").toLong() == 0; }));
}

TEST_F(RemoteTest, TwoClientsAtOnceAreServedOneCallAtATime) {
  constexpr int kCalls = 200;
  // The helper calls Stamp at the same time as this loop. Each call sleeps 1 ms.
  Helper other({TILL_REMOTE_SERVER_PATH, "--stamp", std::to_string(kCalls)});
  std::int32_t last = 0;
  for (int i = 0; i < kCalls; ++i) {
    const std::int32_t place = remote_->call("Stamp", {1}).toLong();
    EXPECT_GT(place, last);  // this client's calls keep their order
    last = place;
  }
  // line() blocks until the helper prints its last place, which happens after all of its calls.
  const std::int32_t otherLast = std::stoi(other.line());
  other.wait();
  // Each Stamp call increments one shared counter. The last of the 2 × 200 calls gets place 400,
  // whichever client made it.
  EXPECT_EQ(std::max(last, otherLast), 2 * kCalls);  // every call was served
  // Zero overlaps means no two Stamp calls were inside the method at the same time.
  EXPECT_EQ(remote_->get("Overlaps").toLong(), 0);
}

TEST_F(RemoteTest, ACallToAServerThatHasGoneFailsWith462) {
  ::kill(pid_, SIGKILL);
  // The test waits until the process is gone, so the call below cannot reach a server that is
  // still dying.
  ASSERT_TRUE(eventually([&] { return !alive(pid_); }));
  EXPECT_EQ(errorOf([&] { remote_->get("LiveChildren"); }), err::kServerUnavailable);
}

TEST_F(RemoteTest, TheServerEndsWhenNoClientHoldsAnything) {
  remote_.reset();
  // With the last reference released, the server stops and exits.
  EXPECT_TRUE(eventually([&] { return !alive(pid_); }));
  // The server's socket file, named after its pid under the runtime folder, is removed when the
  // server ends.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/run/" + std::to_string(pid_) + ".sock"));
}

}  // namespace
}  // namespace till
