// Uid records: one per distinct uid name, kept in an AVL tree ordered by the
// address of the shared name. Records are never freed.
#pragma once

struct tree_t;

struct userid_t {
    char *name;  // shared string, one reference
};

extern tree_t *uids;
extern userid_t *root_uid;
extern userid_t *backbone_uid;

// The record of `name`, created if needed.
userid_t *add_uid(const char *name);
// The first call creates the record; later calls rename the remembered
// record in place, so every object holding it sees the new name.
void set_root_uid(const char *name);
void set_backbone_uid(const char *name);
