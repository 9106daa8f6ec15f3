// Configuration entries as values, by their get_config() index.
#include "values/config_value.h"

#include "core/rc.h"
#include "values/svalue.h"

// Maps one index range onto two tables, strings below BASE_CONFIG_INT and integers from there up,
// and overwrites *result without releasing its old value; a bad index leaves it untouched.
int get_config_item(svalue_t *result, int index) {
    if (index < 0 || index >= BASE_CONFIG_INT + NUM_CONFIG_INTS) return 0;
    result->u.raw = 0;
    if (index < BASE_CONFIG_INT) {
        result->type = T_STRING;
        result->subtype = STRING_CONSTANT;
        result->u.string = config_str[index];
    } else {
        result->type = T_INT;
        result->subtype = 0;
        result->u.number = config_int[index - BASE_CONFIG_INT];
    }
    return 1;
}
