// Editor sessions: starting one on a connection, feeding it lines, ending it
// (with the exit function) and saving the buffer of a user who leaves. Any
// call into LPC code runs with the state off the connection; a state that
// cannot go back afterwards is saved as for a user who left, then freed.
#include "editor/ed.h"

#include <memory>

#include "core/error.h"
#include "core/legal_path.h"
#include "editor/ed_file_io.h"
#include "editor/ed_output.h"
#include "editor/ed_parse.h"
#include "editor/ed_session.h"
#include "editor/ed_status.h"
#include "interpreter/apply.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "interpreter/regexp.h"
#include "network/editor_hooks.h"
#include "objects/master.h"
#include "objects/object_hold.h"
#include "objects/valid_path.h"
#include "values/object.h"
#include "values/stralloc.h"

ed_session_t ed_session;

// Puts the regexp engine's message mode back when the editor returns.
struct regexp_mode_t {
    int saved;
    explicit regexp_mode_t(int mode) : saved(regexp_user) { regexp_user = mode; }
    ~regexp_mode_t() { regexp_user = saved; }
};

// The engine's messages in editor mode join the editor's output.
static void tell_ed_user(object_t *, const char *text) { ed_write(text); }

void ed_set_prompt(const char *prompt) { ed_session.ip->prompt = prompt; }

bool ed_reattach(ed_buffer_t *eb, const char *prompt) {
    interactive_t *ip = ed_session.ip;
    object_t *user = ed_session.user;
    if ((user->flags & O_DESTRUCTED) || user->interactive != ip) return false;
    if ((ip->iflags & I_CLOSING) || ip->ed_buffer) return false;
    ip->ed_buffer = eb;
    ip->prompt = prompt;
    return true;
}

// Sends the collected output, deletes the lines, calls the exit function
// (errors caught) and frees the state, which belongs to no connection any
// more.
static void release_ed_buffer(ed_buffer_t *eb) {
    ed_flush();
    ed_clear_lines(eb);
    if (eb->exit_fn) safe_apply(eb->exit_fn, eb->exit_ob, 0, ORIGIN_DRIVER);
    delete_ed_buffer(eb);
}

// The buffer of a user who leaves goes to the file the master's
// get_save_file_name names (one leading "/" removed, refused unless it is a
// legal path); then the state is released. eb belongs to no connection.
static void save_and_release(ed_buffer_t *eb, object_t *user) {
    object_hold_t hold(user);
    std::string path;
    run_protected([&] {
        copy_and_push_string(eb->fname.empty() ? "" : ("/" + eb->fname).c_str());
        push_object(user);
        svalue_t *answer = safe_apply_master_ob("get_save_file_name", 2);
        if (answer && answer != APPLY_NO_MASTER && answer->type == T_STRING)
            path.assign(answer->u.string, svalue_strlen(answer));
    });
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    size_t bytes;
    if (!path.empty() && legal_path(path)) ed_write_file(eb, 1, eb->last_ln, path, false, &bytes);
    release_ed_buffer(eb);
}

void ed_start(const char *file, const char *write_fn, const char *exit_fn, int restricted, object_t *ob) {
    object_t *user = command_giver;
    if (!user || (user->flags & O_DESTRUCTED)) error("No current user for ed().\n");
    interactive_t *ip = user->interactive;
    if (!ip) error("Tried to start an ed session on a non-interactive user.\n");
    if (ip->ed_buffer) error("Tried to start an ed session, when already active.\n");
    // A connection being closed has had its buffer saved already.
    if (ip->iflags & I_CLOSING) return;
    object_hold_t hold(user);
    ed_discard_output();
    std::unique_ptr<ed_buffer_t, void (*)(ed_buffer_t *)> eb(new_ed_buffer(), delete_ed_buffer);
    push_object(user);
    svalue_t *setup = apply_master_ob("retrieve_ed_setup", 1);
    if (setup && setup != APPLY_NO_MASTER && setup->type == T_INT && setup->u.number) {
        eb->flags = setup->u.number & ED_OPTION_MASK;
        eb->shiftwidth = setup->u.number & ED_SHIFTWIDTH_MASK;
    }
    std::string path;
    bool have_file = file && check_valid_path(file, user, "ed_start", false, &path) && path.size() <= ED_MAXFNAME;
    // The master's code may have taken the user away or started a session.
    if ((user->flags & O_DESTRUCTED) || user->interactive != ip || (ip->iflags & I_CLOSING)) return;
    if (ip->ed_buffer) error("Tried to start an ed session, when already active.\n");
    eb->restricted = restricted || !(user->flags & O_IS_WIZARD);
    if (ob && !(ob->flags & O_DESTRUCTED)) {
        if (write_fn) {
            eb->write_fn = make_shared_string(write_fn);
            eb->write_ob = ob;
            add_ref(ob, "ed write function");
        }
        if (exit_fn) {
            eb->exit_fn = make_shared_string(exit_fn);
            eb->exit_ob = ob;
            add_ref(ob, "ed exit function");
        }
    }
    ed_buffer_t *state = eb.release();
    ip->ed_buffer = state;
    ip->prompt = ED_COMMAND_PROMPT;
    ed_user = user;
    if (have_file) {
        state->fname = path;
        ed_read_file(state, 0, path);
        state->cur_ln = state->last_ln ? 1 : 0;
    } else {
        ed_write("No file.\n");
    }
    ed_flush();
}

void ed_cmd(interactive_t *ip, char *line) {
    ed_buffer_t *eb = ip->ed_buffer;
    object_t *user = ip->ob;
    object_hold_t hold(user);
    ed_session = {ip, user};
    ed_user = user;
    ed_discard_output();
    regexp_mode_t mode(REGEXP_USER_ED);
    // An error (an exhausted budget in a long search) is reported as usual
    // and ends only the command: the state is on the connection and whole.
    int status = ED_FAILED;
    if (!run_protected([&] { status = ed_run_line(eb, line); })) status = ED_FAILED;
    if (status == ED_LOST) {
        save_and_release(eb, user);
        return;
    }
    if (status == ED_QUIT) {
        ed_write(ed_status_text(ED_QUIT));
        free_ed_buffer(ip);
        return;
    }
    if (status < 0) ed_write(ed_status_text(status));
    // Sending may run LPC code that ends the session: eb is not used after.
    ed_flush();
}

void save_ed_buffer(interactive_t *ip) {
    ed_buffer_t *eb = ip->ed_buffer;
    if (!eb) return;
    ed_user = ip->ob;
    ed_discard_output();
    ip->ed_buffer = nullptr;
    ip->prompt = ED_PLAIN_PROMPT;
    save_and_release(eb, ip->ob);
}

void free_ed_buffer(interactive_t *ip) {
    ed_buffer_t *eb = ip->ed_buffer;
    if (!eb) return;
    ip->ed_buffer = nullptr;
    ip->prompt = ED_PLAIN_PROMPT;
    release_ed_buffer(eb);
}

bool ed_file_name(const object_t *ob, std::string *name) {
    if (!ob->interactive || !ob->interactive->ed_buffer) return false;
    const std::string &fname = ob->interactive->ed_buffer->fname;
    *name = fname.empty() ? "" : "/" + fname;
    return true;
}

void install_editor_hooks() {
    editor_hooks.ed_cmd = ed_cmd;
    editor_hooks.save_ed_buffer = save_ed_buffer;
    regexp_tell_user = tell_ed_user;
}
