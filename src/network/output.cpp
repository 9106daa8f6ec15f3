// The output rings. add_message copies text into the ring of its user's
// connection and only sends when the ring is full; the ring is emptied at
// prompts, by the command scan and when poll finds the socket writable. On
// telnet connections a data byte 255 goes out doubled, so the client never
// mistakes text for a command.
#include "network/output.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

#include "core/debug_log.h"
#include "core/outbuffer.h"
#include "core/rc.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "network/interactive.h"
#include "values/object.h"

constexpr unsigned char TELNET_IAC = 255;

// Copies up to len bytes into the ring; returns how many fit.
static size_t ring_put(interactive_t *ip, const char *data, size_t len) {
    size_t room = size_t(MESSAGE_BUFFER_SIZE - ip->message_length);
    if (len > room) len = room;
    size_t first = size_t(MESSAGE_BUFFER_SIZE - ip->message_producer);
    if (first > len) first = len;
    memcpy(ip->message_buf + ip->message_producer, data, first);
    if (len > first) memcpy(ip->message_buf, data + first, len - first);
    ip->message_producer = int((size_t(ip->message_producer) + len) % MESSAGE_BUFFER_SIZE);
    ip->message_length += int(len);
    return len;
}

// Counts bytes that found no room; the first drop of an episode is logged.
static void note_dropped(interactive_t *ip, size_t len) {
    if (!ip->dropped_bytes)
        debug_message("Output to /%s dropped: the client does not read and its buffer is full.\n", ip->ob->obname);
    ip->dropped_bytes += int64_t(len);
}

// Ends a dropping episode once output fits again, logging its total.
static void end_drop_episode(interactive_t *ip) {
    debug_message("Output to /%s resumed; %lld bytes were dropped.\n", ip->ob->obname,
                  static_cast<long long>(ip->dropped_bytes));
    ip->dropped_bytes = 0;
}

// Puts len bytes into the ring, flushing when it is full. Returns false when
// a flush failed or the ring stayed full; the bytes not queued are then
// counted as dropped when `rest` more bytes of the same text follow.
static bool queue_bytes(interactive_t *ip, const char *data, size_t len, size_t rest) {
    while (len) {
        if (ip->message_length == MESSAGE_BUFFER_SIZE) {
            if (!flush_message(ip)) return false;
            if (ip->message_length == MESSAGE_BUFFER_SIZE) {
                note_dropped(ip, len + rest);
                return false;
            }
        }
        size_t n = ring_put(ip, data, len);
        data += n;
        len -= n;
    }
    return true;
}

// The text as the wire carries it: LF as CR LF and, on telnet, 255 doubled.
static void queue_text(interactive_t *ip, const char *text) {
    const char *stops = ip->connection_type == PORT_TELNET ? "\n\xff" : "\n";
    static const char crlf[] = "\r\n";
    static const char iac_iac[] = "\xff\xff";
    const char *end = text + strlen(text);
    for (;;) {
        size_t run = strcspn(text, stops);
        if (run && !queue_bytes(ip, text, run, size_t(end - text) - run)) return;
        text += run;
        if (!*text) return;
        const char *pair = static_cast<unsigned char>(*text) == TELNET_IAC ? iac_iac : crlf;
        text++;
        if (!queue_bytes(ip, pair, 2, size_t(end - text))) return;
    }
}

// Offers text to the shadows of ob that stand above the current object:
// the first one defining catch_tell takes it. Returns true when one did.
static bool offer_to_shadows(object_t *ob, const char *text) {
    object_t *s = ob;
    while (s->shadowed && s->shadowed != current_object) s = s->shadowed;
    for (; s && s != ob; s = s->shadowing) {
        if (!function_exists("catch_tell", s, 1)) continue;
        copy_and_push_string(text);
        apply("catch_tell", s, 1, ORIGIN_DRIVER);
        return true;
    }
    return false;
}

void add_message(object_t *ob, const char *text) {
    if (!ob || (ob->flags & O_DESTRUCTED) || !ob->interactive) return;
    interactive_t *ip = ob->interactive;
    if (ip->iflags & (I_CLOSING | I_NET_DEAD)) return;
    if (ob->shadowed && offer_to_shadows(ob, text)) return;
    if (ip->dropped_bytes && ip->message_length < MESSAGE_BUFFER_SIZE) end_drop_episode(ip);
    queue_text(ip, text);
    add_message_calls++;
    if (ip->snoop_by) {
        copy_and_push_string(text);
        safe_apply("receive_snoop", ip->snoop_by->ob, 1, ORIGIN_DRIVER);
    }
}

void add_binary_message(interactive_t *ip, const unsigned char *bytes, size_t len) {
    if (ip->iflags & (I_CLOSING | I_NET_DEAD)) return;
    queue_bytes(ip, reinterpret_cast<const char *>(bytes), len, 0);
}

int flush_message(interactive_t *ip) {
    if (!ip || (ip->iflags & I_CLOSING)) return 0;
    while (ip->message_length) {
        size_t chunk = size_t(MESSAGE_BUFFER_SIZE - ip->message_consumer);
        if (chunk > size_t(ip->message_length)) chunk = size_t(ip->message_length);
        ssize_t n = send(ip->fd, ip->message_buf + ip->message_consumer, chunk, ip->out_of_band | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 1;
            ip->iflags |= I_NET_DEAD;
            return 0;
        }
        ip->message_consumer = int((size_t(ip->message_consumer) + size_t(n)) % MESSAGE_BUFFER_SIZE);
        ip->message_length -= int(n);
        ip->out_of_band = 0;
        inet_packets++;
        inet_volume += n;
    }
    return 1;
}

void flush_all_users() {
    for (int i = 0; i < max_users; i++)
        if (all_users[i] && !(all_users[i]->iflags & I_CLOSING)) flush_message(all_users[i]);
}

void add_message_status(outbuffer_t *out) {
    double average = inet_packets ? double(inet_volume) / double(inet_packets) : 0.0;
    outbuf_add(out, "add_message statistics\n");
    outbuf_add(out, "------------------------------\n");
    outbuf_addv(out, "Calls to add_message: %d   Packets: %d   Average packet size: %f\n\n", add_message_calls,
                inet_packets, average);
}
