// The counting operator new of the node tests, so this executable can check that
// the render path allocates nothing once warm.
#include "tonmorph/node/tests/AllocationCounter.cpp"
