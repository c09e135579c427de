#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Qx3Server.hpp"
#include "Qx3Wire.hpp"
#include "TestMain.hpp"

// Every test gets a fresh server on port 6107 of the process's own network namespace.
class Qx3SystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "needs a network namespace of its own: " << TestMain::networkError();
        }
        server_ = std::make_unique<Qx3Server>();
        ASSERT_EQ(server_->start(), 0) << "the QX3 server did not start";
    }

    void TearDown() override { server_.reset(); }

    SystemTree& tree() { return server_->tree(); }

    std::unique_ptr<Qx3Server> server_;
};
