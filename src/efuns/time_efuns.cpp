// Time as text and as calendar fields: ctime and localtime through the
// system's local-time conversion, and uptime from the driver's start.
#include <ctime>

#include "core/process.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/array.h"
#include "values/stralloc.h"

// Elements of a localtime() result, in order.
enum {
    LT_SEC,
    LT_MIN,
    LT_HOUR,
    LT_MDAY,
    LT_MON,
    LT_YEAR,
    LT_WDAY,
    LT_YDAY,
    LT_GMTOFF,
    LT_ZONE,
    LT_SIZE
};

static constexpr int TM_YEAR_BASE = 1900;
// Room for the text of ctime_r, whose years here have at most four digits.
static constexpr int CTIME_BUF_SIZE = 32;

void f_ctime() {
    time_t t = sp->u.number;
    char buf[CTIME_BUF_SIZE] = {};
    if (!ctime_r(&t, buf)) buf[0] = '\0';
    for (char *p = buf; *p; p++)
        if (*p == '\n' && !p[1]) *p = '\0';
    sp--;
    copy_and_push_string(buf);
}

void f_localtime() {
    time_t t = sp->u.number;
    struct tm tm = {};
    tzset();
    localtime_r(&t, &tm);
    array_t *a = allocate_array(LT_SIZE);
    const int fields[] = {tm.tm_sec,  tm.tm_min,  tm.tm_hour, tm.tm_mday,      tm.tm_mon,
                          tm.tm_year + TM_YEAR_BASE, tm.tm_wday, tm.tm_yday, int(timezone)};
    for (int i = LT_SEC; i <= LT_GMTOFF; i++) a->item[i] = make_int_svalue(fields[i]);
    a->item[LT_ZONE].type = T_STRING;
    a->item[LT_ZONE].subtype = STRING_MALLOCED;
    a->item[LT_ZONE].u.string = int_string_copy(tm.tm_zone ? tm.tm_zone : "");
    sp--;
    push_refed_array(a);
}

void f_uptime() { push_number(int32_t(current_time - boot_time)); }
