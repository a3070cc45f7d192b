// The node tests read rendered files back with the same FFmpeg probe as the io
// tests; their executable compiles only this folder, so the probe is built in here.
#include "tonmorph/io/tests/MediaProbe.cpp"
