// ThreadSanitizer cannot see the synchronisation of the system libraries our tests drive: they
// are not instrumented. The sound client library recycles memory between its threads through
// lock-free free lists, lazily created shared mutexes and a shared-memory channel; the text stack
// (pango, fontconfig, glib, harfbuzz, cairo) shares font caches between pango's font thread and the
// thread that draws; FFmpeg's slice threads (filter graphs, scalers, encoders) hand work back
// through atomics. Such memory looks raced. Each entry names a function or module of those
// libraries, so a report made only of our own code is still made.
extern "C" const char* __tsan_default_suppressions() {
    return "race:pa_srbchannel_read\n"
           "race:pa_packet_new_data\n"
           "race:pa_iochannel_read_with_ancil_data\n"
           "race:pa_mutex_lock\n"
           "race:libpango-1.0.so\n"
           "race:libpangoft2-1.0.so\n"
           "race:libpangocairo-1.0.so\n"
           "race:libfontconfig.so\n"
           "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libharfbuzz.so\n"
           "race:libcairo.so\n"
           "race:libavutil.so\n"
           "race:libavfilter.so\n"
           "race:libswscale.so\n"
           "race:libavcodec.so\n"
           "race:libx264.so\n";
}

// fontconfig keeps its configuration and font patterns for the whole process on purpose and
// frees them only when asked to at exit: held, not lost.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
