// libFuzzer's entry point for the reader (built only with -DTONMORPH_FUZZ=ON and clang).
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/log.h>
}

#include "tonmorph/io/fuzz/ReaderFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kelvane::io::fuzz::RunReaderOnce(data, size);
}
