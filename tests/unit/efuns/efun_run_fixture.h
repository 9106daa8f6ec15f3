// Shared set-up for the value efun tests: LPC expressions compiled into a
// one-function program and run on a bare test object, with the result in a
// compact one-line form: ({ 1, "a" }), ([ "k": 1 ]), <buffer 01 02>, UNDEF
// for the undefined zero, or "error <text>".
#pragma once
#include <cstdio>
#include <string>

#include "../compiler/compile_fixture.h"
#include "../interpreter/eval_fixture.h"
#include "core/rc.h"

// The compact form of a value.
inline std::string repr(const svalue_t *v) {
    char buf[64];
    switch (v->type) {
    case T_INT:
        if (v->subtype == T_UNDEFINED) return "UNDEF";
        return std::to_string(v->u.number);
    case T_FLOAT:
        snprintf(buf, sizeof buf, "%g", double(v->u.real));
        return buf;
    case T_STRING: {
        std::string s = "\"";
        size_t len = svalue_strlen(v);
        for (size_t i = 0; i < len; i++) {
            unsigned char c = static_cast<unsigned char>(v->u.const_string[i]);
            if (c == '\n') s += "\\n";
            else if (c == '"' || c == '\\') s += std::string("\\") + char(c);
            else if (c < ' ' || c >= 0x7F) {
                snprintf(buf, sizeof buf, "\\x%02x", c);
                s += buf;
            } else s += char(c);
        }
        return s + "\"";
    }
    case T_ARRAY:
    case T_CLASS: {
        const array_t *a = v->u.arr;
        std::string s = v->type == T_CLASS ? "CLASS(" : "({";
        for (int i = 0; i < a->size; i++) s += (i ? ", " : " ") + repr(&a->item[i]);
        return s + (v->type == T_CLASS ? " )" : " })");
    }
    case T_MAPPING: {
        const mapping_t *m = v->u.map;
        std::string s = "([";
        bool first = true;
        for (int b = m->table_size; b >= 0; b--)
            for (const mapping_node_t *n = m->table[b]; n; n = n->next) {
                s += (first ? " " : ", ") + repr(&n->key) + ": " + repr(&n->value);
                first = false;
            }
        return s + " ])";
    }
    case T_BUFFER: {
        std::string s = "<buffer";
        for (uint32_t i = 0; i < v->u.buf->size; i++) {
            snprintf(buf, sizeof buf, " %02x", v->u.buf->item[i]);
            s += buf;
        }
        return s + ">";
    }
    case T_OBJECT:
        return v->u.ob->obname;
    case T_FUNCTION:
        return "<function>";
    default:
        return "<type " + std::to_string(v->type) + ">";
    }
}

// The bit-string limit the tests run with.
constexpr int TEST_MAX_BITS = 1200;

struct EfunTest : EvalTest, compile_helper_t {
    void SetUp() override {
        EvalTest::SetUp();
        config_int[MAX_BITFIELD_BITS] = TEST_MAX_BITS;
        set_up_compiler();
    }
    void TearDown() override {
        tear_down_compiler();
        EvalTest::TearDown();
    }

    static int slot_of(program_t *prog, const char *name) {
        const char *shared = findstring(name);
        if (!shared) return -1;
        int d = find_defined_function(prog, shared);
        return d < 0 ? -1 : prog->defined_functions[d].slot;
    }

    // Compact result of function f of `source`, run on a new object.
    std::string run_source(const std::string &source) {
        program_t *prog = compile(source);
        if (!prog) return "compile error " + joined_messages();
        test_object_t ob(prog, "test");
        int init = slot_of(prog, "#global_init#");
        svalue_t r;
        if (init >= 0) {
            std::string err = run_function(ob.ob, init, {}, &r);
            free_svalue(&r, "test");
            if (!err.empty()) return "error " + err;
        }
        std::string err = run_function(ob.ob, slot_of(prog, "f"), {}, &r);
        if (!err.empty()) return "error " + err;
        std::string s = repr(&r);
        free_svalue(&r, "test");
        return s;
    }

    // The statements are the body of f.
    std::string body(const std::string &statements) { return run_source("mixed f() { " + statements + " }"); }
    std::string expr(const std::string &e) { return body("return " + e + ";"); }
};

// One row of a table of expressions and their compact results.
struct efun_case_t {
    const char *expr;
    const char *result;
};

// Checks every row of a table as an expression.
#define EXPECT_EXPRS(table)                                                       \
    for (const efun_case_t &c : table) EXPECT_EQ(expr(c.expr), c.result) << c.expr
