// How a run as the system tells the people signed in: one process in each
// session with a user, started as that user with the token got for that
// session, never as the run's own account; each session's answer comes from
// its own process, so one user's notifications being off costs no other
// user the notice, and neither does the system's own setting; what became
// of each session, and of a PC with nobody signed in, is in the record.
#include "session_notices.h"

#include "notification_setting.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// A session as the stand-in system has it.
struct StandInSession {
    DWORD id;
    bool connected;
    const wchar_t* user;
    bool notifyOff;          // that user's own /notify off
    DWORD tokenError;        // WTSQueryUserToken fails with this; 0: it does not
    DWORD endedWith;         // the process ends with this instead of answering; 0: it answers
};

class StandInSessions final : public SessionWorld {
public:
    explicit StandInSessions(std::vector<StandInSession> sessions) : sessions_(std::move(sessions)) {}

    bool ListSessions(SignedInSession* sessions, DWORD capacity, DWORD* count, StepFailure* failure) override
    {
        if (listError != 0) {
            return failure->FailWin32(L"listing the sessions", listError);
        }
        *count = 0;
        for (const StandInSession& session : sessions_) {
            if (*count < capacity) {
                sessions[*count].id = session.id;
                sessions[*count].connected = session.connected;
                sessions[*count].user = Text(session.user);
                ++*count;
            }
        }
        return true;
    }

    bool UserToken(DWORD id, HANDLE* token, StepFailure* failure) override
    {
        const StandInSession& session = Find(id);
        if (session.tokenError != 0) {
            return failure->FailWin32(L"WTSQueryUserToken", session.tokenError);
        }
        *token = NewHandle();
        tokenOf_[*token] = id;
        return true;
    }

    bool StartTelling(HANDLE token, DWORD status, HANDLE* process, StepFailure*) override
    {
        // Started as someone other than a session's user: as the run's
        // own account.
        const auto user = tokenOf_.find(token);
        const DWORD id = user != tokenOf_.end() ? user->second : kNotAUser;
        started.push_back(id);
        *process = NewHandle();
        processOf_[*process] = {id, status};
        return true;
    }

    bool AnswerOf(HANDLE process, DWORD milliseconds, DWORD* answer) override
    {
        EXPECT_LE(milliseconds, kTellMostMilliseconds);
        const auto [id, status] = processOf_.at(process);
        if (id == kNotAUser) {
            *answer = kSessionNotTold;
            return true;
        }
        const StandInSession& session = Find(id);
        // The process in the session does as that user's own run would.
        if (session.endedWith != 0) {
            *answer = session.endedWith;
        } else if (status == 0) {
            *answer = kSessionNothingUp;
        } else {
            *answer = session.notifyOff ? kSessionNotifyOff : kSessionTold;
        }
        if (*answer == kSessionTold) {
            told.push_back(id);
        }
        return true;
    }

    static constexpr DWORD kNotAUser = MAXDWORD;
    DWORD listError = 0;
    std::vector<DWORD> started;  // the session of each process started, kNotAUser for none
    std::vector<DWORD> told;     // the sessions whose notice shows the outcome

private:
    const StandInSession& Find(DWORD id) const
    {
        for (const StandInSession& session : sessions_) {
            if (session.id == id) {
                return session;
            }
        }
        ADD_FAILURE() << "no session " << id;
        return sessions_.front();
    }
    // A real handle each, since the caller closes it.
    static HANDLE NewHandle() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

    std::vector<StandInSession> sessions_;
    std::map<HANDLE, DWORD> tokenOf_;
    std::map<HANDLE, std::pair<DWORD, DWORD>> processOf_;
};

struct Case {
    const char* name;
    std::vector<StandInSession> sessions;
    DWORD status;
    std::vector<DWORD> started;  // sessions whose process was started as their user
    std::vector<DWORD> told;
    std::vector<const wchar_t*> record;  // in the record's lines, in order
    std::vector<const wchar_t*> notInRecord;
};

const StandInSession kAnn = {1, true, L"ann", false, 0, 0};
const StandInSession kBobNotifyOff = {2, true, L"bob", true, 0, 0};
const StandInSession kCarlAway = {3, false, L"carl", false, 0, 0};

class SessionNoticesTest : public testing::TestWithParam<Case> {};

TEST_P(SessionNoticesTest, TellsEachSignedInUserInTheirOwnSession)
{
    const Case& c = GetParam();
    // The system's own setting is off: it is nobody's, and must not count.
    const bool keyWas = NotificationKeyExists();
    StepFailure failure;
    ASSERT_TRUE(SetNotifications(false, &failure)) << failure.Describe().c_str();

    StandInSessions world(c.sessions);
    const std::wstring record = TellSessions(&world, c.status).c_str();

    if (!keyWas) {
        RemoveNotificationKey(&failure);
    } else {
        SetNotifications(true, &failure);
    }
    EXPECT_EQ(c.started, world.started) << "each process must start as its session's user";
    EXPECT_EQ(c.told, world.told);
    size_t at = 0;
    for (const wchar_t* words : c.record) {
        const size_t found = record.find(words, at);
        EXPECT_NE(std::wstring::npos, found) << "no \"" << Narrow(words) << "\" after " << at << " in:\n"
                                             << Narrow(record);
        at = found == std::wstring::npos ? at : found;
    }
    for (const wchar_t* words : c.notInRecord) {
        EXPECT_EQ(std::wstring::npos, record.find(words)) << Narrow(record);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionNoticesTest,
    testing::Values(
        Case{"NobodySignedIn", {}, 3, {}, {}, {L"Nobody was notified: nobody is signed in."}, {}},
        Case{"NobodySignedInAfterAGoodRun", {}, 0, {}, {}, {}, {L"Nobody"}},
        Case{"OneActive", {kAnn}, 3, {1}, {1}, {L"Session 1 (ann): notified."}, {L"Nobody"}},
        Case{"TwoOneWithNotificationsOff",
             {kAnn, kBobNotifyOff},
             1,
             {1, 2},
             {1},
             {L"Session 1 (ann): notified.", L"Session 2 (bob): not notified: that user turned notifications off."},
             {}},
        Case{"Disconnected",
             {kCarlAway},
             3,
             {3},
             {3},
             {L"Session 3 (carl, disconnected): notified."},
             {}},
        Case{"TokenCannotBeHad",
             {{4, true, L"dee", false, ERROR_PRIVILEGE_NOT_HELD, 0}, kAnn},
             3,
             {1},
             {1},
             {L"Session 4 (dee): not notified: WTSQueryUserToken", L"Session 1 (ann): notified."},
             {}},
        // Signed out after the sessions were listed: no token any more, or
        // the process ended with the session.
        Case{"SignsOutBeforeTheToken",
             {{5, true, L"eve", false, ERROR_NO_TOKEN, 0}},
             3,
             {},
             {},
             {L"Session 5 (eve): not notified: WTSQueryUserToken"},
             {}},
        Case{"SignsOutWhileItStarts",
             {{6, true, L"fay", false, 0, 0x40010004}},
             3,
             {6},
             {},
             {L"Session 6 (fay): not notified: the notice was ended before it answered."},
             {}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(SessionNoticesListTest, ARecordSaysWhyNobodyWasToldWhenTheSessionsCannotBeListed)
{
    StandInSessions world({kAnn});
    world.listError = ERROR_ACCESS_DENIED;
    const std::wstring record = TellSessions(&world, 3).c_str();
    EXPECT_EQ(0u, record.find(L"Nobody was notified: listing the sessions")) << Narrow(record);
    EXPECT_TRUE(world.started.empty());
}

TEST(TellStatusTest, ReadsOnlyAStatusAfterTell)
{
    const struct {
        const wchar_t* commandLine;
        bool read;
        DWORD status;
    } cases[] = {
        {L"/tell 0", true, 0},        {L"/TELL 3", true, 3},       {L"/tell 4294967295", true, MAXDWORD},
        {L"/tell 4294967296", false, 0}, {L"/tell", false, 0}, {L"/tell ", false, 0},
        {L"/tell 3x", false, 0}, {L"/tell -1", false, 0}, {L"/notice", false, 0},
        {L"", false, 0},
    };
    for (const auto& c : cases) {
        DWORD status = 77;
        EXPECT_EQ(c.read, ReadTellStatus(c.commandLine, &status)) << Narrow(c.commandLine);
        if (c.read) {
            EXPECT_EQ(c.status, status);
        }
    }
}

}  // namespace
