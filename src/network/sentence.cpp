// The binding records and their pool. A binding's object pointer holds no
// reference: every move, destruction and disable_commands removes the
// bindings it would leave pointing at an object that is gone or away.
#include "network/sentence.h"

#include "core/xalloc.h"
#include "interpreter/funptr.h"
#include "network/user_parser.h"
#include "values/object.h"
#include "values/stralloc.h"

int tot_alloc_sentence;
sentence_t *sent_free;

sentence_t *alloc_sentence() {
    sentence_t *s = sent_free;
    if (s) {
        sent_free = s->next;
    } else {
        s = static_cast<sentence_t *>(xalloc(sizeof(sentence_t)));
        tot_alloc_sentence++;
    }
    *s = sentence_t{};
    return s;
}

void free_sentence(sentence_t *s) {
    if (s->verb) free_string(s->verb);
    if (s->flags & V_FUNCTION) {
        if (s->function.fp) free_funp(s->function.fp);
    } else if (s->function.name) {
        free_string(s->function.name);
    }
    *s = sentence_t{};
    s->next = sent_free;
    sent_free = s;
}

void remove_sent(object_t *ob, object_t *owner) {
    for (sentence_t **link = &owner->sent; *link;) {
        sentence_t *s = *link;
        if (s->ob != ob) {
            link = &s->next;
            continue;
        }
        *link = s->next;
        free_sentence(s);
        illegal_sentence_action = ILLEGAL_AFTER_MOVE;
    }
}

void free_sentences(object_t *ob) {
    if (!ob->sent) return;
    while (sentence_t *s = ob->sent) {
        ob->sent = s->next;
        free_sentence(s);
    }
    illegal_sentence_action = ILLEGAL_AFTER_MOVE;
}
