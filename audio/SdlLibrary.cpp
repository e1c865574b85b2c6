#include "audio/SdlLibrary.h"

const SdlLibrary* Sdl()
{
    // The soname the headers were made for.
    static const auto* sdl = new LateTable<SdlLibrary>(
        "libSDL2", {"libSDL2-2.0.so.0"}, [](LateLibrary& library, SdlLibrary& table) {
            VELMORA_SDL_FUNCTIONS(VELMORA_LATE_RESOLVE)
        });
    return sdl->Get();
}
