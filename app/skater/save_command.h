#pragma once
// `skater save show FILE` and `skater save reset FILE`: look into and reset
// the shop's and the gallery's save files from the command line.
//
//   show   prints the record in FILE as JSON on stdout. Which record a file
//          holds follows from its name ("configuration.dat" is the shop's,
//          "levels.dat" the gallery's), or for any other name from the root
//          class in the file. Show only reads: a damaged file stays where
//          it is.
//   reset  replaces FILE, crash-safely, with the default record of the kind
//          its name implies.
//
// Exit codes: 0 done, 2 the file cannot be read or written, its kind is
// unknown, or the command line is wrong; the reason goes to stderr.
#include <iosfwd>
#include <string>
#include <vector>

// `args` are the words after "save": {"show", "FILE"} or {"reset", "FILE"}.
int RunSaveCommand(const std::vector<std::string>& args);
int RunSaveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
