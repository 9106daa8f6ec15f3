// interactive_t: the record of one user connection, its flag bits, and the
// table of user slots with its counters.
#pragma once
#include <cstdint>
#include <netinet/in.h>

#include "values/svalue.h"

struct object_t;
struct sentence_t;
struct funptr_t;
struct ed_buffer_t;

// Input buffer of a connection; a command is at most INPUT_BUFFER_SIZE - 1
// characters.
constexpr int INPUT_BUFFER_SIZE = 2048;
// Output ring of a connection (__MESSAGE_BUFFER_SIZE__).
constexpr int MESSAGE_BUFFER_SIZE = 65536;
// Subnegotiation bytes kept; later ones are dropped.
constexpr int SB_BUFFER_SIZE = 100;

// iflags bits.
enum : int {
    I_NOECHO = 0x1,             // the client was told the server echoes
    I_NOESC = 0x2,              // the pending input_to may not be escaped with "!"
    I_SINGLE_CHAR = 0x4,        // character mode: every byte is a command
    I_WAS_SINGLE_CHAR = 0x8,    // character mode left for one escaped command
    I_HAS_PROCESS_INPUT = 0x10, // the object is assumed to have process_input
    I_HAS_WRITE_PROMPT = 0x20,  // the object is assumed to have write_prompt
    I_CLOSING = 0x40,           // being closed: nothing more is read or sent
    I_CMD_IN_BUF = 0x80,        // a complete command waits in text
    I_NET_DEAD = 0x100,         // a send failed; closed at the next input pass
    I_NOTIFY_FAIL_FUNC = 0x200, // default_err_message holds a function pointer
    I_USING_TELNET = 0x400,     // the client answered telnet negotiation
};

// Telnet reader states.
enum : int { TS_DATA, TS_IAC, TS_WILL, TS_WONT, TS_DO, TS_DONT, TS_SB, TS_SB_IAC };

// The failure message of the connection's next command: a shared string,
// or (with I_NOTIFY_FAIL_FUNC) a function pointer holding one reference.
union notify_fail_t {
    char *message;
    funptr_t *function;
};

struct interactive_t {
    object_t *ob;          // the user's object; holds one reference
    sentence_t *input_to;  // pending input_to/get_char callback, or null
    int connection_type;   // PORT_TELNET, PORT_BINARY or PORT_ASCII
    int fd;                // non-blocking socket
    sockaddr_in addr;      // peer address
    int local_port;        // number of the external port that accepted it
    const char *prompt;    // prompt text, not owned: it outlives the connection
    int text_end;          // end of the buffered input
    int text_start;        // start of the next unread command
    interactive_t *snoop_on;  // the user this one snoops
    interactive_t *snoop_by;  // the user snooping this one
    long last_time;           // when the last command was taken (query_idle)
    notify_fail_t default_err_message;  // null when none is set
    ed_buffer_t *ed_buffer;   // the editor's state, or null
    int message_producer;     // write position in message_buf
    int message_consumer;     // first unsent byte
    int message_length;       // unsent bytes, 0 to MESSAGE_BUFFER_SIZE
    int iflags;
    svalue_t *carryover;      // extra input_to/get_char arguments, or null
    int num_carry;
    int out_of_band;          // flags of the next send (MSG_OOB after an abort-output)
    int state;                // telnet reader state
    int sb_pos;               // bytes in sb_buf
    int poll_index;           // entry of this pass's poll set, or -1
    int64_t dropped_bytes;    // output dropped in the current full-ring episode
    unsigned char sb_buf[SB_BUFFER_SIZE + 1];
    // The two buffers come last: a new record clears only the fields above.
    char text[INPUT_BUFFER_SIZE];
    char message_buf[MESSAGE_BUFFER_SIZE];
};

// User slots: max_users entries, null when free. The table grows by
// USER_SLOTS_GROWTH when an accept finds no free slot.
constexpr int USER_SLOTS_GROWTH = 10;
extern interactive_t **all_users;
extern int max_users;
// Connected users, allocated records, connected users whose object is hidden.
extern int num_user;
extern int total_users;
extern int num_hidden;
// Output statistics: add_message calls, successful sends and bytes sent.
extern int add_message_calls;
extern int inet_packets;
extern long inet_volume;
