#include "nodes/StoredSecret.hpp"

#include <gtest/gtest.h>

#include "SettingsStore.hpp"
#include "TempRoot.hpp"

namespace {

TEST(StoredSecretTest, TheDefaultHoldsUntilARowIsStoredAndTheRowWinsOnceLoaded)
{
    TempRoot root;
    StoredSecret secret("/MANAGEMENT/NETWORK/SECURITY", "FactoryPassword", "factory");
    // No settings store at all: the default, reported as such.
    EXPECT_EQ(secret.load(), 10);
    EXPECT_EQ(secret.value(), "factory");

    SettingsStore store(root);
    EXPECT_EQ(secret.load(), 2);
    EXPECT_EQ(secret.value(), "factory");

    const int32_t node = store.model->getNodeId("/MANAGEMENT/NETWORK/SECURITY");
    ASSERT_GT(node, 0);
    ASSERT_EQ(store.model->setValue(node, "FactoryPassword", "site secret"), 0);
    // Read at load only: a row written later waits for the next init.
    EXPECT_EQ(secret.value(), "factory");
    EXPECT_EQ(secret.load(), 0);
    EXPECT_EQ(secret.value(), "site secret");
}

} // namespace
