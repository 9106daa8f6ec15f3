// The demo world over the network: etc/demo.cfg run on a copy of mudlib/
// (without player files, logs or wizards' folders) on a free loopback
// port. Players are created and come back in a second driver process, walk,
// take and drop the lamp, talk, lose their link and take their body back;
// a wizard evaluates code, reloads a room and shuts the world down; get and
// drop go through parse_command; the innkeeper answers through call_out;
// errors reach the logs; the -fcheck flag compiles every file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "net_harness.h"

namespace fs = std::filesystem;

namespace {

// Telnet IAC WILL ECHO: the driver claims the echoing, so the client stops showing what is typed.
// It follows each password question, which makes it the marker to read up to there.
const std::string WILL_ECHO = "\xff\xfb\x01";
// Telnet IAC WONT ECHO gives the echo back to the client. It is the first thing sent after a
// password line.
const std::string WONT_ECHO = "\xff\xfc\x01";
// Replies are read up to this text, so an expected reply with "> " in its middle would be cut
// short there.
const std::string PROMPT = "> ";

// The text with each line feed sent as the driver sends it.
std::string crlf(const std::string &text) {
    // Meant for text with bare line feeds: "a\nb" becomes "a\r\nb", but text converted twice would
    // get "\r\r\n". Expected replies are therefore joined from parts that were each converted
    // once.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The telnet option requests come before the first text and are part of the exact comparison made
// for each new player.
const std::string GREETING = DO_TTYPE_DO_NAWS + crlf("\nWelcome to Orvex Demo, a small world that comes with the "
                                                     "Orvex driver.\n\nWhat is your name? ");

// The room texts must match the files under mudlib/rooms to the letter. They stop after the exits,
// because the people and things present follow in the reply and are added by each test.
const std::string SQUARE = crlf(
    "The Village Square\n"
    "Cobbles worn smooth by many feet surround an old stone well. A garden gate\n"
    "stands open to the north, and the door of a tavern to the east.\n"
    "Exits: north, east.\n");
const std::string GARDEN = crlf(
    "The Garden\n"
    "Rows of cabbages and a tangle of roses. A gravel path leads south to the\n"
    "square, and a wooden shed stands to the north.\n"
    "Exits: south, north.\n");
const std::string SHED = crlf(
    "The Tool Shed\n"
    "Spades, rakes and flower pots crowd the shelves of this dusty shed. The\n"
    "door opens south onto the garden.\n"
    "Exits: south.\n");
const std::string TAVERN = crlf(
    "The Rusty Anchor\n"
    "A low room with a long oak bar, smelling of ale and wood smoke. The door\n"
    "leads west to the square.\n"
    "Exits: west.\n");
// Kept apart from the garden's text because the lamp is moved around: the same room is expected
// with this line and without it.
const std::string LAMP_HERE = crlf("There is a brass lamp here.\n");
const std::string TOM_HERE = crlf("Tom the innkeeper is here.\n");

// What a finished driver wrote to one of its output files.
std::string slurp(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    // The descriptor may stand at the end of what was written, where a read would return nothing.
    lseek(fd, 0, SEEK_SET);
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    // The descriptor is used up by this, so an output can be read only once.
    close(fd);
    return text;
}

// The steady clock does not jump when the system time is set, so deadlines computed from it hold.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A copy of the demo mudlib in a scratch directory, and the driver serving
// it with the shipped etc/demo.cfg (-m for the copy, -p for a free port).
struct demo_world_t {
    // Declared before mudlib, whose initialiser uses its path. It is also destroyed after the
    // destructor body has run, so the driver is gone before the directory object is.
    scratch_dir_t dir;
    std::string mudlib = dir.path + "/mudlib";
    int port = 0;
    driver_proc_t proc{-1, -1, -1};
    // Says whether proc describes a driver that still has to be stopped. The destructor depends on
    // it: with the initial pid of -1, kill would signal every process this user may signal.
    bool running = false;

    demo_world_t() {
        // The tests change rooms, add commands and save players, so they work on a copy. Emptying
        // the data folder below also matters for the results: the first character created in a
        // world becomes a wizard, which old player files would upset.
        fs::copy(ORVEX_SOURCE_DIR "/mudlib", mudlib, fs::copy_options::recursive);
        // What a developer's own runs left in the source tree stays out.
        for (const char *runtime : {"data", "log", "w"})
            for (const auto &entry : fs::directory_iterator(mudlib + "/" + runtime))
                if (entry.path().filename() != ".gitignore") fs::remove_all(entry.path());
    }
    ~demo_world_t() {
        // Reached with a live driver when a test ends early, for instance at a failed ASSERT. The
        // process is killed and waited for, so that it neither lingers nor keeps writing into the
        // scratch directory.
        if (running) {
            kill(proc.pid, SIGKILL);
            wait_driver(proc);
        }
    }

    // The configuration file comes first, then the options. An empty extra is left out, since it
    // would reach the driver as an empty argument; start passes "-p" with the port and the compile
    // check passes "-fcheck".
    std::vector<std::string> args(const std::string &extra = "") const {
        std::vector<std::string> a = {ORVEX_SOURCE_DIR "/etc/demo.cfg", "-m" + mudlib};
        if (!extra.empty()) a.push_back(extra);
        return a;
    }

    // Starts a driver on a new free port and waits until it accepts.
    void start() {
        // The port is chosen anew at each start, so a test must read world.port after calling
        // this, and again after a restart. The mudlib copy stays the same, which is how saved
        // players reach the next process.
        port = free_port();
        proc = start_driver(args("-p" + std::to_string(port)), dir.path);
        running = true;
        int64_t deadline = now_ms() + NET_DEADLINE_MS;
        while (now_ms() < deadline) {
            // A fresh socket for each try, because the state of a socket is unspecified after a
            // failed connect. The successful probe is a real connection to the game, but it never
            // gives a name and so does not become a player.
            net_client_t probe;
            probe.fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in sin{};
            sin.sin_family = AF_INET;
            sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            sin.sin_port = htons(uint16_t(port));
            if (connect(probe.fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) == 0) return;
            if (waitpid(proc.pid, nullptr, WNOHANG) == proc.pid) break;
            usleep(10000);
        }
        // This records the failure without ending the test; the log is added because a driver that
        // fails at start-up explains itself there.
        ADD_FAILURE() << "the demo did not open port " << port << "\n" << debug_log();
    }

    // Waits for the driver to exit (after a shutdown) and returns its run.
    driver_run_t wait_exit() {
        // Expects a driver that was started and has been told to stop. It polls without blocking,
        // so a driver that hangs costs the deadline and not the whole test run.
        int64_t deadline = now_ms() + NET_DEADLINE_MS;
        while (now_ms() < deadline && running) {
            int wstatus;
            if (waitpid(proc.pid, &wstatus, WNOHANG) == proc.pid) {
                running = false;
                // A driver ended by a signal gets status -1, which no normal exit can give, so a
                // check for 0 catches crashes too. Both outputs are read only now that the process
                // has finished writing.
                return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, slurp(proc.out_fd), slurp(proc.err_fd)};
            }
            usleep(5000);
        }
        // The deadline has passed: the driver is removed by force and the status -1 makes the
        // caller's check fail.
        kill(proc.pid, SIGKILL);
        wait_driver(proc);
        running = false;
        return {-1, "", ""};
    }

    // An orderly stop (SIGHUP) of a world whose players have all quit.
    driver_run_t hang_up() {
        kill(proc.pid, SIGHUP);
        return wait_exit();
    }

    // Reads the file at the time of the call, so a test sees what the driver has written so far.
    std::string file(const std::string &relative) const { return dir.read("mudlib/" + relative); }
    std::string debug_log() const { return file("log/debug.log"); }
};

// One connection to the demo, past the greeting.
struct player_t : net_client_t {
    explicit player_t(int port) : net_client_t(port) {
        // Taking the greeting off the stream here lets the first reply a test reads begin with the
        // answer to its own line.
        std::string greeting = read_until("What is your name? ");
        if (greeting != GREETING) ADD_FAILURE() << "unexpected greeting: " << greeting;
    }
    // Sends a line and returns the reply up to the next prompt.
    std::string command(const std::string &line) {
        // The reply includes the prompt, and also any notice from other players that is still
        // unread. That is why the tests read lines such as "Bob arrives." before they send the
        // next command on that connection.
        send(line + "\r\n");
        return read_until(PROMPT);
    }
    // Sends a line typed with echo off and returns the reply up to `marker`.
    std::string answer(const std::string &line, const std::string &marker) {
        // While a name or password is being asked for there is no "> ", so the caller names the
        // last bytes it expects: a question or an echo switch.
        send(line + "\r\n");
        return read_until(marker);
    }
};

// A new character: name, password twice; returns what follows the second
// password up to the first prompt.
std::string create(player_t &p, const std::string &name, const std::string &password) {
    // The game shows names with a capital: "alice" is announced as "Alice". The name should be
    // given in lower case.
    std::string shown = name;
    shown[0] = char(toupper(shown[0]));
    EXPECT_EQ(p.answer(name, WILL_ECHO), crlf("A new character: " + shown + ".\nChoose a password: ") + WILL_ECHO);
    // The line break at the start of the reply stands in for the one the player typed, which was
    // not echoed. Echo is switched on and off again between the two password questions.
    EXPECT_EQ(p.answer(password, WILL_ECHO), WONT_ECHO + crlf("\nType it again: ") + WILL_ECHO);
    return p.answer(password, PROMPT);
}

// A returning character: what follows the password up to the first prompt.
std::string log_in(player_t &p, const std::string &name, const std::string &password) {
    // A name with a saved character leads straight to the password; an unknown one would start the
    // creation dialogue and fail here.
    EXPECT_EQ(p.answer(name, WILL_ECHO), "Password: " + WILL_ECHO);
    return p.answer(password, PROMPT);
}

std::string welcome_new(const std::string &name, bool wizard) {
    // The wizard line is expected only for the first character created in a world, so the flag
    // depends on the order in which a test creates its players.
    return WONT_ECHO + crlf("\nWelcome, " + name + ". Type 'help' for the commands.\n") +
           (wizard ? crlf("As the first player of this world you are a wizard.\n") : "");
}

// The digits n when text is exactly before + n + after, else "".
std::string number_between(const std::string &text, const std::string &before, const std::string &after) {
    // The length test comes first. It demands at least one character between the two parts, so
    // they cannot overlap, and it keeps the subtractions below from wrapping around.
    if (text.size() <= before.size() + after.size() || text.compare(0, before.size(), before) != 0 ||
        text.compare(text.size() - after.size(), after.size(), after) != 0)
        return "";
    std::string n = text.substr(before.size(), text.size() - before.size() - after.size());
    // With before "#" and after " into", "#12 into" gives "12" but "#1x into" gives "". Callers
    // compare with "" to tell that the text had another form.
    return n.find_first_not_of("0123456789") == std::string::npos ? n : "";
}

// Whether the line `name "<hash>"` of a save file holds a SHA-512 crypt hash
// ("$6$", 16 salt characters, "$", 86 hash characters).
bool has_sha512_hash(const std::string &saved, const std::string &name) {
    // The 64 characters that crypt uses to write salts and hashes.
    const std::string alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The leading line feed ties the name to the start of a line, so a longer variable name that
    // ends the same way does not match.
    size_t at = saved.find("\n" + name + " \"$6$");
    if (at == std::string::npos) return false;
    // The 6 skips the line feed, the blank, the quote and "$6$", so rest begins with the salt.
    std::string rest = saved.substr(at + name.size() + 6);
    size_t end = rest.find("\"\n");
    // The closing quote must be at 103, which also proves that rest[16] exists before it is read.
    // A missing quote gives npos and fails the same test.
    if (end != 16 + 1 + 86 || rest[16] != '$') return false;
    for (size_t i = 0; i < end; i++)
        if (i != 16 && alphabet.find(rest[i]) == std::string::npos) return false;
    return true;
}

// Every regular file below dir, with its contents.
std::vector<std::pair<std::string, std::string>> all_files(const std::string &dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Binary mode and the stream iterators take the bytes as they are, blanks and line feeds
        // included, so a search of the text misses nothing.
        files.emplace_back(entry.path().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return files;
}

TEST(DemoWorld, APlayerIsSavedAndComesBackInTheNextDriverProcess) {
    demo_world_t world;
    world.start();
    // Distinctive enough that finding it in a file at the end can only mean that the password was
    // written there.
    const std::string password = "correct-horse-7";
    {
        player_t alice(world.port);
        EXPECT_EQ(create(alice, "alice", password), welcome_new("Alice", true) + SQUARE + PROMPT);
        EXPECT_EQ(alice.command("north"), GARDEN + LAMP_HERE + PROMPT);
        EXPECT_EQ(alice.command("get lamp"), crlf("You take a brass lamp.\n") + PROMPT);
        EXPECT_EQ(alice.command("look"), GARDEN + PROMPT);
        EXPECT_EQ(alice.command("drop lamp"), crlf("You drop a brass lamp.\n") + PROMPT);
        EXPECT_EQ(alice.command("l"), GARDEN + LAMP_HERE + PROMPT);
        EXPECT_EQ(alice.command("take brass lamp"), crlf("You take a brass lamp.\n") + PROMPT);
        // Alice ends in the shed with the lamp in her hands, and the second half of the test
        // expects both to be restored.
        EXPECT_EQ(alice.command("n"), SHED + PROMPT);
        EXPECT_EQ(alice.command("say Anyone here?"), crlf("You say: Anyone here?\n") + PROMPT);
        EXPECT_EQ(alice.command("'hello"), crlf("You say: hello\n") + PROMPT);
        EXPECT_EQ(alice.command("north"), crlf("You cannot go that way.\n") + PROMPT);
        alice.send("quit\r\n");
        // Reading until the connection closes also proves that the driver hangs up after the
        // farewell.
        EXPECT_EQ(alice.read_to_close(), crlf("Goodbye, Alice. Your character is saved.\n"));
    }
    // The process must be gone before the next start, so that whatever the second driver knows
    // about Alice comes from her file.
    EXPECT_EQ(world.hang_up().status, 0);

    world.start();
    {
        player_t alice(world.port);
        // The capital letter finds the character created as "alice".
        EXPECT_EQ(alice.answer("Alice", WILL_ECHO), "Password: " + WILL_ECHO);
        EXPECT_EQ(alice.answer("correct-horse-8", WILL_ECHO),
                  WONT_ECHO + crlf("\nWrong password.\nPassword: ") + WILL_ECHO);
        EXPECT_EQ(alice.answer(password, PROMPT), WONT_ECHO + crlf("\nWelcome back, Alice.\n") + SHED + PROMPT);
        EXPECT_EQ(alice.command("inventory"), crlf("You carry a brass lamp.\n") + PROMPT);
        // No prompt is expected after the farewell: the read ends with the connection instead of
        // with the marker.
        EXPECT_EQ(alice.command("quit"), crlf("Goodbye, Alice. Your character is saved.\n"));
    }
    {
        // Three wrong passwords end the connection.
        player_t intruder(world.port);
        EXPECT_EQ(intruder.answer("alice", WILL_ECHO), "Password: " + WILL_ECHO);
        // Two wrong guesses are each followed by a new question; the third gets the farewell and
        // the close.
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(intruder.answer("guess", WILL_ECHO),
                      WONT_ECHO + crlf("\nWrong password.\nPassword: ") + WILL_ECHO);
        intruder.send("guess\r\n");
        EXPECT_EQ(intruder.read_to_close(), WONT_ECHO + crlf("\nWrong password. Goodbye.\n"));
    }
    EXPECT_EQ(world.hang_up().status, 0);

    // The player file holds a SHA-512 crypt hash, and the password itself is
    // in no file of the world (logs included).
    std::string saved = world.file("data/players/alice.o");
    EXPECT_TRUE(has_sha512_hash(saved, "password")) << saved;
    EXPECT_NE(saved.find("\nlocation \"/rooms/shed\"\n"), std::string::npos) << saved;
    // The driver has stopped by now, so its last writes are searched as well.
    for (const auto &[path, text] : all_files(world.mudlib))
        EXPECT_EQ(text.find(password), std::string::npos) << path;
}

TEST(DemoWorld, TheLoginRefusesBadNamesShortAndMismatchedPasswords) {
    demo_world_t world;
    world.start();
    player_t p(world.port);
    // Each name breaks the rule in its own way: two letters, a digit, thirteen letters, and
    // blanks.
    for (const char *bad : {"al", "alice2", "thirteenchars", "a b c"})
        EXPECT_EQ(p.answer(bad, "What is your name? "), crlf("A name is 3 to 12 letters from a to z.\nWhat is your name? "))
            << bad;
    // An empty line is not called a bad name; the question is simply repeated.
    EXPECT_EQ(p.answer("", "What is your name? "), "What is your name? ");
    EXPECT_EQ(p.answer("carol", WILL_ECHO), crlf("A new character: Carol.\nChoose a password: ") + WILL_ECHO);
    // Five characters, one below the minimum.
    EXPECT_EQ(p.answer("short", WILL_ECHO),
              WONT_ECHO + crlf("\nA password needs at least 6 characters.\nChoose a password: ") + WILL_ECHO);
    EXPECT_EQ(p.answer("longer-one", WILL_ECHO), WONT_ECHO + crlf("\nType it again: ") + WILL_ECHO);
    // After a mismatch the dialogue goes back to the first password, so both have to be typed
    // again.
    EXPECT_EQ(p.answer("longer-two", WILL_ECHO),
              WONT_ECHO + crlf("\nThe two passwords differ.\nChoose a password: ") + WILL_ECHO);
    EXPECT_EQ(p.answer("longer-one", WILL_ECHO), WONT_ECHO + crlf("\nType it again: ") + WILL_ECHO);
    EXPECT_EQ(p.answer("longer-one", PROMPT), welcome_new("Carol", true) + SQUARE + PROMPT);
    EXPECT_EQ(p.command("quit"), crlf("Goodbye, Carol. Your character is saved.\n"));
    EXPECT_EQ(world.hang_up().status, 0);
}

TEST(DemoWorld, PlayersHearEachOtherAndALostLinkGetsItsOldBodyBack) {
    demo_world_t world;
    world.start();
    player_t alice(world.port);
    // Created first, so Alice is the wizard; the evals below need that.
    create(alice, "alice", "alice-password");
    player_t bob(world.port);
    EXPECT_EQ(create(bob, "bob", "bob-password"),
              welcome_new("Bob", false) + SQUARE + crlf("Alice the wizard is here.\n") + PROMPT);
    // The notice must be taken off Alice's connection here, or it would turn up at the front of a
    // later reply.
    EXPECT_EQ(alice.read_until("\n"), crlf("Bob enters the game.\n"));

    EXPECT_EQ(bob.command("say Hello, Alice."), crlf("You say: Hello, Alice.\n") + PROMPT);
    EXPECT_EQ(alice.read_until("\n"), crlf("Bob says: Hello, Alice.\n"));
    EXPECT_EQ(alice.command("say Hi Bob!"), crlf("You say: Hi Bob!\n") + PROMPT);
    EXPECT_EQ(bob.read_until("\n"), crlf("Alice says: Hi Bob!\n"));
    const std::string both = crlf("Players in Orvex Demo:\n  Alice the wizard\n  Bob\n2 players.\n") + PROMPT;
    EXPECT_EQ(alice.command("who"), both);
    EXPECT_EQ(bob.command("who"), both);
    EXPECT_EQ(bob.command("tell alice psst"), crlf("You tell Alice: psst\n") + PROMPT);
    EXPECT_EQ(alice.read_until("\n"), crlf("Bob tells you: psst\n"));

    // Bob fetches the lamp, so that his body has something to show for it.
    EXPECT_EQ(bob.command("north"), GARDEN + LAMP_HERE + PROMPT);
    EXPECT_EQ(alice.read_until("\n"), crlf("Bob leaves north.\n"));
    bob.command("get lamp");
    EXPECT_EQ(bob.command("south"), SQUARE + crlf("Alice the wizard is here.\n") + PROMPT);
    EXPECT_EQ(alice.read_until("\n"), crlf("Bob arrives.\n"));
    // The whole reply is kept for comparison. It contains the clone number, which a newly made
    // body would not share, so equal replies mean the same object.
    std::string body = alice.command("eval file_name(find_player(\"bob\"))");
    ASSERT_NE(number_between(body, "Result: \"/secure/player#", "\"\r\n> "), "") << body;

    // The link breaks without a quit, so the body stays in the square. Waiting for the notice
    // below makes sure that the driver has noticed before Alice asks who is there.
    bob.close_now();
    EXPECT_EQ(alice.read_until("\n"), crlf("Bob has lost the link.\n"));
    EXPECT_EQ(alice.command("who"),
              crlf("Players in Orvex Demo:\n  Alice the wizard\n  Bob (link-dead)\n2 players.\n") + PROMPT);
    EXPECT_EQ(alice.command("look"), SQUARE + crlf("Bob (link-dead) is here.\n") + PROMPT);
    EXPECT_EQ(alice.command("tell bob are you there?"), crlf("Bob has lost the link and cannot hear you.\n") + PROMPT);

    player_t again(world.port);
    EXPECT_EQ(log_in(again, "bob", "bob-password"),
              WONT_ECHO + crlf("\nReconnected.\n") + SQUARE + crlf("Alice the wizard is here.\n") + PROMPT);
    EXPECT_EQ(alice.read_until("\n"), crlf("Bob has reconnected.\n"));
    // The lamp was never saved by a quit; it is still there because the body itself was kept.
    EXPECT_EQ(again.command("i"), crlf("You carry a brass lamp.\n") + PROMPT);
    EXPECT_EQ(alice.command("eval file_name(find_player(\"bob\"))"), body) << "the same body";

    // Logging in while connected takes the body over and closes the old link.
    player_t third(world.port);
    EXPECT_EQ(log_in(third, "bob", "bob-password"),
              WONT_ECHO + crlf("\nReconnected.\n") + SQUARE + crlf("Alice the wizard is here.\n") + PROMPT);
    EXPECT_EQ(again.read_to_close(),
              crlf("Someone logged in as you from elsewhere; this connection is closed.\n"));
    // The marker is in the second notice, so one read returns both and shows their order: the old
    // link is lost before the new one takes over.
    EXPECT_EQ(alice.read_until("has reconnected.\r\n"), crlf("Bob has lost the link.\nBob has reconnected.\n"));
    EXPECT_EQ(alice.command("eval file_name(find_player(\"bob\"))"), body);
    EXPECT_EQ(third.command("quit"), crlf("Goodbye, Bob. Your character is saved.\n"));
    EXPECT_EQ(alice.read_until("\n"), crlf("Bob leaves the game.\n"));
    EXPECT_EQ(alice.command("who"), crlf("Players in Orvex Demo:\n  Alice the wizard\n1 player.\n") + PROMPT);
    EXPECT_EQ(alice.command("quit"), crlf("Goodbye, Alice. Your character is saved.\n"));
    EXPECT_EQ(world.hang_up().status, 0);
}

TEST(DemoWorld, AWizardEvaluatesReloadsARoomAndShutsTheWorldDown) {
    demo_world_t world;
    world.start();
    player_t alice(world.port);
    create(alice, "alice", "alice-password");
    player_t bob(world.port);
    create(bob, "bob", "bob-password");
    alice.read_until("Bob enters the game.\r\n");

    EXPECT_EQ(alice.command("eval 1 + 2"), crlf("Result: 3\n") + PROMPT);
    EXPECT_EQ(alice.command("eval sizeof(users())"), crlf("Result: 2\n") + PROMPT);
    // A statement ending in a semicolon is run as code and has no value of its own, hence the 0
    // after its output.
    EXPECT_EQ(alice.command("eval write(\"hi\\n\");"), crlf("hi\nResult: 0\n") + PROMPT);
    EXPECT_EQ(alice.command("eval error(\"no\")"), crlf("Error: *no\n") + PROMPT);
    // Wizard code runs with the wizard's permissions: its own folder, no
    // player files, nothing outside the wizard's folder.
    EXPECT_EQ(alice.command("eval getuid(this_object())"), crlf("Result: \"alice\"\n") + PROMPT);
    EXPECT_EQ(alice.command("eval write_file(\"/w/alice/notes\", \"x\")"), crlf("Result: 1\n") + PROMPT);
    EXPECT_EQ(world.file("w/alice/notes"), "x");
    // Refusals are quiet: write_file and read_file return 0 and no error reaches the wizard.
    EXPECT_EQ(alice.command("eval write_file(\"/rooms/notes\", \"x\")"), crlf("Result: 0\n") + PROMPT);
    EXPECT_EQ(alice.command("eval read_file(\"/data/players/bob.o\")"), crlf("Result: 0\n") + PROMPT);
    // Bob gets the answer given for an unknown word, so the wizard commands do not even show that
    // they exist.
    for (const char *line : {"eval 1", "update", "clone /obj/lamp"})
        EXPECT_EQ(bob.command(line), crlf("What?\n") + PROMPT) << line;

    // The garden is changed on disk and reloaded while Bob stands in it.
    EXPECT_EQ(bob.command("north"), GARDEN + LAMP_HERE + PROMPT);
    alice.command("north");
    // Bob's next reply must start clean, so everything up to Alice's arrival is read away.
    bob.read_until("Alice arrives.\r\n");
    std::string garden = world.file("rooms/garden.c");
    size_t at = garden.find("Rows of cabbages");
    ASSERT_NE(at, std::string::npos);
    // The 16 is the length of "Rows of cabbages". Only the file changes here; the loaded room
    // keeps the old text until the update.
    world.dir.write("mudlib/rooms/garden.c", garden.replace(at, 16, "Rows of leeks"));
    EXPECT_EQ(alice.command("update"), crlf("Updated /rooms/garden.\n") + PROMPT);
    const std::string new_garden = crlf(
        "The Garden\n"
        "Rows of leeks and a tangle of roses. A gravel path leads south to the\n"
        "square, and a wooden shed stands to the north.\n"
        "Exits: south, north.\n");
    // Bob, Alice and one lamp are all in the new room: the update moves the players over and
    // leaves neither a missing nor a second lamp.
    EXPECT_EQ(bob.command("look"), new_garden + crlf("Alice the wizard is here.\n") + LAMP_HERE + PROMPT);
    EXPECT_EQ(alice.command("update /rooms/nowhere"), crlf("There is no file /rooms/nowhere.c.\n") + PROMPT);

    std::string cloned = alice.command("clone /obj/lamp");
    // The number is not known beforehand, so it is cut out of the reply. If the reply has another
    // form, nothing follows the "#" and the assertion below stops the test.
    std::string clone = "/obj/lamp#" + number_between(cloned, "Cloned /obj/lamp#", " into your hands.\r\n> ");
    ASSERT_NE(clone, "/obj/lamp#") << cloned;
    EXPECT_EQ(alice.command("i"), crlf("You carry a brass lamp.\n") + PROMPT);
    EXPECT_EQ(alice.command("dest lamp"), crlf("Destructed a brass lamp (" + clone + ").\n") + PROMPT);
    EXPECT_EQ(alice.command("i"), crlf("You carry nothing.\n") + PROMPT);

    // Sent without waiting for a prompt, since the command ends with the connection closed.
    alice.send("shutdown\r\n");
    EXPECT_EQ(bob.read_to_close(), crlf("Alice shuts the world down. Your character is saved.\n"
                                        "Orvex driver shouts: shutting down immediately.\n"));
    EXPECT_EQ(alice.read_to_close(), crlf("Shutting down.\n"));
    // The command itself ends the driver, so no signal is sent and only the exit is awaited.
    EXPECT_EQ(world.wait_exit().status, 0);
    // Bob never quit, so this location can only have been saved by the shutdown.
    EXPECT_NE(world.file("data/players/bob.o").find("\nlocation \"/rooms/garden\"\n"), std::string::npos);
}

TEST(DemoWorld, GetAndDropUnderstandCountsAdjectivesAndAll) {
    demo_world_t world;
    world.start();
    player_t alice(world.port);
    create(alice, "alice", "alice-password");
    alice.command("north");
    // The clone goes into Alice's hands while the garden's own lamp lies on the ground: two lamps
    // in all, one carried.
    alice.command("clone /obj/lamp");
    const std::string take = crlf("You take a brass lamp.\n"), drop = crlf("You drop a brass lamp.\n");
    // The steps build on each other and cannot be reordered. "get second lamp" leaves one on the
    // ground, "get the small brass lamp" takes that one, and so the next "get all" finds nothing.
    // Each moved lamp gets a line of its own, hence take + take for two.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"drop lamp", drop},
        {"get all", take + take},
        {"inventory", crlf("You carry a brass lamp and a brass lamp.\n")},
        {"drop 2 lamps", drop + drop},
        {"get second lamp", take},
        {"get red lamp", crlf("There is no red lamp here.\n")},
        {"get the small brass lamp", take},
        {"get all", crlf("There is nothing here to take.\n")},
        {"drop all", drop + drop},
        {"drop all", crlf("You carry nothing.\n")},
        {"drop lamp", crlf("You have no lamp.\n")},
        {"get things", take + take},
        {"get alice", crlf("There is no alice here.\n")},
    };
    for (const auto &[line, reply] : steps) EXPECT_EQ(alice.command(line), reply + PROMPT) << line;
    alice.command("south");
    alice.command("east");
    EXPECT_EQ(alice.command("get tom"), crlf("You cannot take that.\n") + PROMPT);
    EXPECT_EQ(alice.command("quit"), crlf("Goodbye, Alice. Your character is saved.\n"));
    EXPECT_EQ(world.hang_up().status, 0);
}

TEST(DemoWorld, TheInnkeeperGreetsPoursAndSleepsWhenAlone) {
    demo_world_t world;
    world.start();
    player_t alice(world.port);
    create(alice, "alice", "alice-password");
    EXPECT_EQ(alice.command("east"), TAVERN + TOM_HERE + PROMPT);
    // The greeting arrives on its own after the prompt, so it needs a separate read.
    EXPECT_EQ(alice.read_until("\n"), crlf("Tom says: Welcome to the Rusty Anchor, Alice!\n"));
    EXPECT_EQ(alice.command("say A beer, please."), crlf("You say: A beer, please.\n") + PROMPT);
    EXPECT_EQ(alice.read_until("\n"), crlf("Tom pours a foaming beer and slides it over to Alice.\n"));
    const std::string beating = "eval query_heart_beat(present(\"tom\", load_object(\"/rooms/tavern\")))";
    EXPECT_EQ(alice.command(beating), crlf("Result: 1\n") + PROMPT);
    EXPECT_EQ(alice.command("west"), SQUARE + PROMPT);
    // With nobody in the tavern the next heart beat switches itself off.
    std::string answer;
    // The heart beat stops at some later beat, so the question is repeated every 100 ms while the
    // answer is 1. Any other answer ends the loop and is judged by the check after it.
    for (int64_t deadline = now_ms() + NET_DEADLINE_MS; now_ms() < deadline; usleep(100000)) {
        answer = alice.command(beating);
        if (answer != crlf("Result: 1\n") + PROMPT) break;
    }
    EXPECT_EQ(answer, crlf("Result: 0\n") + PROMPT);
    EXPECT_EQ(alice.command("quit"), crlf("Goodbye, Alice. Your character is saved.\n"));
    EXPECT_EQ(world.hang_up().status, 0);
}

TEST(DemoWorld, ErrorsGoToTheLogsAndTheWizardSeesThem) {
    demo_world_t world;
    // Written before the start, so the command is there when the driver runs. The division is on
    // the third line of the file, the number the trace must show, and "oops 0" makes the divisor
    // 0.
    world.dir.write("mudlib/cmds/player/oops.c", "// A command that fails.\nint main(string arg) {\n    return 1 / to_int(arg);\n}\n");
    world.start();
    player_t alice(world.port);
    create(alice, "alice", "alice-password");
    player_t bob(world.port);
    create(bob, "bob", "bob-password");
    alice.read_until("Bob enters the game.\r\n");

    // A player is told that something went wrong; a wizard gets the report
    // with its trace. The failed command prints no prompt.
    bob.send("oops 0\r\n");
    // Read up to the line end because no prompt will come; waiting for one would run into the
    // deadline.
    EXPECT_EQ(bob.read_until("\n"), crlf("Something went wrong.\n"));
    alice.send("oops 0\r\n");
    const std::string trace_end = "  'main' in /cmds/player/oops.c (cmds/player/oops) line 3\r\n";
    std::string report = alice.read_until(trace_end);
    EXPECT_NE(report.find(" *Division by zero\r\n  program: /cmds/player/oops.c, object: cmds/player/oops, line 3\r\n"
                          "  'do_command' in /secure/player.c (secure/player#"),
              std::string::npos)
        << report;
    // The trace line must be the end of the report, with something before it. The size is compared
    // first so that the subtraction cannot wrap around.
    EXPECT_TRUE(report.size() > trace_end.size() && report.find(trace_end) == report.size() - trace_end.size())
        << report;
    std::string runtime = world.file("log/runtime");
    size_t first = runtime.find("*Division by zero\n");
    EXPECT_NE(first, std::string::npos) << runtime;
    // Starting one past the first match finds a second entry: Bob's error is logged in full
    // although he saw only a short message.
    EXPECT_NE(runtime.find("*Division by zero\n", first + 1), std::string::npos) << "both errors are logged";
    EXPECT_TRUE(bob.quiet_for(100) && alice.quiet_for(100)) << "nothing after the reports";

    // A compile error reaches the wizard who updates the file, and the log.
    world.dir.write("mudlib/rooms/shed.c", "inherit ROOM;\n\nvoid setup() { set_title(\"Shed\") }\n");
    // The new file lacks a semicolon after set_title, which is on its third line.
    EXPECT_EQ(alice.command("update /rooms/shed"),
              crlf("rooms/shed.c line 3: syntax error\n"
                   "Update of /rooms/shed failed: *Error in loading object '/rooms/shed'\n") + PROMPT);
    // An exact comparison, so this also shows that nothing else in this world produced a compile
    // message.
    EXPECT_EQ(world.file("log/compile"), "rooms/shed.c line 3: syntax error\n");
    EXPECT_TRUE(bob.quiet_for(100)) << "the compile message is the wizard's";
    EXPECT_NE(world.debug_log().find("Runtime error: *Division by zero\n"), std::string::npos) << world.debug_log();
}

TEST(DemoWorld, EveryFileCompilesWithoutWarningsAndTheCheckFindsOne) {
    demo_world_t world;
    // The check run ends by itself, so no port is opened or waited for and start is not used.
    driver_run_t run = run_driver(world.args("-fcheck"), world.dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string log = world.debug_log();
    // The last match is taken, as the summary closes the log.
    size_t summary = log.rfind("\ncheck: ");
    ASSERT_NE(summary, std::string::npos) << log;
    // The length runs through the line feed, which the text expected below includes. The number of
    // files is left open, so adding a file to the mudlib does not break the test.
    std::string line = log.substr(summary + 1, log.find('\n', summary + 1) - summary);
    EXPECT_NE(number_between(line, "check: ", " files, 0 compile messages, 0 failed to load\n"), "") << log;
    EXPECT_EQ(world.debug_log().find("Warning"), std::string::npos) << world.debug_log();

    world.dir.write("mudlib/obj/broken.c", "int value() { return; }\n");
    run = run_driver(world.args("-fcheck"), world.dir.path);
    // A single warning is enough for a failing status, although the file can still be compiled.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(world.debug_log().find("check: obj/broken.c line 1: Warning: Non-void functions must return a value."),
              std::string::npos)
        << world.debug_log();
}

}  // namespace
