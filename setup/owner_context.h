#pragma once

#include "text.h"

#include <windows.h>

// How set-up's process stands to the person signed in at this session.
//
// Set-up for a user sets up for the account it runs as. A standard user
// who is asked for an administrator's password runs it as that
// administrator (The Old New Thing, 2013-11-18), so it would set up for
// the wrong person: the shell's user (GetShellWindow's process) must be the
// account it runs as. Where the shell's token cannot be read, the
// session's user name (WTSQuerySessionInformation, WTSUserName and
// WTSDomainName) stands in for it.
//
// A program run as administrator runs at a higher integrity level than the
// person's own programs, and so does every process it starts. User
// Interface Privilege Isolation then drops the messages that the person's
// programs send it (the task's runs, Explorer's TaskbarCreated), and its
// security keeps them from ending it: a notice it started would be out of
// their reach. So set-up starts no notice when its integrity level is
// above the shell's (GetShellWindow's process). Without a shell there is no
// notification area to reach either way.
enum class OwnerContext {
    kSame,       // the session's user, at the shell's level: it may start the notice
    kElevated,   // the session's user, above the shell's level: no notice from here
    kOtherUser,  // another account than the session's user
};

// What is known of set-up's process, of the shell's and of the session's
// user.
struct ContextFacts {
    Text account;         // DOMAIN\name, set-up's
    Text sessionDomain;   // empty when not known
    Text sessionUser;     // empty when nobody is signed in or it is not known
    DWORD integrity = 0;  // set-up's mandatory label, as a RID (SECURITY_MANDATORY_*_RID)
    bool shellKnown = false;     // the shell's token could be read
    bool shellSameUser = false;  // its user is set-up's
    DWORD shellIntegrity = 0;
};

// The decision from <facts> alone.
OwnerContext JudgeOwnerContext(const ContextFacts& facts);

// The facts for this process, with <account> as set-up names its user.
ContextFacts ReadContextFacts(const Text& account);
