// ThreadSanitizer cannot see the sound client library's own synchronisation: it is
// not instrumented, and it recycles memory between its threads through lock-free
// free lists, lazily created shared mutexes and a shared-memory channel. Such memory
// looks raced. Each entry names a function inside that library, so a report that
// involves our own code is still made.
extern "C" const char* __tsan_default_suppressions() {
    return "race:pa_srbchannel_read\n"
           "race:pa_packet_new_data\n"
           "race:pa_iochannel_read_with_ancil_data\n"
           "race:pa_mutex_lock\n";
}
