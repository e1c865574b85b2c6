#pragma once
// SDL, opened when its audio is first wanted rather than linked: it and what
// it brings (the window systems' libraries, the sound server's client)
// took a share of the start's time, before the window.
#include <SDL.h>

#include "core/LateLibrary.h"

// Each function of the library the audio side calls.
#define VELMORA_SDL_FUNCTIONS(X) \
    X(SDL_BuildAudioCVT) \
    X(SDL_CloseAudioDevice) \
    X(SDL_ConvertAudio) \
    X(SDL_FreeWAV) \
    X(SDL_GetAudioDeviceName) \
    X(SDL_GetAudioDeviceStatus) \
    X(SDL_GetCurrentAudioDriver) \
    X(SDL_GetNumAudioDevices) \
    X(SDL_InitSubSystem) \
    X(SDL_LoadWAV_RW) \
    X(SDL_LockAudioDevice) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_QuitSubSystem) \
    X(SDL_RWFromConstMem) \
    X(SDL_SetHint) \
    X(SDL_UnlockAudioDevice)

struct SdlLibrary {
    VELMORA_SDL_FUNCTIONS(VELMORA_LATE_SLOT)
};

// The library, opened on the first call from whichever thread and kept to
// the end; null when it cannot be had (then SDL's output and capture, and
// the title sound, are not there).
const SdlLibrary* Sdl();
