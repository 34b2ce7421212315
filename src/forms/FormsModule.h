#pragma once
// The windows' module: its built-in resources (the Spanish window
// descriptions and string table) and the component classes that its
// descriptions name. Every window calls InitFormsModule before it reads its
// description; main() calls it before anything is read.

namespace tolvane::forms {

// Makes the built-in resources available and registers the component
// classes with the window loader. Calling it again does nothing.
void InitFormsModule();

}  // namespace tolvane::forms
