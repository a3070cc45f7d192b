/*
 * Hands the command line to RunApp and exits with its result.
 */
#include "vistrel/engine/App.h"

int main(int argc, char** argv) {
    return vistrel::RunApp(argc, argv);
}
