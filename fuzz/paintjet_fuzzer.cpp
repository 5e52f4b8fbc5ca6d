// libFuzzer target: the PaintJet print stream of a fuzzed picture, narrow or
// wide, in one pass or in passes of 15 colours, confirmed with Enter. The
// printer has no device, so the stream goes nowhere.
#include "fuzz/fuzz_machine.h"
#include "printing/printing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = fuzz::StartMachine();
    if (!started) __builtin_trap();
    fuzz::StartScript("");
    fuzz::PutPicture({data, size});
    if (!picture::LoadPicture(fuzz::PictureName, picture::DisplayMcga)) return 0;
    if (picture::PictureInfo.Height > picture::RowCapacity) return 0;  // Print refuses it
    try {
        fuzz::StartScript("key Enter\n");
        printing::PaintJetPrint();
    } catch (const fuzz::ScriptEnded&) {
    }
    return 0;
}
