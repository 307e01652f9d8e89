#include "step_failure.h"

bool StepFailure::Fail(const Text& what, HRESULT code)
{
    step = what;
    result = code;
    return false;
}

bool StepFailure::FailWin32(const Text& what, DWORD error)
{
    return Fail(what, HRESULT_FROM_WIN32(error));
}

Text StepFailure::Describe() const
{
    Text text(step);
    text.Append(L": ");
    const Text system = SystemText(result);
    if (!system.empty()) {
        text.Append(system).Append(L' ');
    }
    return text.Append(L"(0x").AppendHex(static_cast<unsigned long>(result)).Append(L')');
}

Text SystemText(HRESULT code)
{
    // A Win32 error wrapped in an HRESULT is looked up by its own number.
    DWORD id = static_cast<DWORD>(code);
    if (HRESULT_FACILITY(code) == FACILITY_WIN32) {
        id = HRESULT_CODE(code);
    }
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    Text text;
    if (length != 0 && buffer != nullptr) {
        text.Append(buffer, length);
    }
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    while (!text.empty() && (text.c_str()[text.size() - 1] == L'\n' || text.c_str()[text.size() - 1] == L'\r' ||
                             text.c_str()[text.size() - 1] == L' ')) {
        text.Truncate(text.size() - 1);
    }
    return text;
}
