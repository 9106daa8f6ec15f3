// Uids and euids: what creator_file gives, seteuid, and the refusal to load
// or clone without an euid.
inherit TEST_INHERIT;

void test_uids_from_creator_file() {
    object ob = clone_object("/data/uid_probe");
    // The clone gets the same uid and euid as the test object that made it.
    expect_eq(({ getuid(), geteuid(), getuid(ob), geteuid(ob) }), ({ "Tester", "Tester", "Tester", "Tester" }));
    expect_eq(getuid(master()), "Root", "the master has the root uid");
    destruct(ob);
}

void test_seteuid_and_no_euid() {
    expect_eq(seteuid("Other"), 1, "the master allows it");
    expect_eq(geteuid(), "Other");
    // The call succeeds and clears the euid, while the uid stays Tester.
    expect_eq(seteuid(0), 1);
    expect_eq(geteuid(), 0, "no euid");
    expect_eq(catch(load_object("/data/other_never_loaded")), "*Can't load objects when no effective user.\n");
    expect_eq(catch(clone_object("/data/plain")), "*Object must call seteuid() prior to calling clone_object().\n");
    expect_eq(catch(export_uid(master())), "*Illegal to export uid 0\n");
    // The uid survived, so it can serve to get an euid back; without one, later clone_object calls
    // from this object would fail.
    seteuid(getuid());
    expect_eq(geteuid(), "Tester");
}

void test_export_uid() {
    object ob = clone_object("/data/uid_probe");
    seteuid("Exported");
    expect_eq(export_uid(ob), 0, "ob still has an euid");
    // export_uid only takes effect on an object without an euid, so the same call that gave 0
    // gives 1 after this.
    ob->drop_euid();
    expect_eq(export_uid(ob), 1);
    expect_eq(({ getuid(ob), geteuid(ob) }), ({ "Exported", 0 }), "the uid changes, not the euid");
    seteuid(getuid());
    destruct(ob);
}

void test_geteuid_of_a_function_pointer() {
    object ob = clone_object("/data/uid_probe");
    expect_eq(geteuid(ob->make_pointer()), "Tester", "the owner's euid");
    // A second pointer is made after the drop, and its euid follows the owner's, now 0.
    ob->drop_euid();
    expect_eq(geteuid(ob->make_pointer()), 0, "an owner without euid");
    destruct(ob);
}
