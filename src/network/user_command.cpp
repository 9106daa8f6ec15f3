// Taking and running user commands. Commands in the input buffer end in NUL
// bytes; the rotating scan takes at most one command from each user per
// turn and flushes queued output as it passes. A command goes to the
// editor, to a pending input callback, to process_input and last to the
// action parser; "!" escapes the editor and input callbacks that allow it.
#include "network/user_command.h"

#include <cstring>

#include "core/load_av.h"
#include "core/process.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "network/editor_hooks.h"
#include "network/input_to.h"
#include "network/interactive.h"
#include "network/notify_fail.h"
#include "network/output.h"
#include "network/telnet.h"
#include "network/user_parser.h"
#include "objects/message.h"
#include "objects/object_hold.h"
#include "values/object.h"

editor_hooks_t editor_hooks;

constexpr char BACKSPACE = 8;
constexpr char DELETE = 127;
constexpr char ESCAPE = 27;
constexpr int MAX_TEXT = INPUT_BUFFER_SIZE - 1;

// The command being run, after backspace processing.
static char user_command[INPUT_BUFFER_SIZE];
// Where the rotating scan starts next.
static int next_user_scan;

// First unread byte after skipping NUL bytes.
static int skip_nuls(const interactive_t *ip, int from) {
    while (from < ip->text_end && !ip->text[from]) from++;
    return from;
}

bool cmd_in_buf(interactive_t *ip) {
    int p = skip_nuls(ip, ip->text_start);
    if (p >= ip->text_end) return false;
    if (ip->iflags & I_SINGLE_CHAR) return true;
    return memchr(ip->text + p, '\0', size_t(ip->text_end - p)) != nullptr;
}

// The next command of ip, or null. An unfinished command moves to the front
// of the buffer, unless it fills the buffer: it is then cut and returned.
static char *first_cmd_in_buf(interactive_t *ip) {
    ip->text_start = skip_nuls(ip, ip->text_start);
    if (ip->text_start >= ip->text_end) {
        ip->text_start = ip->text_end = 0;
        ip->text[0] = '\0';
        return nullptr;
    }
    char *p = ip->text + ip->text_start;
    if (ip->iflags & I_SINGLE_CHAR) return p;
    if (memchr(p, '\0', size_t(ip->text_end - ip->text_start))) return p;
    if (ip->text_start) {
        memmove(ip->text, p, size_t(ip->text_end - ip->text_start));
        ip->text_end -= ip->text_start;
        ip->text_start = 0;
        ip->text[ip->text_end] = '\0';
    }
    if (ip->text_end > MAX_TEXT - 1) {
        ip->text[ip->text_end - 1] = '\0';
        ip->text[ip->text_end - 2] = '\0';
        return ip->text;
    }
    return nullptr;
}

// Moves past the command just taken and the NUL bytes after it.
static void next_cmd_in_buf(interactive_t *ip) {
    int p = ip->text_start;
    while (p < ip->text_end && ip->text[p]) p++;
    ip->text_start = skip_nuls(ip, p);
    if (ip->text_start >= ip->text_end) {
        ip->text_start = ip->text_end = 0;
        ip->text[0] = '\0';
    }
}

// Copies a command into user_command; a backspace or DEL takes back the
// character before it.
static void telnet_neg(const char *from) {
    char *to = user_command;
    for (; *from && to < user_command + MAX_TEXT; from++) {
        if (*from == BACKSPACE || *from == DELETE) {
            if (to > user_command) to--;
            continue;
        }
        *to++ = *from;
    }
    *to = '\0';
}

// Finds the next user with a command in the rotating scan, flushing queued
// output on the way, and makes its object the command giver. Returns its
// connection, with the command in user_command, or null.
static interactive_t *get_user_command() {
    for (int n = 0; n < max_users; n++) {
        if (next_user_scan < 0 || next_user_scan >= max_users) next_user_scan = max_users - 1;
        interactive_t *ip = all_users[next_user_scan];
        if (!ip) {
            next_user_scan--;
            continue;
        }
        if (ip->message_length && !(ip->iflags & (I_CLOSING | I_NET_DEAD))) flush_message(ip);
        if (ip->iflags & I_NET_DEAD) {
            // Its waiting commands are dropped, so that the next input pass,
            // which skips users with a command waiting, closes it.
            ip->iflags &= ~I_CMD_IN_BUF;
            next_user_scan--;
            continue;
        }
        if (!(ip->iflags & I_CMD_IN_BUF)) {
            next_user_scan--;
            continue;
        }
        char *command = first_cmd_in_buf(ip);
        if (!command) {
            ip->iflags &= ~I_CMD_IN_BUF;
            next_user_scan--;
            continue;
        }
        command_giver = ip->ob;
        telnet_neg(command);
        next_cmd_in_buf(ip);
        if (!cmd_in_buf(ip)) ip->iflags &= ~I_CMD_IN_BUF;
        next_user_scan--;
        if (ip->iflags & I_NOECHO) {
            send_telnet(ip, telnet_no_echo);
            ip->iflags &= ~I_NOECHO;
        }
        ip->last_time = current_time;
        return ip;
    }
    return nullptr;
}

void print_prompt(interactive_t *ip) {
    object_t *ob = ip->ob;
    if (!ip->input_to) {
        bool editing = ip->ed_buffer != nullptr;
        if (!(ip->iflags & I_HAS_WRITE_PROMPT) || editing) {
            tell_object(ob, ip->prompt);
        } else if (!apply("write_prompt", ob, 0, ORIGIN_DRIVER)) {
            if (ob->interactive != ip) return;
            ip->iflags &= ~I_HAS_WRITE_PROMPT;
            tell_object(ob, ip->prompt);
        }
    }
    if (ob->interactive != ip) return;
    if (ip->iflags & I_USING_TELNET) send_telnet(ip, telnet_ga);
    flush_message(ip);
}

// An ordinary command: process_input first, then the action parser.
static void ordinary_command(interactive_t *ip, char *command) {
    object_t *ob = ip->ob;
    if (ip->iflags & I_HAS_PROCESS_INPUT) {
        copy_and_push_string(command);
        svalue_t *ret = apply("process_input", ob, 1, ORIGIN_DRIVER);
        if (ob->interactive != ip) return;
        if (!ret) {
            ip->iflags &= ~I_HAS_PROCESS_INPUT;
        } else if (ret->type == T_STRING) {
            strncpy(user_command, ret->u.string, MAX_TEXT);
            user_command[MAX_TEXT] = '\0';
            command = user_command;
        } else if (ret->type == T_INT && ret->u.number) {
            return;
        }
    }
    parse_command(command, ob);
}

// Runs the command in user_command for ip, whose object is the command
// giver.
static void run_command(interactive_t *ip) {
    char *command = user_command;
    object_t *ob = ip->ob;
    bool editing = ip->ed_buffer && editor_hooks.ed_cmd;
    if (command[0] == '!' && (editing || (ip->input_to && !(ip->iflags & I_NOESC)))) {
        if (ip->iflags & I_SINGLE_CHAR) {
            ip->iflags = (ip->iflags & ~I_SINGLE_CHAR) | I_WAS_SINGLE_CHAR;
            send_telnet(ip, telnet_no_single);
            return;
        }
        if (ip->iflags & I_WAS_SINGLE_CHAR) {
            ip->iflags = (ip->iflags & ~I_WAS_SINGLE_CHAR) | I_SINGLE_CHAR;
            send_telnet(ip, telnet_yes_single);
        }
        ordinary_command(ip, command + 1);
        return;
    }
    if (editing) {
        editor_hooks.ed_cmd(ip, command);
        return;
    }
    if (call_function_interactive(ip, command)) return;
    if (ob->interactive != ip) return;
    ordinary_command(ip, command);
}

// Restores the caller's registers when a command ends or unwinds.
struct command_registers_t {
    object_t *current;
    object_t *giver;
    ~command_registers_t() {
        current_object = current;
        command_giver = giver;
        current_interactive = nullptr;
    }
};

int process_user_command() {
    command_registers_t saved{current_object, command_giver};
    interactive_t *ip = get_user_command();
    if (!ip) return 0;
    for (char *p = user_command; *p; p++)
        if (*p == ESCAPE) *p = ' ';
    object_t *ob = command_giver;
    if ((ob->flags & O_DESTRUCTED) || ob->interactive != ip) return 1;
    object_hold_t hold(ob);
    current_interactive = ob;
    current_object = nullptr;
    clear_notify(ip);
    update_load_av();
    eval_cost = max_cost;
    run_command(ip);
    if (ob->interactive == ip) print_prompt(ip);
    return 1;
}
