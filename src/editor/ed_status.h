// Results of editor commands: 0 is success, a negative number a status
// whose message the editor shows to its user (status -3 is internal and is
// never shown).
#pragma once

enum : int {
    ED_OK = 0,
    ED_QUIT = -1,              // the editor ends
    ED_FAILED = -2,            // a command failed
    ED_LOST = -3,              // the session left its connection during a callback
    ED_CHANGED = -4,           // the buffer was changed and not written
    ED_SET_FAILED = -5,
    ED_SUB_FAILED = -6,        // no line matched the substitution
    ED_MEM_FAILED = -7,
    ED_UNKNOWN_COMMAND = -8,
    ED_BAD_RANGE = -9,
    ED_BAD_LINE = -10,
    ED_SYNTAX = -11,
    ED_RANGE_ILLEGAL = -12,    // the command takes at most one line number
    ED_RESTRICTED = -13,
    ED_NO_ADDRESS = -14,       // the command takes no line number or range
    ED_FILE_FAILED = -15,
    ED_BAD_MARK = -16,
    ED_BAD_PATTERN = -17,
    ED_BAD_REPLACEMENT = -18,
    ED_BAD_DESTINATION = -19,
    ED_END_OF_FILE = -20,
    ED_SEARCH_FAILED = -21,
};

// The message (GB2312 text) of a negative status.
const char *ed_status_text(int status);
