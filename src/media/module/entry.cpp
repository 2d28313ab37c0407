// The media module's one exported symbol: the program's loader looks it up by
// a name that carries the digest of the interfaces both were built with.
// Everything else in the module is hidden, so that its copies of our code and
// of what it links cannot meet the program's.

#include "media/engine.h"

#ifndef SONIVARA_MEDIA_ENTRY
#error "SONIVARA_MEDIA_ENTRY names the module's entry; the build defines it"
#endif

extern "C" __attribute__((visibility("default"))) media::Engine* SONIVARA_MEDIA_ENTRY() {
    return media::makeEngine().release();
}
