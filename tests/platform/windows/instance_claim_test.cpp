// One window per launcher copy: who holds an instance id.

#include "platform/windows/instance_claim.hpp"

#include <optional>

#include <gtest/gtest.h>

namespace velmor::platform::windows {
namespace {

TEST(InstanceClaim, TheFirstClaimHoldsAnIdUntilItEnds) {
    std::optional<InstanceClaim> first(std::in_place, "com.velmor.launcher.copy_0123456789abcdef");
    EXPECT_FALSE(first->held_elsewhere());
    EXPECT_TRUE(InstanceClaim("com.velmor.launcher.copy_0123456789abcdef").held_elsewhere());
    EXPECT_FALSE(InstanceClaim("com.velmor.launcher.copy_fedcba9876543210").held_elsewhere());
    EXPECT_EQ(first->window_class(), L"VelmorLauncherWindow.com.velmor.launcher.copy_0123456789abcdef");

    first.reset();
    EXPECT_FALSE(InstanceClaim("com.velmor.launcher.copy_0123456789abcdef").held_elsewhere());
}

TEST(InstanceClaim, AnEmptyIdIsNeverHeld) {
    InstanceClaim first("");
    EXPECT_FALSE(InstanceClaim("").held_elsewhere());
    EXPECT_FALSE(first.held_elsewhere());
    // Nobody shows the window: asking it to the front does nothing.
    first.bring_holder_to_front();
}

}  // namespace
}  // namespace velmor::platform::windows
