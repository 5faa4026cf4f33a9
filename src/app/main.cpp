/*
 * Hands argv[0] to RunProgram and returns its result as exit code.
 */
#include "StartUp.h"

int main(int, char** argv) {
    return app::RunProgram(argv[0]);
}
