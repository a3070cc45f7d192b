#include "tonmorph/cli/VoiceSample.h"

// The sample is assembled into the program's read-only data, so the demo needs no file beside it.
#ifndef TONMORPH_VOICE_SAMPLE
#error "TONMORPH_VOICE_SAMPLE must name the voice sample file"
#endif

asm(".pushsection .rodata.tonmorph_voice, \"a\", @progbits\n"
    ".balign 16\n"
    ".globl tonmorph_voice_begin\n"
    ".hidden tonmorph_voice_begin\n"
    "tonmorph_voice_begin:\n"
    ".incbin \"" TONMORPH_VOICE_SAMPLE
    "\"\n"
    ".globl tonmorph_voice_end\n"
    ".hidden tonmorph_voice_end\n"
    "tonmorph_voice_end:\n"
    ".byte 0\n"
    ".popsection\n");

extern "C" const unsigned char tonmorph_voice_begin[];
extern "C" const unsigned char tonmorph_voice_end[];

namespace cli {

const unsigned char* VoiceSample(size_t* size) {
    if (size != nullptr) *size = static_cast<size_t>(tonmorph_voice_end - tonmorph_voice_begin);
    return tonmorph_voice_begin;
}

}  // namespace cli
