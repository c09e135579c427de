#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Qx3Server.hpp"
#include "Qx3Wire.hpp"

// Every test gets a fresh server on port 6107 of the process's own network namespace.
class Qx3SystemTest : public testing::Test {
public:
    // Why the process has no network namespace of its own; empty when it has one (main).
    static void setNetworkError(const std::string& error) { networkError() = error; }

protected:
    void SetUp() override
    {
        if (!networkError().empty()) {
            GTEST_SKIP() << "needs a network namespace of its own: " << networkError();
        }
        server_ = std::make_unique<Qx3Server>();
        ASSERT_EQ(server_->start(), 0) << "the QX3 server did not start";
    }

    void TearDown() override { server_.reset(); }

    SystemTree& tree() { return server_->tree(); }

    std::unique_ptr<Qx3Server> server_;

private:
    static std::string& networkError()
    {
        static std::string error = "the process did not try to enter a network namespace";
        return error;
    }
};
