/*
 * Runs the exact computation through the common run frame, with ExactProgram's places.
 */
#include "exact_program.h"

int main(int argc, char** argv) { return RunProgram<ExactProgram>(argc, argv); }
