#pragma once
// emblem-admin: the operators' command line over the admin routes.
#include <ostream>
#include <string>
#include <vector>

namespace emblem::server {

/// Runs one emblem-admin command line (without the program name). Returns the exit status:
/// 0 done, 1 the server refused or could not be reached, 2 a bad command line.
int run_admin(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}   // namespace emblem::server
