#pragma once

#include "text.h"

#include <windows.h>

// A FILETIME as one number of 100-nanosecond ticks.
ULONGLONG FileTimeTicks(const FILETIME& time);

// "2026-12-13 00:12:05".
Text FormatDateTime(const SYSTEMTIME& time);

// "2026-12-13 00:12:05 +01:00": <utc> in this PC's time zone, with its
// offset from UTC then.
Text LocalTimeWithOffset(const FILETIME& utc);
// The offset of <local> from <universal>, the same moment, in minutes,
// rounded to the nearest: from their fields, with <localIsLater> telling
// which way a change of date goes.
int OffsetMinutes(const SYSTEMTIME& local, const SYSTEMTIME& universal, bool localIsLater);

// The UTC time of a text that starts as LocalTimeWithOffset writes one;
// false when it does not.
bool ParseTimeWithOffset(const Text& text, FILETIME* utc);

// <local>, a time in this PC's time zone, in UTC.
bool LocalTimeToUtc(const SYSTEMTIME& local, FILETIME* utc);
