/*
 * Runs the simulator through the common run frame, with SimProgram's places.
 */
#include "sim_program.h"

int main(int argc, char** argv) { return RunProgram<SimProgram>(argc, argv); }
