// Three variables ahead of the replacement program's block.
int a = 1, b = 2, c = 3;
