// The editor's help texts (GB2312): the pages of the general help, the
// prompt shown between them, the help on each command and on set.
#pragma once

extern const char *const ed_help_pages[];
extern const int ed_help_page_count;
extern const char *const ed_help_more_prompt;

struct ed_command_help_t {
    const char *letters;  // the command letters the text covers
    const char *text;
};
extern const ed_command_help_t ed_command_help[];
extern const int ed_command_help_count;
extern const char *const ed_set_help;
