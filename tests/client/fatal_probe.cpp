// Runs the fatal error report with the message of its first argument; the second argument, when given,
// is the log filter ("off" filters every target to nothing).
#include "client/shell/fatal_error.hpp"
#include "platform/logging.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return 3;
    ostwend::platform::install_logging({.filter_text = argc > 2 ? argv[2] : ""});
    ostwend::client::show_fatal_error(argv[1]);
}
