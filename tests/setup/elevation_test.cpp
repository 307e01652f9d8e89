// Asking for administrator rights: which requests need them, what the
// elevated copy is given, and what the owner gets when the rights are
// refused or the copy ends, with a stand-in for Windows' consent prompt.
#include "elevation.h"
#include "installation.h"
#include "outcome.h"
#include "request.h"

#include "support/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Arguments Parse(std::vector<const wchar_t*> words)
{
    words.insert(words.begin(), L"halvenor-fix-setup.exe");
    return ParseArguments(static_cast<int>(words.size()), words.data());
}

// Windows as the test sets it: elevated or not, and what starting the
// elevated copy does. The copy is a real process that ends at once with
// the given status (cmd.exe /c exit N), so the handle is one to wait for.
class StandInRights final : public Rights {
public:
    bool elevated = false;
    DWORD refusal = ERROR_SUCCESS;  // the error of a start that fails
    int copyStatus = 0;
    int starts = 0;
    std::wstring parameters;

    bool Elevated() override { return elevated; }
    bool StartElevated(const Text&, const Text& given, HANDLE* process, DWORD* error) override
    {
        starts += 1;
        parameters.assign(given.c_str(), given.size());
        if (refusal != ERROR_SUCCESS) {
            *error = refusal;
            return false;
        }
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(system) + L"\\cmd.exe\" /d /c exit " + std::to_wstring(copyStatus);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started = {};
        if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                            &startup, &started)) {
            ADD_FAILURE() << "cmd.exe could not be started: Wine failed, not set-up (" << GetLastError() << ")";
            *error = GetLastError();
            return false;
        }
        CloseHandle(started.hThread);
        *process = started.hProcess;
        return true;
    }
};

struct NeedCase {
    const char* name;
    std::vector<const wchar_t*> words;
    bool needs;
};

class NeedsRightsTest : public testing::TestWithParam<NeedCase> {};

// Only changes for all users need the rights; reading never does, and the
// set-up for one user never asks.
TEST_P(NeedsRightsTest, OnlyChangesForAllUsers)
{
    EXPECT_EQ(GetParam().needs, NeedsAdministratorRights(Parse(GetParam().words)));
}

INSTANTIATE_TEST_SUITE_P(Requests, NeedsRightsTest,
                         testing::Values(NeedCase{"SetUpForAllUsers", {L"/all-users"}, true},
                                         NeedCase{"RemoveForAllUsers", {L"/remove", L"/all-users"}, true},
                                         NeedCase{"StatusForAllUsers", {L"/status", L"/all-users"}, false},
                                         NeedCase{"ShowForAllUsers", {L"/show", L"/all-users"}, false},
                                         NeedCase{"SetUpForOneUser", {}, false},
                                         NeedCase{"RemoveForOneUser", {L"/remove"}, false}),
                         [](const testing::TestParamInfo<NeedCase>& info) { return info.param.name; });

// The copy is asked for the same thing, with this process's console, and
// reads it back so.
TEST(ElevationTest, CopyGetsTheSameRequestAndTheConsole)
{
    const Arguments remove = Parse({L"/remove", L"/all-users", L"/quiet"});
    const Text parameters = ElevatedParameters(remove, 4242);
    EXPECT_STREQ(L"/remove /all-users /quiet /console 4242", parameters.c_str());

    std::vector<const wchar_t*> words = {L"/remove", L"/all-users", L"/quiet", L"/console", L"4242"};
    const Arguments copy = Parse(words);
    EXPECT_EQ(Mode::kRemove, copy.mode);
    EXPECT_EQ(Scope::kAllUsers, copy.scope);
    EXPECT_TRUE(copy.quiet);
    EXPECT_EQ(4242u, copy.consoleOf);
    EXPECT_STREQ(L"/all-users /console 7", ElevatedParameters(Parse({L"/all-users"}), 7).c_str());
}

struct StartCase {
    const char* name;
    DWORD refusal;
    int copyStatus;
    int expected;
};

class ElevatedStartTest : public testing::TestWithParam<StartCase> {};

// Refused rights, or none to be had, end with "nothing changed"; a copy
// that ran gives its own exit status, whatever it is.
TEST_P(ElevatedStartTest, OwnerGetsTheOutcome)
{
    StandInRights rights;
    rights.refusal = GetParam().refusal;
    rights.copyStatus = GetParam().copyStatus;
    EXPECT_EQ(GetParam().expected, RunWithRights(Parse({L"/all-users", L"/quiet"}), &rights));
    EXPECT_EQ(1, rights.starts);
    EXPECT_EQ(0u, rights.parameters.find(L"/all-users /quiet /console ")) << rights.parameters;
}

INSTANTIATE_TEST_SUITE_P(Starts, ElevatedStartTest,
                         testing::Values(StartCase{"Declined", ERROR_CANCELLED, 0, kExitFailedUndone},
                                         StartCase{"NoWayToAsk", ERROR_ACCESS_DENIED, 0, kExitFailedUndone},
                                         StartCase{"CopyDone", ERROR_SUCCESS, kExitDone, kExitDone},
                                         StartCase{"CopyNotUndone", ERROR_SUCCESS, kExitFailedNotUndone,
                                                   kExitFailedNotUndone}),
                         [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// /status /all-users is for every user: run without administrator rights,
// it reads the PC's set-up in this process and asks for none.
TEST(ElevationTest, StatusForAllUsersReadsWithoutRights)
{
    StandInRights rights;
    rights.refusal = ERROR_CANCELLED;
    EXPECT_EQ(kExitNotSetUp, RunWithRights(Parse({L"/status", L"/all-users"}), &rights));
    EXPECT_EQ(0, rights.starts);
}

// Declined rights leave the PC as it was: this process read and changed
// nothing for all users before it asked, and the copy never ran.
TEST(ElevationTest, DeclinedRightsChangeNothing)
{
    Installation before;
    StepFailure failure;
    ASSERT_TRUE(LocateInstallation(&before, &failure, Scope::kAllUsers)) << failure.Describe().c_str();
    ASSERT_FALSE(PathExists(before.folder)) << "a set-up for all users is already in this prefix";
    ASSERT_FALSE(PathExists(before.logFolder)) << "a log folder for all users is already in this prefix";

    StandInRights rights;
    rights.refusal = ERROR_CANCELLED;
    struct Request {
        std::vector<const wchar_t*> words;
        bool settingUp;  // a set-up refused names the choice that needs no rights
    };
    for (const Request& request : {Request{{L"/all-users", L"/quiet"}, true},
                                   Request{{L"/remove", L"/all-users", L"/quiet"}, false}}) {
        OutputCapture output;
        EXPECT_EQ(kExitFailedUndone, RunWithRights(Parse(request.words), &rights));
        EXPECT_EQ(request.settingUp, output.text().find("choose 2, Only for me") != std::string::npos)
            << output.text();
        EXPECT_NE(std::string::npos, output.text().find("nothing was changed")) << output.text();
    }
    EXPECT_FALSE(PathExists(before.folder));
    EXPECT_FALSE(PathExists(before.logFolder));
    HKEY key = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key));
    if (key != nullptr) {
        RegCloseKey(key);
    }
}

}  // namespace
