// Tolvane: moves table data between Firebird databases.

#include "startup/Program.h"

int main(int argc, char** argv) { return tolvane::startup::RunProgram(argc, argv); }
