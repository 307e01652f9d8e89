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
        L"halvenor-fix-setup " HALVENOR_VERSION_STRING_W L" sets up the fix for the Halvenor HD card: Windows then\n"
        L"runs halvenor-fix.exe at each logon and each wake, with no window, and keeps\n"
        L"a record of each run. Started with no arguments, as by a double-click, it\n"
        L"asks for whom: for everyone on this PC, or only for you.\n"
        L"\n"
        L"  halvenor-fix-setup           ask for whom, then set it up, or update it; with\n"
        L"                               its input redirected: only for you\n"
        L"  halvenor-fix-setup /all-users   set it up for everyone on this PC, for a PC\n"
        L"                               that records with nobody signed in: its task\n"
        L"                               runs as the system at each start, logon and\n"
        L"                               wake; Windows asks for administrator rights\n"
        L"  halvenor-fix-setup /status   show whether it is set up, the task's last\n"
        L"                               run and the log's last record\n"
        L"  halvenor-fix-setup /remove   remove all that set-up made, and the log\n"
        L"  halvenor-fix-setup /show     show what set-up would do, changing nothing\n"
        L"  halvenor-fix-setup /notify off   no notification when a run of the task\n"
        L"                               does not fix the card; /notify on: again\n"
        L"  halvenor-fix-setup /?        show this text\n"
        L"  /quiet                       with set-up or /remove: end without waiting\n"
        L"                               for Enter\n"
        L"  /all-users                   with /remove, /status or /show too: the set-up\n"
        L"                               for everyone on this PC\n"
        L"\n"
        L"Exit status: 0 done; 1 an argument it does not know (nothing changed);\n"
        L"2 nothing was changed: a step failed and was undone, the question was\n"
        L"cancelled, /all-users was not given administrator rights, or it runs as\n"
        L"another account than the one signed in; 3 a step failed and not all of it\n"
        L"could be undone, or removal left something (the message says what and\n"
        L"why); 4, from /status, halvenor-fix is not set up, or only in part.\n");
}
