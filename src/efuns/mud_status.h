// The driver's memory figures as mud_status reports them.
#pragma once

// The sum mud_status reports as its total: the bytes of the sentences,
// objects, programs, mappings, connections, object table, heart beats,
// strings and call_outs, plus the memory reserve while it is held.
int driver_memory();
