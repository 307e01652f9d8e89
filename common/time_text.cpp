#include "time_text.h"

namespace {

Text& AppendTwoDigits(Text* text, unsigned value)
{
    return text->Append(static_cast<wchar_t>(L'0' + value / 10 % 10)).Append(static_cast<wchar_t>(L'0' + value % 10));
}

// The number of <count> digits at <text>, or -1.
int ReadDigits(const wchar_t* text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < L'0' || text[i] > L'9') {
            return -1;
        }
        value = value * 10 + (text[i] - L'0');
    }
    return value;
}

}  // namespace

ULONGLONG FileTimeTicks(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

Text FormatDateTime(const SYSTEMTIME& time)
{
    Text text;
    text.AppendDecimal(time.wYear).Append(L'-');
    AppendTwoDigits(&text, time.wMonth).Append(L'-');
    AppendTwoDigits(&text, time.wDay).Append(L' ');
    AppendTwoDigits(&text, time.wHour).Append(L':');
    AppendTwoDigits(&text, time.wMinute).Append(L':');
    return AppendTwoDigits(&text, time.wSecond);
}

int OffsetMinutes(const SYSTEMTIME& local, const SYSTEMTIME& universal, bool localIsLater)
{
    // The two times are at most a day apart, so 32 bits hold the offset in
    // seconds, and no 64-bit division comes into the programs from the
    // compiler's library.
    const int days = local.wDay == universal.wDay ? 0 : (localIsLater ? 1 : -1);
    const int seconds = days * 86400 + (local.wHour * 3600 + local.wMinute * 60 + local.wSecond) -
                        (universal.wHour * 3600 + universal.wMinute * 60 + universal.wSecond);
    return (seconds + (seconds < 0 ? -30 : 30)) / 60;
}

Text LocalTimeWithOffset(const FILETIME& utc)
{
    SYSTEMTIME universal;
    SYSTEMTIME local;
    FILETIME localFile;
    FileTimeToSystemTime(&utc, &universal);
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) || !SystemTimeToFileTime(&local, &localFile)) {
        local = universal;
        localFile = utc;
    }
    int minutes = OffsetMinutes(local, universal, FileTimeTicks(localFile) > FileTimeTicks(utc));
    const wchar_t sign = minutes < 0 ? L'-' : L'+';
    if (minutes < 0) {
        minutes = -minutes;
    }
    Text text = FormatDateTime(local);
    text.Append(L' ').Append(sign);
    AppendTwoDigits(&text, static_cast<unsigned>(minutes / 60)).Append(L':');
    return AppendTwoDigits(&text, static_cast<unsigned>(minutes % 60));
}

bool ParseTimeWithOffset(const Text& text, FILETIME* utc)
{
    // "2026-12-13 00:12:05 +01:00"
    constexpr wchar_t kShape[] = L"0000-00-00 00:00:00 +00:00";
    constexpr size_t kLength = sizeof kShape / sizeof kShape[0] - 1;
    const wchar_t* at = text.c_str();
    if (text.size() < kLength) {
        return false;
    }
    for (size_t i = 0; i < kLength; ++i) {
        const bool digit = at[i] >= L'0' && at[i] <= L'9';
        if (kShape[i] == L'0' ? !digit : kShape[i] == L'+' ? at[i] != L'+' && at[i] != L'-' : at[i] != kShape[i]) {
            return false;
        }
    }
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(ReadDigits(at, 4));
    time.wMonth = static_cast<WORD>(ReadDigits(at + 5, 2));
    time.wDay = static_cast<WORD>(ReadDigits(at + 8, 2));
    time.wHour = static_cast<WORD>(ReadDigits(at + 11, 2));
    time.wMinute = static_cast<WORD>(ReadDigits(at + 14, 2));
    time.wSecond = static_cast<WORD>(ReadDigits(at + 17, 2));
    FILETIME local;
    if (!SystemTimeToFileTime(&time, &local)) {
        return false;
    }
    constexpr LONGLONG kMinute = 60LL * 10000000LL;
    const LONGLONG offset = (ReadDigits(at + 21, 2) * 60LL + ReadDigits(at + 24, 2)) * kMinute;
    const ULONGLONG ticks = FileTimeTicks(local) - static_cast<ULONGLONG>(at[20] == L'-' ? -offset : offset);
    utc->dwLowDateTime = static_cast<DWORD>(ticks);
    utc->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return true;
}

bool LocalTimeToUtc(const SYSTEMTIME& local, FILETIME* utc)
{
    SYSTEMTIME universal;
    return TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) && SystemTimeToFileTime(&universal, utc);
}
