// ThreadSanitizer cannot see FFmpeg's own synchronisation: the libraries are not instrumented and
// their slice threads (filter graphs, scalers) hand work back through atomics. Frames they wrote
// look raced when read after the job. Each entry names an FFmpeg library, so a report that involves
// only our own code is still made.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libavutil.so\n"
           "race:libavfilter.so\n"
           "race:libswscale.so\n"
           "race:libavcodec.so\n"
           "race:libx264.so\n";
}
