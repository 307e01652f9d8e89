#include "question.h"

#include "arguments.h"
#include "console.h"
#include "elevation.h"
#include "installation.h"
#include "outcome.h"
#include "owner_context.h"
#include "removal.h"
#include "request.h"
#include "uninstall_entry.h"
#include "version.h"

namespace {

constexpr wchar_t kQuestion[] =
    L"halvenor-fix-setup " HALVENOR_VERSION_STRING_W L" sets up the fix for the Halvenor HD card.\n"
    L"\n"
    L"For whom?\n"
    L"  1  For everyone on this PC (recommended). The card is fixed also when\n"
    L"     nobody is signed in: after a power cut or an update restart, and when\n"
    L"     a recording program wakes the PC. Windows asks for administrator\n"
    L"     rights.\n"
    L"  2  Only for me. No administrator rights: the card is fixed while you\n"
    L"     are signed in.\n"
    L"  3  Cancel, changing nothing.\n"
    L"\n";

// The first character of an answer that is one, or 0: blanks around it do
// not count.
wchar_t Answer(const Text& line)
{
    wchar_t answer = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const wchar_t c = line.c_str()[i];
        if (c == L' ' || c == L'\t') {
            continue;
        }
        if (answer != 0) {
            return 0;
        }
        answer = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    }
    return answer;
}

// Asks <prompt> until one of <answers> comes; 0 when the input ends.
wchar_t Ask(QuestionWorld* world, const wchar_t* prompt, const wchar_t* answers)
{
    for (;;) {
        Print(Text(prompt));
        Text line;
        if (!world->ReadLine(&line)) {
            Print(Text(L"\n"));
            return 0;
        }
        const wchar_t answer = Answer(line);
        for (const wchar_t* a = answers; *a != L'\0'; ++a) {
            if (answer == *a) {
                return answer;
            }
        }
    }
}

}  // namespace

int AskAndSetUp(QuestionWorld* world)
{
    Print(Text(kQuestion));
    const wchar_t choice = Ask(world, L"Type 1, 2 or 3 and press Enter: ", L"123");
    if (choice == L'2') {
        Print(Text(L"\n"));
        return world->SetUp(Scope::kThisUser);
    }
    if (choice != L'1') {
        Print(Text(L"Nothing was changed.\n"));
        return kExitFailedUndone;
    }
    // Both set-ups fix the card; the owner decides whether to keep theirs.
    // Only this person's own is ever removed, and only once the set-up for
    // everyone is in place.
    bool removeOwn = false;
    if (world->OwnSetUpThere()) {
        Print(Text(L"\nYour own set-up (\"only for me\") is here too. With both, two tasks run the one\n"
                   L"fix at each of your logons: one fixes the card, and the other records that\n"
                   L"another run was under way.\n"));
        const wchar_t keep = Ask(world,
                                 L"Remove your own set-up once the one for everyone is in place? Type y or n and\n"
                                 L"press Enter: ",
                                 L"yn");
        if (keep == 0) {
            Print(Text(L"Nothing was changed.\n"));
            return kExitFailedUndone;
        }
        removeOwn = keep == L'y';
    }
    Print(Text(L"\n"));
    const int status = world->SetUp(Scope::kAllUsers);
    if (status != kExitDone || !removeOwn) {
        return status;
    }
    Print(Text(L"\n"));
    // The set-up for everyone is in place whatever removal does: a removal
    // that stops is a change not all undone, never "nothing changed".
    if (world->RemoveOwn() != kExitDone) {
        Print(Text(L"\nThe set-up for everyone is in place, but your own set-up (\"only for me\") could not\n"
                   L"be removed in full: what is left, and why, is above.\n"));
        return kExitFailedNotUndone;
    }
    Print(Text(L"\nYour own set-up (\"only for me\") is removed; the set-up for everyone stays.\n"));
    return kExitDone;
}

namespace {

// The owner's answers, from the console. Ctrl+C, Ctrl+Break or closing the
// window from the question's first line until the answer is acted on
// changes nothing, and ends set-up with exit status 2. Windows runs the
// handler on a thread of its own; only the first event ends the process,
// and a read it cut short leaves the ending to it.
volatile LONG ending = 0;

BOOL WINAPI EndUnchanged(DWORD)
{
    if (InterlockedExchange(&ending, 1) == 0) {
        Print(Text(L"\nNothing was changed.\n"));
        ExitProcess(kExitFailedUndone);
    }
    return TRUE;
}

class ConsoleQuestion final : public QuestionWorld {
public:
    ConsoleQuestion() { SetConsoleCtrlHandler(&EndUnchanged, TRUE); }
    ~ConsoleQuestion() { Answered(); }
    ConsoleQuestion(const ConsoleQuestion&) = delete;
    ConsoleQuestion& operator=(const ConsoleQuestion&) = delete;

    bool ReadLine(Text* line) override
    {
        const bool read = ReadConsoleLine(line);
        if (!read && InterlockedCompareExchange(&ending, 0, 0) != 0) {
            Sleep(INFINITE);
        }
        return read;
    }
    bool OwnSetUpThere() override
    {
        Installation own;
        StepFailure failure;
        if (!LocateInstallation(&own, &failure, Scope::kThisUser) ||
            JudgeOwnerContext(ReadContextFacts(own.userId)) != OwnerContext::kSame) {
            return false;
        }
        RegistryAppsEntry entry(own);
        bool exists = false;
        EntryValues values;
        return PathExists(own.setup) || (entry.Read(&exists, &values, &failure) && exists);
    }
    int SetUp(Scope scope) override
    {
        Answered();
        Arguments arguments;
        arguments.scope = scope;
        return RunWithRights(arguments, &rights_);
    }
    int RemoveOwn() override
    {
        Arguments arguments;
        arguments.mode = Mode::kRemove;
        return RunWithRights(arguments, &rights_);
    }

private:
    // From here on, Ctrl+C is as it is for set-up started with arguments.
    void Answered()
    {
        if (handling_) {
            SetConsoleCtrlHandler(&EndUnchanged, FALSE);
            handling_ = false;
        }
    }

    bool handling_ = true;
    WindowsRights rights_;
};

}  // namespace

int AskAndSetUp()
{
    ConsoleQuestion world;
    return AskAndSetUp(&world);
}
