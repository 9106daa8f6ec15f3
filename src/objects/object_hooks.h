// The services the object layer lends the layers below it.
#pragma once

// Installs the object layer's entries in the hook tables of the values,
// the compiler, the lexer, the evaluator and the error machinery.
void install_object_hooks();
