// The user efuns on objects without a connection, and the efuns that need
// an interactive command giver when there is none.
inherit TEST_INHERIT;

void test_objects_without_a_connection() {
    object a = clone_object("/data/plain"), b = clone_object("/data/plain");
    expect_eq(({ interactive(a), userp(a), in_input(a) }), ({ 0, 0, 0 }));
    // With no argument query_ip_number falls back on the command giver, and there is none here.
    expect_eq(({ query_ip_number(a), query_ip_port(a), query_ip_number() }), ({ 0, 0, 0 }));
    expect_eq(({ query_snoop(a), query_snooping(a) }), ({ 0, 0 }));
    expect_eq(remove_interactive(a), 0);
    // Unlike the queries above, query_idle raises an error instead of returning 0.
    expect_eq(catch(query_idle(a)), "*query_idle() of non-interactive object.\n");
    // Argument 2 is b, the object the connection would have to come from.
    expect_eq(catch(exec(a, b)), "*Bad argument 2 to exec()\n");
    expect_eq(catch(snoop(a, b)), "*First argument of snoop() is not interactive!\n");
    // catch gives 0 when no error was raised, so this says only that the call is harmless without
    // a connection.
    expect_eq(catch(flush_messages(a)), 0);
    expect_eq(catch(flush_messages()), 0);
    destruct(a);
    destruct(b);
}

void test_input_and_failure_messages_need_an_interactive_giver() {
    expect_eq(input_to("nothing"), 0, "no command giver");
    expect_eq(get_char("nothing", 1, "extra"), 0);
    notify_fail("ignored\n");
    // With no command giver the message given to notify_fail is not kept.
    expect_eq(query_notify_fail(), 0);
    expect_eq(catch(receive("to nobody\n")), 0);
}

void test_the_wizard_flag_needs_a_connection() {
    object a = clone_object("/data/plain");
    expect_eq(wizardp(a), 0);
    enable_wizard();
    expect_eq(wizardp(this_object()), 0, "enable_wizard without a connection");
    disable_wizard();
    expect_eq(wizardp(this_object()), 0);
    // A plain 0 is refused by the argument check, whereas an object without a connection just
    // gives 0.
    expect_eq(catch(wizardp(0)), "*Bad argument 1 to wizardp()\nExpected: object Got: 0.\n");
    destruct(a);
}
