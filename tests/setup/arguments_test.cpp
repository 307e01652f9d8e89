// The command line, case by case: what each argument selects, and what makes
// it an unknown argument that changes nothing.
#include "arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<const wchar_t*> arguments;
    Mode mode;
    bool quiet;
    const wchar_t* invalid;  // what it reports as not understood
    Scope scope = Scope::kThisUser;
};

class ArgumentsTest : public testing::TestWithParam<Case> {};

TEST_P(ArgumentsTest, SelectsItsMode)
{
    std::vector<const wchar_t*> argv = {L"halvenor-fix-setup.exe"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const Arguments arguments = ParseArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(GetParam().mode, arguments.mode);
    EXPECT_EQ(GetParam().quiet, arguments.quiet);
    EXPECT_STREQ(GetParam().invalid, arguments.invalid.c_str());
    if (arguments.mode != Mode::kInvalid) {
        EXPECT_EQ(GetParam().scope, arguments.scope);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentsTest,
    testing::Values(Case{"None", {}, Mode::kSetUp, false, L""},
                    Case{"Remove", {L"/remove"}, Mode::kRemove, false, L""},
                    Case{"RemoveDashUpperCase", {L"-REMOVE"}, Mode::kRemove, false, L""},
                    Case{"Show", {L"/show"}, Mode::kShow, false, L""},
                    Case{"Help", {L"/?"}, Mode::kHelp, false, L""},
                    Case{"QuietSetUp", {L"/quiet"}, Mode::kSetUp, true, L""},
                    Case{"QuietRemove", {L"/remove", L"/quiet"}, Mode::kRemove, true, L""},
                    Case{"Unknown", {L"/frobnicate"}, Mode::kInvalid, false, L"/frobnicate"},
                    Case{"WithoutSlash", {L"remove"}, Mode::kInvalid, false, L"remove"},
                    Case{"TwoModes", {L"/remove", L"/show"}, Mode::kInvalid, false, L"/show"},
                    Case{"QuietShow", {L"/show", L"/quiet"}, Mode::kInvalid, false, L"/quiet"},
                    Case{"Finish", {L"/remove-finish", L"1234", L"1"}, Mode::kFinishRemoval, false, L""},
                    Case{"FinishForAllUsersWaitingForTheAsker",
                         {L"/remove-finish", L"1234", L"1", L"/all-users", L"/and-wait", L"88"},
                         Mode::kFinishRemoval, false, L"", Scope::kAllUsers},
                    Case{"WaitWithoutFinish", {L"/and-wait", L"88"}, Mode::kInvalid, false, L"/and-wait"},
                    Case{"FinishWithoutFlag", {L"/remove-finish", L"1234"}, Mode::kInvalid, false,
                         L"/remove-finish"},
                    Case{"FinishNotANumber", {L"/remove-finish", L"12x4", L"0"}, Mode::kInvalid, false,
                         L"/remove-finish"},
                    Case{"FinishNoHandle", {L"/remove-finish", L"0", L"0"}, Mode::kInvalid, false,
                         L"/remove-finish"},
                    Case{"NotifyOff", {L"/notify", L"OFF"}, Mode::kNotify, false, L""},
                    Case{"NotifyWithoutOnOrOff", {L"/notify"}, Mode::kInvalid, false, L"/notify"},
                    Case{"NotifyMaybe", {L"/notify", L"maybe"}, Mode::kInvalid, false, L"/notify"},
                    Case{"NotifyQuiet", {L"/notify", L"on", L"/quiet"}, Mode::kInvalid, false, L"/quiet"},
                    Case{"AllUsers", {L"/ALL-USERS"}, Mode::kSetUp, false, L"", Scope::kAllUsers},
                    Case{"AllUsersFirst", {L"/all-users", L"/remove", L"/quiet"}, Mode::kRemove, true, L"",
                         Scope::kAllUsers},
                    Case{"StatusAllUsers", {L"/status", L"-all-users"}, Mode::kStatus, false, L"", Scope::kAllUsers},
                    Case{"ShowAllUsers", {L"/show", L"/all-users"}, Mode::kShow, false, L"", Scope::kAllUsers},
                    Case{"NotifyAllUsers", {L"/notify", L"off", L"/all-users"}, Mode::kInvalid, false,
                         L"/all-users"},
                    Case{"HelpAllUsers", {L"/?", L"/all-users"}, Mode::kInvalid, false, L"/all-users"},
                    Case{"ConsoleWithoutPid", {L"/all-users", L"/console"}, Mode::kInvalid, false, L"/console"},
                    Case{"ConsoleZero", {L"/all-users", L"/console", L"0"}, Mode::kInvalid, false, L"/console"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(ArgumentsTest, NotifyTakesOnOrOff)
{
    const wchar_t* off[] = {L"halvenor-fix-setup.exe", L"/notify", L"off"};
    EXPECT_FALSE(ParseArguments(3, off).notifyOn);
    const wchar_t* on[] = {L"halvenor-fix-setup.exe", L"-Notify", L"On"};
    EXPECT_TRUE(ParseArguments(3, on).notifyOn);
}

TEST(ArgumentsTest, FinishTakesTheHandleAndTheFlag)
{
    const wchar_t* argv[] = {L"halvenor-fix-setup.exe", L"/remove-finish", L"1234", L"1"};
    const Arguments arguments = ParseArguments(4, argv);
    EXPECT_EQ(reinterpret_cast<HANDLE>(1234), arguments.waitFor);
    EXPECT_TRUE(arguments.programsFolderToo);
}

}  // namespace
