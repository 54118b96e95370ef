/*
 * Tests the password helpers and the settings lookup. Hashing must salt and hide the clear text,
 * verification must accept only the exact password, VerifiedCache keeps successes keyed by a path,
 * and PasswordMemo compares against the one password last remembered. Settings are read from the
 * environment first, then from the file named by TILL_SETTINGS, then from the caller's default.
 * That test changes the process environment and a temporary folder, and it unsets both variables
 * and removes the folder before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/security/password.h"
#include "platform/settings/settings.h"

namespace till {
namespace {

TEST(Password, HashVerifiesOnlyTheRightPassword) {
  std::string hash = security::hashPassword("k1357m9024Q");
  EXPECT_TRUE(security::looksHashed(hash));
  // The hash must not contain the password in clear text.
  EXPECT_EQ(hash.find("k1357m9024Q"), std::string::npos);
  EXPECT_TRUE(security::verifyPassword(hash, "k1357m9024Q"));
  // Verification is case-sensitive: a change in one letter's case fails, and so does the empty
  // password.
  EXPECT_FALSE(security::verifyPassword(hash, "k1357m9024q"));
  EXPECT_FALSE(security::verifyPassword(hash, ""));
  EXPECT_FALSE(security::verifyPassword("k1357m9024Q", "k1357m9024Q"));  // clear text is no verifier
  EXPECT_NE(security::hashPassword("same"), security::hashPassword("same"));  // salted
}

TEST(Password, CacheRemembersOnlySuccess) {
  std::string hash = security::hashPassword("pw");
  // A cached success for "/shop/a" must not let a wrong password through afterwards; only the
  // right password verifies, whether cached or not.
  EXPECT_FALSE(security::VerifiedCache::verify("/shop/a", hash, "wrong"));
  EXPECT_TRUE(security::VerifiedCache::verify("/shop/a", hash, "pw"));
  EXPECT_TRUE(security::VerifiedCache::verify("/shop/a", hash, "pw"));
  EXPECT_FALSE(security::VerifiedCache::verify("/shop/a", hash, "wrong"));
}

TEST(Password, MemoMatchesOnlyTheLastPasswordRemembered) {
  security::PasswordMemo memo;
  EXPECT_FALSE(memo.matches(""));  // nothing remembered matches nothing
  // Multi-byte UTF-8 text must be compared whole; a prefix that drops the last character does not
  // match.
  memo.remember("Rw5甲乙丙");
  EXPECT_TRUE(memo.matches("Rw5甲乙丙"));
  EXPECT_FALSE(memo.matches("Rw5甲乙"));
  EXPECT_FALSE(memo.matches(""));
  // Remembering again replaces the earlier password instead of adding to it.
  memo.remember("other");
  EXPECT_FALSE(memo.matches("Rw5甲乙丙"));
  EXPECT_TRUE(memo.matches("other"));
}

TEST(Settings, EnvironmentThenFileThenDefault) {
  auto dir = std::filesystem::temp_directory_path() / ("till-settings-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "settings";
  // The file has a comment line, spaces around "=", a leading space before one key and a trailing
  // space after one value. All of these are ignored, so the values read are exactly from-file and
  // db.
  std::ofstream(file) << "# shop settings\nsheet_password = from-file\n database_password=db \n";
  ::setenv("TILL_SETTINGS", file.c_str(), 1);
  ::unsetenv("TILL_SHEET_PASSWORD");
  EXPECT_EQ(settings::get("sheet_password", "dflt"), "from-file");
  EXPECT_EQ(settings::get("database_password", "dflt"), "db");
  // A key absent from the file falls back to the given default.
  EXPECT_EQ(settings::get("workbook_password", "dflt"), "dflt");
  ::setenv("TILL_SHEET_PASSWORD", "from-env", 1);
  // The environment name is TILL_ followed by the key in capitals, and it wins over the file.
  EXPECT_EQ(settings::get("sheet_password", "dflt"), "from-env");
  ::unsetenv("TILL_SHEET_PASSWORD");
  // A changed file counts at the next read, whether written in place or replaced.
  std::ofstream(file) << "sheet_password = changed in place\n";
  // The file is read again on each get: after the rewrite, database_password is gone and yields
  // the default, so no value from the earlier contents is kept.
  EXPECT_EQ(settings::get("sheet_password", "dflt"), "changed in place");
  EXPECT_EQ(settings::get("database_password", "dflt"), "dflt");
  auto replacement = dir / "settings.new";
  std::ofstream(replacement) << "sheet_password = replaced\n";
  // Replacing the file by rename, which gives a new file under the same name, must also be seen at
  // the next read.
  std::filesystem::rename(replacement, file);
  EXPECT_EQ(settings::get("sheet_password", "dflt"), "replaced");
  std::filesystem::remove(file);
  // With the file removed, lookup falls back to the default without failing.
  EXPECT_EQ(settings::get("sheet_password", "dflt"), "dflt");
  ::unsetenv("TILL_SETTINGS");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace till
