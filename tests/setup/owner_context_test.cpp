// Whom set-up runs for, and whether it may start the notice, from what it
// knows of its own token, the shell's and the session's user: Wine gives
// every process the same user and level, so the cases that matter on
// Windows (run as administrator, or as another account) are shown here.
#include "owner_context.h"

#include <gtest/gtest.h>

namespace {

constexpr DWORD kMedium = SECURITY_MANDATORY_MEDIUM_RID;
constexpr DWORD kHigh = SECURITY_MANDATORY_HIGH_RID;

struct ContextCase {
    const char* name;
    const wchar_t* sessionDomain;
    const wchar_t* sessionUser;
    DWORD integrity;
    bool shellKnown;
    bool shellSameUser;
    DWORD shellIntegrity;
    OwnerContext expected;
};

class OwnerContextTest : public testing::TestWithParam<ContextCase> {};

TEST_P(OwnerContextTest, JudgesWhomSetUpRunsFor)
{
    const ContextCase& c = GetParam();
    ContextFacts facts;
    facts.account = Text(L"PC\\owner");
    facts.sessionDomain = Text(c.sessionDomain);
    facts.sessionUser = Text(c.sessionUser);
    facts.integrity = c.integrity;
    facts.shellKnown = c.shellKnown;
    facts.shellSameUser = c.shellSameUser;
    facts.shellIntegrity = c.shellIntegrity;
    EXPECT_EQ(c.expected, JudgeOwnerContext(facts));
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, OwnerContextTest,
    testing::Values(
        // From the owner's own prompt: the shell's user and level.
        ContextCase{"OwnPrompt", L"PC", L"owner", kMedium, true, true, kMedium, OwnerContext::kSame},
        // "Run as administrator" by the owner: the same user, above the shell.
        ContextCase{"RunAsAdministrator", L"PC", L"owner", kHigh, true, true, kMedium, OwnerContext::kElevated},
        // Elevated with UAC off, as the shell is: the notice is reachable.
        ContextCase{"ElevatedAsTheShellIs", L"PC", L"owner", kHigh, true, true, kHigh, OwnerContext::kSame},
        // A standard user gave an administrator's password: another account.
        ContextCase{"AnotherAccount", L"PC", L"owner", kHigh, true, false, kMedium, OwnerContext::kOtherUser},
        // The shell's token unreadable from another account: the session's
        // user name tells, the domain too where the session gives one.
        ContextCase{"AnotherAccountByName", L"PC", L"admin", kHigh, false, false, 0, OwnerContext::kOtherUser},
        ContextCase{"AnotherDomain", L"CORP", L"owner", kMedium, false, false, 0, OwnerContext::kOtherUser},
        ContextCase{"SameNameOtherCase", L"pc", L"OWNER", kMedium, false, false, 0, OwnerContext::kSame},
        ContextCase{"NoSessionDomain", L"", L"owner", kMedium, false, false, 0, OwnerContext::kSame},
        // No shell: no notification area that the notice could be out of
        // reach of.
        ContextCase{"NoShell", L"PC", L"owner", kHigh, false, false, 0, OwnerContext::kSame},
        // Nobody known at the session, no shell: nothing to refuse.
        ContextCase{"NothingKnown", L"", L"", kMedium, false, false, 0, OwnerContext::kSame}),
    [](const testing::TestParamInfo<ContextCase>& info) { return info.param.name; });

}  // namespace
