// The DOS services put back into their start-up state, part by part.
#include "machine/dos.h"
#include "machine/dos_internal.h"

namespace platform::dos {

void ResetDos() {
    internal::ResetFiles();
    internal::ResetArena();
    internal::ResetNameTable();
}

}  // namespace platform::dos
