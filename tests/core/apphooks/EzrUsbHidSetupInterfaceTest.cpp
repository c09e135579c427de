/*
 * Runs EzrUsbHidSetupInterface against shell scripts placed at /usr/bin/setup-usbhid and
 * /usr/bin/kill-usbhid under a temporary root. Each script appends its own name, one line per
 * argument and a "--" line to a calls file. The tests compare that file with the expected argument
 * lists: product name and serial as separate, unaltered arguments, cut to 40 and 32 characters,
 * kept when empty, no arguments for tear-down, and the scripts' exit codes returned.
 */
#include "app/EzrUsbHidSetupInterface.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "RecordingLog.hpp"
#include "TempRoot.hpp"
#include "app/ProductIdentity.hpp"

namespace {

// Product identity whose name and serial each test assigns directly; both start empty.
class FixedIdentity : public ProductIdentity {
public:
    std::string getProductName() const override { return name; }
    std::string getProductSerialNumber() const override { return serial; }
    std::string name;
    std::string serial;
};

// The gadget scripts below the root record each call: one line per argument, then "--".
class UsbHidSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installScript("/usr/bin/setup-usbhid", 0);
        installScript("/usr/bin/kill-usbhid", 0);
    }

    void installScript(const std::string& path, int exitCode)
    {
        const std::string calls = root_.hostPath("/calls");
        // The script writes each argument with printf '%s' from a quoted "$a", so every argument
        // becomes one line exactly as received, and the exit code is the one given.
        root_.writeFile(path, "#!/bin/sh\n"
                              "printf '%s\\n' \"$(basename \"$0\")\" >> '" +
                                  calls +
                                  "'\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                  calls +
                                  "'; done\n"
                                  "echo -- >> '" +
                                  calls +
                                  "'\n"
                                  "exit " +
                                  std::to_string(exitCode) + "\n");
        // Mode 0755 makes the script executable; without it the program could not be started at
        // all.
        ASSERT_EQ(chmod(root_.hostPath(path).c_str(), 0755), 0);
    }

    std::vector<std::string> calls() const
    {
        std::ifstream in(root_.hostPath("/calls"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    TempRoot root_;
    RecordingLog log_;
    FixedIdentity identity_;
    EzrUsbHidSetupInterface setup_{&identity_, &log_};
};

TEST_F(UsbHidSetupTest, IdentityTextsReachTheProgramAsSeparateArgumentsUninterpreted)
{
    // A shell would have split, unquoted and expanded these (and run the part after ';').
    identity_.name = "ZR2 \"Matrix\"; $(id) `id` 'x' & | *";
    identity_.serial = "A1\" \"B2";
    // Keeps the name below the cut length, so the comparison below tests only that the text is
    // passed uninterpreted.
    ASSERT_LE(identity_.name.size(), EzrUsbHidSetupInterface::maxProductNameLength);
    EXPECT_EQ(setup_.setUp(), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"setup-usbhid", identity_.name, identity_.serial, "--"}));
}

TEST_F(UsbHidSetupTest, TextsAreCutToTheRecordsFieldSizes)
{
    identity_.name = std::string(50, 'n');
    identity_.serial = std::string(40, 's');
    EXPECT_EQ(setup_.setUp(), 0);
    // 50 'n' characters arrive as 40 and 40 's' characters as 32, the two field sizes.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"setup-usbhid", std::string(40, 'n'), std::string(32, 's'), "--"}));
}

TEST_F(UsbHidSetupTest, EmptyTextsStayArguments)
{
    EXPECT_EQ(setup_.setUp(), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"setup-usbhid", "", "", "--"}));
}

TEST_F(UsbHidSetupTest, TearDownRunsTheKillScriptWithoutArguments)
{
    EXPECT_EQ(setup_.tearDown(), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"kill-usbhid", "--"}));
}

TEST_F(UsbHidSetupTest, FailuresAreReportedNonZero)
{
    installScript("/usr/bin/setup-usbhid", 3);
    installScript("/usr/bin/kill-usbhid", 5);
    EXPECT_EQ(setup_.setUp(), 3);
    EXPECT_EQ(setup_.tearDown(), 5);

    // With the script deleted, the program to run is missing; setUp must still report a non-zero
    // result.
    ASSERT_EQ(std::remove(root_.hostPath("/usr/bin/setup-usbhid").c_str()), 0);
    EXPECT_NE(setup_.setUp(), 0) << "a missing program fails the set-up";
}

} // namespace
