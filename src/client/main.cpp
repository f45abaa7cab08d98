/*
 * Hands the arguments, program name included, to client_main as strings.
 */
#include "client/shell/client_main.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    return ostwend::client::client_main(arguments);
}
