// Included ahead of every file of the demo mudlib: the paths and uids that
// the master, the login and the player object agree on.

// Every file of the world compiles with strict types and warnings (the
// driver's defaults, stated here so that the world keeps them).
#pragma strict_types
#pragma warnings

#define ROOT_UID "Root"
#define BACKBONE_UID "Backbone"
#define MUDLIB_UID "Mudlib"
#define NOBODY_UID "Nobody"

#define LOGIN_OB "/secure/login"
#define PLAYER_OB "/secure/player"
#define ROOM "/std/room"
#define ITEM "/std/item"

#define START_ROOM "/rooms/square"
#define VOID_ROOM "/rooms/void"

// Player files (one saved object per player) and the wizards' own folders.
#define DATA_DIR "/data"
#define PLAYER_DIR "/data/players/"
#define WIZARD_DIR "/w/"
#define LOG_DIR "/log/"

#define PLAYER_CMDS "/cmds/player/"
#define WIZARD_CMDS "/cmds/wiz/"
