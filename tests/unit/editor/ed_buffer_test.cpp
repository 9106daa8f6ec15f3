// The editor's line list against a plain vector: random inserts, deletes,
// moves and copies, with lookups by number from every side (the list keeps
// the line found last to make walks cheap, and every change must keep that
// right), and marks that die with their lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/ed_buffer.h"

namespace {

struct buffer_owner_t {
    ed_buffer_t *eb = new_ed_buffer();
    ~buffer_owner_t() { delete_ed_buffer(eb); }
};

// The whole text walked through the links both ways, and by number.
void expect_same(ed_buffer_t *eb, const std::vector<std::string> &model, int step) {
    ASSERT_EQ(eb->last_ln, int(model.size())) << "step " << step;
    std::vector<std::string> forwards, backwards;
    for (ed_line_t *p = eb->head.next; p != &eb->head; p = p->next) forwards.push_back(p->text);
    for (ed_line_t *p = eb->head.prev; p != &eb->head; p = p->prev) backwards.insert(backwards.begin(), p->text);
    EXPECT_EQ(forwards, model) << "step " << step;
    EXPECT_EQ(backwards, model) << "step " << step;
}

TEST(EdBuffer, RandomChangesAgreeWithAVector) {
    std::mt19937 rng(18);
    buffer_owner_t owner;
    ed_buffer_t *eb = owner.eb;
    std::vector<std::string> model;
    int next_text = 0;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int step = 0; step < 4000; step++) {
        int n = int(model.size());
        switch (pick(0, 5)) {
        case 0: {  // insert after a line
            int after = pick(0, n);
            std::string text = "l" + std::to_string(next_text++);
            ed_insert_line(eb, after, text);
            model.insert(model.begin() + after, text);
            break;
        }
        case 1: {  // delete a range
            if (!n) break;
            int from = pick(1, n), to = pick(from, std::min(n, from + 5));
            ed_delete_lines(eb, from, to);
            model.erase(model.begin() + from - 1, model.begin() + to);
            break;
        }
        case 2: {  // move a range after a line outside it
            if (!n) break;
            int from = pick(1, n), to = pick(from, std::min(n, from + 5)), dest = pick(0, n);
            if (dest >= from && dest < to) break;
            std::vector<std::string> moved(model.begin() + from - 1, model.begin() + to);
            int last = ed_move_lines(eb, from, to, dest);
            model.erase(model.begin() + from - 1, model.begin() + to);
            int at = dest >= to ? dest - int(moved.size()) : dest;
            model.insert(model.begin() + at, moved.begin(), moved.end());
            EXPECT_EQ(last, at + int(moved.size())) << "step " << step;
            break;
        }
        case 3: {  // copy a range after any line
            if (!n) break;
            int from = pick(1, n), to = pick(from, std::min(n, from + 3)), dest = pick(0, n);
            std::vector<std::string> copied(model.begin() + from - 1, model.begin() + to);
            EXPECT_EQ(ed_copy_lines(eb, from, to, dest), dest + int(copied.size()));
            model.insert(model.begin() + dest, copied.begin(), copied.end());
            break;
        }
        default: {  // look lines up by number in a random order
            for (int i = 0; i < 3 && n; i++) {
                int k = pick(1, n);
                ed_line_t *line = ed_getptr(eb, k);
                EXPECT_EQ(line->text, model[size_t(k - 1)]) << "step " << step;
                EXPECT_EQ(ed_line_number(eb, line), k);
            }
            break;
        }
        }
        if (step % 97 == 0) expect_same(eb, model, step);
    }
    expect_same(eb, model, -1);
}

TEST(EdBuffer, MarksDieWithTheirLinesAndFollowMoves) {
    buffer_owner_t owner;
    ed_buffer_t *eb = owner.eb;
    for (int i = 0; i < 10; i++) ed_insert_line(eb, i, "line " + std::to_string(i + 1));
    eb->marks[0] = ed_getptr(eb, 3);
    eb->marks[1] = ed_getptr(eb, 7);
    ed_move_lines(eb, 2, 4, 10);
    EXPECT_EQ(ed_line_number(eb, eb->marks[0]), 9);
    EXPECT_EQ(eb->marks[0]->text, "line 3");
    ed_delete_lines(eb, 4, 5);  // lines 6 and 7: mark b goes
    EXPECT_EQ(eb->marks[1], nullptr);
    EXPECT_EQ(ed_line_number(eb, eb->marks[0]), 7);
    ed_clear_lines(eb);
    EXPECT_EQ(eb->marks[0], nullptr);
    EXPECT_EQ(eb->last_ln, 0);
    EXPECT_EQ(ed_getptr(eb, 0), &eb->head);
}

}  // namespace
