// The telnet side of telnet ports: the byte sequences the driver sends and
// the reader that turns the client's bytes into input lines, answering
// negotiation on the way.
#pragma once
#include <cstddef>

struct interactive_t;

// Telnet commands and options the driver speaks.
enum : unsigned char {
    TELNET_SE = 240,
    TELNET_DM = 242,
    TELNET_BRK = 243,
    TELNET_IP = 244,
    TELNET_AO = 245,
    TELNET_AYT = 246,
    TELNET_GA = 249,
    TELNET_SB = 250,
    TELNET_WILL = 251,
    TELNET_WONT = 252,
    TELNET_DO = 253,
    TELNET_DONT = 254,
    TELNET_IAC = 255,
    TELOPT_ECHO = 1,
    TELOPT_SGA = 3,
    TELOPT_TM = 6,
    TELOPT_TTYPE = 24,
    TELOPT_NAWS = 31,
    TELQUAL_IS = 0,
    TELQUAL_SEND = 1,
};

// The sequences sent by the driver.
inline constexpr unsigned char telnet_break_response[] = {28, TELNET_IAC, TELNET_WILL, TELOPT_TM};
inline constexpr unsigned char telnet_interrupt_response[] = {127, TELNET_IAC, TELNET_WILL, TELOPT_TM};
inline constexpr unsigned char telnet_abort_response[] = {TELNET_IAC, TELNET_DM};
inline constexpr unsigned char telnet_do_tm_response[] = {TELNET_IAC, TELNET_WILL, TELOPT_TM};
inline constexpr unsigned char telnet_do_naws[] = {TELNET_IAC, TELNET_DO, TELOPT_NAWS};
inline constexpr unsigned char telnet_do_ttype[] = {TELNET_IAC, TELNET_DO, TELOPT_TTYPE};
inline constexpr unsigned char telnet_term_query[] = {TELNET_IAC, TELNET_SB, TELOPT_TTYPE, TELQUAL_SEND,
                                                      TELNET_IAC, TELNET_SE};
inline constexpr unsigned char telnet_no_echo[] = {TELNET_IAC, TELNET_WONT, TELOPT_ECHO};
inline constexpr unsigned char telnet_yes_echo[] = {TELNET_IAC, TELNET_WILL, TELOPT_ECHO};
inline constexpr unsigned char telnet_no_single[] = {TELNET_IAC, TELNET_WONT, TELOPT_SGA};
inline constexpr unsigned char telnet_yes_single[] = {TELNET_IAC, TELNET_WILL, TELOPT_SGA};
inline constexpr unsigned char telnet_ga[] = {TELNET_IAC, TELNET_GA};

// Queues one of the sequences above on ip (straight into the output ring).
void send_telnet(interactive_t *ip, const unsigned char *seq, size_t len);
template <size_t N> inline void send_telnet(interactive_t *ip, const unsigned char (&seq)[N]) {
    send_telnet(ip, seq, N);
}

// Decodes n bytes read from ip's socket into ip->text at text_end (which
// must leave room for 3 * n bytes and a terminator), advancing text_end.
// Subnegotiations end in the applies terminal_type, window_size and
// telnet_suboption of ip->ob. Returns false when, after such an apply, ip no
// longer belongs to that object (closed or moved by exec): the rest of the
// bytes is then dropped and ip must not be used.
bool copy_chars(interactive_t *ip, const unsigned char *from, int n);
