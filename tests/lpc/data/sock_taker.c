// The receiving end of socket_release: what it does with a socket released
// to it depends on its mode ("acquire", "ignore", "release again", "close"
// or "pass" to another taker), and it records the result of its own call.
#include <sockets.h>

string mode = "acquire";
object other;
mixed result;
int closes;

void set_mode(string m, object o) {
    mode = m;
    other = o;
}
mixed query_result() { return result; }
int query_closes() { return closes; }

void taken_close(int fd) { closes++; }

void take(int fd, object from) {
    switch (mode) {
    case "acquire":
        result = socket_acquire(fd, "taken_read", "taken_write", "taken_close");
        break;
    case "release again":
        result = socket_release(fd, this_object(), "take");
        break;
    case "close":
        result = socket_close(fd);
        break;
    case "pass":
        result = other->acquire_for(fd);
        break;
    default:
        result = "ignored";
    }
}

// Acquires fd although it was released to another object.
int acquire_for(int fd) { return socket_acquire(fd, "taken_read", "taken_write", "taken_close"); }

int close_socket(int fd) { return socket_close(fd); }
int make_socket() { return socket_create(STREAM, "taken_read"); }
