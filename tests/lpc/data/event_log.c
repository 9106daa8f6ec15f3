// Collects what the objects of the movement, message and parser tests
// report, in order.

string *events = ({ });

void add(string event) { events += ({ event }); }

// The events so far; the log starts empty again.
string *take() {
    string *e = events;
    events = ({ });
    return e;
}
