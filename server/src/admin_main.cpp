/*
 * Hands the command-line arguments, without the program name, to run_admin and returns its result
 * as the exit status.
 */
#include <iostream>

#include "admin_commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return emblem::server::run_admin(arguments, std::cout, std::cerr);
}
