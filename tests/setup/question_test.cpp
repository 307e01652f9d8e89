// The one question set-up asks a person who started it with no arguments,
// against a world of the test's own: the answers typed, whether the
// person's own set-up is there, and what setting up and removing return.
// Each answer does what it says, and nothing else; cancelling, or an input
// that ends, changes nothing and ends with exit status 2.
#include "console.h"
#include "outcome.h"
#include "question.h"

#include "support/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ScriptedQuestion final : public QuestionWorld {
public:
    ScriptedQuestion(std::vector<const wchar_t*> answers, bool ownThere, int setUpStatus)
        : answers_(std::move(answers)), ownThere_(ownThere), setUpStatus_(setUpStatus)
    {
    }

    bool ReadLine(Text* line) override
    {
        if (next_ == answers_.size()) {
            return false;
        }
        *line = Text(answers_[next_++]);
        return true;
    }
    bool OwnSetUpThere() override { return ownThere_; }
    int SetUp(Scope scope) override
    {
        done += scope == Scope::kAllUsers ? "everyone " : "me ";
        return setUpStatus_;
    }
    int RemoveOwn() override
    {
        done += "remove-own ";
        return removeStatus;
    }

    std::string done;  // what was done, in order
    int removeStatus = kExitDone;

private:
    std::vector<const wchar_t*> answers_;
    size_t next_ = 0;
    bool ownThere_;
    int setUpStatus_;
};

struct QuestionCase {
    const char* name;
    std::vector<const wchar_t*> answers;
    bool ownThere;
    int setUpStatus;  // what setting up returns: 2 for rights refused
    int status;
    const char* done;
    const char* said;  // part of what it prints
};

class QuestionTest : public testing::TestWithParam<QuestionCase> {};

TEST_P(QuestionTest, EachAnswerDoesWhatItSays)
{
    const QuestionCase& c = GetParam();
    ScriptedQuestion world(c.answers, c.ownThere, c.setUpStatus);
    OutputCapture output;
    const int status = AskAndSetUp(&world);
    const std::string printed = output.text();
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.done, world.done);
    EXPECT_NE(std::string::npos, printed.find("For whom?")) << printed;
    EXPECT_NE(std::string::npos, printed.find(c.said)) << printed;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QuestionTest,
    testing::Values(
        QuestionCase{"Everyone", {L"1"}, false, kExitDone, kExitDone, "everyone ", "For everyone on this PC"},
        QuestionCase{"OnlyMe", {L" 2 "}, false, kExitDone, kExitDone, "me ", "Only for me"},
        QuestionCase{"Cancel", {L"3"}, false, kExitDone, kExitFailedUndone, "", "Nothing was changed."},
        // Closing the window or Ctrl+Z ends the input: nothing is done.
        QuestionCase{"InputEnds", {}, false, kExitDone, kExitFailedUndone, "", "Nothing was changed."},
        QuestionCase{"AskedAgainUntilAnAnswer", {L"", L"12", L"yes", L"2"}, false, kExitDone, kExitDone, "me ",
                     "Type 1, 2 or 3"},
        // Windows refused the rights: set-up for everyone changed nothing,
        // and nothing else is tried.
        QuestionCase{"EveryoneRefusedRights", {L"1"}, false, kExitFailedUndone, kExitFailedUndone, "everyone ",
                     "For everyone"},
        // The person's own set-up is there: it is said what both mean, and
        // it goes only when asked, once the one for everyone is in place.
        QuestionCase{"EveryoneKeepingOwn", {L"1", L"n"}, true, kExitDone, kExitDone, "everyone ",
                     "another run was under way"},
        QuestionCase{"EveryoneRemovingOwn", {L"1", L"Y"}, true, kExitDone, kExitDone, "everyone remove-own ",
                     "Remove your own set-up"},
        QuestionCase{"EveryoneRefusedKeepsOwn", {L"1", L"y"}, true, kExitFailedUndone, kExitFailedUndone,
                     "everyone ", "Remove your own set-up"},
        QuestionCase{"InputEndsAtTheSecondQuestion", {L"1"}, true, kExitDone, kExitFailedUndone, "",
                     "Nothing was changed."}),
    [](const testing::TestParamInfo<QuestionCase>& info) { return info.param.name; });

// The set-up for everyone is in place when removing the person's own one
// stops: that is a change not all undone (3), never "nothing changed" (2),
// and the words say which set-up stays.
TEST(QuestionTest, OwnRemovalThatStopsAfterTheSetUpForEveryoneIsNotUndone)
{
    ScriptedQuestion world({L"1", L"y"}, true, kExitDone);
    world.removeStatus = kExitFailedUndone;
    OutputCapture output;
    EXPECT_EQ(kExitFailedNotUndone, AskAndSetUp(&world));
    EXPECT_EQ("everyone remove-own ", world.done);
    EXPECT_NE(std::string::npos, output.text().find("The set-up for everyone is in place")) << output.text();
}

// Who can answer: a double-click and a Command Prompt have a console for
// input and output on a desktop people see; a service's or a task's run
// with nobody signed in has an unseen station, even with a console of its
// own; output to a file or pipe would hide the question.
TEST(QuestionTest, AsksOnlyWhereAPersonCanSeeAndAnswer)
{
    struct Case {
        ConsoleFacts facts;
        bool asks;
    };
    const Case cases[] = {
        {{true, true, true}, true},     // a double-click, a Command Prompt
        {{true, true, false}, false},   // a service, or nobody signed in
        {{true, false, true}, false},   // output to a file or a pipe
        {{false, true, true}, false},   // input from a file or a pipe
        {{false, false, false}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.asks, APersonCanAnswer(c.facts))
            << c.facts.inputIsConsole << c.facts.outputIsConsole << c.facts.stationVisible;
    }
}

}  // namespace
