// The connection layer's entries in the hook tables of lower layers.
#include "network/network_hooks.h"

#include "network/connection.h"
#include "network/output.h"
#include "network/sentence.h"
#include "network/sockets.h"
#include "objects/net_hooks.h"

void install_network_hooks() {
    object_net_hooks.remove_sent = remove_sent;
    object_net_hooks.free_sentences = free_sentences;
    object_net_hooks.remove_interactive = remove_interactive;
    object_net_hooks.add_message = add_message;
    object_net_hooks.close_referencing_sockets = close_referencing_sockets;
}
