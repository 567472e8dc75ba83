// SDL stays inside the platform: this file is compiled with every layer above
// platform/sdl (start-up, the screens, practice, sharing, the flow runner, the
// SDL host's own public face), and fails to build the moment one of them lets
// SDL's headers through.
#if __has_include(<SDL.h>)
#error "SDL's headers are visible above platform/sdl: link SDL PRIVATE, or go through the host"
#endif

#include "platform/sdl/desktop.h"
#include "startup/app.h"
