// The start-up tables every unit test relies on, set up once for the whole runner.
#include <gtest/gtest.h>

#include "bitboard.h"
#include "board.h"
#include "psq.h"

namespace {

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        init_bitboards();
        init_psq();
        init_zobrist();
    }
};

const auto *const Env = ::testing::AddGlobalTestEnvironment(new Environment);

TEST(Startup, TablesAreReady) {
    EXPECT_TRUE(BitboardInitialized && MagicInitialized && PSQInitialized && ZobristInitialized);
    (void)Env;
}

}  // namespace
