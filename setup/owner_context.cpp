#include "owner_context.h"

#include "own_task.h"

#include <wtsapi32.h>

namespace {

bool SameName(const Text& first, const Text& second)
{
    return CompareStringOrdinal(first.c_str(), -1, second.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The mandatory label's RID of <token>.
bool IntegrityOf(HANDLE token, DWORD* integrity)
{
    BYTE buffer[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof buffer, &size)) {
        return false;
    }
    const PSID label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
    const UCHAR count = *GetSidSubAuthorityCount(label);
    if (count == 0) {
        return false;
    }
    *integrity = *GetSidSubAuthority(label, count - 1);
    return true;
}

// WTSAPI32's two functions that name the session's user. WTSAPI32 is not a
// Known DLL, so set-up does not import it: Windows would look for it in the
// program's own folder first (main.cpp). It is loaded from System32 alone.
struct SessionQuery {
    decltype(&WTSQuerySessionInformationW) query;
    decltype(&WTSFreeMemory) free;
};

template <typename Function>
Function Find(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

Text SessionText(const SessionQuery& wts, WTS_INFO_CLASS what)
{
    wchar_t* value = nullptr;
    DWORD bytes = 0;
    Text text;
    if (wts.query(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, what, &value, &bytes)) {
        text = Text(value);
        wts.free(value);
    }
    return text;
}

}  // namespace

OwnerContext JudgeOwnerContext(const ContextFacts& facts)
{
    if (facts.shellKnown) {
        if (!facts.shellSameUser) {
            return OwnerContext::kOtherUser;
        }
        return facts.integrity > facts.shellIntegrity ? OwnerContext::kElevated : OwnerContext::kSame;
    }
    // DOMAIN\name: the name, and the domain where the session gives one.
    if (!facts.sessionUser.empty()) {
        const wchar_t* account = facts.account.c_str();
        const wchar_t* name = account;
        for (const wchar_t* c = account; *c != L'\0'; ++c) {
            if (*c == L'\\') {
                name = c + 1;
            }
        }
        Text domain;
        domain.Append(account, static_cast<size_t>(name == account ? 0 : name - account - 1));
        if (!SameName(Text(name), facts.sessionUser) ||
            (!facts.sessionDomain.empty() && !domain.empty() && !SameName(domain, facts.sessionDomain))) {
            return OwnerContext::kOtherUser;
        }
    }
    return OwnerContext::kSame;
}

ContextFacts ReadContextFacts(const Text& account)
{
    ContextFacts facts;
    facts.account = account;
    // Without WTSAPI32 the session's user stays unknown, as when the query
    // fails.
    if (const HMODULE module = LoadLibraryExW(L"wtsapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        const SessionQuery wts = {Find<decltype(SessionQuery::query)>(module, "WTSQuerySessionInformationW"),
                                  Find<decltype(SessionQuery::free)>(module, "WTSFreeMemory")};
        if (wts.query != nullptr && wts.free != nullptr) {
            facts.sessionUser = SessionText(wts, WTSUserName);
            facts.sessionDomain = SessionText(wts, WTSDomainName);
        }
        FreeLibrary(module);
    }
    UserAccount self;
    StepFailure ignored;
    const bool selfKnown = FindCurrentUser(&self, &ignored);
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        IntegrityOf(token, &facts.integrity);
        CloseHandle(token);
    }
    DWORD shellProcessId = 0;
    const HWND shell = GetShellWindow();
    if (shell == nullptr || GetWindowThreadProcessId(shell, &shellProcessId) == 0) {
        return facts;
    }
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcessId);
    if (process == nullptr) {
        return facts;
    }
    HANDLE shellToken = nullptr;
    if (OpenProcessToken(process, TOKEN_QUERY, &shellToken)) {
        UserAccount shellUser;
        facts.shellKnown = selfKnown && IntegrityOf(shellToken, &facts.shellIntegrity) &&
                           ReadTokenUser(shellToken, &shellUser);
        facts.shellSameUser = facts.shellKnown && EqualSid(shellUser.sid, self.sid) != FALSE;
        CloseHandle(shellToken);
    }
    CloseHandle(process);
    return facts;
}
