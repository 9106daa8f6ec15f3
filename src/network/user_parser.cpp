// The action parser. The first word of a command is looked up in the shared
// string table without adding it, so a plain binding matches by pointer; a
// V_SHORT or V_NOSPACE binding matches when the command begins with its
// verb. Bindings are tried newest first; a verb function that returns 0
// passes the command on to the next one, which is only safe while no
// binding of the list was removed meanwhile.
#include "network/user_parser.h"

#include <cstring>

#include "core/error.h"
#include "core/process.h"
#include "interpreter/apply.h"
#include "interpreter/funptr.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "network/notify_fail.h"
#include "network/sentence.h"
#include "objects/object_hold.h"
#include "values/object.h"

int illegal_sentence_action;
const char *last_verb;

// Room for the copied first word, the verb query_verb reports.
constexpr int VERB_BUFFER_SIZE = 100;

// Holds what a verb call needs beyond the binding, which the call may free:
// the verb text query_verb reports and the function pointer. Restores the
// command giver and clears last_verb when the call ends or unwinds.
struct verb_call_t {
    object_t *giver;
    char *held_verb = nullptr;
    funptr_t *held_fp = nullptr;
    ~verb_call_t() {
        command_giver = giver;
        last_verb = nullptr;
        if (held_verb) free_string(held_verb);
        if (held_fp) free_funp(held_fp);
    }
};

static bool verb_matches(const sentence_t *s, const char *command, const char *verb_key) {
    if (s->flags & (V_SHORT | V_NOSPACE)) return strncmp(command, s->verb, strlen(s->verb)) == 0;
    return !*s->verb || s->verb == verb_key;
}

// Calls the function of binding s for `command`, whose first word (cut to
// the verb buffer) is `word` and ends at `word_end` in the command. Returns
// the result slot, or null when the function does not exist.
static svalue_t *call_verb(sentence_t *s, char *command, const char *word, const char *word_end, verb_call_t &call) {
    size_t verb_len = strlen(s->verb);
    if (s->flags & V_NOSPACE) {
        last_verb = verb_len < strlen(word) ? word + verb_len : "";
    } else if (!*s->verb || (s->flags & V_SHORT)) {
        last_verb = word;
    } else {
        call.held_verb = ref_string(s->verb);
        last_verb = call.held_verb;
    }
    check_stack_room(1);
    if (s->flags & V_NOSPACE)
        copy_and_push_string(command + verb_len);
    else if (*word_end == ' ')
        copy_and_push_string(word_end + 1);
    else
        push_number(0);
    if (s->flags & V_FUNCTION) {
        call.held_fp = s->function.fp;
        call.held_fp->ref++;
        return call_function_pointer(call.held_fp, 1);
    }
    if (s->function.name[0] == '#') error("Illegal function name.\n");
    return apply(s->function.name, s->ob, 1, current_object ? ORIGIN_EFUN : ORIGIN_DRIVER);
}

int user_parser(char *command) {
    size_t len = strlen(command);
    while (len && command[len - 1] == ' ') command[--len] = '\0';
    if (!len) return 0;
    object_t *cg = command_giver;
    object_hold_t hold(cg);

    const char *word_end = strchr(command, ' ');
    if (!word_end) word_end = command + len;
    size_t word_len = size_t(word_end - command);
    char word[VERB_BUFFER_SIZE];
    size_t copy_len = word_len < VERB_BUFFER_SIZE - 1 ? word_len : VERB_BUFFER_SIZE - 1;
    memcpy(word, command, copy_len);
    word[copy_len] = '\0';
    // The lookup needs the whole first word, which may be longer than the
    // verb buffer: it is cut out of the command for the moment.
    char saved = command[word_len];
    command[word_len] = '\0';
    const char *verb_key = findstring(command);
    command[word_len] = saved;
    if (!verb_key) verb_key = command;

    int saved_illegal = illegal_sentence_action;
    illegal_sentence_action = ILLEGAL_NONE;
    for (sentence_t *s = cg->sent; s; s = s->next) {
        if (!s->verb || !verb_matches(s, command, verb_key)) continue;
        svalue_t *ret;
        {
            verb_call_t call{cg};
            ret = call_verb(s, command, word, word_end, call);
            if (!ret && cg->sent == s) {
                if (s->flags & V_FUNCTION) error("Verb '%s' bound to uncallable function pointer.\n", s->verb);
                error("Function for verb '%s' not found.\n", s->verb);
            }
        }
        if (ret && !(ret->type == T_INT && ret->u.number == 0)) {
            if (illegal_sentence_action == ILLEGAL_NONE) illegal_sentence_action = saved_illegal;
            return 1;
        }
        if (illegal_sentence_action == ILLEGAL_AFTER_REMOVE_ACTION)
            error("Illegal to call remove_action() from a verb returning zero.\n");
        if (illegal_sentence_action == ILLEGAL_AFTER_MOVE)
            error("Illegal to move or destruct an object defining actions from a verb function which returns zero.\n");
    }
    notify_no_command();
    illegal_sentence_action = saved_illegal;
    return 0;
}

int parse_command(char *command, object_t *ob) {
    object_t *save_command_giver = command_giver;
    command_giver = ob;
    struct restore_t {
        object_t *giver;
        ~restore_t() { command_giver = giver; }
    } restore{save_command_giver};
    return user_parser(command);
}

int command_for_object(const char *command) {
    if (strlen(command) > size_t(MAX_COMMAND_EFUN_LENGTH)) error("Too long command.\n");
    if (current_object->flags & O_DESTRUCTED) return 0;
    char buf[MAX_COMMAND_EFUN_LENGTH + 1];
    strcpy(buf, command);
    int save_eval_cost = eval_cost;
    if (!parse_command(buf, current_object)) return 0;
    return save_eval_cost - eval_cost;
}
