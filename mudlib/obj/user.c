// The object of a connected user until the demo world has more to offer.

void logon() {
    write("Welcome to the Orvex demo.\n");
}
