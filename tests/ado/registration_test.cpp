// The database classes are creatable by name in any process: a fresh script
// process that never loaded the database layer finds them through the class
// registry, once the layer's library has registered itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "store_fixture.h"
#include "tests/support/test_support.h"

namespace till::ado::testing {
namespace {

using till::testing::CommandRun;
using till::testing::runCommand;

class Registration : public StoreFixture {};

TEST_F(Registration, AFreshScriptProcessCreatesTheThreeClassesByName) {
  const std::string registry = "TILL_REGISTRY=" + (dir_ / "registry").string() + " ";
  const std::filesystem::path script = dir_ / "classes.lua";
  std::ofstream(script) << std::string(R"(
local store = arg[1]
for _, progId in ipairs({"ADODB.Connection", "ADODB.Recordset", "ADOX.Catalog"}) do
  local ok, made = pcall(CreateObject, progId)
  print(progId, ok and "made" or made.number)
end
local cn = CreateObject("ADODB.Connection")
cn.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" .. store .. ";Jet OLEDB:Database password=)") +
                                kTestPassword + R"(")
local rs = CreateObject("ADODB.Recordset")
rs.Open("select 编码 from 出货 order by 序号", cn, 1, 3, 1)
print("first", rs.Fields("编码").Value)
cn.Close()
)";
  conn_->close();
  const std::string run = registry + TILLSCRIPT_PATH + " " + script.string() + " " + path_;

  // Not registered: the script process cannot make them.
  CommandRun before = runCommand(run);
  EXPECT_NE(before.output.find("ADODB.Connection\t429"), std::string::npos) << before.output;

  CommandRun reg = runCommand(registry + TILLREGISTER_PATH + " " + TILL_ADO_PATH);
  ASSERT_EQ(reg.status, 0) << reg.output;
  CommandRun after = runCommand(run);
  ASSERT_EQ(after.status, 0) << after.output;
  for (const char* progId : {"ADODB.Connection", "ADODB.Recordset", "ADOX.Catalog"})
    EXPECT_NE(after.output.find(std::string(progId) + "\tmade"), std::string::npos) << after.output;
  EXPECT_NE(after.output.find("first\tA01"), std::string::npos) << after.output;
}

}  // namespace
}  // namespace till::ado::testing
