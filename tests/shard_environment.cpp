// Each CTest test of a suite runs one shard of its cases (GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX). Once
// GoogleTest has chosen the shard's cases the two variables go, so that a program a case starts again (itself, or
// the client's binary linked with the same runtime) sees the whole list and runs what its filter names.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ShardEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
    }
};

[[maybe_unused]] ::testing::Environment* const shard_environment =
    ::testing::AddGlobalTestEnvironment(new ShardEnvironment);

}  // namespace
