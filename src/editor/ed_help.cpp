// Help: h alone shows the general help a page at a time (each line typed
// meanwhile shows the next page, "q" stops); h with a command letter, or
// with "set", shows the help on that command.
#include <cstring>
#include <string>

#include "editor/ed_help_text.h"
#include "editor/ed_output.h"
#include "editor/ed_parse.h"
#include "editor/ed_session.h"
#include "editor/ed_status.h"

// Shows general help page `page` (1 = the first) and the prompt that
// follows it; after the last page the help ends.
static void show_page(ed_buffer_t *eb, int page) {
    ed_write(ed_help_pages[page - 1]);
    if (page < ed_help_page_count) {
        eb->help_page = page;
        ed_set_prompt(ed_help_more_prompt);
    } else {
        eb->help_page = 0;
        ed_set_prompt(ED_COMMAND_PROMPT);
    }
}

void ed_help_continue(ed_buffer_t *eb, const char *line) {
    if (!strcmp(line, "q")) {
        eb->help_page = 0;
        ed_set_prompt(ED_COMMAND_PROMPT);
        return;
    }
    show_page(eb, eb->help_page + 1);
}

int ed_help(ed_parse_t &p) {
    if (*p.in != '\n' && !ed_is_blank(*p.in)) return ED_SYNTAX;
    ed_skip_blanks(p);
    std::string topic(p.in, strchr(p.in, '\n'));
    while (!topic.empty() && ed_is_blank(topic.back())) topic.pop_back();
    if (topic.empty()) {
        show_page(p.eb, 1);
        return ED_OK;
    }
    if (topic == "se" || topic == "set") {
        ed_write(ed_set_help);
        return ED_OK;
    }
    if (topic.size() == 1)
        for (int i = 0; i < ed_command_help_count; i++)
            if (strchr(ed_command_help[i].letters, topic[0])) {
                ed_write(ed_command_help[i].text);
                return ED_OK;
            }
    return ED_UNKNOWN_COMMAND;
}
