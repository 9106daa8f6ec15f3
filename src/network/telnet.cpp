// The telnet reader: a byte-at-a-time state machine whose state lives in
// the connection, so that a sequence split between two reads continues
// where it stopped. A line feed ends a line as the three bytes blank,
// backspace, NUL: the NUL ends the command and the backspace processing
// turns the blank back into nothing, so an empty line is an empty command.
#include "network/telnet.h"

#include <cstring>
#include <sys/socket.h>

#include "core/process.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "network/interactive.h"
#include "network/output.h"
#include "values/object.h"

// Stands for a NUL byte in the texts given to the mudlib.
constexpr char SB_NUL_STANDIN = 'I';
constexpr char BACKSPACE = 8;
static const char are_you_there_response[] = "\n[-Yes-] \n";

void send_telnet(interactive_t *ip, const unsigned char *seq, size_t len) { add_binary_message(ip, seq, len); }

// Pushes len bytes as a new string, NUL bytes as the stand-in letter.
static void push_sb_text(const unsigned char *bytes, int len) {
    check_stack_room(1);
    char *s = int_new_string(size_t(len));
    for (int i = 0; i < len; i++) s[i] = bytes[i] ? char(bytes[i]) : SB_NUL_STANDIN;
    push_malloced_string(s);
}

// The applies for a finished subnegotiation; each gets a fresh budget.
static void end_subnegotiation(interactive_t *ip) {
    object_t *ob = ip->ob;
    const unsigned char *b = ip->sb_buf;
    int n = ip->sb_pos;
    eval_cost = max_cost;
    if (n >= 2 && b[0] == TELOPT_TTYPE && b[1] == TELQUAL_IS) {
        push_sb_text(b + 2, n - 2);
        apply("terminal_type", ob, 1, ORIGIN_DRIVER);
    } else if (n >= 5 && b[0] == TELOPT_NAWS) {
        push_number(b[1] * 256 + b[2]);
        push_number(b[3] * 256 + b[4]);
        apply("window_size", ob, 2, ORIGIN_DRIVER);
    } else {
        push_sb_text(b, n);
        apply("telnet_suboption", ob, 1, ORIGIN_DRIVER);
    }
}

// A command byte after IAC (also after IAC inside a subnegotiation, except
// SE and a doubled IAC). `out` receives a data byte 255.
static void telnet_command(interactive_t *ip, unsigned char c, char *&out) {
    ip->state = TS_DATA;
    switch (c) {
    case TELNET_BRK:
        send_telnet(ip, telnet_break_response);
        flush_message(ip);
        break;
    case TELNET_IP:
        send_telnet(ip, telnet_interrupt_response);
        break;
    case TELNET_AO:
        ip->out_of_band = MSG_OOB;
        send_telnet(ip, telnet_abort_response);
        flush_message(ip);
        break;
    case TELNET_AYT:
        send_telnet(ip, reinterpret_cast<const unsigned char *>(are_you_there_response),
                    sizeof are_you_there_response - 1);
        break;
    case TELNET_SB:
        ip->sb_pos = 0;
        ip->state = TS_SB;
        break;
    case TELNET_WILL:
        ip->state = TS_WILL;
        break;
    case TELNET_WONT:
        ip->state = TS_WONT;
        break;
    case TELNET_DO:
        ip->state = TS_DO;
        break;
    case TELNET_DONT:
        ip->state = TS_DONT;
        break;
    case TELNET_IAC:
        *out++ = char(TELNET_IAC);
        break;
    default:
        break;
    }
}

static void sb_append(interactive_t *ip, unsigned char c) {
    if (ip->sb_pos < SB_BUFFER_SIZE) ip->sb_buf[ip->sb_pos++] = c;
}

bool copy_chars(interactive_t *ip, const unsigned char *from, int n) {
    object_t *ob = ip->ob;
    char *out = ip->text + ip->text_end;
    bool single = ip->iflags & I_SINGLE_CHAR;
    for (int i = 0; i < n; i++) {
        unsigned char c = from[i];
        switch (ip->state) {
        case TS_DATA:
            if (c == TELNET_IAC) {
                ip->state = TS_IAC;
            } else if (c == '\r') {
                if (single) *out++ = char(c);
            } else if (c == '\n' && !single) {
                *out++ = ' ';
                *out++ = BACKSPACE;
                *out++ = '\0';
            } else {
                *out++ = char(c);
            }
            break;
        case TS_IAC:
            telnet_command(ip, c, out);
            break;
        case TS_WILL:
            ip->iflags |= I_USING_TELNET;
            if (c == TELOPT_TTYPE) {
                send_telnet(ip, telnet_term_query);
                flush_message(ip);
            }
            ip->state = TS_DATA;
            break;
        case TS_WONT:
        case TS_DONT:
            ip->iflags |= I_USING_TELNET;
            ip->state = TS_DATA;
            break;
        case TS_DO:
            if (c == TELOPT_TM) {
                send_telnet(ip, telnet_do_tm_response);
                flush_message(ip);
            }
            ip->state = TS_DATA;
            break;
        case TS_SB:
            if (c == TELNET_IAC)
                ip->state = TS_SB_IAC;
            else
                sb_append(ip, c);
            break;
        case TS_SB_IAC:
            if (c == TELNET_IAC) {
                sb_append(ip, c);
                ip->state = TS_SB;
            } else if (c == TELNET_SE) {
                ip->state = TS_DATA;
                ip->text_end = int(out - ip->text);
                end_subnegotiation(ip);
                if (ob->interactive != ip || (ip->iflags & I_CLOSING)) return false;
                out = ip->text + ip->text_end;
                single = ip->iflags & I_SINGLE_CHAR;
            } else {
                telnet_command(ip, c, out);
            }
            break;
        }
    }
    ip->text_end = int(out - ip->text);
    *out = '\0';
    return true;
}
