#include "audio/PulseLibrary.h"

const PulseLibrary* Pulse()
{
    // The soname the headers were made for.
    static const auto* pulse = new LateTable<PulseLibrary>(
        "libpulse", {"libpulse.so.0"}, [](LateLibrary& library, PulseLibrary& table) {
            VELMORA_PULSE_FUNCTIONS(VELMORA_LATE_RESOLVE)
        });
    return pulse->Get();
}
