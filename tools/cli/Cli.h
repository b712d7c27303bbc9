#pragma once
// parlevo-cli: the headless front end for story authors and checks from outside.
#include <iosfwd>
#include <string>
#include <vector>

namespace parlevo::cli {

// Runs one command line; returns the exit code (2 for bad arguments and errors).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace parlevo::cli
