#include "arguments.h"

#include "version.h"

namespace {

bool IsOption(const wchar_t* argument, const wchar_t* name)
{
    return (argument[0] == L'/' || argument[0] == L'-') &&
           CompareStringOrdinal(argument + 1, -1, name, -1, TRUE) == CSTR_EQUAL;
}

// A number as set-up passes it to its copies (a handle value, a pid):
// decimal digits only, not zero.
bool ParseNumber(const wchar_t* text, ULONG_PTR* number)
{
    ULONG_PTR value = 0;
    if (text[0] == L'\0') {
        return false;
    }
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c < L'0' || *c > L'9' || value > (~static_cast<ULONG_PTR>(0)) / 10 - 1) {
            return false;
        }
        value = value * 10 + static_cast<ULONG_PTR>(*c - L'0');
    }
    *number = value;
    return value != 0;
}

bool ParseHandle(const wchar_t* text, HANDLE* handle)
{
    ULONG_PTR value = 0;
    const bool parsed = ParseNumber(text, &value);
    *handle = reinterpret_cast<HANDLE>(value);
    return parsed;
}

Arguments Invalid(const wchar_t* argument)
{
    Arguments arguments;
    arguments.mode = Mode::kInvalid;
    arguments.invalid = Text(argument);
    return arguments;
}

}  // namespace

Arguments ParseArguments(int argc, const wchar_t* const* argv)
{
    Arguments arguments;
    bool modeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const wchar_t* argument = argv[i];
        Mode mode = Mode::kInvalid;
        if (IsOption(argument, L"quiet")) {
            arguments.quiet = true;
            continue;
        }
        if (IsOption(argument, L"and-wait") && i + 1 < argc && arguments.mode == Mode::kFinishRemoval &&
            ParseHandle(argv[i + 1], &arguments.alsoWaitFor)) {
            i += 1;
            continue;
        }
        if (IsOption(argument, L"all-users")) {
            arguments.scope = Scope::kAllUsers;
            continue;
        }
        ULONG_PTR pid = 0;
        if (IsOption(argument, L"console") && i + 1 < argc && ParseNumber(argv[i + 1], &pid) && pid <= MAXDWORD) {
            arguments.consoleOf = static_cast<DWORD>(pid);
            i += 1;
            continue;
        }
        if (IsOption(argument, L"remove")) {
            mode = Mode::kRemove;
        } else if (IsOption(argument, L"show")) {
            mode = Mode::kShow;
        } else if (IsOption(argument, L"status")) {
            mode = Mode::kStatus;
        } else if (IsOption(argument, L"notify") && i + 1 < argc &&
                   (CompareStringOrdinal(argv[i + 1], -1, L"on", -1, TRUE) == CSTR_EQUAL ||
                    CompareStringOrdinal(argv[i + 1], -1, L"off", -1, TRUE) == CSTR_EQUAL)) {
            mode = Mode::kNotify;
            arguments.notifyOn = CompareStringOrdinal(argv[i + 1], -1, L"on", -1, TRUE) == CSTR_EQUAL;
            i += 1;
        } else if (IsOption(argument, L"?") || IsOption(argument, L"help")) {
            mode = Mode::kHelp;
        } else if (IsOption(argument, L"remove-finish") && i + 2 < argc && ParseHandle(argv[i + 1], &arguments.waitFor) &&
                   (lstrcmpW(argv[i + 2], L"0") == 0 || lstrcmpW(argv[i + 2], L"1") == 0)) {
            mode = Mode::kFinishRemoval;
            arguments.programsFolderToo = argv[i + 2][0] == L'1';
            i += 2;
        } else {
            return Invalid(argument);
        }
        if (modeGiven) {
            return Invalid(argument);
        }
        modeGiven = true;
        arguments.mode = mode;
    }
    if (arguments.quiet && arguments.mode != Mode::kSetUp && arguments.mode != Mode::kRemove) {
        return Invalid(L"/quiet");
    }
    if (arguments.scope == Scope::kAllUsers && (arguments.mode == Mode::kNotify || arguments.mode == Mode::kHelp)) {
        return Invalid(L"/all-users");
    }
    return arguments;
}

Text UsageText()
{
    return Text(
        L"halvenor-fix-setup " HALVENOR_VERSION_STRING_W L" sets up halvenor-fix for you: Windows then runs\n"
        L"halvenor-fix.exe at each of your logons and each time the PC wakes from\n"
        L"sleep or hibernation, with no window, and keeps a record of each run.\n"
        L"It needs no administrator rights: run it as yourself, not as administrator.\n"
        L"\n"
        L"  halvenor-fix-setup           set up halvenor-fix, or update it\n"
        L"  halvenor-fix-setup /status   show whether it is set up, the task's last\n"
        L"                               run and the log's last record\n"
        L"  halvenor-fix-setup /remove   remove all that set-up made, and the log\n"
        L"  halvenor-fix-setup /show     show what set-up would do, changing nothing\n"
        L"  halvenor-fix-setup /notify off   no notification when a run of the task\n"
        L"                               does not fix the card; /notify on: again\n"
        L"  halvenor-fix-setup /?        show this text\n"
        L"  /quiet                       with set-up or /remove: end without waiting\n"
        L"                               for Enter\n"
        L"  /all-users                   with set-up, /remove, /status or /show: the\n"
        L"                               set-up for all users of the PC, for a PC that\n"
        L"                               records with nobody signed in. Its task runs\n"
        L"                               as the system at start-up, any logon and each\n"
        L"                               wake. Set-up and /remove then ask Windows for\n"
        L"                               administrator rights.\n"
        L"\n"
        L"Exit status: 0 done; 1 an argument it does not know (nothing changed);\n"
        L"2 a step failed and the PC is as it was before, or it runs as another\n"
        L"account than the one signed in, or /all-users was not given administrator\n"
        L"rights (nothing changed); 3 a step failed and not\n"
        L"all of it could be undone (the message lists what remains); 4, from\n"
        L"/status, halvenor-fix is not set up for you, or only in part.\n");
}
