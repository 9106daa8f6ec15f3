// The services the connection layer lends the layers below it.
#pragma once

// Installs the network's entries in the object layer's hook table: command
// bindings and connections follow their objects, and interactive objects
// receive text through their connection, and LPC sockets close with their
// owners.
void install_network_hooks();
