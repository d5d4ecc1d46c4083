// One fresh Wine prefix for a whole test program: made before its first test, every Wine
// process of it ended and the prefix removed after its last.
#include <gtest/gtest.h>

#include "tests/wine/wine_session.h"

WinePrefix wine;

namespace {

class WineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartWinePrefix(wine, error)) << error;
    }
    void TearDown() override { StopWinePrefix(wine); }
};

const auto* const wineEnvironment = ::testing::AddGlobalTestEnvironment(new WineEnvironment);

}  // namespace
