// Runs the tillscript program on script files and checks output and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Exit statuses the tests expect from tillscript: 1 for an uncaught automation error, 2 for a Lua
// runtime error, a syntax error or an unreadable script, and 64 when it is started with no script
// path.
constexpr int kExitAutomationError = 1;
constexpr int kExitScriptError = 2;
constexpr int kExitUsage = 64;

// What one run left behind: the exit status reported through the shell, or -1 when the process did
// not exit normally, plus everything it wrote to standard output and standard error.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Reads the whole file into a string by streaming its buffer.
std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A temporary folder with its own class registry holding the test server.
class Tillscript : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the current test's name, so different test
    // processes and different tests use different registries and script files.
    dir_ = fs::temp_directory_path() / ("tillscript-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // Every command line starts with this environment assignment, so tillregister and tillscript
    // both use the registry inside this folder; the trailing space separates it from the command
    // that follows.
    registry_ = "TILL_REGISTRY=" + (dir_ / "registry").string() + " ";
    // Registers the test server in that registry before each test, discarding its output; a
    // nonzero status stops the test here, because scripts creating TillTest.Counter need the
    // registration.
    ASSERT_EQ(std::system((registry_ + TILLREGISTER_PATH + " " + TILL_TEST_SERVER_PATH + " >/dev/null").c_str()), 0);
  }
  // Deletes the folder together with the registry, script and output files.
  void TearDown() override { fs::remove_all(dir_); }

  // Each call overwrites script.lua with the new text and runs tillscript on it, passing args as
  // further command-line words.
  Outcome run(const std::string& script, const std::string& args = "") {
    const fs::path file = dir_ / "script.lua";
    // The temporary stream is destroyed and flushed at the end of this statement, so the file is
    // complete before the command runs.
    std::ofstream(file) << script;
    return runCommand(std::string(TILLSCRIPT_PATH) + " " + file.string() + " " + args);
  }

  Outcome runCommand(const std::string& command) {
    const fs::path out = dir_ / "out", err = dir_ / "err";
    // The shell sends both streams into files in the folder, which are read back once the command
    // has finished; every call overwrites the previous out and err files.
    const int raw = std::system((registry_ + command + " >" + out.string() + " 2>" + err.string()).c_str());
    // WIFEXITED is false when a signal ended the process; such runs report -1, which matches none
    // of the expected statuses.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  }

  fs::path dir_;
  std::string registry_;
};

TEST_F(Tillscript, RunsAScriptThatChangesAByReferenceArgument) {
  // The expected line traced: Bump(5) leaves a count of 5, Bump on a ByRef holding 3 brings it to
  // 8 and leaves the previous count 5 in old.value, and calling the object itself yields 8. Both
  // command-line words arrive in arg and as the chunk's varargs, the second as UTF-8 text.
  Outcome o = run(
      "local counter = CreateObject('TillTest.Counter')\n"
      "counter.Bump(5)\n"
      "local old = ByRef(3)\n"
      "counter.Bump(old)\n"
      "print(old.value, counter.Count, counter(), #arg, arg[1], arg[2], ...)\n",
      "first 第二");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "5\t8\t8\t2\tfirst\t第二\tfirst\t第二\n");
  EXPECT_EQ(o.err, "");
}

// Passing text to Bump raises automation error 13. The script stops there, so only 'before' is
// printed and the status is 1.
TEST_F(Tillscript, ExitsWithTheNumberAndDescriptionOfAnUncaughtAutomationError) {
  Outcome o = run(
      "print('before')\n"
      "local counter = CreateObject('TillTest.Counter')\n"
      "counter.Bump('many')\n"
      "print('after')\n");
  EXPECT_EQ(o.status, kExitAutomationError);
  EXPECT_EQ(o.out, "before\n");
  EXPECT_NE(o.err.find("error 13: Type mismatch"), std::string::npos) << o.err;

  // Creating an unregistered class fails with automation error 429.
  o = run("CreateObject('No.Such.Class')");
  EXPECT_EQ(o.status, kExitAutomationError);
  EXPECT_NE(o.err.find("error 429: "), std::string::npos) << o.err;
}

TEST_F(Tillscript, CaughtErrorsLetTheScriptGoOn) {
  // pcall catches the automation error. The caught value carries the error number, 438 for a
  // member the object does not have, and a non-empty description, and the script ends normally
  // with status 0.
  Outcome o = run(
      "local ok, e = pcall(function() return CreateObject('TillTest.Counter').Nope end)\n"
      "print(ok, e.number, e.description ~= '')\n");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "false\t438\ttrue\n");
}

TEST_F(Tillscript, OtherFailures) {
  // A Lua error raised by the script and a syntax error in it both exit with status 2, as a script
  // error.
  Outcome o = run("error('out of paper')");
  EXPECT_EQ(o.status, kExitScriptError);
  EXPECT_NE(o.err.find("out of paper"), std::string::npos) << o.err;

  o = run("print(");
  EXPECT_EQ(o.status, kExitScriptError);

  // A script path that does not exist also exits with 2, and the message names the file.
  o = runCommand(std::string(TILLSCRIPT_PATH) + " " + (dir_ / "missing.lua").string());
  EXPECT_EQ(o.status, kExitScriptError);
  EXPECT_NE(o.err.find("missing.lua"), std::string::npos) << o.err;

  // With no script argument at all, tillscript prints a usage message and exits with 64.
  o = runCommand(TILLSCRIPT_PATH);
  EXPECT_EQ(o.status, kExitUsage);
  EXPECT_NE(o.err.find("usage"), std::string::npos);
}

// tillregister says in words why a library cannot be registered.
TEST_F(Tillscript, RegistrationThatCannotWriteTheRegistrySaysWhy) {
  // A plain file named plain makes the registry path plain/registry impossible to create, because
  // a path component is not a directory.
  std::ofstream(dir_ / "plain") << "a file, not a folder";
  // The message must say that registration failed and which path cannot be written, carry the
  // system's "Not a directory" text, and contain no bare "status" wording.
  Outcome o = runCommand("TILL_REGISTRY=" + (dir_ / "plain/registry").string() + " " + TILLREGISTER_PATH + " " +
                         TILL_TEST_SERVER_PATH);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("cannot register"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find((dir_ / "plain/registry").string() + " cannot be written"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("Not a directory"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("status"), std::string::npos) << o.err;
}

}  // namespace
