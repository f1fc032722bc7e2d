#pragma once
// Whether the game can keep its progress: the data folder must exist (it
// is made when missing) and take a new file.
#include <string>

// Empty when the data folder can be written; otherwise what is wrong with
// it, naming the folder.
std::string DataFolderProblem();
