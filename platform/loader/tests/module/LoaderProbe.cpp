// A library the loader tests place in a folder of their own.
extern "C" __attribute__((visibility("default"))) int LoaderProbeValue() {
    return 7;
}
