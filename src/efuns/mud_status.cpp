// mud_status: the short report (counts and bytes of the driver's tables,
// each subsystem adding its own lines, and their total) and the verbose
// one (an open-file test, the working directory and each subsystem's
// statistics). Both are built in the text builder and cut at its limit.
#include "efuns/mud_status.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "bytecode/program.h"
#include "core/outbuffer.h"
#include "core/xalloc.h"
#include "efuns/efuns.h"
#include "efuns/memory_size.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/outbuf_push.h"
#include "interpreter/stack.h"
#include "network/interactive.h"
#include "network/output.h"
#include "network/sentence.h"
#include "objects/living.h"
#include "objects/otable.h"
#include "objects/swap.h"
#include "scheduler/call_out.h"
#include "scheduler/heart_beat.h"
#include "values/mapping.h"
#include "values/object.h"
#include "values/stralloc.h"

// The file the verbose report creates and removes to see that files can
// still be opened.
constexpr const char *OPEN_FILE_TEST_NAME = ".orvex_test_file";
// The verbose value with which the object table, heart-beat and call-out
// reports return their figure without adding text (the string report adds
// none at 0).
constexpr int STATUS_FIGURE_ONLY = -1;

// Bytes of the driver's own tables that the short report lists first.
struct table_figures_t {
    long sentences, objects, programs, mappings, interactives;
};

static table_figures_t table_figures() {
    return {long(tot_alloc_sentence) * long(sizeof(sentence_t)), tot_alloc_object_size, total_prog_block_size,
            long(total_mapping_size), long(total_users) * long(sizeof(interactive_t))};
}

static long held_reserve() { return reserved_area ? long(reserved_size) : 0; }

int driver_memory() {
    table_figures_t t = table_figures();
    long total = t.sentences + t.objects + t.programs + t.mappings + t.interactives;
    total += show_otable_status(nullptr, STATUS_FIGURE_ONLY);
    total += heart_beat_status(nullptr, STATUS_FIGURE_ONLY);
    total += add_string_status(nullptr, 0);
    total += print_call_out_usage(nullptr, STATUS_FIGURE_ONLY);
    return memory_figure(total + held_reserve());
}

static void short_report(outbuffer_t *out) {
    table_figures_t t = table_figures();
    outbuf_addv(out, "Sentences:\t\t\t%8d %8d\n", tot_alloc_sentence, int(t.sentences));
    outbuf_addv(out, "Objects:\t\t\t%8d %8d\n", tot_alloc_object, int(t.objects));
    outbuf_addv(out, "Prog blocks:\t\t\t%8d %8d\n", total_num_prog_blocks, int(t.programs));
    outbuf_add(out, "<Array statistics disabled, no information available>\n");
    outbuf_addv(out, "Mappings:\t\t\t%8d %8d\n", num_mappings, int(t.mappings));
    outbuf_addv(out, "Mappings(nodes):\t\t%8d\n", total_mapping_nodes);
    outbuf_addv(out, "Interactives:\t\t\t%8d %8d\n", total_users, int(t.interactives));
    long total = t.sentences + t.objects + t.programs + t.mappings + t.interactives;
    total += show_otable_status(out, 0);
    total += heart_beat_status(out, 0);
    total += add_string_status(out, 0);
    total += print_call_out_usage(out, 0);
    outbuf_add(out, "\t\t\t\t\t --------\n");
    outbuf_addv(out, "Total:\t\t\t\t\t %8d\n", memory_figure(total + held_reserve()));
}

// Creates the test file in the mudlib directory and removes it again. A
// file of that name that is already there is left alone (the test fails).
static void open_file_test(outbuffer_t *out) {
    int fd = open(OPEN_FILE_TEST_NAME, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        outbuf_addv(out, "Open file test failed: %s\n", strerror(errno));
        return;
    }
    close(fd);
    unlink(OPEN_FILE_TEST_NAME);
    outbuf_add(out, "Open-file-test succeeded.\n");
}

static void verbose_report(outbuffer_t *out) {
    open_file_test(out);
    char cwd[PATH_MAX];
    outbuf_addv(out, "current working directory: %s\n\n", getcwd(cwd, sizeof cwd) ? cwd : strerror(errno));
    add_message_status(out);
    stat_living_objects(out);
    outbuf_add(out, "\n");
    outbuf_add(out, cache_stats_text().c_str());
    outbuf_add(out, "\n");
    print_swap_stats(out);
    outbuf_add(out, "\n");
    show_otable_status(out, 1);
    outbuf_add(out, "\n");
    heart_beat_status(out, 1);
    outbuf_add(out, "\n");
    add_string_status(out, 1);
    outbuf_add(out, "\n");
    print_call_out_usage(out, 1);
    outbuf_add(out, "\n");
}

void f_mud_status() {
    int verbose = sp->u.number;
    sp--;
    outbuffer_t out;
    outbuf_zero(&out);
    if (verbose)
        verbose_report(&out);
    else
        short_report(&out);
    outbuf_push(&out);
}
