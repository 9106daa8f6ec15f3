// The output path of user connections: text queued in each connection's
// 64 KiB ring with line feeds sent as CR LF, and the writes that empty it.
#pragma once
#include <cstddef>

struct object_t;
struct interactive_t;
struct outbuffer_t;

// Queues text for ob's user. Nothing happens when ob is null, destructed,
// not interactive, or its connection is closing or dead. A shadow of ob that
// defines catch_tell takes the text instead; a snooper's object hears it
// through receive_snoop. Text beyond a full ring that cannot be sent is
// dropped. May call LPC code.
void add_message(object_t *ob, const char *text);
// Queues raw bytes (telnet negotiation) on ip: no line-feed conversion, no
// shadows or snoopers. Dropped when they do not fit.
void add_binary_message(interactive_t *ip, const unsigned char *bytes, size_t len);
// Sends what ip has queued, as much as the socket takes. Returns 0 when ip
// is null or closing, or a send failed (ip is then marked dead), else 1.
int flush_message(interactive_t *ip);
// Flushes every user whose connection is not closing.
void flush_all_users();
// Appends the output statistics (calls, packets sent, their average size)
// to the status report.
void add_message_status(outbuffer_t *out);
