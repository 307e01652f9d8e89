#pragma once

#include "scope.h"
#include "text.h"

#include <windows.h>

// What the owner is told when a run of the task ends with the card not
// fixed: a title that names the card, what happened in words a card owner
// understands, and where to read more, for the balloon (at most 63 and 255
// characters); and the icon's tip, the title and what happened (at most
// 127).
struct Notice {
    Text title;
    Text text;
    Text tip;
};

// The notice for the task's final status; nothing to tell for 0. Where to
// read more is <scope>'s: its /status and its log.
bool NoticeFor(DWORD status, Notice* notice, Scope scope = Scope::kThisUser);
