// When the task's program tries again: the statuses of successive tries,
// each taking its time, give the number of tries, the task's status, the
// pauses asked for and the outcome the notice gets, on a clock of the
// test's own, which can sleep during a try or a pause; and the longest run
// stays within its bound, and the bound within the task's time limit.
#include "tries.h"
#include "run_bound.h"
#include "task_definition.h"
#include "tool_status.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

#include <vector>

namespace {

// Tries end with <statuses> in turn, each <tryMilliseconds> long, or as long
// as <durations> says. The PC sleeps for ten minutes during try number
// <sleepInTry>, or pause number <sleepInPause> (1 for the first; 0: never):
// time asleep jumps, time awake does not.
class ScriptedWorld final : public TryWorld, public Clock {
public:
    ScriptedWorld(std::vector<DWORD> statuses, DWORD tryMilliseconds, int sleepInTry = 0, int sleepInPause = 0)
        : statuses_(std::move(statuses)),
          tryMilliseconds_(tryMilliseconds),
          sleepInTry_(sleepInTry),
          sleepInPause_(sleepInPause)
    {
    }
    ScriptedWorld(std::vector<DWORD> statuses, std::vector<DWORD> durations)
        : ScriptedWorld(std::move(statuses), 0)
    {
        durations_ = std::move(durations);
    }

    void RunTool(CapturedRun* run) override
    {
        const DWORD status = next_ < statuses_.size() ? statuses_[next_] : 0;
        now_ += next_ < durations_.size() ? durations_[next_] : tryMilliseconds_;
        ++next_;
        run->started = status != kTaskCouldNotStartTool;
        run->exitStatus = status;
        if (static_cast<int>(next_) == sleepInTry_) {
            asleep_ += kTenMinutes;
        }
    }
    void Pause(DWORD milliseconds) override
    {
        pauses.push_back(milliseconds);
        now_ += milliseconds;
        if (static_cast<int>(pauses.size()) == sleepInPause_) {
            asleep_ += kTenMinutes;
        }
    }
    Text TellNotice(DWORD status) override
    {
        told.push_back(status);
        return Text(L"told");
    }
    ULONGLONG AwakeMilliseconds() override { return now_; }
    // The counters' ticks make time asleep wobble by a few milliseconds.
    ULONGLONG AsleepMilliseconds() override { return asleep_ + (now_ / 7) % 16; }
    ULONGLONG Now() const { return now_; }

    std::vector<DWORD> pauses;
    std::vector<DWORD> told;  // the outcomes given to the notice

private:
    static constexpr ULONGLONG kTenMinutes = 10 * 60 * 1000;
    std::vector<DWORD> statuses_;
    std::vector<DWORD> durations_;
    DWORD tryMilliseconds_;
    int sleepInTry_;
    int sleepInPause_;
    size_t next_ = 0;
    ULONGLONG now_ = 5000000;
    ULONGLONG asleep_ = 700000;
};

constexpr DWORD kNotFound = 1;
constexpr DWORD kFailed = 3;
constexpr DWORD kCom = 0xFFFFFFFF;
constexpr DWORD kCrash = 0xC0000005;
constexpr DWORD kS = 1000;  // a second
constexpr TryPauses kPauses = {10 * kS, 60 * kS, 5 * kS};

struct Case {
    const char* name;
    std::vector<DWORD> statuses;
    DWORD tryMilliseconds;
    int tries;
    DWORD status;
    std::vector<DWORD> pauses;
    int sleepInTry = 0;  // as ScriptedWorld takes them
    int sleepInPause = 0;
};

class TriesTest : public testing::TestWithParam<Case> {};

TEST_P(TriesTest, TriesAgainWhereAPersonWould)
{
    const Case& c = GetParam();
    ScriptedWorld world(c.statuses, c.tryMilliseconds, c.sleepInTry, c.sleepInPause);
    const ULONGLONG first = world.Now();
    Tries tries;
    RunTries(&world, &world, kPauses, &tries);
    EXPECT_EQ(c.tries, tries.count);
    const bool slept = c.sleepInTry != 0 || c.sleepInPause != 0;
    EXPECT_EQ(slept, tries.slept);
    EXPECT_EQ(c.status, tries.status()) << std::hex << tries.status();
    EXPECT_EQ(c.pauses, world.pauses);
    // The notice gets the outcome once, after the last try; a run that
    // slept leaves it to the run after the wake.
    EXPECT_EQ(slept ? std::vector<DWORD>{} : std::vector<DWORD>{c.status}, world.told);
    EXPECT_STREQ(slept ? L"" : L"told", tries.noticeLine.c_str());
    // Each try knows when it began and when it ended, the pause lying
    // between the one's end and the next one's start.
    ULONGLONG at = 0;
    for (int i = 0; i < tries.count; ++i) {
        EXPECT_EQ(at, tries.each[i].startedAfter) << "try " << i + 1;
        at += c.tryMilliseconds;
        EXPECT_EQ(at, tries.each[i].endedAfter) << "try " << i + 1;
        at += i < static_cast<int>(world.pauses.size()) ? world.pauses[i] : 0;
    }
    EXPECT_EQ(first + at, world.Now()) << "a pause after the last try";
}

const std::vector<DWORD> kTenSeconds(6, 10 * kS);

INSTANTIATE_TEST_SUITE_P(
    Runs, TriesTest,
    testing::Values(
        Case{"FixedAtOnce", {0}, 1 * kS, 1, 0, {}},
        // Not found: again every ten seconds until a minute has passed.
        Case{"NeverFound", std::vector<DWORD>(20, kNotFound), 1 * kS, 7, kNotFound, kTenSeconds},
        Case{"FoundOnTheThirdTry", {kNotFound, kNotFound, 0}, 1 * kS, 3, 0, {10 * kS, 10 * kS}},
        Case{"SlowNotFoundStillTriesForAMinute", std::vector<DWORD>(20, kNotFound), 24 * kS, 3, kNotFound,
             {10 * kS, 10 * kS}},
        // A failed read or write, or COM: once more, once.
        Case{"FailedReadOnceMore", {kFailed, kFailed, kFailed}, 1 * kS, 2, kFailed, {5 * kS}},
        Case{"FailedReadThenFixed", {kFailed, 0}, 1 * kS, 2, 0, {5 * kS}},
        Case{"ComOnceMore", {kCom, kCom}, 1 * kS, 2, kCom, {5 * kS}},
        Case{"NotFoundThenFailedTwice", {kNotFound, kFailed, kFailed, kFailed}, 1 * kS, 3, kFailed,
             {10 * kS, 5 * kS}},
        Case{"FailedThenNotFoundUntilFound", {kFailed, kNotFound, kNotFound, 0}, 1 * kS, 4, 0,
             {5 * kS, 10 * kS, 10 * kS}},
        // No new try after these.
        Case{"CouldNotStart", {kTaskCouldNotStartTool, 0}, 0, 1, kTaskCouldNotStartTool, {}},
        Case{"Crashed", {kCrash, 0}, 1 * kS, 1, kCrash, {}},
        Case{"EndedAtTheLimit", {kTaskEndedToolAtLimit, 0}, 60 * kS, 1, kTaskEndedToolAtLimit, {}},
        // A sleep ends the run when the try or the pause under way ends; the
        // run after the wake takes over.
        Case{"SleepDuringATry", std::vector<DWORD>(20, kNotFound), 1 * kS, 1, kNotFound, {}, 1, 0},
        Case{"SleepDuringAGoodTry", {0}, 1 * kS, 1, 0, {}, 1, 0},
        Case{"SleepDuringAPause", std::vector<DWORD>(20, kNotFound), 1 * kS, 2, kNotFound, {10 * kS, 10 * kS}, 0, 2},
        Case{"SleepDuringTheFailurePause", {kFailed, 0}, 1 * kS, 1, kFailed, {5 * kS}, 0, 1},
        Case{"SleepDuringTheLastTry", {kFailed, kFailed}, 1 * kS, 2, kFailed, {5 * kS}, 2, 0}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The longest run the shipped constants allow: a "not found" that ends just
// before the window closes, a failure just inside the limit, and its one
// more try ended at the limit, each as long as it can be. It takes the
// bound of the tries to the millisecond but for the two it leaves, and the
// whole run's bound leaves the task's time limit a tenth to spare.
TEST(TriesTest, TheLongestRunIsItsBoundAndTheBoundIsWithinTheTasksLimit)
{
    constexpr DWORD kLimit = kToolTimeLimitSeconds * kS;
    constexpr DWORD kEnd = DebuggedProcess::kEndWaitMilliseconds;
    ScriptedWorld world({kNotFound, kFailed, kTaskEndedToolAtLimit},
                        {kShippedPauses.notFoundWindow - 1, kLimit - 1, kLimit + kEnd});
    const ULONGLONG first = world.Now();
    Tries tries;
    RunTries(&world, &world, kShippedPauses, &tries);
    EXPECT_EQ(3, tries.count);
    EXPECT_EQ(MostTriesMilliseconds(kShippedPauses, kLimit, kEnd) - 2, world.Now() - first);

    constexpr ULONGLONG kTaskLimit = kExecutionTimeLimitMinutes * 60 * kS;
    EXPECT_LE(kRunMostMilliseconds + kTaskLimit / 10, kTaskLimit) << "a run may take " << kRunMostMilliseconds << " ms";

    // Fast "not found" tries: as many as a minute holds.
    ScriptedWorld fast(std::vector<DWORD>(100, kNotFound), 0);
    Tries many;
    RunTries(&fast, &fast, kShippedPauses, &many);
    EXPECT_EQ(7, many.count);
}

// The release's guide and the task program's page state the bound in
// seconds, the figure the constants give, so that no text goes on promising
// another.
TEST(TriesTest, TheTextsStateTheBound)
{
    const std::string figure = std::to_string(kRunMostMilliseconds / 1000) + " seconds";
    for (const char* text : {"/packaging/GUIDE.txt", "/docs/task-program.md"}) {
        const std::string path = std::string(HALVENOR_SOURCE_DIR) + text;
        const std::string content = ReadTestFile(std::wstring(path.begin(), path.end()));
        EXPECT_NE(std::string::npos, content.find(figure)) << path << " does not say a run ends within " << figure;
    }
}

}  // namespace
