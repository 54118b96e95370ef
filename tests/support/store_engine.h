// The engine a test's stores are on, and the temporary PostgreSQL cluster
// behind the PostgreSQL one: one fixture for both engines.
//
// Contract
//   testEngine() is the engine named by the environment variable
//   TILL_TEST_ENGINE: "postgres" (kPostgres), anything else or nothing
//   SQLite. ctest runs the database-layer and library suites once per
//   engine.
//
//   newStoreDataSource(dir, fileName) is the Data Source of a new, not yet
//   made store: the path dir/fileName on SQLite; on PostgreSQL the URI of a
//   new, empty database on the temporary cluster.
//
//   The PostgreSQL stores are databases of the process's TempCluster
//   (pg_cluster.h). Without the server's binaries the tests fail loudly
//   (CI installs them), unless TILL_PG_OPTIONAL=1, when they are skipped
//   with a message saying so (TILL_REQUIRE_STORE).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/pg_cluster.h"

namespace till::testing {

enum class StoreEngine { kSqlite, kPostgres };

inline StoreEngine testEngine() {
  const char* name = std::getenv("TILL_TEST_ENGINE");
  return name && std::string(name) == "postgres" ? StoreEngine::kPostgres : StoreEngine::kSqlite;
}

// The Data Source of a new store on the test's engine (see above); "" when
// the PostgreSQL cluster cannot run.
inline std::string newStoreDataSource(const std::filesystem::path& dir, const std::string& fileName) {
  if (testEngine() == StoreEngine::kSqlite) return (dir / fileName).string();
  TempCluster* cluster = TempCluster::instance();
  return cluster ? cluster->newDatabase() : std::string();
}

// In a fixture's SetUp, after newStoreDataSource gave "": skips the test
// when the environment allows it, else fails it, saying why.
#define TILL_REQUIRE_STORE(dataSource)                                                                       \
  do {                                                                                                        \
    if ((dataSource).empty()) {                                                                               \
      if (::till::testing::TempCluster::mayBeMissing())                                                       \
        GTEST_SKIP() << "PostgreSQL tests skipped: " << ::till::testing::TempCluster::problem();              \
      FAIL() << "PostgreSQL tests cannot run: " << ::till::testing::TempCluster::problem();                   \
    }                                                                                                         \
  } while (false)

}  // namespace till::testing
