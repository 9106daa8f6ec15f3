// The error codes of the LPC socket efuns (returned as negative numbers)
// and their texts for socket_error.
#pragma once

enum socket_error_t : int {
    EESOCKET = -1,
    EESETSOCKOPT = -2,
    EENONBLOCK = -3,
    EENOSOCKS = -4,
    EEFDRANGE = -5,
    EEBADF = -6,
    EESECURITY = -7,
    EEISBOUND = -8,
    EEADDRINUSE = -9,
    EEBIND = -10,
    EEGETSOCKNAME = -11,
    EEMODENOTSUPP = -12,
    EENOADDR = -13,
    EEISCONN = -14,
    EELISTEN = -15,
    EENOTLISTN = -16,
    EEWOULDBLOCK = -17,
    EEINTR = -18,
    EEACCEPT = -19,
    EEISLISTEN = -20,
    EEBADADDR = -21,
    EEALREADY = -22,
    EECONNREFUSED = -23,
    EECONNECT = -24,
    EENOTCONN = -25,
    EETYPENOTSUPP = -26,
    EESENDTO = -27,
    EESEND = -28,
    EECALLBACK = -29,
    EESOCKRLSD = -30,
    EESOCKNOTRLSD = -31,
    EEBADDATA = -32,
};

// The text of error code n, or "socket_error: invalid error number" for a
// number that is no error code. The text is a constant.
const char *socket_error_text(int n);
