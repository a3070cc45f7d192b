/* The public header must compile as C. */
#include "tonmorph/include/Tonmorph.h"

int32_t tonmorph_header_check(void) {
    return isRelease32();
}
