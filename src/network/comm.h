// The connection layer's part of each backend pass: the descriptors to
// wait on, and serving the ones found ready (accepts, reads, writes).
#pragma once

struct interactive_t;

// Adds the listening ports, every user connection that may be read (and,
// with queued output, written), the LPC sockets and the address server to
// the backend's poll set.
void make_selectmasks();
// Serves what the last wait found ready: one accept per listening port,
// then for each user a read, or the close of a dead connection, and a
// flush; then the LPC sockets and the address server. May call LPC code.
void process_io();
// Reads what ip's socket holds and hands it on by connection kind: telnet
// input is decoded into the input buffer, binary blocks and ascii lines go
// to process_input. A closed or failed socket closes the connection.
void get_user_data(interactive_t *ip);
// Number of user slots (the backend's turn length).
int query_max_users();
