// The listening ports: opening and closing them, and accepting a new user
// through the master's connect and the new object's logon.
#pragma once

// Opens every configured external port (raising the descriptor limit to
// its hard maximum first). A failure ends the process with the status of
// the step that failed.
void init_user_conn();
// Closes the listening ports.
void ipc_remove();
// Adds the listening ports to the poll set; process_port_io then accepts
// one connection on each port found ready.
void make_port_selectmasks();
void process_port_io();
// Accepts one connection on external port `port_index` and gives it to the
// object the master's connect names.
void new_user_handler(int port_index);
